#pragma once
// Serves a TService over HTTP under /mds/ with libmicrohttpd: a few epoll threads move the bytes,
// so that idle or slow connections hold no thread; whole requests run on a pool of workers, sign-ins
// on a small pool of their own; a request deadline, limits on incomplete connections and a
// connection limit per client address; one log line per request.

#include "ConnectionGuard.h"
#include "Service.h"
#include "WorkerPool.h"

#include <condition_variable>
#include <memory>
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
    /// Replaces the limits on connections short of a complete request (before start()).
    void setConnectionLimits(const TConnectionLimits& limits) { m_limits = limits; }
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
    /// Connections accepted since start(); several I/O threads accept, so a client that needs
    /// its connections seen in order waits for each to be counted.
    size_t acceptedConnections() const;

private:
    friend struct TMhdCallbacks;

    /// One call of the library for a request; false closes the connection.
    bool exchange(MHD_Connection* connection, const char* url, const char* method, const char* upload,
                  size_t* uploadSize, TExchange& state);
    /// Sends the answer of the exchange and logs it.
    bool answer(MHD_Connection* connection, TExchange& state, const TServiceAnswer& reply) const;
    /// Hands a whole request to a worker; the connection waits, suspended, for its answer.
    void dispatch(MHD_Connection* connection, TExchange& state);
    TServiceAnswer route(const TExchange& exchange) const;
    void logLine(const std::string& method, const std::string& path, const TServiceAnswer& answer,
                 long long ms) const;
    void stopDispatching();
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
    TConnectionLimits m_limits;
    std::unique_ptr<TConnectionGuard> m_guard;
    std::mutex m_dispatchMutex;
    bool m_dispatching = false;
    std::unique_ptr<TWorkerPool> m_workers, m_hashers;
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
/// Seconds a connection may stay silent before it is closed; also the default deadline for a
/// request to arrive whole (TConnectionLimits).
inline constexpr unsigned kConnectionTimeoutSeconds = 30;

} // namespace norix::server
