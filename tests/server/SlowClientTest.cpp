// Slow clients against the HTTP layer, with its deadline and limits shortened so that the
// tests need no long waits: a trickle of bytes does not keep a request alive, the oldest
// incomplete connections make room for new ones, and many clients of one address that begin at
// once are all answered.

#include "ServerFixture.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace norix::server::test {
namespace {

/// Whether the server has closed (or reset) the connection; waits up to `patience` for it.
bool ClosedByServer(int fd, std::chrono::milliseconds patience = std::chrono::milliseconds(0)) {
    const auto until = std::chrono::steady_clock::now() + patience;
    do {
        char byte;
        const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

/// A server of the hand store with short limits, for one test.
struct TGuardedServer {
    THttpServer http{*HandStore().service, nullptr};
    TRunningServer view; ///< only its port, for the fixture's request helpers
    explicit TGuardedServer(const TConnectionLimits& limits) {
        http.setConnectionLimits(limits);
        view.port = http.bind("127.0.0.1", 0);
        EXPECT_GT(view.port, 0);
        EXPECT_TRUE(http.start());
    }
};

/// Opens a connection from `address` and waits until the server has counted it, so that the
/// server sees connections in the order the test opens them.
int ConnectInOrder(TGuardedServer& s, const std::string& address) {
    const size_t before = s.http.acceptedConnections();
    const int fd = ConnectFrom(s.view, address);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fd >= 0 && s.http.acceptedConnections() == before && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return fd;
}

struct TOpen {
    std::vector<int> fds;
    ~TOpen() {
        for (int fd : fds)
            close(fd);
    }
};

const std::string kPartial = "POST /mds/UserFactory.ashx HTTP/1.1\r\nHost: 127.0.0.1\r\n";

TEST(SlowClients, ATrickleOfBytesDoesNotKeepARequestAlive) {
    TGuardedServer s({std::chrono::milliseconds(200), 64, 64});
    const int fd = ConnectFrom(s.view, "127.0.0.2");
    ASSERT_GE(fd, 0);
    TOpen open{{fd}};
    // A header line in pieces, a byte every 20 ms: never idle, never done. The library's own
    // idle time-out (30 s) would keep it; the request deadline closes it.
    const std::string slow = kPartial + "X-Slow: " + std::string(200, 'a');
    bool closed = false;
    for (size_t i = 0; i < slow.size() && !closed; ++i) {
        if (send(fd, &slow[i], 1, MSG_NOSIGNAL) != 1) break;
        closed = ClosedByServer(fd, std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(closed || ClosedByServer(fd)) << "the connection outlived 20 times its deadline";
    // A request that arrives whole within the deadline is served as ever.
    EXPECT_EQ(PostFrom(s.view, "127.0.0.2", "UserFactory.ashx", "type=udinfo").first, 200);
}

TEST(SlowClients, TheOldestIncompleteConnectionsMakeRoomForNewOnes) {
    TGuardedServer s({std::chrono::minutes(5), 8, 4, std::chrono::milliseconds(200)});
    TOpen open;
    // From one address: only the four newest stay.
    for (int i = 0; i < 6; ++i) {
        open.fds.push_back(ConnectInOrder(s, "127.0.0.3"));
        ASSERT_GE(open.fds.back(), 0);
        ASSERT_EQ(send(open.fds.back(), kPartial.data(), kPartial.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(kPartial.size()));
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ClosedByServer(open.fds[i], std::chrono::milliseconds(i < 2 ? 2000 : 50)), i < 2) << i;

    // From many addresses: at most eight in all, the newest; a normal client is still served
    // and the connection it used was not the one dropped.
    for (int i = 0; i < 12; ++i) {
        open.fds.push_back(ConnectInOrder(s, "127.0.1." + std::to_string(i + 1)));
        ASSERT_GE(open.fds.back(), 0);
    }
    const auto answer = PostFrom(s.view, "127.0.0.1", "UserFactory.ashx", "type=udinfo");
    EXPECT_EQ(answer.first, 200);
    // The server drops them on its own threads: on a busy machine that may take a moment.
    int stillOpen = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        stillOpen = 0;
        for (int fd : open.fds)
            stillOpen += ClosedByServer(fd, std::chrono::milliseconds(20)) ? 0 : 1;
    } while (stillOpen > 8 && std::chrono::steady_clock::now() < deadline);
    EXPECT_LE(stillOpen, 8);
    EXPECT_FALSE(ClosedByServer(open.fds.back())) << "the newest was dropped";
}

/// Everything the server sends on `fd` until it closes, or what came within `patience`.
std::string ReadToClose(int fd, std::chrono::milliseconds patience) {
    const timeval limit{0, static_cast<suseconds_t>(std::chrono::microseconds(patience).count())};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string got;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0)
        got.append(buffer, static_cast<size_t>(n));
    return n == 0 ? got : got + "<still open>";
}

TEST(SlowClients, AClientThatEndsItsHalfIsAnsweredWhenItsRequestIsWholeAndLetGoWhenNot) {
    // A deadline of minutes: only the end of the client's half may close these.
    TGuardedServer s({std::chrono::minutes(5), 64, 64});
    const std::string head = kPartial + "Connection: close\r\n";
    const struct {
        const char* what;
        std::string bytes;
        bool answered;
    } cases[] = {
        {"a whole request", head + "Content-Length: 11\r\n\r\ntype=udinfo", true},
        {"one body byte short", head + "Content-Length: 12\r\n\r\ntype=udinfo", false},
        {"most of the body missing", head + "Content-Length: 100\r\n\r\ntype=udinfo", false},
        {"headers without their end", head + "Content-Length: 11\r\n", false},
        {"half a request line", "POST /mds/UserFac", false},
    };
    for (const auto& c : cases) {
        const int fd = ConnectFrom(s.view, "127.0.0.4");
        ASSERT_GE(fd, 0);
        TOpen open{{fd}};
        ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(c.bytes.size()));
        shutdown(fd, SHUT_WR);
        const std::string got = ReadToClose(fd, std::chrono::milliseconds(5000));
        if (c.answered)
            EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u) << c.what << ": " << got;
        else
            EXPECT_EQ(got, "") << c.what;
    }
}

TEST(SlowClients, ClientsThatEndTheirHalfAfterAWholeRequestAllGetTheirAnswers) {
    // Many at once, so that the end of each client's half reaches the server while a worker
    // still prepares the answer.
    TGuardedServer s({std::chrono::minutes(5), 256, 64});
    const std::string body = "KeyName=k&DataType=S1&qstr=TITLE%3A%22data%22&dbType=CHNQK";
    const std::string request = "POST /mds/NorixDataInterface.ashx?cmd=DataFactory HTTP/1.1\r\nHost: "
                                "127.0.0.1\r\nConnection: close\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    std::atomic<int> answered{0}, lost{0};
    std::mutex seenMutex;
    std::string seen; // what the first lost request got, to tell a refusal from a dropped answer
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c)
        clients.emplace_back([&] {
            for (int i = 0; i < 15; ++i) {
                const int fd = ConnectFrom(s.view, "127.0.0.5");
                if (fd < 0) {
                    ++lost;
                    continue;
                }
                send(fd, request.data(), request.size(), MSG_NOSIGNAL);
                shutdown(fd, SHUT_WR);
                const std::string got = ReadToClose(fd, std::chrono::milliseconds(10000));
                close(fd);
                if (got.rfind("HTTP/1.1 200", 0) == 0 && got.find("<CHNQK>") != std::string::npos) {
                    ++answered;
                    continue;
                }
                ++lost;
                const std::lock_guard lock(seenMutex);
                if (seen.empty()) seen = got.empty() ? "(nothing)" : got.substr(0, 300);
            }
        });
    for (auto& t : clients)
        t.join();
    EXPECT_EQ(lost, 0) << answered << " answered; the first lost one got: " << seen;
}

TEST(SlowClients, ClientsOfOneAddressThatBeginAtOnceAreAllAnswered) {
    // More connections from one address than may wait for their requests, all opened before any
    // request is whole: as when many clients behind one address begin at once on a busy server
    // that has yet to read their requests. None of them is slow, so none may be let go.
    TGuardedServer s({std::chrono::minutes(5), 8, 4, std::chrono::seconds(30)});
    TOpen open;
    for (int i = 0; i < 6; ++i) {
        open.fds.push_back(ConnectInOrder(s, "127.0.0.5"));
        ASSERT_GE(open.fds.back(), 0);
    }
    const std::string request = kPartial + "Connection: close\r\nContent-Length: 11\r\n\r\ntype=udinfo";
    for (int fd : open.fds)
        ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
    for (size_t i = 0; i < open.fds.size(); ++i) {
        const std::string got = ReadToClose(open.fds[i], std::chrono::milliseconds(5000));
        EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u) << i << ": " << got;
    }
}

} // namespace
} // namespace norix::server::test
