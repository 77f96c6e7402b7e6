#include "HttpServer.h"

#include "Accounts.h"
#include "TextUtil.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <regex>
#include <strings.h>
#include <vector>

namespace norix::server {

/// What the server keeps of one request while its body arrives.
struct TExchange {
    std::string uri; ///< as the client sent it, query included
    std::string method, path, host, soapAction, remoteAddr;
    std::string body;
    size_t limit = kMaxBodyBytes;
    size_t received = 0;
    bool started = false;
    bool answered = false;                ///< refused before its body: the rest of the body is dropped
    bool sentDirectly = false;            ///< its answer went out past the library (see dispatch)
    bool closes = false;                  ///< the client asked for "Connection: close"
    std::optional<TServiceAnswer> answer; ///< set by a worker; sent when the connection resumes
    std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();

    /// Milliseconds since the request began, for the log line.
    long long elapsedMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    }
};

namespace {

// The library's threads only move bytes; requests run on the workers, password hashing on a
// small pool of its own, so that neither a slow query nor a sign-in delays unrelated requests.
constexpr unsigned kIoThreads = 4;
constexpr unsigned kRequestWorkers = 8;
constexpr size_t kMaxWaitingRequests = 1024;
// Argon2 takes 19 MiB a hash: two at a time bound its memory and leave the cores to the rest.
constexpr unsigned kPasswordHashers = 2;
constexpr size_t kMaxWaitingSignIns = 256;
constexpr unsigned kMaxConnections = 900; // below the usual limit of 1024 open files
// Room per connection for its request line and headers: a follows page address carries the
// follow's expression (up to 64 KiB, percent-encoded).
constexpr size_t kConnectionMemoryBytes = 256 << 10;
// A body over its limit is read to its end (so that the client reads the 413) up to this much.
constexpr size_t kMaxDiscardBytes = 64 << 20;

std::mutex g_logMutex;

struct TAddressList {
    addrinfo* head = nullptr;
    int error = 0;
    TAddressList(const std::string& host, int port) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        error = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &head);
    }
    ~TAddressList() {
        if (head) freeaddrinfo(head);
    }
};

bool IsLoopback(const sockaddr* addr) {
    if (addr->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(addr)->sin_addr.s_addr) >> 24) == 127;
    if (addr->sa_family == AF_INET6)
        return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr);
    return false;
}

std::string NumericAddress(const sockaddr* addr) {
    char text[NI_MAXHOST] = "";
    const socklen_t size = addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (getnameinfo(addr, size, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) return {};
    return text;
}

int BoundPort(int socket) {
    sockaddr_storage addr{};
    socklen_t size = sizeof addr;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&addr), &size) != 0) return -1;
    return ntohs(addr.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
}

/// A listening socket on `addr`, or -1 with errno set. SO_REUSEADDR only lets a restart reuse
/// a port that closed connections still name; without SO_REUSEPORT a port that another socket
/// listens on stays taken.
int ListenOn(const addrinfo& addr) {
    const int fd = socket(addr.ai_family, addr.ai_socktype | SOCK_CLOEXEC, addr.ai_protocol);
    if (fd < 0) return -1;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (addr.ai_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (::bind(fd, addr.ai_addr, addr.ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

std::string Header(MHD_Connection* connection, const char* name) {
    const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    return value ? value : "";
}

/// Whether the comma-separated header value holds `token` (compared without case), as
/// "Connection: keep-alive, Close" holds "close".
bool HasToken(const std::string& value, std::string_view token) {
    for (const std::string& part : Split(value, ","))
        if (EqualsAsciiNoCase(Trim(part), token)) return true;
    return false;
}

std::string RemoteAddress(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    return info && info->client_addr ? NumericAddress(info->client_addr) : std::string();
}

std::string QueryOf(const std::string& uri) {
    const size_t mark = uri.find('?');
    return mark == std::string::npos ? std::string() : uri.substr(mark + 1);
}

TServiceAnswer ErrorAnswer(int status, const std::string& code, const std::string& message) {
    TServiceAnswer answer;
    answer.status = status;
    answer.body = ErrorDocument(code, message);
    return answer;
}

TServiceAnswer NotFound() {
    return ErrorAnswer(404, "not-found", "请求无法处理（HTTP 404）");
}

/// Collects the values of the header named by the first element of `values`.
MHD_Result CollectHeader(void* values, MHD_ValueKind, const char* key, const char* value) {
    auto& list = *static_cast<std::vector<std::string>*>(values);
    if (strcasecmp(key, list.front().c_str()) == 0) list.push_back(value ? value : "");
    return MHD_YES;
}

/// The values a header has in the request (more than one when it is repeated).
std::vector<std::string> HeaderValues(MHD_Connection* connection, const char* name) {
    std::vector<std::string> list{name};
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &CollectHeader, &list);
    list.erase(list.begin());
    return list;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

/// Why a request is refused before its body is read, if it is: two lengths that disagree
/// leave the body's end to whoever reads it, and two hosts its destination (request smuggling
/// past a proxy); a NUL byte in
/// the path would cut it short where the file system reads it; a foreign `Host` or, on a
/// request that may change something, a foreign `Origin` is a web page of another site.
std::optional<TServiceAnswer> EarlyRefusal(MHD_Connection* connection, const std::string& method,
                                           const std::string& rawUri, const std::vector<std::string>& hosts) {
    const auto lengths = HeaderValues(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
    if (std::adjacent_find(lengths.begin(), lengths.end(), std::not_equal_to<>()) != lengths.end())
        return ErrorAnswer(400, "bad-request", "请求含有互相矛盾的 Content-Length");
    if (HeaderValues(connection, MHD_HTTP_HEADER_HOST).size() > 1)
        return ErrorAnswer(400, "bad-request", "请求含有多个 Host");
    if (Lower(rawUri.substr(0, rawUri.find('?'))).find("%00") != std::string::npos)
        return ErrorAnswer(400, "bad-character", "请求含有 NUL 字符");
    const std::string host = Header(connection, MHD_HTTP_HEADER_HOST);
    if (!IsOwnHost(host, hosts)) return ErrorAnswer(403, "foreign-host", "请求的主机名不是本服务");
    const char* origin = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Origin");
    if (method != "GET" && method != "HEAD" && origin && Lower(origin) != Lower("http://" + host))
        return ErrorAnswer(403, "foreign-origin", "不接受其他网站发出的请求");
    return std::nullopt;
}

TConnectionGuard::TTracked* Tracked(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<TConnectionGuard::TTracked*>(info->socket_context) : nullptr;
}

/// Sign-in and sign-up hash passwords on purpose slowly.
bool HashesPasswords(const TExchange& exchange) {
    if (exchange.path != "/mds/UserFactory.ashx") return false;
    const std::string type = Trim(OptionalField(ParseFormBody(exchange.body), "type"));
    return type == "snew" || type == "src";
}

bool Send(MHD_Connection* connection, const TServiceAnswer& answer) {
    MHD_Response* response = MHD_create_response_from_buffer(
        answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response) return false;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
    MHD_destroy_response(response);
    return queued == MHD_YES;
}

/// Writes `answer` as a whole HTTP/1.1 response on the non-blocking socket `fd` and ends the
/// server's half; false when the client stopped reading for ten seconds or went away.
bool WriteAnswer(int fd, const std::string& method, const TServiceAnswer& answer) {
    const char* reason = MHD_get_reason_phrase_for(static_cast<unsigned>(answer.status));
    std::string bytes = "HTTP/1.1 " + std::to_string(answer.status) + " " + (reason ? reason : "") +
                        "\r\nConnection: close\r\nContent-Type: " + answer.contentType +
                        "\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\n\r\n";
    if (method != "HEAD") bytes += answer.body;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd room{fd, POLLOUT, 0};
        if (left.count() <= 0 || ::poll(&room, 1, static_cast<int>(left.count())) <= 0) return false;
    }
    ::shutdown(fd, SHUT_WR);
    return true;
}

} // namespace

/// The library's C callbacks, forwarding to the server.
struct TMhdCallbacks {
    static void* begin(void*, const char* uri, MHD_Connection*) {
        auto* exchange = new TExchange;
        exchange->uri = uri;
        return exchange;
    }
    static MHD_Result request(void* self, MHD_Connection* connection, const char* url, const char* method,
                              const char*, const char* upload, size_t* uploadSize, void** state) {
        auto* exchange = static_cast<TExchange*>(*state);
        if (!exchange) return MHD_NO;
        return static_cast<THttpServer*>(self)->exchange(connection, url, method, upload, uploadSize,
                                                         *exchange)
                   ? MHD_YES
                   : MHD_NO;
    }
    static void end(void* self, MHD_Connection* connection, void** state, MHD_RequestTerminationCode code) {
        delete static_cast<TExchange*>(*state);
        *state = nullptr;
        auto* tracked = Tracked(connection);
        if (code == MHD_REQUEST_TERMINATED_COMPLETED_OK && tracked)
            static_cast<THttpServer*>(self)->m_guard->awaiting(tracked);
    }
    static void connection(void* self, MHD_Connection* connection, void** socketContext,
                           MHD_ConnectionNotificationCode code) {
        TConnectionGuard& guard = *static_cast<THttpServer*>(self)->m_guard;
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo* fd =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            *socketContext = guard.opened(fd ? fd->connect_fd : -1, RemoteAddress(connection));
        } else if (*socketContext) {
            guard.closed(static_cast<TConnectionGuard::TTracked*>(*socketContext));
            *socketContext = nullptr;
        }
    }
};

THttpServer::THttpServer(const TService& service, std::ostream* log) : m_service(service), m_log(log) {}

THttpServer::~THttpServer() {
    shutDown();
    if (m_socket >= 0) close(m_socket);
}

int THttpServer::bind(const std::string& host, int port) {
    const TAddressList addresses(host, port);
    if (addresses.error != 0) {
        m_bindError = "cannot resolve " + host + ": " + gai_strerror(addresses.error);
        return -1;
    }
    if (!m_allowRemote && !IsLoopbackHost(host)) {
        m_bindError = host + " is reachable from other machines; serving there needs --allow-remote";
        return -1;
    }
    for (const addrinfo* a = addresses.head; a; a = a->ai_next) {
        const int fd = ListenOn(*a);
        if (fd >= 0) {
            m_socket = fd;
            return BoundPort(fd);
        }
        m_bindError = "cannot listen on " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
        if (errno == EADDRINUSE) m_bindError += " (is another server running on this port?)";
    }
    return -1;
}

bool THttpServer::start() {
    if (m_socket < 0) return false;
    m_guard = std::make_unique<TConnectionGuard>(m_limits);
    m_workers = std::make_unique<TWorkerPool>(kRequestWorkers, kMaxWaitingRequests);
    m_hashers = std::make_unique<TWorkerPool>(kPasswordHashers, kMaxWaitingSignIns);
    m_dispatching = true;
    // clang-format off
    MHD_Daemon* daemon = MHD_start_daemon(MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr,
        nullptr, &TMhdCallbacks::request, this,
        MHD_OPTION_LISTEN_SOCKET, m_socket,
        MHD_OPTION_THREAD_POOL_SIZE, kIoThreads,
        MHD_OPTION_CONNECTION_TIMEOUT, kConnectionTimeoutSeconds,
        MHD_OPTION_CONNECTION_LIMIT, kMaxConnections,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, kMaxConnectionsPerAddress,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemoryBytes,
        MHD_OPTION_URI_LOG_CALLBACK, &TMhdCallbacks::begin, nullptr,
        MHD_OPTION_NOTIFY_COMPLETED, &TMhdCallbacks::end, this,
        MHD_OPTION_NOTIFY_CONNECTION, &TMhdCallbacks::connection, this,
        MHD_OPTION_END);
    // clang-format on
    if (!daemon) {
        stopDispatching();
        m_guard.reset();
        return false;
    }
    m_socket = -1; // the daemon closes it
    std::lock_guard lock(m_mutex);
    m_daemon = daemon;
    return true;
}

void THttpServer::listen() {
    if (!start()) return;
    std::unique_lock lock(m_mutex);
    m_stopped.wait(lock, [this] { return m_stopRequested; });
    lock.unlock();
    shutDown();
}

void THttpServer::stop() {
    std::lock_guard lock(m_mutex);
    m_stopRequested = true;
    m_stopped.notify_all();
}

bool THttpServer::running() const {
    std::lock_guard lock(m_mutex);
    return m_daemon && !m_stopRequested;
}

size_t THttpServer::acceptedConnections() const {
    return m_guard ? m_guard->openedCount() : 0;
}

void THttpServer::stopDispatching() {
    {
        std::lock_guard lock(m_dispatchMutex);
        m_dispatching = false;
    }
    // The pools run what they hold, resuming those connections, and end.
    m_workers.reset();
    m_hashers.reset();
}

void THttpServer::shutDown() {
    MHD_Daemon* daemon = nullptr;
    {
        std::lock_guard lock(m_mutex);
        std::swap(daemon, m_daemon);
    }
    if (!daemon) return;
    // The library must not be stopped while connections wait for a worker.
    stopDispatching();
    MHD_stop_daemon(daemon);
    m_guard.reset();
}

bool THttpServer::exchange(MHD_Connection* connection, const char* url, const char* method,
                           const char* upload, size_t* uploadSize, TExchange& state) {
    if (state.sentDirectly) return false; // nothing more to do on it: the library closes it
    if (state.answered) {
        *uploadSize = 0;
        return true;
    }
    if (!state.started) {
        state.started = true;
        state.method = method;
        state.path = url;
        if (state.path == "/mds/NorixWechartInterface.asmx") state.limit = kMaxSoapBodyBytes;
        const auto refusal = EarlyRefusal(connection, method, state.uri, m_allowedHosts);
        if (refusal) return answer(connection, state, *refusal);
        // Read here, on the connection's own thread: a worker sees only the exchange.
        state.host = Header(connection, MHD_HTTP_HEADER_HOST);
        state.soapAction = Header(connection, "SOAPAction");
        state.remoteAddr = RemoteAddress(connection);
        state.closes = HasToken(Header(connection, MHD_HTTP_HEADER_CONNECTION), "close");
        return true;
    }
    if (*uploadSize != 0) {
        state.received += *uploadSize;
        if (state.received <= state.limit) state.body.append(upload, *uploadSize);
        *uploadSize = 0;
        return state.received <= std::max(state.limit, kMaxDiscardBytes);
    }
    if (state.answer) return answer(connection, state, *state.answer); // back from a worker
    // The request is whole: its deadline no longer runs.
    if (auto* tracked = Tracked(connection)) m_guard->completed(tracked);
    if (state.received > state.limit)
        return answer(connection, state, ErrorAnswer(413, "too-large", "请求过大"));
    dispatch(connection, state);
    return true;
}

bool THttpServer::answer(MHD_Connection* connection, TExchange& state, const TServiceAnswer& reply) const {
    state.answered = true;
    logLine(state.method, state.path, reply, state.elapsedMs());
    return Send(connection, reply);
}

void THttpServer::dispatch(MHD_Connection* connection, TExchange& state) {
    const bool hashes = HashesPasswords(state);
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    const int fd = info ? info->connect_fd : -1;
    MHD_suspend_connection(connection);
    bool queued = false;
    {
        std::lock_guard lock(m_dispatchMutex);
        TWorkerPool* pool = hashes ? m_hashers.get() : m_workers.get();
        queued = m_dispatching && pool->post([this, connection, fd, &state] {
            try {
                state.answer = route(state);
            } catch (const std::exception&) { // a worker must resume its connection whatever happens
                state.answer = ErrorAnswer(500, "internal", "服务内部错误");
            }
            // This library, resumed, reads before it answers, and drops the answer when it reads
            // the end of a client that has ended its half after its request (as `nc -N` does).
            // Such a client gets its answer from here; the library then closes the connection.
            // The end may still be on its way when this looks, so a client that said it closes
            // after this answer always gets it from here.
            if (state.closes || PeerEnded(fd)) {
                state.sentDirectly = true;
                WriteAnswer(fd, state.method, *state.answer);
                logLine(state.method, state.path, *state.answer, state.elapsedMs());
            }
            MHD_resume_connection(connection);
        });
    }
    if (!queued) {
        state.answer = ErrorAnswer(503, "busy", "服务繁忙，请稍后再试");
        MHD_resume_connection(connection);
    }
}

TServiceAnswer THttpServer::route(const TExchange& exchange) const {
    const std::string& method = exchange.method;
    const std::string& path = exchange.path;
    static const std::regex factory(R"(/mds/([A-Za-z]+\.ashx))");
    static const std::regex page(R"(/mds/pages/([a-z]+))");
    static const std::regex doc(R"(/mds/docs/([A-Za-z0-9_.]+))");
    // "/+": the menu appends "/help/help.doc" to a base address that ends in "/".
    static const std::regex site(R"(/mds/+((?:help|ad)/[a-z.]*))");
    std::smatch match;
    TServiceRequest request;
    request.host = exchange.host;
    request.remoteAddr = exchange.remoteAddr;
    if (method == "POST" && std::regex_match(path, match, factory)) {
        request.endpoint = match[1];
        request.command = OptionalField(ParseFormBody(QueryOf(exchange.uri)), "cmd");
        request.body = exchange.body;
        return m_service.handle(request);
    }
    if (path == "/mds/NorixWechartInterface.asmx") {
        if (method == "GET") return m_service.messagingDescription(request);
        if (method != "POST") return NotFound();
        request.endpoint = "NorixWechartInterface.asmx";
        request.body = exchange.body;
        return m_service.messagingCall(request, exchange.soapAction);
    }
    if (method != "GET") return NotFound();
    // Page addresses are decoded as a form ("+" is a blank), as the client encodes them.
    if (std::regex_match(path, match, page))
        return m_service.webPage(match[1], ParseFormBody(QueryOf(exchange.uri)), request.remoteAddr);
    if (std::regex_match(path, match, doc)) return m_service.templateFile(match[1]);
    if (std::regex_match(path, match, site)) return m_service.sitePage(match[1]);
    return NotFound();
}

void THttpServer::logLine(const std::string& method, const std::string& path, const TServiceAnswer& answer,
                          long long ms) const {
    if (!m_log) return;
    // Method, path, command, status and time only: bodies may carry passwords.
    std::string label;
    for (char c : answer.label.substr(0, 48))
        label += (c > ' ' && c < 127) ? c : '_'; // no line breaks from a command name into the log
    std::string safePath;
    for (char c : path.substr(0, 200))
        safePath += (c > ' ' && c < 127) ? c : '_';
    std::lock_guard lock(g_logMutex);
    *m_log << NowText() << ' ' << method << ' ' << safePath << ' ' << (label.empty() ? "-" : label) << ' '
           << answer.status << ' ' << ms << "ms\n";
    m_log->flush();
}

bool IsOwnHost(const std::string& hostHeader, const std::vector<std::string>& allowed) {
    if (hostHeader.empty()) return true; // HTTP/1.0; browsers always send one
    std::string name = Lower(hostHeader);
    if (name.front() == '[') {
        const size_t close = name.find(']');
        if (close == std::string::npos) return false;
        const std::string rest = name.substr(close + 1);
        if (!rest.empty() && (rest[0] != ':' || rest.find_first_not_of("0123456789", 1) != std::string::npos))
            return false;
        in6_addr v6{};
        return inet_pton(AF_INET6, name.substr(1, close - 1).c_str(), &v6) == 1;
    }
    const size_t colon = name.rfind(':');
    if (colon != std::string::npos) {
        if (name.find_first_not_of("0123456789", colon + 1) != std::string::npos) return false;
        name.resize(colon);
    }
    in_addr v4{};
    if (name == "localhost" || inet_pton(AF_INET, name.c_str(), &v4) == 1) return true;
    return std::any_of(allowed.begin(), allowed.end(),
                       [&](const std::string& a) { return Lower(a) == name; });
}

bool IsLoopbackHost(const std::string& host) {
    const TAddressList addresses(host, 0);
    if (addresses.error != 0 || !addresses.head) return false;
    for (const addrinfo* a = addresses.head; a; a = a->ai_next)
        if (!IsLoopback(a->ai_addr)) return false;
    return true;
}

} // namespace norix::server
