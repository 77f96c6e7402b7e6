#pragma once
// The protocol: maps one request (endpoint, command, form fields) to one answer.
// Independent of the HTTP server so that the mapping can be driven directly.

#include "LiteratureStore.h"
#include "LiveIndex.h"
#include "Outbox.h"
#include "SearchIndex.h"
#include "SignInThrottle.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace norix::server {

struct TServiceRequest {
    std::string endpoint; ///< path below /mds/, e.g. "UserFactory.ashx"
    std::string command;  ///< cmd= of the data interface
    std::string body;     ///< raw form body
    std::string remoteAddr;
    std::string host; ///< Host header, for addresses the answer hands out
};

struct TServiceAnswer {
    int status = 200;
    std::string contentType = "text/xml; charset=utf-8";
    std::string body;
    std::string label; ///< command or type, for the request log
};

/// A request that cannot be served: missing fields, non-numbers, unknown commands.
class TRequestError : public std::runtime_error {
public:
    TRequestError(int status, std::string code, const std::string& message)
        : std::runtime_error(message), m_status(status), m_code(std::move(code)) {}
    int status() const { return m_status; }
    const std::string& code() const { return m_code; }

private:
    int m_status;
    std::string m_code;
};

/// The error document every failed request gets: <Error code="...">message</Error>.
std::string ErrorDocument(const std::string& code, const std::string& message);

/// What a test may put in place of the service's surroundings.
struct TServiceOptions {
    TSteadyClock clock = &std::chrono::steady_clock::now; ///< for the sign-in throttle
    TThrottleLimits throttle;
    TFileWriter writeFile = &WriteFileDurably; ///< for mails and delivered reports
};

class TService {
public:
    /// Opens the store of the data folder (DIR/store.db), the cluster it names (DIR/clickhouse)
    /// when there is one, and its outbox (DIR/outbox).
    explicit TService(const std::string& dataDir, TServiceOptions options = {});

    /// Never throws: every failure becomes an error answer.
    TServiceAnswer handle(const TServiceRequest& request) const;
    const TSearchIndex& index() const { return *m_index; }
    /// Where the literature lives: the embedded store or a cluster.
    const TLiteratureStore& store() const { return *m_store; }
    /// GET pages/NAME: a web page of the module address list, asked for from `remoteAddr`;
    /// never throws.
    TServiceAnswer webPage(const std::string& name, const std::map<std::string, std::string>& params,
                           const std::string& remoteAddr) const;
    /// GET help/help.doc (the user guide, Word 2003 XML), help/ and help/index.html (the same
    /// guide as a web page), ad/index.html (the notice page); never throws.
    TServiceAnswer sitePage(const std::string& path) const;
    /// GET NorixWechartInterface.asmx?WSDL: the messaging service's description.
    TServiceAnswer messagingDescription(const TServiceRequest& request) const;
    /// POST NorixWechartInterface.asmx: one SOAP call; faults are answers. Never throws.
    TServiceAnswer messagingCall(const TServiceRequest& request, const std::string& soapAction) const;
    /// GET docs/NAME: a report template (published copy in DIR/templates, else the built-in one).
    TServiceAnswer templateFile(const std::string& name) const;

private:
    using TFields = std::map<std::string, std::string>;

    TServiceAnswer userFactory(const TFields& f, const TServiceRequest& request) const;
    TServiceAnswer dataInterface(const std::string& command, const TFields& f,
                                 const TServiceRequest& request) const;
    TServiceAnswer dataFactory(const TFields& f) const;
    TServiceAnswer guidanceFactory(const TFields& f) const;

    TServiceAnswer countOrSegment(const TFields& f) const;
    TServiceAnswer records(const TFields& f) const;
    TServiceAnswer facets(const TFields& f) const;
    TServiceAnswer hotWords(const std::string& query, const std::string& cluster, long long size,
                            const std::string& indexNames, const std::string& root) const;
    TServiceAnswer completion(int kind, const TFields& f) const;
    TServiceAnswer searchSet(const TFields& f) const;
    TServiceAnswer authorOrgs(const TFields& f) const;
    TServiceAnswer recommend(const TFields& f) const;
    TServiceAnswer sendMail(const TFields& f) const;
    TServiceAnswer moduleUrls(const TServiceRequest& request) const;
    TServiceAnswer dataSources() const;
    // Follows, fund trends and the web pages (Follows.cpp, FundTrends.cpp, WebPages.cpp).
    TServiceAnswer attentionFactory(const TFields& f, const TServiceRequest& request) const;
    TServiceAnswer followCatalogue(const TFields& f) const;
    TServiceAnswer followCounts(const TFields& f, const TServiceRequest& request) const;
    TServiceAnswer fundTrends(const TFields& f) const;
    TServiceAnswer fundSearchLog(const TFields& f) const;
    TServiceAnswer newsPage() const;
    TServiceAnswer searchPage(const TFields& params) const;
    TServiceAnswer noveltyPage(const TFields& params) const;
    TServiceAnswer introPage() const;
    TServiceAnswer followPage(const TFields& params, const std::string& remoteAddr) const;
    TServiceAnswer recordPage(const TFields& params) const;
    TServiceAnswer reportCatalogue(const TFields& f) const;
    TServiceAnswer templateVersion(const TFields& f) const;
    TServiceAnswer chapterData(const TFields& f) const;
    TServiceAnswer chapterWord(const TFields& f) const;
    std::filesystem::path publishedTemplates() const;
    /// Whether the user signed in from the request's address lately: requests that name a uid
    /// are served only there.
    bool signedIn(long long uid, const TServiceRequest& request) const;

    std::string m_dataDir;
    /// Switches to a new index within a second or two of an import into the store.
    TLiveIndex m_index;
    std::unique_ptr<TLiteratureStore> m_store;
    TFileWriter m_writeFile;
    TOutbox m_outbox;
    mutable TSignInThrottle m_throttle;
};

/// A plain-text answer (UTF-8), with an optional label for the request log.
TServiceAnswer TextAnswer(std::string body, std::string label = {});
/// An XML answer (UTF-8).
TServiceAnswer XmlAnswer(std::string body);
/// "<name>text</name>" with the text escaped.
std::string XmlElement(const std::string& name, const std::string& text);

/// Reads a required field; TRequestError when missing.
const std::string& RequiredField(const std::map<std::string, std::string>& f, const std::string& name);
/// Numbers on the wire are 32-bit integers, as the client reads and writes them.
inline constexpr long long kMinFieldNumber = INT32_MIN;
inline constexpr long long kMaxFieldNumber = INT32_MAX;
/// Reads a required number field within [min, max]: TRequestError 400 "bad-number" when missing
/// or not a number, 400 "bad-value" when out of range.
long long NumberField(const std::map<std::string, std::string>& f, const std::string& name,
                      long long min = kMinFieldNumber, long long max = kMaxFieldNumber);
/// Reads an optional field (empty when missing).
std::string OptionalField(const std::map<std::string, std::string>& f, const std::string& name);
/// Whether a name or value holds a NUL byte (such requests are refused).
bool HasNulByte(const std::map<std::string, std::string>& f);
/// Whether a DataFactory command asks for report chapter data (DataType names a chapter kind).
bool IsChapterRequest(const std::map<std::string, std::string>& f);

} // namespace norix::server
