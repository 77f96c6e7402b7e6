// The server under load, over HTTP on loopback: CLIENTS clients (50) send a mix of sign-ins,
// counts, record pages, facets and chapter data for SECONDS seconds (30); every 5xx answer and
// every request without an answer is counted and listed by request kind and what failed (the
// status, or why no answer came), and the median and 99th percentile reported per kind. A second run of the
// same length makes every fifth request a password sign-in (goals: p99 of the other requests within 150 ms,
// of all within 300 ms). Then 200 idle connections are held open while normal requests are timed (goal: each
// answered within 50 ms), and 900 connections from 15 addresses that trickle their headers a byte at a time
// (goal: each request of a normal client within 100 ms). Exit status 1 when a goal is missed.
//
// usage: bench_server_load [SECONDS [CLIENTS]]; the demo store is built once into
// NORIX_LOAD_STORE (default /tmp/norix-load-store, 20000 records).

#include "Accounts.h"
#include "DemoCorpus.h"
#include "HttpServer.h"
#include "Service.h"
#include "StoreWriter.h"
#include "Vocabulary.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <pugixml.hpp>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace norix::server;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kUsers = 50;
constexpr int kIdleConnections = 200;
constexpr int kIdleProbes = 50;
constexpr double kIdleGoalMs = 50;
constexpr int kSlowConnections = 900;
constexpr int kSlowAddresses = 15;
constexpr double kSlowGoalMs = 100;
constexpr double kSignInHeavyOthersGoalMs = 150;
constexpr double kSignInHeavyAllGoalMs = 300;

struct TRequest {
    std::string kind;
    std::string path; ///< below /mds/
    std::string body;
};

struct TResult {
    std::string kind;
    long status = 0;           ///< 0: no answer
    CURLcode error = CURLE_OK; ///< why there was no answer
    double ms = 0;
};

std::string Encode(const std::string& text) {
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    std::string out = escaped;
    curl_free(escaped);
    return out;
}

std::string Form(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body;
    for (const auto& [name, value] : fields)
        body += (body.empty() ? "" : "&") + name + "=" + Encode(value);
    return body;
}

size_t Collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

/// One POST on a kept-alive handle; the status (0 without an answer, and then the reason in
/// `error` when given), the answer in `answer`.
long Post(CURL* curl, const std::string& base, const TRequest& request, std::string& answer,
          CURLcode* error = nullptr) {
    answer.clear();
    const std::string url = base + request.path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    long status = 0;
    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (error) *error = code;
    return status;
}

std::string StorePath() {
    const char* dir = std::getenv("NORIX_LOAD_STORE");
    return (std::filesystem::path(dir ? dir : "/tmp/norix-load-store") / "store.db").string();
}

/// Builds the demo store and its users once; later runs reuse them.
void PrepareStore(const std::string& store) {
    if (std::filesystem::exists(store)) return;
    std::filesystem::create_directories(std::filesystem::path(store).parent_path());
    std::cerr << "building the demo store " << store << "\n";
    TDemoOptions options;
    options.records = 20000;
    options.seed = 11;
    BuildDemoStore(store, LoadVocabulary(NORIX_SERVER_VOCAB), options);
    TDatabase db(store, false);
    CreateSchema(db);
    TAccounts accounts(db);
    for (int i = 0; i < kUsers; ++i)
        accounts.addUser("load-" + std::to_string(i), "password-" + std::to_string(i));
}

const char* kExpressions[] = {
    R"("数据挖掘")",
    R"(ORG_ANYNAME:"清华大学")",
    R"(YEAR:[2015 TO 2017])",
    R"(AU:张*)",
    R"(TITLE:"研究" AND YEAR:[2018 TO 2024])",
    R"(KEYWORD:"机器学习")",
    R"(("风力发电" OR "光伏发电") AND ("储能"))",
};

std::vector<TRequest> ChapterRequests(const std::string& base) {
    std::vector<std::pair<std::string, std::string>> fields{{"DirType", "3"}, {"ZtName", "数据挖掘"}};
    for (const char* name : {"JgName", "XkName", "RwName", "JjName", "UserFixedField", "HxkField",
                             "ToChinese", "ToEnglish", "JgName2", "QkField", "HyField"})
        fields.emplace_back(name, "");
    CURL* curl = curl_easy_init();
    std::string answer;
    Post(curl, base, {"", "NorixDataInterface.ashx?cmd=Get_NorixDir", Form(fields)}, answer);
    curl_easy_cleanup(curl);
    pugi::xml_document doc;
    doc.load_string(answer.c_str());
    std::vector<TRequest> out;
    for (const pugi::xml_node dir : doc.document_element().children()) {
        if (std::string(dir.child_value("ResultType")) == "@Word") continue; // Word chapters: a larger form
        std::vector<std::pair<std::string, std::string>> chapter{{"pagerecno", "20"}};
        for (const char* name : {"dbType", "fmtType", "CacheState", "ResultType", "DataType", "KeyName",
                                 "ClusterName", "ecFieldName", "OtherParam"})
            chapter.emplace_back(name, dir.child_value(name));
        chapter.emplace_back("qstr", dir.child_value("PingString"));
        out.push_back({"chapter", "NorixDataInterface.ashx?cmd=DataFactory", Form(chapter)});
    }
    return out;
}

/// The mix, in the order each client walks through it: one request in `signInEvery` a sign-in,
/// the rest reads.
std::vector<TRequest> Mix(const std::string& base, size_t signInEvery) {
    const std::vector<TRequest> chapters = ChapterRequests(base);
    std::vector<TRequest> mix;
    for (size_t i = 0; i < 40; ++i) {
        const std::string q = kExpressions[i % std::size(kExpressions)];
        if (i % signInEvery == 0) {
            const std::string n = std::to_string(i / signInEvery);
            mix.push_back(
                {"sign-in", "UserFactory.ashx",
                 Form({{"type", "snew"}, {"username", "load-" + n}, {"userpass", "password-" + n}})});
        } else if (i % 4 == 1) {
            mix.push_back({"count", "NorixDataInterface.ashx?cmd=DataFactory",
                           Form({{"dbType", "CHNQK,CHNXW,CHNHY,CHNCSTAD,CHNZL,ENZL,CHNBZ,CLAW,ENQK,ENHY"},
                                 {"DataType", "S1"},
                                 {"KeyName", "count"},
                                 {"qstr", q}})});
        } else if (i % 4 == 2) {
            mix.push_back({"records", "NorixDataInterface.ashx?cmd=GetEsSearch",
                           Form({{"pageNumber", std::to_string(i % 3)},
                                 {"pagePerNo", "25"},
                                 {"indexName", "ov_mds_chn_qikan"},
                                 {"queryString", q},
                                 {"sortField", "RN.D"},
                                 {"fields", "Id,TI,AU,ORG,YEAR"},
                                 {"facets", ""},
                                 {"fm", "@XML"}})});
        } else if (i % 4 == 3) {
            mix.push_back({"facets", "NorixDataInterface.ashx?cmd=GetEsFacets",
                           Form({{"indexName", "ov_mds_chn_qikan"},
                                 {"queryString", q},
                                 {"facets", "FORGC,AU"},
                                 {"size", "50"},
                                 {"fm", "@XML"}})});
        } else if (!chapters.empty()) {
            mix.push_back(chapters[i % chapters.size()]);
        }
    }
    return mix;
}

std::vector<TResult> RunClients(const std::string& base, const std::vector<TRequest>& mix, int clients,
                                double seconds) {
    std::mutex mutex;
    std::vector<TResult> results;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            CURL* curl = curl_easy_init();
            std::vector<TResult> mine;
            std::string answer;
            for (size_t i = static_cast<size_t>(c); Clock::now() < end; ++i) {
                const TRequest& request = mix[i % mix.size()];
                const auto t0 = Clock::now();
                CURLcode error = CURLE_OK;
                const long status = Post(curl, base, request, answer, &error);
                mine.push_back({request.kind, status, error,
                                std::chrono::duration<double, std::milli>(Clock::now() - t0).count()});
            }
            curl_easy_cleanup(curl);
            std::lock_guard lock(mutex);
            results.insert(results.end(), mine.begin(), mine.end());
        });
    for (auto& thread : threads)
        thread.join();
    return results;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

void PrintLine(const std::string& kind, const std::vector<double>& ms, int bad) {
    std::cout << "  " << kind << std::string(10 - std::min<size_t>(kind.size(), 9), ' ') << ms.size()
              << " requests, median " << Percentile(ms, 0.5) << " ms, p99 " << Percentile(ms, 0.99)
              << " ms, max " << Percentile(ms, 1.0) << " ms, 5xx or no answer " << bad << "\n";
}

/// The 99th percentile of the requests other than `kind` (all when `kind` is empty).
double P99Without(const std::vector<TResult>& results, const std::string& kind) {
    std::vector<double> ms;
    for (const TResult& r : results)
        if (r.kind != kind) ms.push_back(r.ms);
    return Percentile(ms, 0.99);
}

/// What went wrong with a request: its 5xx status, or why no answer came; empty when it was
/// answered below 500.
std::string Failure(const TResult& r) {
    if (r.status >= 500) return "status " + std::to_string(r.status);
    if (r.status == 0) return std::string("no answer (") + curl_easy_strerror(r.error) + ")";
    return {};
}

/// Prints the figures per kind and in all, then every failure by kind and what failed; returns
/// the number of 5xx answers and missing ones.
int Report(const std::vector<TResult>& results, double seconds) {
    std::map<std::string, std::vector<double>> byKind;
    std::map<std::string, int> badByKind;
    std::map<std::pair<std::string, std::string>, int> failures; // (kind, what) -> how many
    std::vector<double> all;
    int bad = 0;
    for (const TResult& r : results) {
        byKind[r.kind].push_back(r.ms);
        all.push_back(r.ms);
        if (const std::string what = Failure(r); !what.empty()) {
            ++badByKind[r.kind];
            ++failures[{r.kind, what}];
            ++bad;
        }
    }
    std::cout << "load: " << results.size() << " requests in " << seconds << " s ("
              << static_cast<double>(results.size()) / seconds << " per second)\n";
    for (const auto& [kind, ms] : byKind)
        PrintLine(kind, ms, badByKind[kind]);
    PrintLine("all", all, bad);
    std::cout << "  failures:" << (failures.empty() ? " none" : "") << "\n";
    for (const auto& [key, count] : failures)
        std::cout << "    " << key.first << ": " << key.second << " x" << count << "\n";
    return bad;
}

int Connect(int port, const std::string& source) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{}, remote{};
    local.sin_family = remote.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &local.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    remote.sin_port = htons(static_cast<uint16_t>(port));
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

/// Times fresh requests while idle connections are open; returns how many missed the goal.
int IdleProbe(const std::string& base, int port, const TRequest& request) {
    std::vector<int> idle;
    for (int i = 0; i < kIdleConnections; ++i)
        idle.push_back(Connect(port, "127.0.1." + std::to_string(1 + i / 50))); // 50 an address
    const long opened = std::count_if(idle.begin(), idle.end(), [](int fd) { return fd >= 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<double> ms;
    int missed = 0;
    std::string answer;
    for (int i = 0; i < kIdleProbes; ++i) {
        CURL* curl = curl_easy_init(); // a new connection each time, as a new client would open
        const auto t0 = Clock::now();
        const long status = Post(curl, base, request, answer);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        curl_easy_cleanup(curl);
        if (status != 200 || ms.back() > kIdleGoalMs) ++missed;
    }
    for (int fd : idle)
        if (fd >= 0) close(fd);
    std::cout << "idle: " << opened << " idle connections open; " << kIdleProbes
              << " requests on new connections: median " << Percentile(ms, 0.5) << " ms, p99 "
              << Percentile(ms, 0.99) << " ms, max " << Percentile(ms, 1.0) << " ms; " << missed << " over "
              << kIdleGoalMs << " ms or failed\n";
    return opened == kIdleConnections ? missed : missed + 1;
}

/// Times requests of a normal client while slow clients trickle their headers; returns how
/// many missed the goal.
int SlowProbe(const std::string& base, int port, const TRequest& request) {
    std::vector<int> slow;
    for (int i = 0; i < kSlowConnections; ++i)
        slow.push_back(Connect(port, "127.0.2." + std::to_string(1 + i % kSlowAddresses)));
    const std::string head = "POST /mds/UserFactory.ashx HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    std::atomic<bool> done{false};
    // A byte on every connection each second: never idle, never done.
    std::thread trickle([&] {
        for (size_t at = 0; !done; ++at) {
            for (int fd : slow)
                if (fd >= 0) send(fd, &head[at % head.size()], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            for (int i = 0; i < 10 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::vector<double> ms;
    int missed = 0;
    std::string answer;
    for (int i = 0; i < kIdleProbes; ++i) {
        CURL* curl = curl_easy_init();
        const auto t0 = Clock::now();
        const long status = Post(curl, base, request, answer);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        curl_easy_cleanup(curl);
        if (status != 200 || ms.back() > kSlowGoalMs) ++missed;
    }
    done = true;
    trickle.join();
    const long opened = std::count_if(slow.begin(), slow.end(), [](int fd) { return fd >= 0; });
    for (int fd : slow)
        if (fd >= 0) close(fd);
    std::cout << "slow: " << opened << " trickling connections from " << kSlowAddresses << " addresses; "
              << kIdleProbes << " requests of a normal client: median " << Percentile(ms, 0.5) << " ms, p99 "
              << Percentile(ms, 0.99) << " ms, max " << Percentile(ms, 1.0) << " ms; " << missed << " over "
              << kSlowGoalMs << " ms or failed\n";
    return missed;
}

/// Sockets for the server's connections and the bench's own in one process.
void RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30;
    const int clients = argc > 2 ? std::atoi(argv[2]) : 50;
    const std::string store = StorePath();
    PrepareStore(store);
    RaiseOpenFileLimit();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    TService service(std::filesystem::path(store).parent_path().string());
    THttpServer server(service, nullptr);
    const int port = server.bind("127.0.0.1", 0);
    if (port < 0 || !server.start()) {
        std::cerr << "cannot serve: " << server.bindError() << "\n";
        return 2;
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/mds/";
    const std::vector<TRequest> mix = Mix(base, 10);
    std::cout << clients << " clients, " << seconds << " s, " << mix.size() << " requests in the mix\n";
    const int bad = Report(RunClients(base, mix, clients, seconds), seconds);

    std::cout << "sign-in heavy (every fifth request a password sign-in):\n";
    const auto heavy = RunClients(base, Mix(base, 5), clients, seconds);
    const int heavyBad = Report(heavy, seconds);
    const double othersP99 = P99Without(heavy, "sign-in"), allP99 = P99Without(heavy, "");
    std::cout << "  p99 of the requests other than sign-ins " << othersP99 << " ms (goal "
              << kSignInHeavyOthersGoalMs << "), of all " << allP99 << " ms (goal " << kSignInHeavyAllGoalMs
              << ")\n";
    const bool heavyMet = othersP99 <= kSignInHeavyOthersGoalMs && allP99 <= kSignInHeavyAllGoalMs;

    const int idle = IdleProbe(base, port, mix[1]);
    const int slow = SlowProbe(base, port, mix[1]);
    server.stop();
    curl_global_cleanup();
    std::cout << (bad + heavyBad == 0
                      ? "goal met: no 5xx answers and no request without an answer in either mix\n"
                      : "goal missed: " + std::to_string(bad) + " 5xx answers or no answer in the mix, " +
                            std::to_string(heavyBad) + " in the sign-in heavy mix\n")
              << (heavyMet ? "goal met: sign-ins delay no other request\n"
                           : "goal missed: the sign-in heavy mix's p99\n")
              << (idle == 0 ? "goal met: every request beside the idle connections within 50 ms\n"
                            : "goal missed: requests beside the idle connections\n")
              << (slow == 0 ? "goal met: every request beside the slow connections within 100 ms\n"
                            : "goal missed: requests beside the slow connections\n");
    return bad + heavyBad == 0 && heavyMet && idle == 0 && slow == 0 ? 0 : 1;
}
