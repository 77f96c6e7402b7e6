#pragma once
// The one place that turns a field list into an HTTP request and an answer into
// text: factory requests, data-interface calls, simple posts and file downloads.
// Every operation blocks the calling thread, may be called from any thread and
// reports whether the request went through besides the answer itself.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace norix {

class TSettings;

/// One form field; names are ASCII, values UTF-8.
struct TField {
    std::string name;
    std::string value;
};
using TFieldList = std::vector<TField>;

/// The outcome of one request operation.
struct TRequestResult {
    bool ok = false;    ///< an answer arrived (possibly empty)
    std::string answer; ///< decoded answer, empty when !ok
    std::string error;  ///< why it did not go through, empty when ok
    long status = 0;    ///< HTTP status of the last attempt, 0 when none came
    int posts = 0;      ///< POSTs sent, repeats included
    /// No answer came: the service could not be reached or stopped sending. `error` then says
    /// so in words for the user, `detail` in the network library's own (for the log).
    bool unreachable = false;
    std::string detail;
};

/// `error`, followed by `detail` in brackets when there is one: for a log or a terminal.
std::string ErrorWithDetail(const TRequestResult& r);

/// Proxy settings of section "proxy", as loaded for the request layer.
struct TProxySettings {
    bool useProxy = false;
    std::string server;
    int port = 0;
    bool basicAuth = false;
    std::string user;
    std::string password;
};

/// Factory endpoints by number.
enum class TFactory { Data = 1, Guidance = 2, User = 3 };

/// Options of a simple post.
struct TSimplePost {
    std::string endpoint;              ///< file name appended to the base address
    std::optional<long> readTimeoutMs; ///< per-read limit; none = no limit
    bool proxy = false;                ///< apply the proxy settings
    bool repeatOnce = false;           ///< repeat the POST once at once when it fails
};

/// Encodes one value byte by byte: blank -> "+", [0-9A-Za-z] kept, others "%XX".
std::string EncodeFormValue(const std::string& value);
/// name=value lines joined as the service expects: one field alone, otherwise each followed by "&".
std::string BuildFormBody(const TFieldList& fields);
/// Trimmed texts of every element `name` of the answer joined by "%"; empty when the answer does not parse.
std::string ElementTexts(const std::string& answer, const std::string& name);

/// The element texts of one answer, read in a single parse, for callers that read many fields.
class TAnswerElements {
public:
    /// Text before the first "<?" is ignored; an answer that does not parse has no elements.
    explicit TAnswerElements(const std::string& answer);
    /// Same result as ElementTexts(answer, name).
    std::string texts(const std::string& name) const;

private:
    std::map<std::string, std::string> m_texts; // name -> texts joined by "%"
};
/// Removes "<FONT COLOR=RED>" and "</FONT>" in any letter case.
std::string RemoveFontMarks(const std::string& text);

class TRequestLayer {
public:
    TRequestLayer();
    /// A layer with the same settings (base address, limits, proxy), for workers
    /// that may outlive the layer they were started from.
    TRequestLayer(const TRequestLayer& other);
    TRequestLayer& operator=(const TRequestLayer&) = delete;

    /// Base address; "/" is appended when missing. Endpoints are appended to it.
    void setBaseAddress(std::string address);
    std::string baseAddress() const;
    /// Extra attempts of a factory request after a failed one (maxErrCount); 0 by default.
    void setRetryLimit(int maxErrCount);
    int retryLimit() const;
    void setProxy(const TProxySettings& proxy);
    TProxySettings proxy() const;
    /// Reads section "proxy" of the settings file into the proxy settings.
    void loadProxySettings(const TSettings& settings);
    /// Reads `maxErrCount` (default 0) of section "IsShow".
    void loadRetryLimit(const TSettings& settings);

    /// Per-read limits; tests shorten them. Defaults as the service needs them.
    void setReadTimeoutsMs(long factoryData, long factoryUser, long dataInterface);
    /// Bound on connection set-up (default 30000 ms).
    void setConnectTimeoutMs(long ms);

    /// POSTs to factory endpoint `endpoint` with up to retryLimit()+1 attempts, each one
    /// POST and one immediate repeat. The answer is trimmed and cleaned of font marks.
    TRequestResult factoryRequest(TFactory endpoint, const TFieldList& fields) const;
    /// POSTs to NorixDataInterface.ashx?cmd=COMMAND, up to 11 attempts, through the proxy.
    TRequestResult dataInterfaceCall(const std::string& command, const TFieldList& fields) const;
    /// The IP sign-in request: data-interface rules, to UserFactory.ashx, body "type=iplogin".
    TRequestResult ipLoginRequest() const;
    /// One POST (and a repeat when asked) to an endpoint with the given options.
    TRequestResult simplePost(const TSimplePost& options, const TFieldList& fields) const;
    /// Same, sending the body as it is (for fields that are not UTF-8).
    TRequestResult simplePostRaw(const TSimplePost& options, const std::string& body) const;
    /// One exchange in another protocol (the messaging service's SOAP) to an absolute
    /// `url`: a GET when `body` is null, else a POST of `body` with `headers`. Never
    /// through the proxy; `readTimeoutMs` bounds each read. An answer with an error
    /// status still counts as arrived (a SOAP fault comes with status 500): check `status`.
    TRequestResult exchange(const std::string& url, const std::string* body,
                            const std::vector<std::string>& headers, long readTimeoutMs) const;
    /// GETs base address + relativePath into `targetPath` through a temporary file renamed
    /// into place; a failed download leaves the target untouched.
    TRequestResult download(const std::string& relativePath, const std::string& targetPath) const;

private:
    struct Config {
        std::string base;
        int retryLimit = 0;
        TProxySettings proxy;
        long factoryDataTimeout = 300000;
        long factoryUserTimeout = 3000;
        long dataInterfaceTimeout = 1200000;
        long connectTimeout = 30000;
    };
    Config config() const;

    mutable std::mutex m_mutex; // guards m_config: workers read while the main thread may reload
    Config m_config;
};

} // namespace norix
