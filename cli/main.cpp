// norix-cli: the core without windows, for support staff, scripts and cron jobs.

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "CliContext.h"
#include "FollowCommands.h"
#include "FundCommands.h"
#include "LiteralArguments.h"
#include "Password.h"
#include "PushNavCommands.h"
#include "ReportCommands.h"
#include "SelectCommands.h"
#include "StatsCommands.h"
#include "base/BlockingRunner.h"
#include "base/CredentialCipher.h"
#include "base/FileUtil.h"
#include "base/Text.h"
#include "query/PingString.h"
#include "query/SearchVocabulary.h"
#include "service/SignIn.h"
#include "service/Startup.h"

namespace norix::cli {
namespace {

// Appended to the help text.
const char* const kFooter =
    "\nExit codes: 0 success, 1 failure, 2 wrong usage (or a sample BatchList.txt was written),\n"
    "3 a batch or report ran but something in it failed, 4 sign-in refused or unanswered.\n"
    "Environment: NORIX_HOME names the application folder, NORIX_PASSWORD the password.\n"
    "Run 'norix-cli COMMAND --help' for the options of a command.";

/// Everything the plumbing commands read from the command line.
struct TPlumbing {
    // Every plumbing command writes into this one struct; at most one of them runs, so fields
    // shared between commands do not clash.
    std::string section, key, value;
    std::string text, cipherKey;
    // Inputs of `ping-string`.
    std::string expr, fields, suffix;
    // 1 puts each word in double quotes.
    int quote = 1;
    std::string codeName;
    std::string command;
    // Endpoint number 1 to 3, later cast to TFactory.
    int factory = 0;
    // NAME=VALUE pairs of `call` and `factory`, kept in the order they were given.
    std::vector<std::string> pairs;
    std::string user;
    TPasswordSources password;
};

// Splits each pair at its first '=', so "a=b=c" gives name "a" and value "b=c", and "a=" gives an
// empty value. It stops at the first pair that has no name or no '='; the pairs before it may
// already be in `fields`.
bool ParseFields(const std::vector<std::string>& pairs, TFieldList& fields) {
    for (const std::string& pair : pairs) {
        const size_t eq = pair.find('=');
        if (eq == std::string::npos || eq == 0) {
            std::cerr << "norix-cli: field without NAME=VALUE form: " << pair << "\n";
            return false;
        }
        fields.push_back({pair.substr(0, eq), pair.substr(eq + 1)});
    }
    return true;
}

// The answer is written as received, with no newline added, and flushed.
int PrintAnswer(const TRequestResult& r) {
    if (!r.ok) {
        std::cerr << "norix-cli: request failed: " << ErrorWithDetail(r) << "\n";
        return ExitFailure;
    }
    std::cout << r.answer << std::flush;
    return ExitOk;
}

// One `name=value` line per user field.
void PrintUser(const TUserRecord& u) {
    std::cout << "uid=" << u.uid << "\nregid=" << u.regid << "\nunitname=" << u.unitname
              << "\nunitadd=" << u.unitadd << "\nunitcode=" << u.unitcode << "\nuserName=" << u.userName
              << "\ndisplayName=" << u.displayName << "\nsex=" << u.sex << "\nlinkmail=" << u.linkmail
              << "\nregdate=" << u.regdate << "\nregip=" << u.regip << "\nadminid=" << u.adminid
              << "\nstate=" << u.state << "\ntelcode=" << u.telcode << "\n";
}

// The group fields carry a `group.` prefix so they cannot clash with the user keys.
void PrintGroup(const TGroupRecord& g) {
    std::cout << "group.regid=" << g.regid << "\ngroup.regname=" << g.regname << "\ngroup.sex=" << g.sex
              << "\ngroup.mail=" << g.mail << "\ngroup.regdate=" << g.regdate << "\ngroup.state=" << g.state
              << "\ngroup.unitname=" << g.unitname << "\ngroup.unitadd=" << g.unitadd
              << "\ngroup.telcode=" << g.telcode << "\ngroup.unitcode=" << g.unitcode << "\n";
}

int CmdLogin(TCliContext& ctx, const TPlumbing& p) {
    // The user name is passed along with the sources.
    const auto password = ObtainPassword(p.password, p.user);
    if (!password) {
        std::cerr << "norix-cli: login needs a password: --password-stdin, NORIX_PASSWORD or a terminal\n";
        return ExitUsage;
    }
    // A refused sign-in has no records to show: a script must not read empty ones as a user.
    switch (ctx.session.signIn(InlineRunner(), p.user, *password)) {
    case TSignIn::NoAnswer:
        std::cerr << "norix-cli: the service did not answer the sign-in request ("
                  << ctx.session.layer().baseAddress() << ")\n";
        return ExitSignIn;
    case TSignIn::Refused:
        std::cerr << "norix-cli: " << kSignInRefused << "\n";
        return ExitSignIn;
    case TSignIn::SignedIn:
        break;
    }
    // Printed only after a successful sign-in, since a refused one returns earlier.
    std::cout << "result=" << ctx.session.users().signInCode() << "\n";
    PrintUser(ctx.session.users().user());
    PrintGroup(ctx.session.users().group());
    return ExitOk;
}

/// Says what is wrong with the application folder, or nothing when it can be used.
std::string AppDirProblem(const std::string& appDir) {
    // `appDir` is expected to end in a slash, because the ini path is formed by plain appending.
    if (appDir.empty() || !DirectoryExists(appDir))
        return "the application folder " + (appDir.empty() ? std::string("(none)") : appDir) +
               " does not exist (--app-dir DIR or NORIX_HOME name another one)";
    const std::string ini = appDir + "system.ini";
    // A missing system.ini is not a problem.
    if (!std::filesystem::exists(ini)) return {};
    if (std::filesystem::is_directory(ini)) return "cannot read " + ini + ": it is a folder";
    FILE* f = std::fopen(ini.c_str(), "rb");
    if (!f) return "cannot read " + ini + ": " + std::strerror(errno);
    char probe[1];
    // A one-byte read separates an unreadable file from an empty one: fread returning 0 with
    // ferror set is a read error, and 0 without it means the file is empty.
    const bool unreadable = std::fread(probe, 1, 1, f) == 0 && std::ferror(f);
    // errno is saved before fclose, which may change it.
    const int readError = errno;
    std::fclose(f);
    if (unreadable) return "cannot read " + ini + ": " + std::strerror(readError);
    return {};
}

/// The commands that talk to the service need its address.
bool HasServiceAddress(const TCliContext& ctx) {
    // A blank or whitespace-only address counts as absent.
    if (!Trim(ctx.session.settings().read("ConnectionURL", "interfaceURLStr")).empty()) return true;
    std::cerr << "norix-cli: no service address: set interfaceURLStr in section ConnectionURL of "
              << ctx.session.appDir() << "system.ini\n";
    return false;
}

/// The plumbing commands, to tell which one was given.
struct TPlumbingCommands {
    CLI::App *settingGet, *settingSet, *encrypt, *decrypt, *ping, *codes, *codesDb, *call, *factory, *login;
};

TPlumbingCommands AddPlumbingCommands(CLI::App& app, TPlumbing& p) {
    // The `{}` sets every pointer to null before the commands are added.
    TPlumbingCommands c{};
    CLI::App* setting = app.add_subcommand("setting", "read or store a setting of system.ini");
    // `setting` needs a `get` or `set` below it.
    setting->require_subcommand(1);
    c.settingGet = setting->add_subcommand("get", "print a stored setting (empty line when absent)");
    c.settingGet->add_option("SECTION", p.section)->required();
    c.settingGet->add_option("KEY", p.key)->required();
    c.settingSet = setting->add_subcommand("set", "store a setting");
    c.settingSet->add_option("SECTION", p.section)->required();
    c.settingSet->add_option("KEY", p.key)->required();
    c.settingSet->add_option("VALUE", p.value)->required();

    c.encrypt = app.add_subcommand("encrypt", "encipher a credential as system.ini stores it");
    c.decrypt = app.add_subcommand("decrypt", "decipher a credential (empty line for unreadable input)");
    for (CLI::App* cipher : {c.encrypt, c.decrypt}) {
        // `encrypt` takes TEXT and `decrypt` takes HEX, but both fill `p.text`.
        cipher->add_option(cipher == c.encrypt ? "TEXT" : "HEX", p.text)->required();
        cipher->add_option("--key", p.cipherKey,
                           "key text (default: CredentialKey of system.ini, else KOPLU)");
    }

    c.ping = app.add_subcommand("ping-string", "turn a user expression into a service expression");
    c.ping->add_option("EXPR", p.expr)->required();
    c.ping->add_option("--fields", p.fields, "fields each word is searched in, comma-separated");
    c.ping->add_option("--suffix", p.suffix, "text appended to each word (such as *)");
    c.ping->add_option("--quote", p.quote, "1 puts words in double quotes, 0 does not")->default_val(1);

    c.codes = app.add_subcommand("codes", "database or result-format code of a name");
    c.codes->require_subcommand(1);
    c.codesDb = c.codes->add_subcommand("db", "database code");
    CLI::App* codesFmt = c.codes->add_subcommand("fmt", "result-format code");
    // `db` and `fmt` both fill `codeName`; RunWithoutFolder checks only `db`, so any other parse
    // means `fmt`.
    for (CLI::App* code : {c.codesDb, codesFmt})
        code->add_option("NAME", p.codeName)->required();

    c.call = app.add_subcommand("call", "data-interface call; prints the answer exactly");
    c.call->add_option("COMMAND", p.command)->required();
    c.call->add_option("FIELDS", p.pairs, "NAME=VALUE pairs, sent in this order");
    c.factory = app.add_subcommand("factory", "factory request; prints the cleaned answer");
    c.factory->add_option("N", p.factory, "endpoint: 1 data, 2 guidance, 3 user")
        ->required()
        ->check(CLI::Range(1, 3));
    c.factory->add_option("FIELDS", p.pairs, "NAME=VALUE pairs, sent in this order");

    c.login = app.add_subcommand("login", "sign in and print the user and group records (never a password)");
    c.login->add_option("USER", p.user)->required();
    // The password comes from the first line of standard input, or from the positional or
    // `--password` value; `excludes` forbids giving both.
    CLI::Option* stdinFlag = c.login->add_flag("--password-stdin", p.password.fromStdin,
                                               "read the password from the first line of standard input");
    c.login
        ->add_option("PASSWORD,--password", p.password.given,
                     "deprecated: visible to other users; prefer --password-stdin")
        ->excludes(stdinFlag);
    return c;
}

/// The commands that need no application folder; nothing when another was given.
std::optional<int> RunWithoutFolder(const TPlumbingCommands& c, const TPlumbing& p) {
    // Needs neither the application folder nor the service, so it runs before the folder is
    // checked.
    if (c.ping->parsed()) {
        std::cout << TPingString().BuildPingString(p.expr, p.fields, p.suffix, p.quote) << "\n";
        return ExitOk;
    }
    if (c.codes->parsed()) {
        std::cout << (c.codesDb->parsed() ? DatabaseCode(p.codeName) : FormatCode(p.codeName)) << "\n";
        return ExitOk;
    }
    return std::nullopt;
}

/// The commands that use the application folder but not the service; nothing when another was given.
std::optional<int> RunWithoutService(TCliContext& ctx, const TPlumbingCommands& c, const TPlumbing& p) {
    if (c.settingGet->parsed()) {
        // An absent setting prints an empty line.
        std::cout << ctx.session.settings().read(p.section, p.key) << "\n";
        return ExitOk;
    }
    if (c.settingSet->parsed()) {
        try {
            ctx.session.settings().write(p.section, p.key, p.value);
        } catch (const SettingsWriteError& e) {
            std::cerr << "norix-cli: " << e.what() << "\n";
            return ExitFailure;
        }
        return ExitOk;
    }
    // The settings commands are handled above, so only the cipher commands remain here.
    if (!c.encrypt->parsed() && !c.decrypt->parsed()) return std::nullopt;
    const CLI::App* cipher = c.encrypt->parsed() ? c.encrypt : c.decrypt;
    // `count` tells whether `--key` was given at all, so an explicit empty key is used as is
    // instead of the stored one.
    const std::string key = cipher->count("--key") ? p.cipherKey : ctx.session.credentialKey();
    std::cout << (c.encrypt->parsed() ? TCredentialCipher::Encrypt(p.text, key)
                                      : TCredentialCipher::Decrypt(p.text, key))
              << "\n";
    return ExitOk;
}

int RunRequest(TCliContext& ctx, const TPlumbingCommands& c, const TPlumbing& p) {
    TFieldList fields;
    if (!ParseFields(p.pairs, fields)) return ExitUsage;
    // `p.factory` is limited to 1 to 3 by its option check.
    return PrintAnswer(c.call->parsed()
                           ? ctx.session.layer().dataInterfaceCall(p.command, fields)
                           : ctx.session.layer().factoryRequest(static_cast<TFactory>(p.factory), fields));
}

} // namespace

int Run(int argc, char** argv) {
    CLI::App app{"norix-cli: Norix reports, batches and support commands without windows.", "norix-cli"};
    app.set_version_flag("--version", "norix-cli " NORIX_VERSION);
    app.footer(kFooter);
    // `require_subcommand(1)` needs a command to be given.
    app.require_subcommand(1);
    // `fallthrough` lets the top-level options, such as `--app-dir`, follow the command name.
    app.fallthrough();
    std::string appDir;
    app.add_option("--app-dir", appDir,
                   "application folder with system.ini, Template/ and the rest (default: NORIX_HOME, else "
                   "~/.local/share/norix for an installed program, else the executable's folder)")
        ->type_name("DIR");
    // The option structs live in this frame and are bound by reference, so they are filled by
    // `parse` and read by the dispatch below.
    TPlumbing p;
    const TPlumbingCommands plumbing = AddPlumbingCommands(app, p);
    TBatchOptions batchOptions;
    CLI::App* batch = AddBatchCommand(app, batchOptions);
    TReportOptions reportOptions;
    CLI::App* report = AddReportCommand(app, reportOptions);
    TFundOptions fundOptions;
    CLI::App* fund = AddFundCommand(app, fundOptions);
    TPushOptions pushOptions;
    TNavigateOptions navigateOptions;
    const TPushNavCommands pushNav = AddPushNavCommands(app, pushOptions, navigateOptions);
    TFollowOptions followOptions;
    const TFollowCommands follows = AddFollowCommands(app, followOptions);
    TRecommendOptions recommendOptions;
    CLI::App* recommend = AddRecommendCommand(app, recommendOptions);
    TSelectOptions selectOptions;
    const TSelectCommands select = AddSelectCommands(app, selectOptions);
    TStatsCommands stats;
    AddStatsCommands(app, stats);

    TLiteralArguments::Unmark(app);
    const TLiteralArguments literal(argc, argv);
    try {
        app.parse(literal.argc(), literal.argv());
    } catch (const CLI::ParseError& e) {
        // `app.exit` prints the help, version or error. A zero result (help or version) is
        // success, and anything else is a usage error.
        return app.exit(e) == 0 ? ExitOk : ExitUsage;
    }
    // Commands are tried in tiers: those without a folder, then those without the service, then
    // push and navigation, and only then the commands that need a service address.
    if (const auto code = RunWithoutFolder(plumbing, p)) return *code;

    if (appDir.empty()) appDir = DefaultApplicationDirectory();
    // The trailing slash is what lets AppDirProblem and the rest form paths by appending.
    appDir = WithTrailingSlash(appDir);
    if (const std::string problem = AppDirProblem(appDir); !problem.empty()) {
        std::cerr << "norix-cli: " << problem << "\n";
        return ExitFailure;
    }
    auto ctx = TCliContext::Create(appDir);
    if (const auto code = RunWithoutService(*ctx, plumbing, p)) return *code;
    // Push and navigation run before the service address check, so they work without one.
    if (const auto code = RunPushNavCommands(*ctx, pushNav, pushOptions, navigateOptions)) return *code;

    if (!HasServiceAddress(*ctx)) return ExitFailure;
    if (plumbing.call->parsed() || plumbing.factory->parsed()) return RunRequest(*ctx, plumbing, p);
    if (plumbing.login->parsed()) return CmdLogin(*ctx, p);
    if (batch->parsed()) return CmdBatch(*ctx, batchOptions);
    if (report->parsed()) return CmdReport(*ctx, reportOptions, *report);
    if (fund->parsed()) return CmdFund(*ctx, fundOptions);
    if (follows.follows->parsed()) return CmdFollows(*ctx, followOptions, follows);
    if (recommend->parsed()) return CmdRecommend(*ctx, recommendOptions);
    if (const auto code = CmdSelect(*ctx, select, selectOptions)) return *code;
    if (const auto code = RunStatsCommands(*ctx, stats)) return *code;
    // Reached only when no command group matched what was parsed.
    return ExitUsage;
}

} // namespace norix::cli

int main(int argc, char** argv) {
    // The exit code is whatever Run returns.
    return norix::cli::Run(argc, argv);
}
