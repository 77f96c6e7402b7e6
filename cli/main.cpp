// norix-cli: the core without windows, for support staff, scripts and cron jobs.

#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "CliContext.h"
#include "app/Startup.h"
#include "dialogs/CredentialCipher.h"
#include "query/PingString.h"
#include "query/SearchVocabulary.h"
#include "service/Text.h"

#if __has_include("ReportCommands.h")
#include "ReportCommands.h"
#define NORIX_HAVE_REPORT_COMMANDS 1
#endif

namespace norix::cli {
namespace {

using Args = std::vector<std::string>;

const char* kUsage = "usage: norix-cli [--app-dir DIR] COMMAND ...\n"
                     "  setting get SECTION KEY            print a stored setting\n"
                     "  setting set SECTION KEY VALUE      store a setting\n"
                     "  encrypt TEXT [--key K]             encipher a credential\n"
                     "  decrypt HEX [--key K]              decipher a credential\n"
                     "  ping-string EXPR [--fields F] [--suffix S] [--quote N]\n"
                     "  codes db NAME | codes fmt NAME     database or format code\n"
                     "  call COMMAND [NAME=VALUE ...]      data-interface call\n"
                     "  factory N [NAME=VALUE ...]         factory request to endpoint 1, 2 or 3\n"
                     "  login USER PASSWORD                sign in and show the account records\n"
                     "  batch [--list FILE] --out DIR [--watch]\n"
                     "  report --type N ... --out FILE\n";

int Usage(const std::string& why = {}) {
    if (!why.empty()) std::cerr << "norix-cli: " << why << "\n";
    std::cerr << kUsage;
    return ExitUsage;
}

int CmdSetting(TCliContext& ctx, const Args& a) {
    if (a.size() == 3 && a[0] == "get") {
        std::cout << ctx.settings->read(a[1], a[2]) << "\n";
        return ExitOk;
    }
    if (a.size() == 4 && a[0] == "set") {
        try {
            ctx.settings->write(a[1], a[2], a[3]);
        } catch (const SettingsWriteError& e) {
            std::cerr << "norix-cli: " << e.what() << "\n";
            return ExitFailure;
        }
        return ExitOk;
    }
    return Usage("setting get SECTION KEY | setting set SECTION KEY VALUE");
}

int CmdCipher(TCliContext& ctx, Args a, bool encrypt) {
    std::string key;
    bool missing = false;
    bool haveKey = TakeOption(a, "--key", key, missing);
    if (missing || a.size() != 1) return Usage(encrypt ? "encrypt TEXT [--key K]" : "decrypt HEX [--key K]");
    if (!haveKey) key = CredentialKeyText(*ctx.settings);
    std::cout << (encrypt ? TCredentialCipher::Encrypt(a[0], key) : TCredentialCipher::Decrypt(a[0], key))
              << "\n";
    return ExitOk;
}

int CmdPingString(Args a) {
    std::string fields, suffix, quote = "1";
    bool missing = false;
    TakeOption(a, "--fields", fields, missing);
    TakeOption(a, "--suffix", suffix, missing);
    TakeOption(a, "--quote", quote, missing);
    auto q = ParseInt(quote);
    if (missing || a.size() != 1 || !q)
        return Usage("ping-string EXPR [--fields F] [--suffix S] [--quote N]");
    std::cout << TPingString().BuildPingString(a[0], fields, suffix, static_cast<int>(*q)) << "\n";
    return ExitOk;
}

int CmdCodes(const Args& a) {
    if (a.size() != 2 || (a[0] != "db" && a[0] != "fmt")) return Usage("codes db NAME | codes fmt NAME");
    std::cout << (a[0] == "db" ? DatabaseCode(a[1]) : FormatCode(a[1])) << "\n";
    return ExitOk;
}

bool ParseFields(const Args& a, size_t from, TFieldList& fields) {
    for (size_t i = from; i < a.size(); ++i) {
        size_t eq = a[i].find('=');
        if (eq == std::string::npos || eq == 0) {
            std::cerr << "norix-cli: field without NAME=VALUE form: " << a[i] << "\n";
            return false;
        }
        fields.push_back({a[i].substr(0, eq), a[i].substr(eq + 1)});
    }
    return true;
}

int PrintAnswer(const TRequestResult& r) {
    if (!r.ok) {
        std::cerr << "norix-cli: request failed: " << r.error << "\n";
        return ExitFailure;
    }
    std::cout << r.answer << std::flush;
    return ExitOk;
}

int CmdCall(TCliContext& ctx, const Args& a) {
    TFieldList fields;
    if (a.empty()) return Usage("call COMMAND [NAME=VALUE ...]");
    if (!ParseFields(a, 1, fields)) return ExitUsage;
    return PrintAnswer(ctx.layer->dataInterfaceCall(a[0], fields));
}

int CmdFactory(TCliContext& ctx, const Args& a) {
    TFieldList fields;
    if (a.empty() || (a[0] != "1" && a[0] != "2" && a[0] != "3"))
        return Usage("factory N [NAME=VALUE ...] (N: 1, 2, 3)");
    if (!ParseFields(a, 1, fields)) return ExitUsage;
    return PrintAnswer(ctx.layer->factoryRequest(static_cast<TFactory>(a[0][0] - '0'), fields));
}

void PrintUser(const TUserRecord& u) {
    std::cout << "uid=" << u.uid << "\nregid=" << u.regid << "\nunitname=" << u.unitname
              << "\nunitadd=" << u.unitadd << "\nunitcode=" << u.unitcode << "\nuserName=" << u.userName
              << "\ndisplayName=" << u.displayName << "\nsex=" << u.sex << "\nlinkmail=" << u.linkmail
              << "\nregdate=" << u.regdate << "\nregip=" << u.regip << "\nadminid=" << u.adminid
              << "\nstate=" << u.state << "\ntelcode=" << u.telcode << "\n";
}

void PrintGroup(const TGroupRecord& g) {
    std::cout << "group.regid=" << g.regid << "\ngroup.regname=" << g.regname << "\ngroup.sex=" << g.sex
              << "\ngroup.mail=" << g.mail << "\ngroup.regdate=" << g.regdate << "\ngroup.state=" << g.state
              << "\ngroup.unitname=" << g.unitname << "\ngroup.unitadd=" << g.unitadd
              << "\ngroup.telcode=" << g.telcode << "\ngroup.unitcode=" << g.unitcode << "\n";
}

int CmdLogin(TCliContext& ctx, const Args& a) {
    if (a.size() != 2) return Usage("login USER PASSWORD");
    int result = ctx.users->signIn(a[0], a[1]);
    bool signedIn = ctx.users->signInAnswered() && result != -6;
    if (signedIn) ctx.users->readGroup(ctx.users->user().regid);
    std::cout << "result=" << result << "\n";
    PrintUser(ctx.users->user());
    PrintGroup(ctx.users->group());
    if (!ctx.users->signInAnswered())
        std::cerr << "norix-cli: the service did not answer\n";
    else if (!signedIn)
        std::cerr << "norix-cli: 对不起，当前用户不存在或密码输入有误，请重新登录！\n";
    return signedIn ? ExitOk : ExitFailure;
}

std::string DefaultAppDir() {
    if (const char* home = std::getenv("NORIX_HOME"); home && *home) {
        std::string dir = home;
        if (dir.back() != '/') dir.push_back('/');
        return dir;
    }
    return ApplicationDirectory(ExecutablePath());
}

int Run(Args args) {
    std::string appDir;
    bool missing = false;
    if (!args.empty() && args[0] == "--app-dir") {
        if (!TakeOption(args, "--app-dir", appDir, missing)) return Usage("--app-dir needs a folder");
        if (appDir.back() != '/') appDir.push_back('/');
    } else {
        appDir = DefaultAppDir();
    }
    if (args.empty()) return Usage();
    if (args[0] == "--help" || args[0] == "help") {
        std::cout << kUsage;
        return ExitOk;
    }
    std::string command = args[0];
    args.erase(args.begin());

    if (command == "ping-string") return CmdPingString(args);
    if (command == "codes") return CmdCodes(args);

    auto ctx = TCliContext::Create(appDir);
    if (command == "setting") return CmdSetting(*ctx, args);
    if (command == "encrypt") return CmdCipher(*ctx, args, true);
    if (command == "decrypt") return CmdCipher(*ctx, args, false);
    if (command == "call") return CmdCall(*ctx, args);
    if (command == "factory") return CmdFactory(*ctx, args);
    if (command == "login") return CmdLogin(*ctx, args);
#ifdef NORIX_HAVE_REPORT_COMMANDS
    if (command == "batch") return CmdBatch(*ctx, args);
    if (command == "report") return CmdReport(*ctx, args);
#endif
    return Usage("unknown command: " + command);
}

} // namespace
} // namespace norix::cli

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return norix::cli::Run(std::move(args));
}
