// The server under hostile or merely busy clients: concurrent writers, idle and slow
// connections, a taken port, NUL bytes, and requests that name a uid from elsewhere.

#include "ServerFixture.h"

#include "Accounts.h"
#include "TextUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <regex>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace norix::server::test {
namespace {

// Gives the texts of the elements called `name` in the answer's body, as norix::ElementTexts finds
// them. The status in `first` is not looked at, so callers check it separately where it matters.
std::string Text(const std::pair<int, std::string>& answer, const char* name) {
    return norix::ElementTexts(answer.second, name);
}

/// Closes the connections when the test ends, however it ends.
struct TConnections {
    // Descriptors stored here are closed by the destructor; a negative entry is skipped, so a
    // failed connect can be stored without harm.
    std::vector<int> fds;
    // Runs however the test leaves, including an ASSERT that returns early halfway through the
    // loop, so held sockets never outlive the test and leak into the next one sharing HandStore.
    ~TConnections() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
};

/// Runs `work(thread, round)` on `threads` threads; returns the statuses that were not 200.
std::vector<int> RunConcurrently(int threads, int rounds,
                                 const std::function<std::vector<int>(int, int)>& work) {
    // The HTTP client library builds shared state on its first request; it is not built with
    // ThreadSanitizer, which then sees that state published without synchronisation. One
    // request before the threads start publishes it through their creation.
    RawPost(HandStore(), "UserFactory.ashx", "type=udinfo");
    // Guards only `bad`; a thread takes the lock just for a status other than 200, so the common
    // path stays lock-free.
    std::mutex mutex;
    std::vector<int> bad;
    std::vector<std::thread> pool;
    // `t` is captured by value because the loop variable changes; everything else is by reference,
    // which holds because every thread is joined before this frame ends.
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round)
                for (int status : work(t, round))
                    if (status != 200) {
                        std::lock_guard lock(mutex);
                        bad.push_back(status);
                    }
        });
    // All threads must be joined before returning, since they write into `bad` and lock `mutex`,
    // both locals of this call.
    for (auto& thread : pool)
        thread.join();
    return bad;
}

// Two threads, 25 rounds each: every round gets a fresh token with iplogin and signs in with it at
// once, 100 requests in all.
TEST(ServerReliability, ConcurrentSignInsNeverFail) {
    const auto& s = HandStore();
    // Binds the local address to alice, so that the iplogin answer carries a UserPass that can
    // sign her in.
    ASSERT_TRUE(TAccounts(s.service->index().connection()).bindAddress("127.0.0.1", "alice"));
    std::atomic<int> refused{0};
    const auto bad = RunConcurrently(2, 25, [&](int, int) {
        const auto ip = RawPost(s, "UserFactory.ashx", "type=iplogin");
        const auto signIn =
            RawPost(s, "UserFactory.ashx", "type=snew&username=alice&userpass=" + Text(ip, "UserPass"));
        // Both threads may count here at once, hence the atomic.
        if (Text(signIn, "Result") != "1") ++refused;
        return std::vector<int>{ip.first, signIn.first};
    });
    // The binding is dropped before the checks, so later tests on the shared store never see it.
    s.service->index().connection().exec("DELETE FROM ipbind");
    // gtest streams the message only when the expectation fails, so `bad.front()` is read only
    // when `bad` is not empty.
    EXPECT_TRUE(bad.empty()) << bad.size() << " failed, the first with " << bad.front();
    EXPECT_EQ(refused.load(), 0) << "every fresh token signs in once";
}

// Four threads, eight rounds, six requests a round: 192 requests that register, log, sign in and
// change follows at the same time.
TEST(ServerReliability, ConcurrentWritersNeverFail) {
    const auto& s = HandStore();
    const long long uid = SignIn(s, "alice", "correct horse");
    ASSERT_GT(uid, 0);
    const std::string id = std::to_string(uid);
    const auto bad = RunConcurrently(4, 8, [&](int thread, int round) {
        // Thread and round make the name unique, so no two registrations or follows collide.
        const std::string name = "writer-" + std::to_string(thread) + "-" + std::to_string(round);
        std::vector<int> statuses;
        statuses.push_back(RawPost(s, "UserFactory.ashx",
                                   "type=src&regname=" + name + "&regpass=p&userName=" + name + "&userPass=p")
                               .first);
        // The body of this answer is a session id; trimmed, it is sent to slu on the next request.
        const auto log = RawPost(s, "UserFactory.ashx", "type=slc&rid=1&uid=" + id + "&sconf=x");
        statuses.push_back(log.first);
        statuses.push_back(RawPost(s, "UserFactory.ashx", "type=slu&sid=" + Trim(log.second)).first);
        const std::string follow = "uid=" + id + "&AType=5&AKeywords=" + name;
        statuses.push_back(
            RawPost(s, "AttentionFactory.ashx", "type=isatt&" + follow + "&ExpandStr=%22x%22").first);
        statuses.push_back(RawPost(s, "AttentionFactory.ashx", "type=attdel&" + follow).first);
        statuses.push_back(
            RawPost(s, "UserFactory.ashx", "type=snew&username=" + name + "&userpass=p").first);
        return statuses;
    });
    EXPECT_TRUE(bad.empty()) << bad.size() << " failed, the first with " << bad.front();
}

// Holds 100 connections open, then checks that a fresh request is still answered in full.
TEST(ServerReliability, IdleAndSlowConnectionsDoNotHoldTheServer) {
    const auto& s = HandStore();
    TConnections held;
    // Half say nothing, half stop inside their headers; from two addresses, as two machines would.
    for (int i = 0; i < 100; ++i) {
        const int fd = ConnectFrom(s, i % 2 ? "127.0.0.2" : "127.0.0.3");
        ASSERT_GE(fd, 0);
        held.fds.push_back(fd);
        if (i % 2) {
            // The headers end without the blank line and promise a 40-byte body, so the server is
            // left waiting inside the headers.
            const std::string partial = "POST /mds/UserFactory.ashx HTTP/1.1\r\nContent-Length: 40\r\n";
            // MSG_NOSIGNAL turns a connection the server already dropped into an error return
            // rather than a SIGPIPE that would end the test process.
            ASSERT_EQ(send(fd, partial.data(), partial.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(partial.size()));
        }
    }
    const auto answer = RawPost(s, "UserFactory.ashx", "type=udinfo");
    EXPECT_EQ(answer.first, 200);
    // Each of the four characters takes three bytes in UTF-8, so the first 12 bytes hold exactly
    // the expected name.
    EXPECT_EQ(norix::ElementTexts(answer.second, "资源库名称").substr(0, 12), "期刊论文");
}

TEST(ServerReliability, OneAddressCannotTakeEveryConnection) {
    const auto& s = HandStore();
    TConnections held;
    // Each connection answers one request first, so that the server has surely counted it.
    const std::string request =
        "POST /mds/UserFactory.ashx HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 11\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\n\r\ntype=udinfo";
    // Fills the address's allowance exactly; each connection answers one request, so the server
    // has counted it before the next opens.
    for (unsigned i = 0; i < kMaxConnectionsPerAddress; ++i) {
        const int fd = ConnectFrom(s, "127.0.0.4");
        ASSERT_GE(fd, 0);
        held.fds.push_back(fd);
        ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
        // One byte is kept for the terminator; 15 bytes are enough for the 12-byte status line
        // prefix.
        char buffer[16] = "";
        ASSERT_GT(recv(fd, buffer, sizeof buffer - 1, 0), 0) << "connection " << i;
        EXPECT_EQ(std::string(buffer).substr(0, 12), "HTTP/1.1 200");
    }
    // Waiting for their next request, only the newest of them are kept: the address holds no
    // more than its share, and it is not shut out either.
    EXPECT_EQ(PostFrom(s, "127.0.0.4", "UserFactory.ashx", "type=udinfo").first, 200);
    EXPECT_EQ(PostFrom(s, "127.0.0.5", "UserFactory.ashx", "type=udinfo").first, 200);
    // Counts the held connections the server still keeps open.
    size_t open = 0;
    for (int fd : held.fds) {
        char byte;
        // With MSG_DONTWAIT an open, idle socket fails with EAGAIN or EWOULDBLOCK; a socket the
        // server closed returns 0, which is not counted.
        const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT);
        open += n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? 1 : 0;
    }
    // Only up to the per-address limit for idle connections may survive; the rest must have been
    // closed.
    EXPECT_LE(open, TConnectionLimits().maxIncompletePerAddress);
}

/// Runs norix-server with `args`; its exit status and what it wrote on both outputs.
std::pair<int, std::string> RunServer(const std::string& args) {
    // `2>&1` merges standard error into the pipe, so `output` holds what the server wrote on both
    // streams.
    FILE* pipe = popen((std::string(NORIX_SERVER_EXE) + " " + args + " 2>&1").c_str(), "r");
    // A failed popen reports -1, the same status as a run that did not exit normally.
    if (!pipe) return {-1, {}};
    std::string output;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    // pclose gives a wait status; only a normal exit yields its code, anything else becomes -1.
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// A second server binding the port the shared store already listens on must fail with the system's
// reason.
TEST(ServerReliability, APortHeldByAnotherServerIsRefusedClearly) {
    THttpServer second(*HandStore().service, nullptr);
    EXPECT_EQ(second.bind("127.0.0.1", HandStore().port), -1);
    EXPECT_NE(second.bindError().find("Address already in use"), std::string::npos) << second.bindError();

    // The command line must turn the same failure into exit status 1 and a message naming the
    // address.
    const auto [status, output] = RunServer("serve --data " + HandStore().dir +
                                            " --listen 127.0.0.1:" + std::to_string(HandStore().port));
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("cannot listen on 127.0.0.1:" + std::to_string(HandStore().port) +
                          ": Address already in use"),
              std::string::npos)
        << output;
}

TEST(ServerReliability, CommandLineNamesItsVersion) {
    const auto [status, output] = RunServer("--version");
    EXPECT_EQ(status, 0);
    // regex_match must cover the whole output, so it must be exactly one line with a trailing
    // newline.
    EXPECT_TRUE(std::regex_match(output, std::regex("norix-server [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << output;
}

// Each argument list is a usage error: missing data, missing file, an unknown format or an unknown
// option.
TEST(ServerReliability, ImportNamesWrongUsageAndTakesFilesThatLookLikeOptions) {
    const std::string data = HandStore().dir + "-import";
    for (const std::string& args :
         std::vector<std::string>{"import", "import a.ris", "import --data " + data,
                                  "import --data " + data + " --format endnote a.ris",
                                  "import --data " + data + " --fast a.ris"}) {
        const auto [status, output] = RunServer(args);
        EXPECT_EQ(status, 2) << args;
        // `rfind(prefix, 0) == 0` tests that the output starts with the prefix.
        EXPECT_EQ(output.rfind("norix-server: ", 0), 0u) << args << ": " << output;
    }
    // After "--" a name that starts with a dash is a file: here one that is not there.
    const auto [status, output] = RunServer("import --format=ris --data=" + data + " -- --odd.ris");
    // Past "--" the name is treated as a file, so the failure is a file error with status 1, not a
    // usage error with status 2.
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("--odd.ris: error: cannot open the file"), std::string::npos) << output;
    // Removes any data directory these runs created next to the shared one.
    std::filesystem::remove_all(data);
}

// Any 127.x.x.x address, "localhost" and "::1" count as loopback; the wildcard addresses, a public
// address and an empty host do not.
TEST(ServerReliability, OtherMachinesReachTheServerOnlyWhenAllowed) {
    for (const char* host : {"127.0.0.1", "localhost", "::1", "127.1.2.3"})
        EXPECT_TRUE(IsLoopbackHost(host)) << host;
    for (const char* host : {"0.0.0.0", "::", "192.0.2.1", ""})
        EXPECT_FALSE(IsLoopbackHost(host)) << host;
    THttpServer closed(*HandStore().service, nullptr);
    // Without setAllowRemote a wildcard bind fails, and the error names the option to pass.
    EXPECT_EQ(closed.bind("0.0.0.0", 0), -1);
    EXPECT_NE(closed.bindError().find("--allow-remote"), std::string::npos) << closed.bindError();
    THttpServer open(*HandStore().service, nullptr);
    open.setAllowRemote(true);
    // Port 0 leaves the choice of port to the system, and a positive result is expected once
    // remote access is allowed.
    EXPECT_GT(open.bind("0.0.0.0", 0), 0) << open.bindError();
}

TEST(ServerReliability, NulBytesAreRefusedAsBadRequests) {
    const auto& s = HandStore();
    // Each case hides an encoded NUL in a different place: a quoted query, a field value, a field
    // name, the command in the URL, a user name and a keyword.
    const std::pair<const char*, const char*> cases[] = {
        {"NorixDataInterface.ashx?cmd=DataFactory",
         "KeyName=x&DataType=S1&dbType=CHNQK&qstr=%22%E6%95%B0%00%22"},
        {"NorixDataInterface.ashx?cmd=DataFactory",
         "KeyName=x&DataType=S1&dbType=CHNQK&qstr=TITLE:%22a%00b%22"},
        {"NorixDataInterface.ashx?cmd=GetEsSearch", "pageNumber=0&pagePerNo=5&indexName=ov_mds_chn_qikan&"
                                                    "queryString=TITLE:%22%00%22"},
        {"NorixDataInterface.ashx?cmd=Get%00EsSearch", "pageNumber=0"},
        {"UserFactory.ashx", "type=snew&username=alice%00&userpass=x"},
        {"UserFactory.ashx", "type=src&regname=n%00ul&regpass=p&userName=n%00ul&userPass=p"},
        {"UserFactory.ashx", "type=udinfo&na%00me=1"},
        {"AttentionFactory.ashx", "type=isatt&uid=1&AType=5&AKeywords=a%00b&ExpandStr=%22x%22"},
    };
    for (const auto& [path, body] : cases) {
        const auto [status, answer] = RawPost(s, path, body);
        EXPECT_EQ(status, 400) << path << " " << body;
        // Each refusal is an XML error document whose root carries the code "bad-character".
        EXPECT_STREQ(ParseXml(answer).document_element().attribute("code").value(), "bad-character") << body;
    }
    EXPECT_EQ(GetFrom(s, "127.0.0.1", "pages/search?q=a%00b").first, 400);
}

/// Requests that name alice's uid, each with the answer that means "refused" in its own form.
struct TUidCase {
    // Path under the server's root, optionally with its own query.
    const char* path;
    std::string body;
    // Status expected when the request comes from an address where the user is not signed in.
    int refusedStatus;
    std::string refusedAnswer; ///< whole answer, or the error code of an error document
};

TEST(ServerReliability, RequestsNamingAUidAreServedOnlyWhereItSignedIn) {
    const auto& s = HandStore();
    const long long uid = SignIn(s, "alice", "correct horse");
    ASSERT_GT(uid, 0);
    const std::string id = std::to_string(uid);
    // The slc answer from the signed-in address is a session id, used again both from elsewhere
    // and from here.
    const std::string sid =
        Trim(PostFrom(s, "127.0.0.1", "UserFactory.ashx", "type=slc&rid=1&uid=" + id).second);
    ASSERT_GT(std::stoll(sid), 0);
    const std::string follow = "uid=" + id + "&AType=5&AKeywords=elsewhere";
    const std::string emptyFollows = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Attentions></Attentions>";
    const TUidCase cases[] = {
        {"UserFactory.ashx", "type=sg&uid=" + id, 200,
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><User><Result>-6</Result></User>"},
        {"UserFactory.ashx", "type=su&uid=" + id + "&displayName=mallory&userPass=taken", 200, "0"},
        {"UserFactory.ashx", "type=slc&rid=1&uid=" + id + "&sconf=x", 200, "0"},
        {"UserFactory.ashx", "type=slu&sid=" + sid, 200, "0"},
        {"AttentionFactory.ashx", "type=isatt&" + follow + "&ExpandStr=%22x%22", 403, "not-signed-in"},
        {"AttentionFactory.ashx", "type=attdel&" + follow, 403, "not-signed-in"},
        {"AttentionFactory.ashx", "type=attkbi&uid=" + id, 200, emptyFollows},
        {"NorixDataInterface.ashx?cmd=AttentionDataUpdate", "userId=" + id, 200,
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><AttentionData></AttentionData>"},
        {"NorixDataInterface.ashx?cmd=SetUserCheckNewSetUp", "UserID=" + id + "&Check=J", 200, "false"},
    };
    for (const TUidCase& c : cases) {
        const auto [status, answer] = PostFrom(s, "127.0.0.2", c.path, c.body);
        EXPECT_EQ(status, c.refusedStatus) << c.body;
        // A 200 answer is compared whole; anything else is an error document, of which only its
        // code is compared.
        if (status == 200)
            EXPECT_EQ(answer, c.refusedAnswer) << c.body;
        else
            EXPECT_STREQ(ParseXml(answer).document_element().attribute("code").value(),
                         c.refusedAnswer.c_str());
    }
    // A page that names the uid is refused from the other address as well.
    EXPECT_EQ(GetFrom(s, "127.0.0.2", "pages/attention?keyword=5_elsewhere&type=5&uid=" + id).first, 403);
    // Nothing was changed from there; here every request is served.
    EXPECT_EQ(Text(PostFrom(s, "127.0.0.1", "UserFactory.ashx", "type=sg&uid=" + id), "displayName"),
              "alice");
    EXPECT_EQ(Trim(PostFrom(s, "127.0.0.1", "UserFactory.ashx", "type=slu&sid=" + sid).second), "1");
    // Adding the follow here and removing it below leaves the store as it was.
    EXPECT_EQ(PostFrom(s, "127.0.0.1", "AttentionFactory.ashx", "type=isatt&" + follow + "&ExpandStr=%22x%22")
                  .second,
              "1");
    EXPECT_EQ(GetFrom(s, "127.0.0.1", "pages/attention?keyword=5_elsewhere&type=5&uid=" + id).first, 200);
    EXPECT_EQ(PostFrom(s, "127.0.0.1", "AttentionFactory.ashx", "type=attdel&" + follow).second, "1");

    // Signing in there makes it a place of the user too, for twelve hours.
    EXPECT_EQ(Text(PostFrom(s, "127.0.0.2", "UserFactory.ashx",
                            "type=snew&username=alice&userpass=correct%20horse"),
                   "Result"),
              "1");
    EXPECT_EQ(Text(PostFrom(s, "127.0.0.2", "UserFactory.ashx", "type=sg&uid=" + id), "Result"), "1");
    // Moves every recorded sign-in back 13 hours, past the 12-hour window, so both addresses lapse
    // together.
    s.service->index().connection().exec("UPDATE signin_place SET at = at - 13 * 3600");
    EXPECT_EQ(Text(PostFrom(s, "127.0.0.2", "UserFactory.ashx", "type=sg&uid=" + id), "Result"), "-6");
    EXPECT_EQ(Text(PostFrom(s, "127.0.0.1", "UserFactory.ashx", "type=sg&uid=" + id), "Result"), "-6");
    // Signing in again gives the same uid and leaves a fresh sign-in for the tests that follow.
    EXPECT_EQ(SignIn(s, "alice", "correct horse"), uid);
}

} // namespace
} // namespace norix::server::test
