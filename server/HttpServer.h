#pragma once
// Serves a TService over HTTP under /mds/ with libmicrohttpd: a pool of epoll threads, so that
// idle or slow connections hold no thread; time-outs and a connection limit per client address;
// one log line per request.

#include "Service.h"

#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

struct MHD_Daemon;
struct MHD_Connection;

namespace norix::server {

struct TExchange;

class THttpServer {
public:
    /// `log` receives one line per request (no bodies, no passwords); may be null.
    THttpServer(const TService& service, std::ostream* log);
    ~THttpServer();
    THttpServer(const THttpServer&) = delete;
    THttpServer& operator=(const THttpServer&) = delete;

    /// Lets bind() take addresses that other machines can reach (off by default).
    void setAllowRemote(bool allow) { m_allowRemote = allow; }
    /// Host names besides IP addresses and "localhost" that requests may name in `Host`.
    void setAllowedHosts(std::vector<std::string> names) { m_allowedHosts = std::move(names); }
    /// Binds host:port for this server alone (port 0 picks a free one); returns the bound port,
    /// or -1 with the reason in bindError(). A port that another server holds is refused.
    int bind(const std::string& host, int port);
    const std::string& bindError() const { return m_bindError; }
    /// Starts serving on the bound socket and returns at once; false when it cannot start.
    bool start();
    /// start(), then blocks until stop().
    void listen();
    /// Ends listen(); safe from any thread, not from a signal handler.
    void stop();
    bool running() const;

private:
    friend struct TMhdCallbacks;

    /// One call of the library for a request; false closes the connection.
    bool exchange(MHD_Connection* connection, const char* url, const char* method, const char* upload,
                  size_t* uploadSize, TExchange& state) const;
    TServiceAnswer route(MHD_Connection* connection, const std::string& method, const std::string& path,
                         const TExchange& exchange) const;
    void logLine(const std::string& method, const std::string& path, const TServiceAnswer& answer,
                 long long ms) const;
    void shutDown();

    const TService& m_service;
    std::ostream* m_log;
    bool m_allowRemote = false;
    std::vector<std::string> m_allowedHosts;
    int m_socket = -1;
    std::string m_bindError;
    MHD_Daemon* m_daemon = nullptr;
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stopRequested = false;
};

/// Whether every address that `host` names is a loopback address (127.0.0.0/8, ::1).
bool IsLoopbackHost(const std::string& host);
/// Whether a `Host` header names this service: an IP address (only this machine's reach it),
/// "localhost", or one of `allowed`. Any other name may be a rebinding of a stranger's name to
/// this machine, made by a web page in a local browser.
bool IsOwnHost(const std::string& hostHeader, const std::vector<std::string>& allowed);

/// Largest accepted request body.
inline constexpr size_t kMaxBodyBytes = 1 << 20;
/// Largest SOAP call: a delivered report travels inside it as base64.
inline constexpr size_t kMaxSoapBodyBytes = 48 << 20;
/// Open connections one client address may hold; more are refused at once.
inline constexpr unsigned kMaxConnectionsPerAddress = 64;
/// Seconds a connection may stay silent before it is closed.
inline constexpr unsigned kConnectionTimeoutSeconds = 30;

} // namespace norix::server
