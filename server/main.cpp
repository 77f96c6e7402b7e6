// norix-server: a local implementation of the online literature service.

#include "Accounts.h"
#include "DemoCorpus.h"
#include "HttpServer.h"
#include "ImportCommand.h"
#include "Messaging.h"
#include "ReportCatalogue.h"
#include "Service.h"
#include "StoreWriter.h"
#include "TextUtil.h"
#include "Vocabulary.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <vector>

using namespace norix::server;

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  norix-server init --data DIR [--demo [--records N] [--seed S]] [--vocab DIR]\n"
    "  norix-server serve --data DIR [--listen 127.0.0.1:PORT] [--allow-remote]\n"
    "  norix-server import --data DIR [--format "
    "auto|wos|wos-tab|scopus|ris|bibtex|medline|pubmed-xml|csl-json]"
    " FILE...\n"
    "  norix-server user add NAME --data DIR          (password on standard input)\n"
    "  norix-server user bind-ip ADDRESS NAME --data DIR\n"
    "  norix-server wechat add --type N --search TEXT [--org TEXT] --data DIR\n"
    "  norix-server wechat list --data DIR\n"
    "  norix-server categories [--vocab DIR] [--out FILE]\n"
    "  norix-server templates --out DIR               (the client's report templates)\n"
    "  norix-server --version\n";

struct TArgs {
    std::vector<std::string> words;
    std::map<std::string, std::string> options;
    bool has(const std::string& o) const { return options.count(o) != 0; }
    std::string get(const std::string& o, const std::string& fallback = {}) const {
        const auto it = options.find(o);
        return it == options.end() ? fallback : it->second;
    }
};

TArgs ParseArgs(int argc, char** argv) {
    TArgs a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--demo" || arg == "--allow-remote" || arg == "--version") {
            a.options[arg] = "1";
        } else if (arg.rfind("--", 0) == 0) {
            if (i + 1 >= argc) throw std::runtime_error("option " + arg + " needs a value");
            a.options[arg] = argv[++i];
        } else {
            a.words.push_back(arg);
        }
    }
    return a;
}

std::filesystem::path ExeDir() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

/// The vocabularies: --vocab, else the copy the build puts beside the executable.
std::string VocabDir(const TArgs& a) {
    if (a.has("--vocab")) return a.get("--vocab");
    return (ExeDir() / "norix-server-data").string();
}

std::string StorePath(const TArgs& a) {
    if (!a.has("--data")) throw std::runtime_error("--data DIR is required");
    return (std::filesystem::path(a.get("--data")) / "store.db").string();
}

long long NumberOption(const TArgs& a, const std::string& name, long long fallback) {
    long long value = fallback;
    if (a.has(name) && (!ParseInt(a.get(name), value) || value < 0))
        throw std::runtime_error(name + " needs a non-negative number");
    return value;
}

int Init(const TArgs& a) {
    const std::string store = StorePath(a);
    std::filesystem::create_directories(std::filesystem::path(store).parent_path());
    if (std::filesystem::exists(store) && a.has("--demo"))
        throw std::runtime_error("a store already exists: " + store);
    if (!a.has("--demo")) {
        TStoreWriter writer(store);
        writer.setMeta("built", NowText());
        writer.finish();
        std::cout << "empty store " << store << "\n";
        return 0;
    }
    TDemoOptions options;
    options.records = NumberOption(a, "--records", 20000);
    options.seed = static_cast<uint64_t>(NumberOption(a, "--seed", 1));
    options.progress = [](long long n) { std::cerr << "  " << n << " records\n"; };
    const auto t0 = std::chrono::steady_clock::now();
    BuildDemoStore(store, LoadVocabulary(VocabDir(a)), options);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::cout << "demo store " << store << ": " << options.records << " records, seed " << options.seed
              << ", " << seconds << " s\n";
    return 0;
}

/// Blocks the stop signals in every thread, so that the main thread can wait for them.
sigset_t BlockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

int Serve(const TArgs& a) {
    const std::string listen = a.get("--listen", "127.0.0.1:8760");
    const size_t colon = listen.rfind(':');
    long long port = 0;
    if (colon == std::string::npos || !ParseInt(listen.substr(colon + 1), port) || port < 0 || port > 65535)
        throw std::runtime_error("--listen needs HOST:PORT");
    std::string host = listen.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const sigset_t signals = BlockStopSignals();
    TService service(a.get("--data"));
    THttpServer server(service, &std::cerr);
    server.setAllowRemote(a.has("--allow-remote"));
    const int bound = server.bind(host, static_cast<int>(port));
    if (bound < 0) throw std::runtime_error(server.bindError());
    if (!IsLoopbackHost(host))
        std::cerr << "warning: listening on " << host << ", not only on this machine\n";
    if (!server.start()) throw std::runtime_error("cannot start serving on " + listen);
    std::cout << "norix-server listening on http://" << listen.substr(0, colon) << ":" << bound << "/mds/"
              << std::endl;
    int signal = 0;
    sigwait(&signals, &signal);
    return 0;
}

int User(const TArgs& a) {
    if (a.words.size() < 2) throw std::runtime_error(kUsage);
    TDatabase db(StorePath(a), false);
    CreateSchema(db);
    TAccounts accounts(db);
    if (a.words[1] == "add" && a.words.size() == 3) {
        if (isatty(STDIN_FILENO)) std::cerr << "password: " << std::flush;
        std::string password;
        std::getline(std::cin, password);
        if (!password.empty() && password.back() == '\r') password.pop_back();
        if (password.empty()) throw std::runtime_error("empty password");
        const long long uid = accounts.addUser(a.words[2], password);
        if (uid <= 0) throw std::runtime_error("user " + a.words[2] + " exists already");
        std::cout << "user " << a.words[2] << " uid " << uid << "\n";
        return 0;
    }
    if (a.words[1] == "bind-ip" && a.words.size() == 4) {
        if (!accounts.bindAddress(a.words[2], a.words[3])) throw std::runtime_error("no user " + a.words[3]);
        std::cout << "address " << a.words[2] << " signs in as " << a.words[3] << "\n";
        return 0;
    }
    throw std::runtime_error(kUsage);
}

/// Queues a messaging request as if a user had sent it, or lists the queue.
int Wechat(const TArgs& a) {
    if (a.words.size() != 2) throw std::runtime_error(kUsage);
    TDatabase db(StorePath(a), false);
    CreateSchema(db);
    TWechatQueue queue(db);
    if (a.words[1] == "add") {
        if (!a.has("--type") || !a.has("--search"))
            throw std::runtime_error("wechat add needs --type N and --search TEXT");
        const auto org = a.has("--org") ? std::optional(a.get("--org")) : std::nullopt;
        const long long id = queue.add(a.get("--type"), a.get("--search"), org);
        std::cout << "wechat request " << id << " queued\n";
        return 0;
    }
    if (a.words[1] == "list") {
        for (const TWechatRequest& r : queue.all())
            std::cout << r.id << '\t' << r.stype << '\t' << r.search << '\t' << r.jgname.value_or("") << '\t'
                      << (r.delivered.empty() ? "waiting" : "delivered " + r.delivered) << '\n';
        return 0;
    }
    throw std::runtime_error(kUsage);
}

int Categories(const TArgs& a) {
    const std::string xml = CategoryXml(LoadVocabulary(VocabDir(a)).categories);
    if (!a.has("--out")) {
        std::cout << xml;
        return 0;
    }
    const std::string out = a.get("--out"), temp = out + ".tmp";
    std::ofstream(temp, std::ios::binary) << xml;
    std::filesystem::rename(temp, out);
    return 0;
}

/// Writes the nine report templates, made from the same chapter table as the catalogues.
int Templates(const TArgs& a) {
    if (!a.has("--out")) throw std::runtime_error("templates needs --out DIR");
    const std::filesystem::path dir = a.get("--out");
    std::filesystem::create_directories(dir);
    for (const TTemplateFile& file : TemplateFiles()) {
        const auto target = dir / file.fileName, temp = dir / (file.fileName + ".tmp");
        std::ofstream(temp, std::ios::binary) << TemplateDocument(file);
        std::filesystem::rename(temp, target);
        std::cout << target.string() << "\n";
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "import")
        return ImportMain(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
    try {
        const TArgs a = ParseArgs(argc, argv);
        if (a.has("--version")) {
            std::cout << "norix-server " << NORIX_VERSION << "\n";
            return 0;
        }
        if (a.words.empty()) {
            std::cerr << kUsage;
            return 2;
        }
        const std::string& command = a.words[0];
        if (command == "init") return Init(a);
        if (command == "serve") return Serve(a);
        if (command == "user") return User(a);
        if (command == "wechat") return Wechat(a);
        if (command == "categories") return Categories(a);
        if (command == "templates") return Templates(a);
        std::cerr << kUsage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "norix-server: " << e.what() << "\n";
        return 1;
    }
}
