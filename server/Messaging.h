#pragma once
// The messaging service: report requests that users sent through the messaging channel wait
// in the store until a client collects them (GetWechatData) and delivers the finished report
// (SetWechatData), which is kept as a file in the data folder.

#include "Database.h"

#include <optional>
#include <string>
#include <vector>

namespace norix::server {

/// One queued report request.
struct TWechatRequest {
    long long id = 0;
    std::string stype;  ///< "1" organization, "2" person, "3" topic (others are queued but not generated)
    std::string search; ///< the subject
    std::optional<std::string> jgname; ///< a person's organization
    long long builds = 0;              ///< how often the request has been handed out
    std::string delivered;             ///< time of delivery, empty while waiting
};

/// A request handed out but not delivered is offered again after this many seconds.
inline constexpr long long kWechatLeaseSeconds = 600;
/// Longest subject or organization a request may carry.
inline constexpr size_t kMaxWechatTextBytes = 1000;

/// The SOAP namespace the description states; SOAP actions are this plus the operation.
inline constexpr const char* kWechatNamespace = "http://norix.invalid/wechat/";

class TWechatQueue {
public:
    /// Uses the queue table through `db` (the caller's own connection).
    explicit TWechatQueue(TDatabase& db) : m_db(db) {}

    /// Queues a request in one transaction; returns its number. Throws std::invalid_argument
    /// for a type other than 1 to 6, an empty or over-long subject, or text that is not UTF-8.
    long long add(const std::string& stype, const std::string& search,
                  const std::optional<std::string>& jgname);
    /// Hands out the waiting requests (all, or only `id`) that are not on lease, counting
    /// each hand-out; `now` in seconds since the epoch.
    std::vector<TWechatRequest> offer(std::optional<long long> id, long long now);
    bool contains(long long id);
    /// Marks a request delivered with its report file name; false for an unknown number.
    bool deliver(long long id, const std::string& fileName);
    /// Every request, newest last (for the operator).
    std::vector<TWechatRequest> all();

private:
    TDatabase& m_db;
};

/// The request list as GetWechatData answers it.
std::string WechatListXml(const std::vector<TWechatRequest>& requests);

/// Strict base64 (blanks and line breaks allowed between groups); none when malformed.
std::optional<std::string> DecodeBase64(const std::string& text);

} // namespace norix::server
