#pragma once
// Users and groups of the service, with salted Argon2id password hashes, IP bindings with
// one-time sign-in tokens, e-mail verification codes, the report log and per-user settings.
// Stored passwords never leave this class.

#include "Database.h"

#include <map>
#include <optional>
#include <string>

namespace norix::server {

/// Hashes a password with Argon2id and a random salt (encoded form with its parameters).
std::string HashPassword(const std::string& password);
/// Checks a password against an encoded hash.
bool VerifyPassword(const std::string& password, const std::string& encoded);

/// Field values of a user or group, by the protocol's element names.
using TRecordFields = std::map<std::string, std::string>;

class TAccounts {
public:
    /// Uses the store's account tables through `db` (the caller's own connection).
    explicit TAccounts(TDatabase& db) : m_db(db) {}

    /// Sign in: the user's fields (userPass empty) when name and password (or a one-time
    /// token issued for the name) are right; none otherwise. A token works once.
    std::optional<TRecordFields> signIn(const std::string& name, const std::string& password);
    std::optional<TRecordFields> user(long long uid);
    std::optional<TRecordFields> group(long long regid);
    /// Saves the editable fields that `fields` holds (others keep their values); never the
    /// password nor the user name. Returns 1 when saved, 0 for an unknown user.
    int saveUser(long long uid, const TRecordFields& fields);
    /// Creates group and user; the new uid, or -4 (the group already has a user of that name),
    /// -5 (the user name is taken), -3 (the group exists and `regpass` is not its password),
    /// 0 (names or passwords missing).
    long long signUp(const TRecordFields& group, const TRecordFields& user);
    /// Adds a user in a group of its own name (operator command); the uid or -5.
    long long addUser(const std::string& name, const std::string& password);
    /// Binds an address to a user; false when the user does not exist.
    bool bindAddress(const std::string& address, const std::string& name);
    /// A one-time token for the user bound to the address, with the user name; none when unbound.
    std::optional<std::pair<std::string, std::string>> issueIpToken(const std::string& address);
    /// True when a user already registered this contact address.
    bool mailRegistered(const std::string& mail);
    /// Stores a new six-digit code for the address and returns it.
    std::string newVerificationCode(const std::string& mail);
    bool checkVerificationCode(const std::string& mail, const std::string& code);
    long long openReportLog(long long rid, long long uid, const std::string& sconf);
    int closeReportLog(long long sid);
    /// The user who opened a report log; none for an unknown log.
    std::optional<long long> reportLogUser(long long sid);
    std::string checkNewSetting(long long uid);
    bool setCheckNewSetting(long long uid, const std::string& value);
    /// Remembers that the user signed in from this client address (and forgets places older
    /// than the trust period).
    void noteSignIn(long long uid, const std::string& address);
    /// True when the user signed in from this address within the last 12 hours: the requests
    /// that name a uid are served only there.
    bool signedInFrom(long long uid, const std::string& address);
    /// True when a user of the group signed in from this address within the trust period.
    bool memberSignedInFrom(long long regid, const std::string& address);

private:
    TDatabase& m_db;
};

/// Random text of `bytes` random bytes in hexadecimal.
std::string RandomHex(size_t bytes);
/// The current local date and time as "yyyy-MM-dd HH:mm:ss".
std::string NowText();

} // namespace norix::server
