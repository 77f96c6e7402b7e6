// norix-server: a local implementation of the online literature service.

#include "Accounts.h"
#include "ClickHouseStore.h"
#include "ClusterLoader.h"
#include "ClusterPublisher.h"
#include "DemoCorpus.h"
#include "HttpServer.h"
#include "ImportCommand.h"
#include "Messaging.h"
#include "ReportCatalogue.h"
#include "Service.h"
#include "StoreImporter.h"
#include "StoreWriter.h"
#include "TextUtil.h"
#include "Vocabulary.h"

#include <CLI/CLI.hpp>

#include <arpa/inet.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

using namespace norix::server;

namespace {

// Process exit codes, matching the footer's list: Run returns ExitUsage for parse errors and
// unknown commands, and ExitFailure for any std::exception a command throws. Import may also
// return 3, which comes from RunImport.
enum Exit { ExitOk = 0, ExitFailure = 1, ExitUsage = 2 };

// Printed under the top-level help. Each command has its own help, and import replaces the
// exit-code lines with its own footer.
const char* const kFooter =
    "\nThe literature lives in DIR/store.db, or on a ClickHouse cluster: 'scripts/cluster start' prints\n"
    "its shards, 'norix-server init --data DIR --clickhouse SHARDS [--demo]' makes a folder that keeps\n"
    "them; serve answers from the cluster (503 store-unavailable while a shard is down), and import\n"
    "sends each file's records to it whole or not at all.\n"
    "\nExit codes: 0 success, 1 failure (the message says what), 2 wrong usage.\n"
    "Run 'norix-server COMMAND --help' for the options of a command.";

/// A subcommand as the command line sees it: its parser, and what runs when it was given.
struct TCommand {
    // Owned by the parent CLI::App. Run uses it both to match argv[1] against command names and to
    // see which command was parsed.
    CLI::App* app = nullptr;
    // Holds the command's options through a shared_ptr, because CLI11 writes parsed values into
    // storage bound by reference, and this closure runs after the Add* function has returned. It
    // returns the exit code and may throw.
    std::function<int()> run;
};

/// Empty names would make accounts and folders that nobody can name again.
const CLI::Validator kNotEmpty(
    [](const std::string& value) { return value.empty() ? std::string("must not be empty") : std::string(); },
    "", "not empty");

/// A numeric IPv4 or IPv6 address, as the service sees a client's address.
const CLI::Validator kIpAddress(
    [](const std::string& value) {
        in6_addr v6{};
        in_addr v4{};
        // inet_pton returns 1 only for a complete numeric address, so a value such as "10.0.0" or
        // a host name fails both tries and is rejected. The buffers only receive the parsed bytes,
        // which are thrown away.
        if (inet_pton(AF_INET, value.c_str(), &v4) == 1 || inet_pton(AF_INET6, value.c_str(), &v6) == 1)
            return std::string();
        return value + " is not an IP address";
    },
    "", "IP address");

/// HOST:PORT with a port from 0 to 65535; an IPv6 host goes in brackets.
struct TListenAddress {
    std::string host, shownHost;
    int port = 0;
};

// Splits at the last colon, so the colons of an IPv6 host stay in the host. For example,
// "[::1]:8760" gives colon 5, port 8760, and host "::1". A colon at index 0 (":8760") or a port
// outside 0..65535 ("h:70000") gives nullopt.
std::optional<TListenAddress> ReadListenAddress(const std::string& text) {
    const size_t colon = text.rfind(':');
    long long port = 0;
    if (colon == std::string::npos || colon == 0 || !ParseInt(text.substr(colon + 1), port) || port < 0 ||
        port > 65535)
        return std::nullopt;
    TListenAddress address{text.substr(0, colon), text.substr(0, colon), static_cast<int>(port)};
    std::string& host = address.host;
    // Requires more than two characters, so "[]" is kept as it is rather than becoming an empty
    // host.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return address;
}

// Rejects a bad --listen at parse time, before any store is opened. serve then reads the same text
// again, knowing it parses.
const CLI::Validator kListenAddress(
    [](const std::string& value) {
        return ReadListenAddress(value) ? std::string() : value + " is not HOST:PORT (port 0 to 65535)";
    },
    "", "HOST:PORT");

// Uses the Linux /proc/self/exe link. If it cannot be read, the current working directory is used
// instead, so relative data lookups depend on where the command was started.
std::filesystem::path ExeDir() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

/// The vocabularies: --vocab, else the copy the build puts beside the executable.
/// The vocabularies: --vocab, else the copy the build puts beside the executable, else
/// the installed one in PREFIX/share/norix/ beside PREFIX/bin/.
std::string VocabDir(const std::string& vocab) {
    // An explicit --vocab is returned without checking that the folder exists.
    if (!vocab.empty()) return vocab;
    const std::filesystem::path built = ExeDir() / "norix-server-data";
    if (std::filesystem::is_directory(built)) return built.string();
    // This installed path is returned even when no such folder exists. Any error then surfaces
    // when the vocabulary is loaded.
    return (ExeDir().parent_path() / "share" / "norix" / "norix-server-data").string();
}

std::string StorePath(const std::string& dataDir) {
    return (std::filesystem::path(dataDir) / "store.db").string();
}

// Every command that touches a store takes --data this way: required and non-empty. The option is
// returned so that callers can chain more settings onto it.
CLI::Option* AddDataOption(CLI::App& command, std::string& dataDir) {
    return command.add_option("--data", dataDir, "folder of the store (store.db, outbox/, …)")
        ->type_name("DIR")
        ->required()
        ->check(kNotEmpty);
}

/// Writes `text` beside `target` and renames it into place, so that a reader never sees half a file.
void WriteWhole(const std::filesystem::path& target, const std::string& text) {
    // The temporary file sits in the same folder as the target, so the rename stays on one file
    // system and swaps the whole file in at once.
    const std::filesystem::path temp = target.string() + ".tmp";
    std::ofstream out(temp, std::ios::binary);
    out << text;
    out.close();
    // The stream is checked after close, so a failed final flush also counts as a write error. In
    // that case the rename is skipped and an existing target is left as it was.
    if (!out) throw std::runtime_error("cannot write " + temp.string());
    std::filesystem::rename(temp, target);
}

/// A data folder whose literature lives on a cluster: DIR/store.db keeps the accounts, the
/// knowledge bases and the topic words, and DIR/clickhouse names the shards. The demo corpus is
/// built as the store file first, so that the same seed gives the same records on both back
/// ends, and its records are then sent to the shards and dropped from the file.
Exit InitCluster(const std::string& data, const std::string& shardList, bool demo, long long records,
                 long long seed, const std::string& vocab) {
    // Both the store file and the cluster file must be absent. Refusing here means an init never
    // overwrites an existing folder of either kind.
    const std::string store = StorePath(data);
    const std::filesystem::path clusterFile = std::filesystem::path(data) / kClusterFileName;
    if (std::filesystem::exists(store) || std::filesystem::exists(clusterFile))
        throw std::runtime_error("a store already exists in " + data);
    // The shard list is parsed and the client is built before anything is created, so a malformed
    // SHARDS value leaves no folder behind.
    const TClickHouseClient client(ParseShardList(shardList));
    const TClusterLoader loader(client);
    std::filesystem::create_directories(data);
    loader.createTables();
    if (demo) {
        // Removes the store together with the SQLite WAL and shared-memory files beside it. A
        // failed send then leaves no store.db, and a second init does not stop at the "already
        // exists" check.
        const auto removeStore = [&] {
            for (const char* suffix : {"", "-wal", "-shm"})
                std::filesystem::remove(store + suffix);
        };
        TDemoOptions options;
        options.records = records;
        options.seed = static_cast<uint64_t>(seed);
        options.progress = [](long long n) { std::cerr << "  " << n << " records\n"; };
        BuildDemoStore(store, LoadVocabulary(vocab), options);
        // The clock starts after BuildDemoStore returns, so the printed seconds cover only sending
        // to the shards and trimming the file.
        const auto t0 = std::chrono::steady_clock::now();
        try {
            loader.copyStore(store, [](long long n) { std::cerr << "  " << n << " records sent\n"; });
            KeepKnowledgeBasesOnly(store);
        } catch (...) {
            removeStore();
            throw;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::cout << "demo store on " << client.shardCount() << " shards: " << records << " records, seed "
                  << seed << ", sent in " << seconds << " s\n";
    }
    // Opens the store, whether it was just built from the demo or is new. It stamps the "built"
    // meta value in both cases.
    TStoreWriter writer(store);
    writer.setMeta("built", NowText());
    writer.finish();
    // The cluster file is written last and written whole. A folder therefore names its shards only
    // once the store file beside it is finished.
    WriteWhole(clusterFile, Join(client.shards(), ",") + "\n");
    if (!demo) std::cout << "empty store on " << client.shardCount() << " shards\n";
    return ExitOk;
}

TCommand AddInit(CLI::App& app) {
    struct TOptions {
        std::string data, vocab, clickhouse;
        bool demo = false;
        // Defaults that apply only with --demo. needs(demo) below makes --records or --seed
        // without --demo a usage error.
        long long records = 20000, seed = 1;
    };
    auto o = std::make_shared<TOptions>();
    CLI::App* c = app.add_subcommand("init", "build a store: empty, or with a demo corpus");
    AddDataOption(*c, o->data);
    CLI::Option* demo = c->add_flag("--demo", o->demo, "fill the store with generated records");
    c->add_option("--records", o->records, "records of the demo corpus (default 20000)")
        ->type_name("N")
        ->check(CLI::NonNegativeNumber)
        ->needs(demo);
    c->add_option("--seed", o->seed, "seed of the demo corpus (default 1)")
        ->type_name("S")
        ->check(CLI::NonNegativeNumber)
        ->needs(demo);
    c->add_option("--vocab", o->vocab, "folder of the vocabularies (default: beside the executable)")
        ->type_name("DIR");
    c->add_option("--clickhouse", o->clickhouse,
                  "keep the literature on a ClickHouse cluster: its shards' HTTP addresses, comma-separated, "
                  "as 'scripts/cluster start' prints them (accounts stay in DIR/store.db)")
        ->type_name("SHARDS")
        ->check(kNotEmpty);
    return {
        c, [o] {
            // With --clickhouse, InitCluster does all the work, including the demo.
            if (!o->clickhouse.empty())
                return InitCluster(o->data, o->clickhouse, o->demo, o->records, o->seed, VocabDir(o->vocab));
            const std::string store = StorePath(o->data);
            std::filesystem::create_directories(o->data);
            // Without --demo, an existing store is not refused. It is reopened and only its
            // "built" value is rewritten. With --demo, an existing store is an error.
            if (std::filesystem::exists(store) && o->demo)
                throw std::runtime_error("a store already exists: " + store);
            if (!o->demo) {
                TStoreWriter writer(store);
                writer.setMeta("built", NowText());
                writer.finish();
                std::cout << "empty store " << store << "\n";
                return ExitOk;
            }
            TDemoOptions options;
            options.records = o->records;
            options.seed = static_cast<uint64_t>(o->seed);
            options.progress = [](long long n) { std::cerr << "  " << n << " records\n"; };
            const auto t0 = std::chrono::steady_clock::now();
            BuildDemoStore(store, LoadVocabulary(VocabDir(o->vocab)), options);
            const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            std::cout << "demo store " << store << ": " << options.records << " records, seed "
                      << options.seed << ", " << seconds << " s\n";
            return ExitOk;
        }};
}

/// Blocks the stop signals in every thread, so that the main thread can wait for them.
sigset_t BlockStopSignals() {
    // Must run before TService and THttpServer are created, because threads inherit the signal
    // mask of the thread that starts them. SIGINT and SIGTERM then reach no handler and wait for
    // sigwait.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

TCommand AddServe(CLI::App& app) {
    struct TOptions {
        std::string data, listen = "127.0.0.1:8760";
        bool allowRemote = false;
        std::vector<std::string> allowedHosts;
    };
    auto o = std::make_shared<TOptions>();
    CLI::App* c = app.add_subcommand("serve", "serve the store under /mds/ until stopped");
    AddDataOption(*c, o->data);
    c->add_option("--listen", o->listen, "address to listen on (port 0: any free port)")
        ->type_name("HOST:PORT")
        ->check(kListenAddress)
        ->capture_default_str();
    c->add_flag("--allow-remote", o->allowRemote, "allow an address that other machines can reach");
    c->add_option("--allow-host", o->allowedHosts,
                  "a host name that requests may name besides IP addresses and localhost (repeatable)")
        ->type_name("NAME")
        ->check(kNotEmpty)
        ->allow_extra_args(false);
    return {c, [o] {
                if (!std::filesystem::exists(StorePath(o->data)))
                    throw std::runtime_error("no store in " + o->data + " (run: norix-server init --data " +
                                             o->data + ")");
                const TListenAddress address = *ReadListenAddress(o->listen);
                const sigset_t signals = BlockStopSignals();
                TService service(o->data);
                THttpServer server(service, &std::cerr);
                server.setAllowRemote(o->allowRemote);
                server.setAllowedHosts(o->allowedHosts);
                // With port 0 the system picks a free port. That is why the printed URL uses bound
                // and not address.port.
                const int bound = server.bind(address.host, address.port);
                if (bound < 0) throw std::runtime_error(server.bindError());
                if (!IsLoopbackHost(address.host))
                    std::cerr << "warning: listening on " << address.host << ", not only on this machine\n";
                if (!server.start()) throw std::runtime_error("cannot start serving on " + o->listen);
                std::cout << "norix-server listening on http://" << address.shownHost << ":" << bound
                          << "/mds/" << std::endl;
                int signal = 0;
                // Blocks until SIGINT or SIGTERM arrives. Returning then destroys the server
                // before the service, in reverse order of construction.
                sigwait(&signals, &signal);
                return ExitOk;
            }};
}

/// Opens the store's accounts for one of the user commands.
template <typename F> int WithAccounts(const std::string& dataDir, F&& work) {
    // CreateSchema runs on every user or wechat command before the accounts or queue are built on
    // the same connection.
    TDatabase db(StorePath(dataDir), false);
    CreateSchema(db);
    TAccounts accounts(db);
    return work(accounts);
}

TCommand AddUser(CLI::App& app) {
    struct TOptions {
        std::string data, name, address;
    };
    auto o = std::make_shared<TOptions>();
    CLI::App* c = app.add_subcommand("user", "manage the accounts of the store");
    c->require_subcommand(1);
    CLI::App* add = c->add_subcommand("add", "add an account; its password is read from standard input");
    add->add_option("NAME", o->name, "user name")->required()->check(kNotEmpty);
    AddDataOption(*add, o->data);
    CLI::App* bind =
        c->add_subcommand("bind-ip", "let a client address sign in as a user without a password");
    bind->add_option("ADDRESS", o->address, "the client's IP address")->required()->check(kIpAddress);
    bind->add_option("NAME", o->name, "user name")->required()->check(kNotEmpty);
    AddDataOption(*bind, o->data);
    // add is captured to tell the two subcommands apart. require_subcommand(1) means that when add
    // was not parsed, bind-ip was. Both subcommands fill the same o->name and o->data.
    return {c, [o, add] {
                if (add->parsed()) {
                    // The prompt appears only on a terminal, so a password piped in produces no
                    // prompt text on standard error.
                    if (isatty(STDIN_FILENO)) std::cerr << "password: " << std::flush;
                    std::string password;
                    std::getline(std::cin, password);
                    // Only the first line is read. A trailing carriage return from CRLF input is
                    // dropped, so "secret\r\n" gives "secret".
                    if (!password.empty() && password.back() == '\r') password.pop_back();
                    if (password.empty()) throw std::runtime_error("empty password");
                    return WithAccounts(o->data, [&](TAccounts& accounts) {
                        const long long uid = accounts.addUser(o->name, password);
                        // A uid of zero or below is taken to mean that the name is already taken.
                        if (uid <= 0) throw std::runtime_error("user " + o->name + " exists already");
                        std::cout << "user " << o->name << " uid " << uid << "\n";
                        return ExitOk;
                    });
                }
                return WithAccounts(o->data, [&](TAccounts& accounts) {
                    if (!accounts.bindAddress(o->address, o->name))
                        throw std::runtime_error("no user " + o->name);
                    std::cout << "address " << o->address << " signs in as " << o->name << "\n";
                    return ExitOk;
                });
            }};
}

/// Queues a messaging request as if a user had sent it, or lists the queue.
TCommand AddWechat(CLI::App& app) {
    struct TOptions {
        std::string data, search, org;
        int type = 0;
    };
    auto o = std::make_shared<TOptions>();
    CLI::App* c = app.add_subcommand("wechat", "the queue of messaging requests");
    c->require_subcommand(1);
    CLI::App* add = c->add_subcommand("add", "queue a request as if a user had sent it");
    add->add_option("--type", o->type, "report type, 1 to 6")
        ->type_name("N")
        ->required()
        ->check(CLI::Range(1, 6));
    add->add_option("--search", o->search, "subject of the report")
        ->type_name("TEXT")
        ->required()
        ->check(kNotEmpty);
    CLI::Option* org = add->add_option("--org", o->org, "organization")->type_name("TEXT");
    AddDataOption(*add, o->data);
    CLI::App* list = c->add_subcommand("list", "print the queue, one request a line");
    AddDataOption(*list, o->data);
    return {c, [o, add, org] {
                TDatabase db(StorePath(o->data), false);
                CreateSchema(db);
                TWechatQueue queue(db);
                if (add->parsed()) {
                    // org->count() separates an absent --org (nullopt) from one that was given,
                    // even as an empty string, which is queued as "".
                    const auto jgname = org->count() ? std::optional(o->org) : std::nullopt;
                    // The report type is stored as text, "1" to "6", as CLI::Range has bounded it.
                    const long long id = queue.add(std::to_string(o->type), o->search, jgname);
                    std::cout << "wechat request " << id << " queued\n";
                    return ExitOk;
                }
                // Prints one tab-separated line per request. An empty delivered value is shown as
                // "waiting".
                for (const TWechatRequest& r : queue.all())
                    std::cout << r.id << '\t' << r.stype << '\t' << r.search << '\t' << r.jgname.value_or("")
                              << '\t' << (r.delivered.empty() ? "waiting" : "delivered " + r.delivered)
                              << '\n';
                return ExitOk;
            }};
}

TCommand AddCategories(CLI::App& app) {
    struct TOptions {
        std::string vocab, out;
    };
    auto o = std::make_shared<TOptions>();
    CLI::App* c = app.add_subcommand("categories", "write the discipline tree file");
    c->add_option("--vocab", o->vocab, "folder of the vocabularies (default: beside the executable)")
        ->type_name("DIR");
    c->add_option("--out", o->out, "file to write (default: standard output)")
        ->type_name("FILE")
        ->check(kNotEmpty);
    return {c, [o] {
                // Without --out, the XML goes to standard output. kNotEmpty stops an explicit
                // --out "" from being read as that default.
                const std::string xml = CategoryXml(LoadVocabulary(VocabDir(o->vocab)).categories);
                if (o->out.empty())
                    std::cout << xml;
                else
                    WriteWhole(o->out, xml);
                return ExitOk;
            }};
}

/// Writes the nine report templates, made from the same chapter table as the catalogues.
TCommand AddTemplates(CLI::App& app) {
    auto out = std::make_shared<std::string>();
    CLI::App* c = app.add_subcommand("templates", "write the client's report templates");
    c->add_option("--out", *out, "folder to write them to")->type_name("DIR")->required()->check(kNotEmpty);
    return {c, [out] {
                const std::filesystem::path dir = *out;
                std::filesystem::create_directories(dir);
                // The folder is made first. Each template is then written whole and its path
                // printed as it lands.
                for (const TTemplateFile& file : TemplateFiles()) {
                    WriteWhole(dir / file.fileName, TemplateDocument(file));
                    std::cout << (dir / file.fileName).string() << "\n";
                }
                return ExitOk;
            }};
}

/// Literature exports into the store, one transaction per file.
TCommand AddImport(CLI::App& app) {
    // With --format auto, o->format keeps the default from TImportOptions. Any other name is
    // turned into a format by FormatOfName.
    auto o = std::make_shared<TImportOptions>();
    auto format = std::make_shared<std::string>("auto");
    CLI::App* c = app.add_subcommand("import", "add the records of literature exports to the store");
    AddDataOption(*c, o->dataDir);
    c->add_option("--format", *format, "the files' format; auto recognises it from the content")
        ->check(CLI::IsMember(
            {"auto", "wos", "wos-tab", "scopus", "ris", "bibtex", "medline", "pubmed-xml", "csl-json"}));
    c->add_option("files", o->files, "export files")->type_name("FILE")->required();
    c->footer("\nExit codes: 0 every record imported or a duplicate, 1 a file could not be read,\n"
              "2 wrong usage, 3 some records were rejected (one line each on standard error).");
    return {c, [o, format] {
                if (*format != "auto") o->format = FormatOfName(*format);
                // The progress bar is drawn only when standard error is a terminal.
                o->progressBar = isatty(STDERR_FILENO) != 0;
                // A data folder that names a cluster gets its shards back here. Each importer's
                // writer is then attached to the publisher, which lives in this closure until
                // RunImport returns.
                const auto shards = ClusterOfDataFolder(o->dataDir);
                if (!shards) return RunImport(*o, std::cout, std::cerr);
                TClusterPublisher publisher(*shards);
                return RunImport(*o, std::cout, std::cerr,
                                 [&](TStoreImporter& importer) { publisher.attach(importer.writer()); });
            }};
}

int Run(int argc, char** argv) {
    CLI::App app{"norix-server: a local literature service for the Norix client.", "norix-server"};
    // NORIX_VERSION is a string-literal macro joined to the text at compile time, so it must be
    // defined when this file is built.
    app.set_version_flag("--version", "norix-server " NORIX_VERSION);
    app.footer(kFooter);
    app.require_subcommand(1);
    // One line that names the problem; the help is one --help away.
    app.failure_message(
        [](const CLI::App*, const CLI::Error& e) { return "norix-server: " + std::string(e.what()) + "\n"; });
    const std::vector<TCommand> commands{AddInit(app),   AddServe(app),      AddImport(app),   AddUser(app),
                                         AddWechat(app), AddCategories(app), AddTemplates(app)};
    // Without this, a misspelt command would only be told that a command is required.
    if (argc > 1 && argv[1][0] != '-' &&
        std::none_of(commands.begin(), commands.end(),
                     [&](const TCommand& c) { return c.app->check_name(argv[1]); })) {
        std::cerr << "norix-server: unknown command " << argv[1] << " (norix-server --help lists them)\n";
        return ExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help, the version or the error. It returns 0 for --help and
        // --version, which therefore end with ExitOk.
        return app.exit(e) == 0 ? ExitOk : ExitUsage;
    }
    try {
        // require_subcommand(1) lets exactly one command be parsed, and that one runs. Only
        // std::exception is caught, so any other thrown type leaves Run.
        for (const TCommand& command : commands)
            if (command.app->parsed()) return command.run();
    } catch (const std::exception& e) {
        std::cerr << "norix-server: " << e.what() << "\n";
        return ExitFailure;
    }
    // Reached only if parsing succeeded and no listed command was parsed.
    return ExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    return Run(argc, argv);
}
