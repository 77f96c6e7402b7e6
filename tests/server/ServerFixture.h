#pragma once
// Two stores built once per test run and served on ephemeral loopback ports: a small
// hand-made store whose every record the expression cases know, and a demo store.

#include "HttpServer.h"
#include "Service.h"
#include "service/RequestLayer.h"

#include <pugixml.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace norix::server::test {

struct TRunningServer {
    std::string dir;
    std::unique_ptr<TService> service;
    std::unique_ptr<THttpServer> http;
    std::thread thread;
    int port = 0;
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port) + "/mds/"; }
    ~TRunningServer();
};

/// The hand-made store: ids and contents are listed in ServerFixture.cpp.
TRunningServer& HandStore();
/// A 3000-record demo store (seed 7).
TRunningServer& DemoStore();

/// What the hostile store's service runs on in place of the real clock and disk.
struct TStandIns {
    std::atomic<long long> secondsAhead{0}; ///< added to the steady clock of the sign-in throttle
    std::atomic<bool> diskFull{false};      ///< mails and reports fail as on a full disk
};
TStandIns& HostileStandIns();
/// Another hand-made store, served on the stand-ins: for tests that move the clock or fill
/// the disk without disturbing the others.
TRunningServer& HostileStore();

/// The client's request layer aimed at a running server.
struct TServerLayer : norix::TRequestLayer {
    explicit TServerLayer(const TRunningServer& server) { setBaseAddress(server.base()); }
};
inline TServerLayer LayerFor(const TRunningServer& server) {
    return TServerLayer(server);
}
/// POSTs a raw body to base + path; returns status and body (status 0: no answer).
std::pair<int, std::string> RawPost(const TRunningServer& server, const std::string& path,
                                    const std::string& body,
                                    const std::string& contentType = "application/x-www-form-urlencoded");

/// POSTs from a given loopback source address (127.0.0.2 and up stand for other machines);
/// returns status and body (status 0: no answer).
std::pair<int, std::string> PostFrom(const TRunningServer& server, const std::string& source,
                                     const std::string& path, const std::string& body);
/// GET base + path from a given loopback source address; as PostFrom.
std::pair<int, std::string> GetFrom(const TRunningServer& server, const std::string& source,
                                    const std::string& path);
/// Sends the raw `request` from `source` on a connection of its own and reads the answer to its
/// end; status (0: no answer) and body.
std::pair<int, std::string> Exchange(const TRunningServer& server, const std::string& source,
                                     const std::string& request);
/// An open TCP connection to the server from `source` (-1 when refused); the caller closes it.
int ConnectFrom(const TRunningServer& server, const std::string& source);
/// Signs the user in through the client's request layer; returns the uid (0 when refused).
long long SignIn(const TRunningServer& server, const std::string& name, const std::string& password);

/// Parses an answer; fails the test when it is not XML.
pugi::xml_document ParseXml(const std::string& text);

} // namespace norix::server::test
