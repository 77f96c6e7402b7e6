#pragma once
// Serves a TService over HTTP under /mds/ with a thread pool, one log line per request.

#include "Service.h"

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace httplib {
class Server;
}

namespace norix::server {

class THttpServer {
public:
    /// `log` receives one line per request (no bodies, no passwords); may be null.
    THttpServer(const TService& service, std::ostream* log);
    ~THttpServer();

    /// Binds host:port (port 0 picks a free one); returns the bound port, or -1.
    int bind(const std::string& host, int port);
    /// Serves until stop(); blocks.
    void listen();
    void stop();
    bool running() const;

private:
    const TService& m_service;
    std::ostream* m_log;
    std::unique_ptr<httplib::Server> m_server;
};

/// Largest accepted request body.
inline constexpr size_t kMaxBodyBytes = 1 << 20;
/// Largest SOAP call: a delivered report travels inside it as base64.
inline constexpr size_t kMaxSoapBodyBytes = 48 << 20;

} // namespace norix::server
