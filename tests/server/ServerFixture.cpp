/*
 * Runs in-process test servers over three stores, each built once per process on first use: an
 * eight-record hand-built store, the same store with a clock and file writer that tests can steer
 * through shared switches, and a 3000-record demo store. Each store is served by an HTTP server on
 * a loopback port in its own thread, and the server's destructor stops the thread and removes its
 * directory when the statics are destroyed. Helpers reach the servers either through the HTTP
 * client library or over raw sockets bound to a chosen source address, and parse the answers as
 * XML.
 */
#include "ServerFixture.h"

#include "Accounts.h"
#include "DemoCorpus.h"
#include "StoreWriter.h"
#include "TextUtil.h"
#include "Vocabulary.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace norix::server::test {

namespace {

// The process id in the name keeps concurrent test runs apart, and removing the directory first
// drops leftovers from an earlier run with the same id.
std::string TempDir(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("norix-server-test-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

/// The shared stores serve every test of the run, each with its own wrong passwords from
/// 127.0.0.1: their throttle lets them all through (HostileStore tests the real limits).
TServiceOptions Lenient() {
    TServiceOptions options;
    // Both throttle limits are 1 << 20, or 1048576, far above what any test sends.
    options.throttle = {1 << 20, 1 << 20};
    return options;
}

// Port 0 lets the system choose a free port, and bind returns it. The thread captures s by
// reference, so s must outlive it; the destructor joins the thread. The loop waits at most 500 × 2
// ms, or one second, for listening to begin, and does not fail if it never does.
void Start(TRunningServer& s, TServiceOptions options = Lenient()) {
    s.service = std::make_unique<TService>(s.dir, std::move(options));
    s.http = std::make_unique<THttpServer>(*s.service, nullptr);
    s.port = s.http->bind("127.0.0.1", 0);
    ASSERT_GT(s.port, 0);
    s.thread = std::thread([&s] { s.http->listen(); });
    for (int i = 0; i < 500 && !s.http->running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TDocRecord Doc(int db, std::string title, std::vector<std::string> keywords, int year, int rn,
               std::vector<std::string> authors, std::vector<std::string> orgs,
               std::vector<long long> orgIds) {
    TDocRecord r;
    r.db = db;
    r.title = std::move(title);
    r.keywords = std::move(keywords);
    r.year = year;
    r.rn = rn;
    r.authors = std::move(authors);
    r.orgs = std::move(orgs);
    r.orgIds = std::move(orgIds);
    return r;
}

/// Ids 1..8, in this order:
/// 1 基于数据挖掘的客户流失预测  kw 数据挖掘；客户流失  2015 rn10  张伟  清华大学 计算机系  NSFC  CORE 1
/// TP391 2 大数据平台设计              kw 数据；挖掘          2018 rn5   李娜  北京大学 3 Deep Learning for
/// Text     kw deep learning      2020 rn50  Wang L  Peking University (ENQK) 4 风力发电机组故障诊断 kw
/// 风力发电；故障诊断  2010 rn0   张伟  浙江大学  国家重点研发计划  TM614 5 光伏发电与风电互补系统        kw
/// 光伏发电           2021 rn3   陈静  清华（variant） 6 数据挖掘算法研究 (thesis)    kw 数据挖掘 2012 rn7
/// 刘洋, supervisor 张伟  北京大学 7 C++ 程序设计方法             kw 程序设计           2016 rn1   王芳
/// 浙江大学 8 城市交通流量预测             abstract 数据挖掘方法  2019 rn2   赵敏  北京大学
void BuildHandStore(const std::string& path) {
    TStoreWriter w(path);
    // The returned ids are the ones passed as the records' orgIds and fundIds below.
    const long long qh = w.addOrg("清华大学", {"Tsinghua University", "清华"}, {"清华学堂"});
    const long long pk = w.addOrg("北京大学", {"Peking University"}, {"京师大学堂"});
    const long long zj = w.addOrg("浙江大学", {"Zhejiang University"}, {"求是书院"});
    const long long nsfc = w.addFund("国家自然科学基金", {"NSFC"});
    const long long key = w.addFund("国家重点研发计划", {});
    w.addExpert("张伟", {"清华大学", "浙江大学"});
    // A second expert of the same name with a different organization, so two experts share the
    // name 张伟.
    w.addExpert("张伟", {"北京大学"});
    w.addExpert("李娜", {"北京大学"});

    TDocRecord r1 = Doc(0, "基于数据挖掘的客户流失预测", {"数据挖掘", "客户流失"}, 2015, 10, {"张伟"},
                        {"清华大学 计算机系"}, {qh});
    r1.funds = {"国家自然科学基金"};
    r1.fundIds = {nsfc};
    r1.fundSupport = true;
    r1.core = {"1"};
    r1.zcid = {"TP391"};
    TDocRecord r2 = Doc(0, "大数据平台设计", {"数据", "挖掘"}, 2018, 5, {"李娜"}, {"北京大学"}, {pk});
    TDocRecord r3 = Doc(8, "Deep Learning for Text", {"deep learning"}, 2020, 50, {"Wang L"},
                        {"Peking University"}, {pk});
    r3.publisher = {"SCI"};
    TDocRecord r4 =
        Doc(2, "风力发电机组故障诊断", {"风力发电", "故障诊断"}, 2010, 0, {"张伟"}, {"浙江大学"}, {zj});
    r4.funds = {"国家重点研发计划"};
    r4.fundIds = {key};
    r4.fundSupport = true;
    r4.zcid = {"TM614"};
    TDocRecord r5 = Doc(0, "光伏发电与风电互补系统", {"光伏发电"}, 2021, 3, {"陈静"}, {"清华"}, {qh});
    TDocRecord r6 = Doc(1, "数据挖掘算法研究", {"数据挖掘"}, 2012, 7, {"刘洋"}, {"北京大学"}, {pk});
    r6.teachers = {"张伟"};
    TDocRecord r7 = Doc(0, "C++ 程序设计方法", {"程序设计"}, 2016, 1, {"王芳"}, {"浙江大学"}, {zj});
    TDocRecord r8 = Doc(0, "城市交通流量预测", {"交通"}, 2019, 2, {"赵敏"}, {"北京大学"}, {pk});
    r8.abstract = "本文提出一种数据挖掘方法。";
    // Ids are added in this order, so ident Hn belongs to record n.
    int n = 0;
    for (TDocRecord* r : {&r1, &r2, &r3, &r4, &r5, &r6, &r7, &r8}) {
        r->ident = "H" + std::to_string(++n);
        w.addDoc(*r);
    }
    w.addWord(0, "数据挖掘", 30);
    w.addWord(0, "数据库", 10);
    w.addWord(0, "data mining", 5);
    w.addWord(0, "Deep Learning", 8);
    w.addWord(1, "清华大学", 20);
    w.addWord(2, "国家自然科学基金", 20);
    w.addTranslation("数据挖掘", "data mining");
    w.setMeta("built", "2024-05-31 10:00:00");
    w.finish();
    // Accounts are added through the writer's database after finish.
    TAccounts accounts(w.database());
    accounts.addUser("alice", "correct horse");
}

} // namespace

// The server is stopped before the join, or listen would never return. The error_code overload of
// remove_all keeps the destructor from throwing.
TRunningServer::~TRunningServer() {
    if (http) http->stop();
    if (thread.joinable()) thread.join();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

TRunningServer& HandStore() {
    // A function-local static is initialized once, on the first call, even with concurrent
    // callers, and lives until the process exits.
    static const std::unique_ptr<TRunningServer> server = [] {
        auto s = std::make_unique<TRunningServer>();
        s->dir = TempDir("hand");
        BuildHandStore(s->dir + "/store.db");
        Start(*s);
        return s;
    }();
    return *server;
}

// The switches shared by the hostile store's clock and writer; tests change them to move time
// forward or to fill the disk.
TStandIns& HostileStandIns() {
    static TStandIns standIns;
    return standIns;
}

TRunningServer& HostileStore() {
    static const std::unique_ptr<TRunningServer> server = [] {
        auto s = std::make_unique<TRunningServer>();
        s->dir = TempDir("hostile");
        BuildHandStore(s->dir + "/store.db");
        TServiceOptions options;
        // The clock runs ahead of the real one by secondsAhead seconds, read afresh on each call.
        options.clock = [] {
            return std::chrono::steady_clock::now() +
                   std::chrono::seconds(HostileStandIns().secondsAhead.load());
        };
        options.writeFile = [](const std::filesystem::path& target, std::string_view bytes) {
            // While diskFull is set, every write fails with a storage error instead of reaching
            // the disk.
            if (HostileStandIns().diskFull) throw TStorageError("no room for " + target.string(), true);
            WriteFileDurably(target, bytes);
        };
        Start(*s, std::move(options));
        return s;
    }();
    return *server;
}

TRunningServer& DemoStore() {
    static const std::unique_ptr<TRunningServer> server = [] {
        auto s = std::make_unique<TRunningServer>();
        s->dir = TempDir("demo");
        TDemoOptions options;
        options.records = 3000;
        options.seed = 7;
        BuildDemoStore(s->dir + "/store.db", LoadVocabulary(NORIX_SERVER_VOCAB), options);
        Start(*s);
        return s;
    }();
    return *server;
}

std::pair<int, std::string> RawPost(const TRunningServer& server, const std::string& path,
                                    const std::string& body, const std::string& contentType) {
    // Every path is put under /mds/, and reads wait up to 10 seconds. A request that gets no
    // response gives status 0 and an empty body.
    httplib::Client client("127.0.0.1", server.port);
    client.set_read_timeout(10, 0);
    auto res = client.Post(("/mds/" + path).c_str(), body, contentType.c_str());
    if (!res) return {0, {}};
    return {res->status, res->body};
}

// Binding the local address before connect makes the server see the connection as coming from
// source. An address that cannot be bound or connected gives -1, with the socket closed.
int ConnectFrom(const TRunningServer& server, const std::string& source) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{}, remote{};
    local.sin_family = remote.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &local.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    remote.sin_port = htons(static_cast<uint16_t>(server.port));
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    const timeval limit{10, 0};
    // A 10-second receive timeout keeps the read loop in Exchange from blocking forever.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

std::pair<int, std::string> Exchange(const TRunningServer& server, const std::string& source,
                                     const std::string& request) {
    const int fd = ConnectFrom(server, source);
    if (fd < 0) return {0, {}};
    std::string answer;
    // The request goes out in one send. MSG_NOSIGNAL turns a closed peer into an error return
    // instead of SIGPIPE, and a short send skips the read, which then yields status 0.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        // Reads until the server closes, as the Connection: close requests below ask, or until the
        // timeout.
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    int status = 0;
    // An answer without an HTTP/1.1 status line gives status 0. The body is everything after the
    // first blank line, returned undecoded.
    if (std::sscanf(answer.c_str(), "HTTP/1.1 %d", &status) != 1) return {0, {}};
    const size_t head = answer.find("\r\n\r\n");
    return {status, head == std::string::npos ? std::string() : answer.substr(head + 4)};
}

std::pair<int, std::string> PostFrom(const TRunningServer& server, const std::string& source,
                                     const std::string& path, const std::string& body) {
    // Content-Length is the body's byte count.
    return Exchange(server, source,
                    "POST /mds/" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body);
}

std::pair<int, std::string> GetFrom(const TRunningServer& server, const std::string& source,
                                    const std::string& path) {
    return Exchange(server, source,
                    "GET /mds/" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

long long SignIn(const TRunningServer& server, const std::string& name, const std::string& password) {
    // Signs in through the User factory's snew request and reads the uid element of the answer.
    const auto r = LayerFor(server).factoryRequest(
        norix::TFactory::User, {{"type", "snew"}, {"username", name}, {"userpass", password}});
    long long uid = 0;
    ParseInt(norix::ElementTexts(r.answer, "uid"), uid);
    return uid;
}

pugi::xml_document ParseXml(const std::string& text) {
    pugi::xml_document doc;
    const auto result = doc.load_string(text.c_str());
    // A failure here is non-fatal, so the document is returned even when it is empty; only the
    // first 300 characters of the text are shown.
    EXPECT_TRUE(result) << "not XML: " << text.substr(0, 300);
    return doc;
}

} // namespace norix::server::test
