/*
 * Keeps the service's accounts in the store behind a shared TDatabase connection: users and groups
 * with Argon2id hashes, address bindings that yield ten-minute one-time sign-in tokens, half-hour
 * verification codes, report log entries, the per-user checknew setting and a twelve-hour record
 * of sign-in places. Each writing method opens a TTransaction and commits only on success, and the
 * slow hashing in signIn and signUp runs outside the write transaction. Stored hashes are read
 * only inside this file: records built by ReadUser and group carry empty password fields.
 */
#include "Accounts.h"

#include "TextUtil.h"

#include <argon2.h>
#include <openssl/rand.h>

#include <chrono>
#include <ctime>
#include <stdexcept>

namespace norix::server {

namespace {
// Argon2id with the OWASP minimum (19 MiB, 2 passes): fast enough for a sign-in, costly for guessing.
constexpr uint32_t kTimeCost = 2;
// Memory cost in KiB as Argon2 takes it: 19 * 1024 = 19456 KiB, that is 19 MiB.
constexpr uint32_t kMemoryKiB = 19 * 1024;
constexpr uint32_t kLanes = 1;
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
// Lifetimes in seconds: a sign-in token lasts 10 minutes, a verification code 30 minutes, a
// sign-in place 12 * 3600 = 43200 seconds.
constexpr long long kTokenSeconds = 600;
constexpr long long kCodeSeconds = 1800;
constexpr long long kSignInTrustSeconds = 12 * 3600;

// Seconds since the Unix epoch, the unit of every expires and at column compared below.
long long NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The 14 columns ReadUser expects, in its order; a query that appends passhash finds it at index
// 14.
const char* kUserColumns =
    "uid, regid, unitname, unitadd, unitcode, userName, displayName, sex, linkmail, regdate, "
    "regip, adminid, state, telcode";

// Copies columns 0..13 of the current row by name; the names must stay in the order of
// kUserColumns or fields get each other's values.
TRecordFields ReadUser(TStatement& st) {
    const char* names[] = {"uid", "regid",    "unitname", "unitadd", "unitcode", "userName", "displayName",
                           "sex", "linkmail", "regdate",  "regip",   "adminid",  "state",    "telcode"};
    TRecordFields f;
    for (int i = 0; i < 14; ++i)
        f[names[i]] = st.textAt(i);
    // The record always carries userPass, so readers see the field, but it is always empty.
    f["userPass"] = ""; // never sent back
    return f;
}

// An absent field reads as empty, a present one trimmed; callers cannot tell the two apart.
std::string Field(const TRecordFields& f, const char* name) {
    auto it = f.find(name);
    return it == f.end() ? std::string() : Trim(it->second);
}
} // namespace

// Two hex digits per byte, high nibble first: byte 0xA7 gives "a7", so RandomHex(16) is 32
// characters; a failed RAND_bytes throws instead of returning weak text.
std::string RandomHex(size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("no random bytes");
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// Local time, not UTC; the 19-character result fits the 32-byte buffer with its terminator.
std::string NowText() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

std::string HashPassword(const std::string& password) {
    unsigned char salt[kSaltBytes];
    if (RAND_bytes(salt, sizeof salt) != 1) throw std::runtime_error("no random bytes");
    // The buffer size Argon2 needs for these parameters, terminator included.
    const size_t len = argon2_encodedlen(kTimeCost, kMemoryKiB, kLanes, kSaltBytes, kHashBytes, Argon2_id);
    std::string encoded(len, '\0');
    if (argon2id_hash_encoded(kTimeCost, kMemoryKiB, kLanes, password.data(), password.size(), salt,
                              sizeof salt, kHashBytes, encoded.data(), len) != ARGON2_OK)
        throw std::runtime_error("password hashing failed");
    // The encoded text ends at its first NUL, so this drops the unused tail of the buffer.
    encoded.resize(std::char_traits<char>::length(encoded.c_str()));
    return encoded;
}

bool VerifyPassword(const std::string& password, const std::string& encoded) {
    // An empty stored hash never matches, without calling Argon2 at all.
    return !encoded.empty() &&
           argon2id_verify(encoded.c_str(), password.data(), password.size()) == ARGON2_OK;
}

std::optional<TRecordFields> TAccounts::signIn(const std::string& name, const std::string& password) {
    std::optional<TRecordFields> fields;
    std::string hash;
    {
        // The read ends before any write: a connection that writes inside an older read would
        // meet SQLITE_BUSY without waiting.
        auto st =
            m_db.prepare(std::string("SELECT ") + kUserColumns + ", passhash FROM usr WHERE userName = ?1");
        // Names are matched after trimming, the password as given.
        st.bind(1, Trim(name));
        if (st.step()) {
            fields = ReadUser(st);
            // passhash is the 15th selected column, right after the 14 user columns.
            hash = st.textAt(14);
        }
    }
    // An empty password never signs in, neither as a password nor as a token.
    if (!fields || password.empty()) {
        // Spend the time of a real check so that answer times do not tell which names exist.
        static const std::string dummy = HashPassword("norix-dummy");
        VerifyPassword(password, dummy);
        return std::nullopt;
    }
    // A wrong password falls through and is then tried as a one-time token.
    if (VerifyPassword(password, hash)) return fields;
    // A token from the IP sign-in counts once, for the user it was issued to.
    TTransaction tx(m_db);
    auto token = m_db.prepare("DELETE FROM signin_token WHERE token = ?1 AND uid = ?2 AND expires >= ?3");
    // The password text is the token; the uid ties it to the user it was issued to, and only an
    // unexpired token (expires not before now) matches.
    token.bind(1, password).bind(2, std::stoll(fields->at("uid"))).bind(3, NowSeconds()).run();
    // Exactly one deleted row means the token existed and is now spent, so the same token fails on
    // any later sign-in.
    const bool used = m_db.changes() == 1;
    tx.commit();
    if (used) return fields;
    return std::nullopt;
}

// The record comes from ReadUser, so its userPass is empty; none for an unknown uid.
std::optional<TRecordFields> TAccounts::user(long long uid) {
    auto st = m_db.prepare(std::string("SELECT ") + kUserColumns + " FROM usr WHERE uid = ?1");
    st.bind(1, uid);
    if (!st.step()) return std::nullopt;
    return ReadUser(st);
}

// Same pattern as user for the grp table; the ten names follow the selected column order.
std::optional<TRecordFields> TAccounts::group(long long regid) {
    auto st =
        m_db.prepare("SELECT regid, regname, sex, mail, regdate, state, unitname, unitadd, telcode, unitcode "
                     "FROM grp WHERE regid = ?1");
    st.bind(1, regid);
    if (!st.step()) return std::nullopt;
    const char* names[] = {"regid", "regname",  "sex",     "mail",    "regdate",
                           "state", "unitname", "unitadd", "telcode", "unitcode"};
    TRecordFields f;
    for (int i = 0; i < 10; ++i)
        f[names[i]] = st.textAt(i);
    // Like userPass for users, regpass is always present and always empty.
    f["regpass"] = "";
    return f;
}

int TAccounts::saveUser(long long uid, const TRecordFields& f) {
    // A field that the request leaves out keeps its stored value: a form that sends only the
    // contact address must not blank the rest.
    static const char* const editable[] = {"unitname", "unitadd",  "regip",    "displayName",
                                           "sex",      "unitcode", "linkmail", "telcode"};
    TTransaction tx(m_db);
    auto st = m_db.prepare(
        "UPDATE usr SET unitname=coalesce(?2,unitname), unitadd=coalesce(?3,unitadd), "
        "regip=coalesce(?4,regip), "
        "displayName=coalesce(?5,displayName), sex=coalesce(?6,sex), unitcode=coalesce(?7,unitcode), "
        "linkmail=coalesce(?8,linkmail), telcode=coalesce(?9,telcode) WHERE uid=?1");
    // Parameter 1 is the uid; editable[i] fills parameter i + 2, matching ?2..?9 in the
    // statement's order.
    st.bind(1, uid);
    for (int i = 0; i < 8; ++i) {
        const auto it = f.find(editable[i]);
        // A NULL makes coalesce keep the stored column; a present field, even one that is empty,
        // overwrites it with its trimmed value.
        if (it == f.end())
            st.bindNull(i + 2);
        else
            st.bind(i + 2, Trim(it->second));
    }
    st.run();
    // No matching row leaves the update uncommitted and reports 0.
    if (m_db.changes() != 1) return 0;
    tx.commit();
    return 1;
}

long long TAccounts::signUp(const TRecordFields& g, const TRecordFields& u) {
    // Group and user names are trimmed; the two passwords below are used exactly as given.
    const std::string regname = Field(g, "regname");
    const std::string userName = Field(u, "userName");
    const auto regpass = g.find("regpass");
    const auto userPass = u.find("userPass");
    if (regname.empty() || userName.empty() || regpass == g.end() || regpass->second.empty() ||
        userPass == u.end() || userPass->second.empty())
        return 0;
    // Joining a group takes its password: a name alone would let anyone in. Checked, like the
    // hashing below, before the write lock is taken, as both are slow on purpose.
    std::string knownGroupHash;
    {
        // Read before the transaction; an empty result means no such group yet, or a group stored
        // without a hash.
        auto existing = m_db.prepare("SELECT passhash FROM grp WHERE regname = ?1");
        existing.bind(1, regname);
        if (existing.step()) knownGroupHash = existing.textAt(0);
    }
    // Only an existing group with a hash demands its password; a new group name passes.
    if (!knownGroupHash.empty() && !VerifyPassword(regpass->second, knownGroupHash)) return -3;
    // Both hashes are made before the lock, even the group hash that is used only when the group
    // is new.
    const std::string groupHash = HashPassword(regpass->second);
    const std::string userHash = HashPassword(userPass->second);
    TTransaction tx(m_db);
    auto inGroup = m_db.prepare(
        "SELECT 1 FROM usr JOIN grp ON grp.regid = usr.regid WHERE grp.regname = ?1 AND usr.userName = ?2");
    inGroup.bind(1, regname).bind(2, userName);
    // A user already in this group gives -4 before the wider name check, which would also match.
    if (inGroup.step()) return -4;
    auto taken = m_db.prepare("SELECT 1 FROM usr WHERE userName = ?1");
    taken.bind(1, userName);
    // User names are unique across all groups.
    if (taken.step()) return -5;
    long long regid = 0;
    auto existing = m_db.prepare("SELECT regid, passhash FROM grp WHERE regname = ?1");
    existing.bind(1, regname);
    // Rechecked inside the transaction: the stored hash must still equal the one checked above. A
    // group created after the first read has a hash while knownGroupHash is empty, so the caller
    // gets -3 rather than joining unchecked.
    if (existing.step()) {
        regid = existing.intAt(0);
        // A group made (or changed) since the check above was not checked.
        if (existing.textAt(1) != knownGroupHash) return -3;
    } else {
        auto ins =
            m_db.prepare("INSERT INTO grp(regname, passhash, sex, mail, regdate, unitname, unitadd, telcode, "
                         "unitcode) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9)");
        ins.bind(1, regname)
            .bind(2, groupHash)
            .bind(3, Field(g, "sex"))
            .bind(4, Field(g, "mail"))
            .bind(5, NowText())
            .bind(6, Field(g, "unitname"))
            .bind(7, Field(g, "unitadd"))
            .bind(8, Field(g, "telcode"))
            .bind(9, Field(g, "unitcode"))
            .run();
        // The new group's id becomes the user's regid.
        regid = m_db.lastInsertId();
    }
    auto ins = m_db.prepare(
        "INSERT INTO usr(regid, userName, passhash, unitname, unitadd, unitcode, displayName, sex, "
        "linkmail, regdate, regip, telcode) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)");
    ins.bind(1, regid)
        .bind(2, userName)
        .bind(3, userHash)
        .bind(4, Field(u, "unitname"))
        .bind(5, Field(u, "unitadd"))
        .bind(6, Field(u, "unitcode"))
        .bind(7, Field(u, "displayName"))
        .bind(8, Field(u, "sex"))
        .bind(9, Field(u, "linkmail"))
        .bind(10, NowText())
        .bind(11, Field(u, "regip"))
        .bind(12, Field(u, "telcode"))
        .run();
    // Taken before commit, on the same connection that did the insert.
    const long long uid = m_db.lastInsertId();
    tx.commit();
    return uid;
}

// Group and user share the name and the password, so a second call with the same name finds the
// user in that group and gives -4.
long long TAccounts::addUser(const std::string& name, const std::string& password) {
    return signUp({{"regname", name}, {"regpass", password}},
                  {{"userName", name}, {"userPass", password}, {"displayName", name}});
}

// The lookup and the binding share one transaction; an unknown name returns before anything is
// written.
bool TAccounts::bindAddress(const std::string& address, const std::string& name) {
    TTransaction tx(m_db);
    auto find = m_db.prepare("SELECT uid FROM usr WHERE userName = ?1");
    find.bind(1, Trim(name));
    if (!find.step()) return false;
    // Name and address are both trimmed; a row that conflicts is replaced rather than kept twice.
    auto st = m_db.prepare("INSERT OR REPLACE INTO ipbind(address, uid) VALUES(?1, ?2)");
    st.bind(1, Trim(address)).bind(2, find.intAt(0)).run();
    tx.commit();
    return true;
}

std::optional<std::pair<std::string, std::string>> TAccounts::issueIpToken(const std::string& address) {
    // Made before the transaction, so no random-byte work happens while it is open.
    const std::string token = RandomHex(16);
    TTransaction tx(m_db);
    auto find = m_db.prepare(
        "SELECT usr.uid, usr.userName FROM ipbind JOIN usr ON usr.uid = ipbind.uid WHERE address = ?1");
    // The address is matched as given, without trimming.
    find.bind(1, address);
    if (!find.step()) return std::nullopt;
    const long long uid = find.intAt(0);
    const std::string name = find.textAt(1);
    // Expired tokens of every user are removed before the new one is added.
    auto purge = m_db.prepare("DELETE FROM signin_token WHERE expires < ?1");
    purge.bind(1, NowSeconds()).run();
    auto st = m_db.prepare("INSERT INTO signin_token(token, uid, expires) VALUES(?1, ?2, ?3)");
    // The token stops working kTokenSeconds (600) after it is issued.
    st.bind(1, token).bind(2, uid).bind(3, NowSeconds() + kTokenSeconds).run();
    tx.commit();
    return std::make_pair(name, token);
}

bool TAccounts::mailRegistered(const std::string& mail) {
    // Matches the user contact address and the group mail alike, ignoring letter case.
    auto st = m_db.prepare("SELECT 1 FROM usr WHERE lower(linkmail) = lower(?1) UNION SELECT 1 FROM grp "
                           "WHERE lower(mail) = lower(?1)");
    st.bind(1, Trim(mail));
    return st.step();
}

std::string TAccounts::newVerificationCode(const std::string& mail) {
    const std::string hex = RandomHex(4);
    // Four random bytes give up to eight hex digits, which fit an unsigned long. Adding 1000000
    // and dropping the first digit keeps leading zeros: value 42 gives 1000042, then "000042";
    // 0x1e240 = 123456 gives "123456".
    const std::string code = std::to_string(std::stoul(hex, nullptr, 16) % 1000000 + 1000000).substr(1);
    TTransaction tx(m_db);
    auto purge = m_db.prepare("DELETE FROM vcode WHERE expires < ?1");
    purge.bind(1, NowSeconds()).run();
    // One code per address: a new code replaces the last, and the address is stored lower-cased so
    // checks ignore case.
    auto st = m_db.prepare("INSERT OR REPLACE INTO vcode(mail, code, expires) VALUES(lower(?1), ?2, ?3)");
    st.bind(1, Trim(mail)).bind(2, code).bind(3, NowSeconds() + kCodeSeconds).run();
    tx.commit();
    return code;
}

bool TAccounts::checkVerificationCode(const std::string& mail, const std::string& code) {
    // A code is not removed when it matches, so it can be checked again until it expires.
    auto st = m_db.prepare("SELECT 1 FROM vcode WHERE mail = lower(?1) AND code = ?2 AND expires >= ?3");
    st.bind(1, Trim(mail)).bind(2, Trim(code)).bind(3, NowSeconds());
    // A blank code is rejected before the query runs.
    return !Trim(code).empty() && st.step();
}

long long TAccounts::openReportLog(long long rid, long long uid, const std::string& sconf) {
    TTransaction tx(m_db);
    auto st = m_db.prepare("INSERT INTO reportlog(rid, uid, sconf, opened) VALUES(?1, ?2, ?3, ?4)");
    st.bind(1, rid).bind(2, uid).bind(3, sconf).bind(4, NowText()).run();
    // The new entry's sid, which reportLogUser and closeReportLog take.
    const long long sid = m_db.lastInsertId();
    tx.commit();
    return sid;
}

std::optional<long long> TAccounts::reportLogUser(long long sid) {
    auto st = m_db.prepare("SELECT uid FROM reportlog WHERE sid = ?1");
    st.bind(1, sid);
    if (!st.step()) return std::nullopt;
    return st.intAt(0);
}

int TAccounts::closeReportLog(long long sid) {
    TTransaction tx(m_db);
    // Only an open entry is closed, so a second close of the same sid changes nothing and returns
    // 0.
    auto st = m_db.prepare("UPDATE reportlog SET closed = ?2 WHERE sid = ?1 AND closed IS NULL");
    st.bind(1, sid).bind(2, NowText()).run();
    const bool closed = m_db.changes() == 1;
    tx.commit();
    return closed ? 1 : 0;
}

std::string TAccounts::checkNewSetting(long long uid) {
    auto st = m_db.prepare("SELECT checknew FROM usr WHERE uid = ?1");
    st.bind(1, uid);
    // An unknown uid reads as "NO".
    return st.step() ? st.textAt(0) : std::string("NO");
}

bool TAccounts::setCheckNewSetting(long long uid, const std::string& value) {
    // Only the three values J, K and NO are stored; anything else returns false without writing.
    if (value != "J" && value != "K" && value != "NO") return false;
    TTransaction tx(m_db);
    auto st = m_db.prepare("UPDATE usr SET checknew = ?2 WHERE uid = ?1");
    st.bind(1, uid).bind(2, value).run();
    const bool saved = m_db.changes() == 1;
    tx.commit();
    return saved;
}

void TAccounts::noteSignIn(long long uid, const std::string& address) {
    const long long now = NowSeconds();
    TTransaction tx(m_db);
    auto purge = m_db.prepare("DELETE FROM signin_place WHERE at < ?1");
    // Places older than 12 hours are dropped for all users at each sign-in.
    purge.bind(1, now - kSignInTrustSeconds).run();
    // Signing in again from a known address refreshes its time instead of adding a row.
    auto st = m_db.prepare("INSERT OR REPLACE INTO signin_place(uid, address, at) VALUES(?1, ?2, ?3)");
    st.bind(1, uid).bind(2, address).bind(3, now).run();
    tx.commit();
}

bool TAccounts::signedInFrom(long long uid, const std::string& address) {
    auto st = m_db.prepare("SELECT 1 FROM signin_place WHERE uid = ?1 AND address = ?2 AND at >= ?3");
    // A place counts while its time is at least now minus 43200 seconds.
    st.bind(1, uid).bind(2, address).bind(3, NowSeconds() - kSignInTrustSeconds);
    return st.step();
}

bool TAccounts::memberSignedInFrom(long long regid, const std::string& address) {
    auto st = m_db.prepare("SELECT 1 FROM signin_place JOIN usr ON usr.uid = signin_place.uid "
                           "WHERE usr.regid = ?1 AND signin_place.address = ?2 AND signin_place.at >= ?3");
    st.bind(1, regid).bind(2, address).bind(3, NowSeconds() - kSignInTrustSeconds);
    return st.step();
}

} // namespace norix::server
