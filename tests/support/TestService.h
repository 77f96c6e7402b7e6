#pragma once
// A scriptable HTTP/1.1 service on a loopback ephemeral port for wire tests.
// It records every byte of every request it receives and answers each one as
// the test's handler says: a normal answer, an error status, a redirect, a
// closed connection without an answer, or a stall before answering.
// Written on plain sockets so that what is recorded is exactly what arrived.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace norix::test {

struct TRecordedRequest {
    std::string raw;    ///< every byte received for this request (head and body)
    std::string method; ///< "POST", "GET"
    std::string target; ///< request target as sent ("/mds/DataFactory.ashx", or absolute through a proxy)
    std::string path;   ///< target without the query and without scheme and host
    std::string query;  ///< text after "?", empty when none
    std::map<std::string, std::string> headers; ///< names in lower case
    std::string body;
    int connection = 0; ///< serial number of the TCP connection it came on
    std::string header(const std::string& lowerName) const;
};

struct TReply {
    enum class Kind { Answer, Close, Stall, Redirect };
    Kind kind = Kind::Answer;
    int status = 200;
    std::string body;
    std::string contentType = "text/xml; charset=utf-8";
    long stallMs = 0;           ///< Stall: wait this long, then answer normally
    std::string location;       ///< Redirect: the Location header (status 302)
    size_t closeAfterBytes = 0; ///< Answer: when > 0, close after sending this many body bytes

    static TReply Ok(std::string body) {
        TReply r;
        r.body = std::move(body);
        return r;
    }
    static TReply Status(int status, std::string body = "") {
        TReply r;
        r.status = status;
        r.body = std::move(body);
        return r;
    }
    static TReply CloseConnection() {
        TReply r;
        r.kind = Kind::Close;
        return r;
    }
    static TReply StallFor(long ms, std::string body = "") {
        TReply r;
        r.kind = Kind::Stall;
        r.stallMs = ms;
        r.body = std::move(body);
        return r;
    }
    static TReply RedirectTo(std::string location) {
        TReply r;
        r.kind = Kind::Redirect;
        r.status = 302;
        r.location = std::move(location);
        return r;
    }
};

class TTestService {
public:
    using Handler = std::function<TReply(const TRecordedRequest&)>;

    /// Starts listening on 127.0.0.1 with an ephemeral port; answers "" with 200 until told otherwise.
    TTestService();
    ~TTestService();
    TTestService(const TTestService&) = delete;
    TTestService& operator=(const TTestService&) = delete;

    int port() const { return m_port; }
    /// "http://127.0.0.1:PORT/mds/"
    std::string baseUrl() const;
    /// "http://127.0.0.1:PORT"
    std::string origin() const;

    /// Handler for requests whose path ends with `pathSuffix` (e.g. "DataFactory.ashx");
    /// the most recently added matching route wins. An empty suffix matches every path.
    void on(const std::string& pathSuffix, Handler handler);
    /// Answers every request with the same reply.
    void always(TReply reply);
    /// Replies in order for successive requests (matching any path); the last repeats.
    void sequence(std::vector<TReply> replies);

    std::vector<TRecordedRequest> requests() const;
    size_t requestCount() const;
    void clearRequests();
    /// Waits until at least `n` requests arrived or `timeoutMs` passed.
    bool waitForRequests(size_t n, long timeoutMs) const;
    int connectionCount() const { return m_connections.load(); }

private:
    void acceptLoop();
    void serve(int fd, int connection);
    TReply replyFor(const TRecordedRequest& request);

    int m_listenFd = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::thread m_acceptThread;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::vector<std::pair<std::string, Handler>> m_routes;
    std::vector<TRecordedRequest> m_requests;
    std::vector<std::thread> m_workers;
    std::vector<int> m_openFds;
};

} // namespace norix::test
