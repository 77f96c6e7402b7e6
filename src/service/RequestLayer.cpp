/*
 * Builds form bodies, drives libcurl easy handles through the Connection wrapper and turns answers
 * into TRequestResult values. Each public request first takes a copy of Config under the mutex and
 * then works without the lock, so settings changed meanwhile affect only later requests.
 * Connection owns one handle, its header list, a copy of the POST body and a Transfer record that
 * the write and progress callbacks update; perform resets that record and fills the result.
 * Factory requests, data-interface calls, simple posts, exchanges and downloads differ in attempt
 * count, timeouts, proxy use and how the answer is cleaned.
 */
#include "service/RequestLayer.h"

#include <curl/curl.h>
#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <unistd.h>

#include "base/CredentialCipher.h"
#include "base/FileUtil.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "service/ServiceError.h"
#include "service/Startup.h"

namespace norix {

namespace {

// 100 KiB receive and upload buffers, set only when setup is asked for big buffers (factory and
// data-interface requests).
constexpr long kBufferSize = 102400;
// 512 << 20 is 536870912 bytes; perform shifts it back by 20 to print 512 in the user's message.
constexpr size_t kMaxAnswerBytes = size_t(512) << 20; // refuse answers beyond 512 MiB
// Total attempts of a data-interface call, independent of the retry limit, with no repeat inside
// an attempt.
constexpr int kDataInterfaceAttempts = 11;

using Clock = std::chrono::steady_clock;

// The function-local static is initialised once and thread-safely, so concurrent first Connections
// or layers on different threads run curl_global_init only once.
void GlobalInit() {
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_ALL);
        return true;
    }();
    (void)done;
}

// State of one transfer: the answer collected so far and when a byte last moved,
// so that the read limit counts from the last activity, not from the start.
struct Transfer {
    std::string body;
    // When set, the answer goes to this file instead of body and the size limit does not apply.
    FILE* file = nullptr;
    // Lets perform report an oversized answer instead of an unreachable service.
    bool tooLarge = false;
    long readTimeoutMs = 0; // 0: no limit
    Clock::time_point lastActivity = Clock::now();
    // -1 so that the first progress call always counts as activity.
    curl_off_t lastDown = -1, lastUp = -1;
    bool stalled = false;
};

// Returning fewer bytes than offered makes curl abort with a write error; returning 0 is how the
// size limit stops a transfer. Example: with 536870900 bytes collected, a 16-byte chunk would
// reach 536870916, so it is refused and nothing of it is kept.
size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    t->lastActivity = Clock::now();
    // A short fwrite also aborts the transfer, so a write failure on disk fails the download.
    if (t->file) return std::fwrite(data, 1, n, t->file);
    if (t->body.size() + n > kMaxAnswerBytes) {
        t->tooLarge = true;
        return 0;
    }
    t->body.append(data, n);
    return n;
}

// Returning nonzero aborts the transfer and fails curl_easy_perform. Example: with readTimeoutMs
// 3000, a transfer whose counters have not moved for 3001 ms is stopped, however long it has run
// in total.
int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    auto now = Clock::now();
    // A change in either counter counts as activity, so an upload alone keeps the transfer alive.
    if (dlnow != t->lastDown || ulnow != t->lastUp) {
        t->lastDown = dlnow;
        t->lastUp = ulnow;
        t->lastActivity = now;
        return 0;
    }
    if (t->readTimeoutMs > 0 &&
        std::chrono::duration_cast<std::chrono::milliseconds>(now - t->lastActivity).count() >
            t->readTimeoutMs) {
        t->stalled = true;
        return 1;
    }
    return 0;
}

// One easy handle; lives for one attempt (a repeat within the attempt reuses it,
// and with it the connection).
class Connection {
public:
    Connection() {
        GlobalInit();
        // curl_easy_init may return null; valid() reports that.
        m_curl = curl_easy_init();
    }
    ~Connection() {
        if (m_headers) curl_slist_free_all(m_headers);
        if (m_curl) curl_easy_cleanup(m_curl);
    }
    // A copy would free the same handle and header list twice.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool valid() const { return m_curl != nullptr; }

    void setup(const std::string& url, long readTimeoutMs, long connectTimeoutMs, bool bigBuffers,
               const std::vector<std::string>& headers) {
        curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
        // Keeps libcurl from using signals for its timeouts, which matters because requests run on
        // any thread.
        curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(m_curl, CURLOPT_MAXREDIRS, 10L);
        // Keeps a POST a POST through 301, 302 and 303 redirects instead of turning it into a GET.
        curl_easy_setopt(m_curl, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
        curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
        // No proxy unless one is applied: the environment must not redirect requests.
        curl_easy_setopt(m_curl, CURLOPT_PROXY, "");
        if (bigBuffers) {
            curl_easy_setopt(m_curl, CURLOPT_BUFFERSIZE, kBufferSize);
            curl_easy_setopt(m_curl, CURLOPT_UPLOAD_BUFFERSIZE, kBufferSize);
        }
        // Each setup call appends to the existing list, so a Connection is set up once.
        for (const auto& h : headers)
            m_headers = curl_slist_append(m_headers, h.c_str());
        // Keep curl from adding "Expect: 100-continue", which some servers never answer.
        m_headers = curl_slist_append(m_headers, "Expect:");
        // curl keeps only the pointer, so m_headers must live as long as the handle, which the
        // destructor ensures.
        curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, m_headers);
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, OnData);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &m_transfer);
        curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, &m_transfer);
        // The read limit lives in the transfer record, checked by OnProgress, because curl's own
        // timeout would bound the whole transfer rather than inactivity.
        m_transfer.readTimeoutMs = readTimeoutMs;
    }

    void applyProxy(const TProxySettings& p) {
        // Without use, a server and a positive port the empty proxy from setup stays in force.
        if (!p.useProxy || p.server.empty() || p.port <= 0) return;
        curl_easy_setopt(m_curl, CURLOPT_PROXY, p.server.c_str());
        curl_easy_setopt(m_curl, CURLOPT_PROXYPORT, static_cast<long>(p.port));
        curl_easy_setopt(m_curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        // Credentials are sent only with basic authentication and a user name.
        if (p.basicAuth && !p.user.empty()) {
            curl_easy_setopt(m_curl, CURLOPT_PROXYUSERNAME, p.user.c_str());
            curl_easy_setopt(m_curl, CURLOPT_PROXYPASSWORD, p.password.c_str());
            curl_easy_setopt(m_curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        }
    }

    // POSTFIELDS does not copy the data, so the body is kept in m_body for every perform on this
    // handle, repeats included; the explicit size sends bodies containing zero bytes whole.
    void setPost(const std::string& body) {
        m_body = body;
        curl_easy_setopt(m_curl, CURLOPT_POST, 1L);
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, m_body.c_str());
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_body.size()));
    }

    // The file is not owned; the caller closes it.
    void setFile(FILE* f) { m_transfer.file = f; }
    /// Lets an answer with an error status count as arrived.
    void acceptAnyStatus() { m_anyStatus = true; }

    // Sends the request once. Returns true when an answer with a success status arrived.
    bool perform(TRequestResult& result) {
        // Resets the record so a repeat on the same handle starts with an empty body, no flags and
        // a fresh inactivity clock.
        m_transfer.body.clear();
        m_transfer.tooLarge = m_transfer.stalled = false;
        m_transfer.lastDown = m_transfer.lastUp = -1;
        m_transfer.lastActivity = Clock::now();
        result.unreachable = false;
        result.detail.clear();
        // Counts every POST sent, failed ones and repeats included.
        ++result.posts;
        CURLcode rc = curl_easy_perform(m_curl);
        long status = 0;
        // The status stays 0 when no answer came.
        curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
        result.status = status;
        if (rc != CURLE_OK) {
            // An oversized answer did come from the service, so it is not counted as unreachable;
            // a stall is.
            result.unreachable = !m_transfer.tooLarge;
            if (m_transfer.stalled) {
                result.error = "服务器长时间没有响应，请稍后再试。";
                result.detail = "no data received for " + std::to_string(m_transfer.readTimeoutMs) + " ms";
            } else if (m_transfer.tooLarge) {
                result.error = "服务器的回答过大（超过 " + std::to_string(kMaxAnswerBytes >> 20) + " MiB）。";
            } else {
                result.error = "无法连接到服务器，请检查网络连接和服务地址。";
                result.detail = curl_easy_strerror(rc);
            }
            return false;
        }
        // Checked only after a clean transfer. Example: a 404 whose body holds a service error
        // text becomes "HTTP status 404: " followed by that text.
        if (status >= 400 && !m_anyStatus) {
            result.error = "HTTP status " + std::to_string(status);
            // The service says why it refused; that is what the user needs to read.
            if (const auto why = ServiceErrorText(m_transfer.body)) result.error += ": " + *why;
            return false;
        }
        return true;
    }

    // Call after a successful perform; the body is moved out of the record.
    std::string takeBody() { return std::move(m_transfer.body); }

private:
    CURL* m_curl = nullptr;
    curl_slist* m_headers = nullptr;
    std::string m_body;
    Transfer m_transfer;
    bool m_anyStatus = false;
};

const char* kFormHeader = "Content-Type: application/x-www-form-urlencoded";

// Only strips a leading byte order mark, with no character conversion; the body is copied only
// when something was stripped.
std::string DecodeAnswer(std::string body) {
    std::string_view v = StripBom(body);
    if (v.size() != body.size()) return std::string(v);
    return body;
}

// Status, posts and detail stay as the last perform left them.
void Succeed(TRequestResult& r, std::string answer) {
    r.ok = true;
    r.answer = std::move(answer);
    r.error.clear();
}

} // namespace

// Example: "a b/é" gives "a+b%2F%C3%A9"; each UTF-8 byte is escaped on its own, and "-", ".", "_"
// and "~" are escaped too.
std::string EncodeFormValue(const std::string& value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size() * 3);
    for (unsigned char c : value) {
        if (c == ' ')
            out.push_back('+');
        else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            out.push_back(c);
        else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// A single field gives "a=1" with no separator; with several, every field is followed by "&", so
// a=1 and b=2 build "a=1&b=2&" before Trim.
std::string BuildFormBody(const TFieldList& fields) {
    std::string body;
    for (const auto& f : fields) {
        body += f.name;
        body += '=';
        body += EncodeFormValue(f.value);
        if (fields.size() > 1) body += '&';
    }
    return Trim(body);
}

std::string ElementTexts(const std::string& answer, const std::string& name) {
    // Skips the parse when there is nothing to look up.
    if (answer.empty() || name.empty()) return {};
    return TAnswerElements(answer).texts(name);
}

TAnswerElements::TAnswerElements(const std::string& answer) {
    // Text before the XML declaration is dropped; an answer without "<?" is parsed whole.
    size_t start = answer.find("<?");
    std::string_view xml = answer;
    if (start != std::string::npos) xml.remove_prefix(start);
    pugi::xml_document doc;
    // The buffer is read as UTF-8 whatever it declares; a failed parse leaves the map empty, so
    // every lookup is empty.
    if (xml.empty() || !doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8))
        return;
    // Walk the tree in document order; XPath is avoided so that any element name works.
    struct Walker : pugi::xml_tree_walker {
        std::map<std::string, std::string>* texts;
        // Only element nodes count; repeated names are joined by "%", so two <ID> elements holding
        // 7 and 9 give "7%9". Only the first child's value is taken, so an element whose first
        // child is another element or absent adds an empty text, yet still adds the "%".
        bool for_each(pugi::xml_node& node) override {
            if (node.type() != pugi::node_element) return true;
            auto [it, fresh] = texts->try_emplace(node.name());
            if (!fresh) it->second.push_back('%');
            if (pugi::xml_node child = node.first_child()) it->second.append(Trim(child.value()));
            return true;
        }
    } walker;
    walker.texts = &m_texts;
    doc.traverse(walker);
}

std::string TAnswerElements::texts(const std::string& name) const {
    // An unknown name gives the same empty string as an element without text.
    auto it = m_texts.find(name);
    return it == m_texts.end() ? std::string() : it->second;
}

std::string RemoveFontMarks(const std::string& text) {
    // Only these two exact marks are removed: "<font color=red>" is, "<FONT COLOR=BLUE>" is not.
    return ReplaceAllNoCase(ReplaceAllNoCase(text, "<FONT COLOR=RED>", ""), "</FONT>", "");
}

TRequestLayer::TRequestLayer() {
    GlobalInit();
}

// Copies only the configuration, read under the other layer's lock; the new layer has its own
// mutex.
TRequestLayer::TRequestLayer(const TRequestLayer& other) : m_config(other.config()) {}

void TRequestLayer::setBaseAddress(std::string address) {
    // The slash is added before the lock is taken, keeping the critical section short.
    address = WithTrailingSlash(std::move(address));
    std::lock_guard lock(m_mutex);
    m_config.base = std::move(address);
}

std::string TRequestLayer::baseAddress() const {
    return config().base;
}

void TRequestLayer::setRetryLimit(int maxErrCount) {
    std::lock_guard lock(m_mutex);
    m_config.retryLimit = maxErrCount;
}

int TRequestLayer::retryLimit() const {
    return config().retryLimit;
}

void TRequestLayer::setProxy(const TProxySettings& proxy) {
    std::lock_guard lock(m_mutex);
    m_config.proxy = proxy;
}

TProxySettings TRequestLayer::proxy() const {
    return config().proxy;
}

void TRequestLayer::loadProxySettings(const TSettings& s) {
    // The password is unsealed and trimmed even when the proxy stays off. The proxy is switched on
    // only with flag 1, a server and a positive port; useProxy 1 with port 0 leaves it off.
    TProxySettings p;
    p.server = Trim(s.read("proxy", "proxyServer"));
    p.port = s.readInt("proxy", "proxyPort", 0);
    p.user = Trim(s.read("proxy", "proxyUser"));
    p.password = Trim(TCredentialCipher::Unseal(s.read("proxy", "proxyPassword"), CredentialKeyText(s)));
    if (s.readInt("proxy", "useProxy", 0) == 1 && !p.server.empty() && p.port > 0) {
        p.useProxy = true;
        // Basic authentication also needs a user name.
        p.basicAuth = s.readInt("proxy", "BasicAuthention", 0) == 1 && !p.user.empty();
    }
    setProxy(p);
}

void TRequestLayer::loadRetryLimit(const TSettings& s) {
    setRetryLimit(s.readInt("IsShow", "maxErrCount", 0));
}

void TRequestLayer::setReadTimeoutsMs(long factoryData, long factoryUser, long dataInterface) {
    std::lock_guard lock(m_mutex);
    m_config.factoryDataTimeout = factoryData;
    m_config.factoryUserTimeout = factoryUser;
    m_config.dataInterfaceTimeout = dataInterface;
}

void TRequestLayer::setConnectTimeoutMs(long ms) {
    std::lock_guard lock(m_mutex);
    m_config.connectTimeout = ms;
}

std::string ErrorWithDetail(const TRequestResult& r) {
    return r.detail.empty() ? r.error : r.error + " (" + r.detail + ")";
}

// Returns a copy so network work never holds the lock and sees one consistent set of settings.
TRequestLayer::Config TRequestLayer::config() const {
    std::lock_guard lock(m_mutex);
    return m_config;
}

TRequestResult TRequestLayer::factoryRequest(TFactory endpoint, const TFieldList& fields) const {
    Config c = config();
    // Indexed by the enum's value; index 0 is unused because TFactory starts at 1.
    static const char* names[] = {"", "DataFactory.ashx", "GuidanceFactory.ashx", "UserFactory.ashx"};
    int n = static_cast<int>(endpoint);
    std::string url = c.base + names[n];
    // The User factory gets the short user limit (3000 ms by default), the others the data limit.
    long timeout = endpoint == TFactory::User ? c.factoryUserTimeout : c.factoryDataTimeout;
    std::string body = BuildFormBody(fields);

    TRequestResult result;
    result.error = "no attempt made";
    // Attempts run from 0 to retryLimit: a limit of 2 gives three fresh connections with up to two
    // POSTs each, six in all; a negative limit sends nothing and leaves "no attempt made".
    for (int attempt = 0; attempt <= c.retryLimit; ++attempt) {
        Connection conn;
        if (!conn.valid()) {
            result.error = "cannot create a connection";
            continue;
        }
        // Factory requests never apply the proxy, and setup clears any proxy from the environment.
        conn.setup(url, timeout, c.connectTimeout, true, {kFormHeader, "Accept-Encoding: UTF-8"});
        conn.setPost(body);
        // The second perform runs only when the first fails, on the same handle and body.
        if (conn.perform(result) || conn.perform(result)) {
            // Order: byte order mark stripped, then trimmed, then font marks removed.
            Succeed(result, RemoveFontMarks(Trim(DecodeAnswer(conn.takeBody()))));
            return result;
        }
    }
    // The last failure's error, detail, status and unreachable flag stay for the caller.
    result.ok = false;
    result.answer.clear();
    return result;
}

namespace {

// Each attempt is one POST on a fresh connection, through the proxy when configured; retryLimit is
// not used. After eleven failures the result holds the last attempt's error with posts counting
// all of them.
TRequestResult DataInterfaceRules(const std::string& url, const std::string& body, long timeout,
                                  long connectTimeout, const TProxySettings& proxy) {
    TRequestResult result;
    for (int attempt = 0; attempt < kDataInterfaceAttempts; ++attempt) {
        Connection conn;
        if (!conn.valid()) {
            result.error = "cannot create a connection";
            continue;
        }
        conn.setup(url, timeout, connectTimeout, true, {kFormHeader});
        conn.applyProxy(proxy);
        conn.setPost(body);
        if (conn.perform(result)) {
            Succeed(result, DecodeAnswer(conn.takeBody()));
            return result;
        }
    }
    return result;
}

} // namespace

TRequestResult TRequestLayer::dataInterfaceCall(const std::string& command, const TFieldList& fields) const {
    Config c = config();
    // The command goes into the query string unencoded.
    return DataInterfaceRules(c.base + "NorixDataInterface.ashx?cmd=" + command, BuildFormBody(fields),
                              c.dataInterfaceTimeout, c.connectTimeout, c.proxy);
}

TRequestResult TRequestLayer::ipLoginRequest() const {
    Config c = config();
    return DataInterfaceRules(c.base + "UserFactory.ashx", "type=iplogin", c.dataInterfaceTimeout,
                              c.connectTimeout, c.proxy);
}

TRequestResult TRequestLayer::simplePost(const TSimplePost& options, const TFieldList& fields) const {
    return simplePostRaw(options, BuildFormBody(fields));
}

TRequestResult TRequestLayer::simplePostRaw(const TSimplePost& options, const std::string& body) const {
    Config c = config();
    TRequestResult result;
    Connection conn;
    if (!conn.valid()) {
        result.error = "cannot create a connection";
        return result;
    }
    // No read limit means 0, which OnProgress treats as no limit; the optional repeat reuses this
    // one connection.
    conn.setup(c.base + options.endpoint, options.readTimeoutMs.value_or(0), c.connectTimeout, false,
               {kFormHeader});
    // The proxy is applied only when the options ask for it.
    if (options.proxy) conn.applyProxy(c.proxy);
    conn.setPost(body);
    if (conn.perform(result) || (options.repeatOnce && conn.perform(result)))
        Succeed(result, DecodeAnswer(conn.takeBody()));
    return result;
}

TRequestResult TRequestLayer::exchange(const std::string& url, const std::string* body,
                                       const std::vector<std::string>& headers, long readTimeoutMs) const {
    Config c = config();
    TRequestResult result;
    Connection conn;
    if (!conn.valid()) {
        result.error = "cannot create a connection";
        return result;
    }
    // The caller's headers replace the form content type, and the proxy is never applied.
    conn.setup(url, readTimeoutMs, c.connectTimeout, false, headers);
    conn.acceptAnyStatus();
    // Without a body curl sends a GET.
    if (body) conn.setPost(*body);
    if (conn.perform(result)) Succeed(result, DecodeAnswer(conn.takeBody()));
    return result;
}

TRequestResult TRequestLayer::download(const std::string& relativePath, const std::string& targetPath) const {
    Config c = config();
    TRequestResult result;
    // mkstemp replaces the six X's with a unique name in the target's directory, e.g.
    // "a.pdf.part-k3Zq9B", so the rename stays within one file system.
    std::string temp = targetPath + ".part-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        result.error = "cannot write " + targetPath;
        return result;
    }
    FILE* f = fdopen(fd, "wb");
    Connection conn;
    // Downloads have no inactivity limit, only the connect timeout.
    conn.setup(c.base + relativePath, 0, c.connectTimeout, false, {});
    conn.setFile(f);
    bool ok = conn.valid() && conn.perform(result);
    bool closed = std::fclose(f) == 0;
    // The temporary file replaces the target only when the transfer and the close both succeeded.
    if (ok && closed && std::rename(name.data(), targetPath.c_str()) == 0) {
        Succeed(result, {});
        return result;
    }
    // A transfer that succeeded left no error, so a failed close or rename gets one here; a failed
    // transfer keeps perform's message.
    if (ok && result.error.empty()) result.error = "cannot write " + targetPath;
    // The temporary file is removed on every failure path, leaving the target as it was.
    std::remove(name.data());
    result.ok = false;
    return result;
}

} // namespace norix
