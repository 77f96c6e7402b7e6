#include "TestService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace norix::test {

namespace {

// Header names pass through this so lookups ignore case; the cast to unsigned char keeps
// std::tolower defined for bytes above 127.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Loops because send may write fewer bytes than asked; MSG_NOSIGNAL turns a write to a closed peer
// into an error instead of SIGPIPE, and any zero or negative return makes the caller close the
// connection.
bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Any status not listed, such as 401, still gets a well-formed status line with the word "Status".
const char* Reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Parses the head of a request; returns false when it is not an HTTP request line.
bool ParseHead(const std::string& head, TRecordedRequest& r) {
    size_t lineEnd = head.find("\r\n");
    std::string first = head.substr(0, lineEnd);
    // The method ends at the first space and the target at the last, so "GET /a b HTTP/1.1" gives
    // target "/a b"; a line with one space or none is rejected.
    size_t s1 = first.find(' ');
    size_t s2 = first.rfind(' ');
    if (s1 == std::string::npos || s2 == s1) return false;
    r.method = first.substr(0, s1);
    r.target = first.substr(s1 + 1, s2 - s1 - 1);
    std::string t = r.target;
    if (t.rfind("http://", 0) == 0) {
        size_t slash = t.find('/', 7);
        t = slash == std::string::npos ? "/" : t.substr(slash);
    }
    // Without '?', q is npos, so path is all of t and query is empty.
    size_t q = t.find('?');
    r.path = t.substr(0, q);
    r.query = q == std::string::npos ? "" : t.substr(q + 1);
    size_t pos = lineEnd + 2;
    while (pos < head.size()) {
        size_t end = head.find("\r\n", pos);
        if (end == std::string::npos) end = head.size();
        std::string line = head.substr(pos, end - pos);
        // Lines without a colon are skipped, and a repeated header keeps its last value.
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            // Only leading spaces are trimmed; a value of only spaces becomes empty, since
            // erase(0, npos) clears it.
            value.erase(0, value.find_first_not_of(' '));
            r.headers[Lower(line.substr(0, colon))] = value;
        }
        pos = end + 2;
    }
    return true;
}

} // namespace

// Expects a lower-case name, because keys were folded by Lower; an absent header and an empty one
// both give "".
std::string TRecordedRequest::header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

TTestService::TTestService() {
    // Port 0 lets the kernel choose a free port, which getsockname reads back below.
    m_listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    // Failure throws before the accept thread exists, so no thread is left to join.
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listenFd, 1024) != 0)
        throw std::runtime_error("test service: cannot listen");
    socklen_t len = sizeof addr;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // Started last, after m_listenFd and m_port are ready, since acceptLoop uses the listening
    // socket.
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

TTestService::~TTestService() {
    // m_stopping is set before the listening socket is shut, so accept's failure ends acceptLoop
    // instead of being retried.
    m_stopping = true;
    ::shutdown(m_listenFd, SHUT_RDWR);
    ::close(m_listenFd);
    // Joining the accept thread first means no worker is added to m_workers while they are joined
    // below.
    m_acceptThread.join();
    {
        std::lock_guard lock(m_mutex);
        // Shutdown makes blocked recv calls return 0 so workers leave serve; serve's closeFd does
        // the closing.
        for (int fd : m_openFds)
            ::shutdown(fd, SHUT_RDWR);
    }
    m_cv.notify_all();
    for (auto& t : m_workers)
        t.join();
}

std::string TTestService::origin() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::string TTestService::baseUrl() const {
    return origin() + "/mds/";
}

// Routes are only appended; replyFor scans newest first, so a later matching suffix shadows
// earlier ones.
void TTestService::on(const std::string& pathSuffix, Handler handler) {
    std::lock_guard lock(m_mutex);
    m_routes.emplace_back(pathSuffix, std::move(handler));
}

// Being newest with an empty suffix, this overrides every earlier route.
void TTestService::always(TReply reply) {
    on("", [reply](const TRecordedRequest&) { return reply; });
}

// The index lives in a shared_ptr because replyFor copies the std::function out of m_routes, and
// all copies must share one counter; it has its own mutex because handlers run outside m_mutex.
// With {A, B}, requests get A, B, B, B.
void TTestService::sequence(std::vector<TReply> replies) {
    auto state = std::make_shared<std::pair<std::mutex, size_t>>();
    on("", [replies = std::move(replies), state](const TRecordedRequest&) {
        std::lock_guard lock(state->first);
        size_t i = std::min(state->second++, replies.size() - 1);
        return replies[i];
    });
}

// Returns a copy taken under the lock, so callers can iterate while workers keep appending.
std::vector<TRecordedRequest> TTestService::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

size_t TTestService::requestCount() const {
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

void TTestService::clearRequests() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

bool TTestService::waitForRequests(size_t n, long timeoutMs) const {
    std::unique_lock lock(m_mutex);
    // The predicate is checked under m_mutex, which serve holds while appending; returns false if
    // fewer than n arrived in time.
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_requests.size() >= n; });
}

void TTestService::acceptLoop() {
    while (!m_stopping) {
        int fd = ::accept(m_listenFd, nullptr, nullptr);
        // Once the destructor shuts the listening socket accept fails and, with m_stopping set,
        // the loop ends; other errors are retried.
        if (fd < 0) {
            if (m_stopping) return;
            continue;
        }
        // Serial numbers start at 1 and count every accepted connection.
        int connection = ++m_connections;
        std::lock_guard lock(m_mutex);
        m_openFds.push_back(fd);
        // Registering fd and worker under m_mutex lets the destructor's shutdown pass see every
        // connection.
        m_workers.emplace_back([this, fd, connection] { serve(fd, connection); });
    }
}

TReply TTestService::replyFor(const TRecordedRequest& request) {
    Handler handler;
    {
        // The handler is copied under m_mutex and called after release, so a slow handler, or one
        // that calls on(), cannot block other workers or deadlock; no match gives an empty 200.
        std::lock_guard lock(m_mutex);
        for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
            const std::string& suffix = it->first;
            // Compares the path's tail: suffix "x.ashx" matches "/mds/x.ashx"; a suffix longer
            // than the path never matches.
            if (suffix.empty() ||
                (request.path.size() >= suffix.size() &&
                 request.path.compare(request.path.size() - suffix.size(), suffix.size(), suffix) == 0)) {
                handler = it->second;
                break;
            }
        }
    }
    return handler ? handler(request) : TReply::Ok("");
}

void TTestService::serve(int fd, int connection) {
    // Keeps bytes past one request for the next, so pipelined requests on one connection are
    // served in turn.
    std::string buffer;
    char chunk[65536];
    auto closeFd = [&] {
        std::lock_guard lock(m_mutex);
        // fd leaves m_openFds before it is closed, so the destructor never shuts down a number the
        // kernel may have handed out again.
        m_openFds.erase(std::remove(m_openFds.begin(), m_openFds.end(), fd), m_openFds.end());
        ::close(fd);
    };
    while (!m_stopping) {
        // Read until the head is complete, then the body by Content-Length.
        size_t headEnd;
        // A full head may already sit in buffer from an earlier read, so recv runs only when it
        // does not; EOF or error closes without a reply.
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return closeFd();
            buffer.append(chunk, static_cast<size_t>(n));
        }
        TRecordedRequest r;
        r.connection = connection;
        if (!ParseHead(buffer.substr(0, headEnd), r)) return closeFd();
        size_t length = 0;
        if (auto cl = r.header("content-length"); !cl.empty()) length = std::stoul(cl);
        // Example: head text of 100 bytes and Content-Length 20 give 100 + 4 + 20 = 124 bytes for
        // this request.
        size_t total = headEnd + 4 + length;
        while (buffer.size() < total) {
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return closeFd();
            buffer.append(chunk, static_cast<size_t>(n));
        }
        r.raw = buffer.substr(0, total);
        r.body = buffer.substr(headEnd + 4, length);
        buffer.erase(0, total);
        {
            std::lock_guard lock(m_mutex);
            // Recorded before the reply is chosen, so waitForRequests counts even requests
            // answered by closing.
            m_requests.push_back(r);
        }
        m_cv.notify_all();

        TReply reply = replyFor(r);
        if (reply.kind == TReply::Kind::Close) return closeFd();
        if (reply.kind == TReply::Kind::Stall) {
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(reply.stallMs);
            // Polls in slices so the deadline and m_stopping are checked often; readable data is
            // only peeked, and a peek of 0 bytes means the client closed.
            while (!m_stopping && std::chrono::steady_clock::now() < until) {
                pollfd p{fd, POLLIN, 0};
                // A client that gives up closes the socket: stop waiting then.
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    until - std::chrono::steady_clock::now());
                // 7 ms left gives 7, 500 gives 20, and zero or less gives 1.
                int waitMs = static_cast<int>(std::clamp<long>(left.count(), 1, 20));
                if (::poll(&p, 1, waitMs) > 0 && (p.revents & (POLLHUP | POLLERR))) return closeFd();
                if (p.revents & POLLIN) {
                    char peek;
                    if (::recv(fd, &peek, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return closeFd();
                }
            }
            if (m_stopping) return closeFd();
        }
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) + "\r\n";
        if (reply.kind == TReply::Kind::Redirect) head += "Location: " + reply.location + "\r\n";
        head += "Content-Type: " + reply.contentType + "\r\n";
        // Content-Length always states the full body, so closeAfterBytes yields a body the client
        // sees cut short.
        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n";
        if (!SendAll(fd, head.data(), head.size())) return closeFd();
        // Example: closeAfterBytes 10 with a 100-byte body sends 10 bytes, then closes; a value
        // above the body size sends it all and still closes.
        size_t send = reply.closeAfterBytes > 0 ? std::min(reply.closeAfterBytes, reply.body.size())
                                                : reply.body.size();
        if (!SendAll(fd, reply.body.data(), send) || reply.closeAfterBytes > 0) return closeFd();
    }
    // Reached only when m_stopping is set between requests.
    closeFd();
}

} // namespace norix::test
