// UserFactory.ashx: accounts, sign-in, verification codes and the report log.

#include "Accounts.h"
#include "Catalog.h"
#include "Service.h"
#include "TextUtil.h"

#include <ctime>
#include <optional>

namespace norix::server {

namespace {

constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// Element order of a User record in RecordDocument; kGroupOrder below does the same for Group
// records.
const char* kUserOrder[] = {"uid",      "regid",       "unitname", "unitadd", "unitcode",
                            "userName", "displayName", "userPass", "sex",     "linkmail",
                            "regdate",  "regip",       "adminid",  "state",   "telcode"};
const char* kGroupOrder[] = {"regid", "regname",  "regpass", "sex",     "mail",    "regdate",
                             "state", "unitname", "unitadd", "telcode", "unitcode"};

// Writes a Result element, then one element per name in order, each from fields; a missing field
// gives an empty element. With null fields, -6 yields just "<User><Result>-6</Result></User>".
template <size_t N>
std::string RecordDocument(const char* root, int result, const TRecordFields* fields,
                           const char* (&order)[N]) {
    std::string out = std::string(kXmlHead) + "<" + root + "><Result>" + std::to_string(result) + "</Result>";
    if (fields) {
        for (const char* name : order) {
            const auto it = fields->find(name);
            out += std::string("<") + name + ">" + XmlEscape(it == fields->end() ? "" : it->second) + "</" +
                   name + ">";
        }
    }
    return out + "</" + root + ">";
}

/// The contact address of "remail": UTF-8 as a rule, GB18030 from the client's code page.
std::string MailAddress(const std::string& raw) {
    // Valid UTF-8 is only trimmed; anything else is converted from GB18030 first, so the same
    // address gives the same throttle and lookup key either way.
    return IsValidUtf8(raw) ? Trim(raw) : Trim(Gb18030ToUtf8(raw));
}

} // namespace

// Dispatches on "type" over one accounts connection. Every branch sets answer, and an unknown type
// is a 400 error.
TServiceAnswer TService::userFactory(const TFields& f, const TServiceRequest& request) const {
    const std::string type = Trim(RequiredField(f, "type"));
    TAccounts accounts(m_index->connection());
    TServiceAnswer answer;
    // A refusal while throttled leaves user empty, so it yields the same -6 as a wrong password or
    // an unknown name.
    if (type == "snew") {
        const std::string name = Trim(RequiredField(f, "username"));
        std::optional<TRecordFields> user;
        // While the name or the address is throttled, even the right password gets the refusal.
        if (m_throttle.allowed(name, request.remoteAddr)) {
            user = accounts.signIn(name, RequiredField(f, "userpass"));
            if (user) {
                m_throttle.succeeded(name);
                // Records the sign-in with the client address; sg, su, slc and slu later require
                // signedIn for that uid and address.
                accounts.noteSignIn(std::stoll(user->at("uid")), request.remoteAddr);
            } else {
                m_throttle.failed(name, request.remoteAddr);
            }
        }
        answer = XmlAnswer(user ? RecordDocument("User", 1, &*user, kUserOrder)
                                : RecordDocument("User", -6, nullptr, kUserOrder));
    } else if (type == "sg") {
        const long long uid = NumberField(f, "uid");
        // An unknown uid and a uid not signed in from this address both give the same -6.
        const auto user = signedIn(uid, request) ? accounts.user(uid) : std::nullopt;
        answer = XmlAnswer(user ? RecordDocument("User", 1, &*user, kUserOrder)
                                : RecordDocument("User", -6, nullptr, kUserOrder));
    } else if (type == "rg") {
        const long long regid = NumberField(f, "regid");
        auto group = accounts.group(regid);
        // The group's contact details are for its own users only.
        if (group && !accounts.memberSignedInFrom(regid, request.remoteAddr)) {
            (*group)["mail"].clear();
            (*group)["telcode"].clear();
        }
        answer = XmlAnswer(group ? RecordDocument("Group", 1, &*group, kGroupOrder)
                                 : RecordDocument("Group", -6, nullptr, kGroupOrder));
    } else if (type == "su") {
        const long long uid = NumberField(f, "uid");
        // saveUser's result is sent as text, and "0" when the uid is not signed in from this
        // address.
        answer = TextAnswer(signedIn(uid, request) ? std::to_string(accounts.saveUser(uid, f)) : "0");
    } else if (type == "src") {
        TRecordFields group{
            {"unitname", OptionalField(f, "unitname")}, {"unitadd", OptionalField(f, "unitadd")},
            {"unitcode", OptionalField(f, "unitcode")}, {"regname", RequiredField(f, "regname")},
            {"regpass", RequiredField(f, "regpass")},   {"sex", OptionalField(f, "sex")},
            {"mail", OptionalField(f, "mail")},         {"telcode", OptionalField(f, "telcode")}};
        TRecordFields user{
            {"userName", RequiredField(f, "userName")},       {"userPass", RequiredField(f, "userPass")},
            {"displayName", OptionalField(f, "displayName")}, {"linkmail", OptionalField(f, "linkmail")},
            {"telcode", OptionalField(f, "telcode")},         {"regip", OptionalField(f, "regip")},
            {"unitname", OptionalField(f, "unitname")},       {"unitadd", OptionalField(f, "unitadd")},
            {"unitcode", OptionalField(f, "unitcode")},       {"sex", OptionalField(f, "sex")}};
        // A taken name (-5) tells that an account exists and a wrong group password (-3) is a
        // guess: both are throttled like failed sign-ins; while throttled, sign-up "fails" (0).
        const std::string groupKey = "group\n" + Trim(group["regname"]);
        const std::string userKey = "signup\n" + Trim(user["userName"]);
        long long uid = 0;
        // Both keys must be open; otherwise signUp is not called and uid stays 0.
        if (m_throttle.allowed(groupKey, request.remoteAddr) &&
            m_throttle.allowed(userKey, request.remoteAddr)) {
            uid = accounts.signUp(group, user);
            // Only these two results count as failures; other results, including a new account,
            // leave the throttle alone.
            if (uid == -3) m_throttle.failed(groupKey, request.remoteAddr);
            if (uid == -5) m_throttle.failed(userKey, request.remoteAddr);
        }
        // The sign-up window reads the new account back at once, before anyone signed in.
        if (uid > 0) accounts.noteSignIn(uid, request.remoteAddr);
        answer = TextAnswer(std::to_string(uid));
    } else if (type == "revali") {
        // Sends "1" when the code matches the address, "0" otherwise; the address is normalised as
        // in remail.
        answer = TextAnswer(
            accounts.checkVerificationCode(MailAddress(RequiredField(f, "mail")), RequiredField(f, "vali"))
                ? "1"
                : "0");
    } else if (type == "remail") {
        // Results are -2 for a malformed address, 0 when throttled or unsent, -1 when the address
        // is registered, and 1 when a code was written to the outbox.
        const std::string mail = MailAddress(RequiredField(f, "mail"));
        const std::string mailKey = "mail\n" + mail;
        if (!IsMailAddress(mail)) {
            answer = TextAnswer("-2");
        } else if (!m_throttle.allowed(mailKey, request.remoteAddr)) {
            answer = TextAnswer("0"); // "sending failed": -1 would tell whether the address is known
        } else if (accounts.mailRegistered(mail)) {
            // Each answer that reveals a registered address counts as a failure against the mail
            // key and the client address.
            m_throttle.failed(mailKey, request.remoteAddr);
            answer = TextAnswer("-1");
        } else {
            const std::string code = accounts.newVerificationCode(mail);
            const std::string path = m_outbox.write(mail, "Norix 邮箱验证码",
                                                    "您的邮箱验证码是：" + code + "\r\n30 分钟内有效。\r\n");
            // An empty path from the outbox is treated as a failed send.
            answer = TextAnswer(path.empty() ? "0" : "1");
        }
    } else if (type == "slc") {
        // Opens a report log for rid under uid with the optional sconf. The opener must be signed
        // in from this address; otherwise "0".
        const long long rid = NumberField(f, "rid"), uid = NumberField(f, "uid");
        answer = TextAnswer(signedIn(uid, request)
                                ? std::to_string(accounts.openReportLog(rid, uid, OptionalField(f, "sconf")))
                                : "0");
    } else if (type == "slu") {
        const long long sid = NumberField(f, "sid");
        // The log's owner must be signed in from this address; an unknown sid also gives "0".
        const auto owner = accounts.reportLogUser(sid);
        answer = TextAnswer(owner && signedIn(*owner, request) ? std::to_string(accounts.closeReportLog(sid))
                                                               : "0");
    } else if (type == "iplogin") {
        // The protocol carries a password here; a one-time token stands in for it.
        const auto token = accounts.issueIpToken(request.remoteAddr);
        // The token's first part goes out as UserName and its second as UserPass. No token gives
        // an empty text answer.
        answer = token ? XmlAnswer(std::string(kXmlHead) + "<IpLogin><UserName>" + XmlEscape(token->first) +
                                   "</UserName><UserPass>" + token->second + "</UserPass></IpLogin>")
                       : TextAnswer("");
    } else if (type == "udinfo") {
        answer = dataSources();
    } else {
        throw TRequestError(400, "unknown-type", "未知的请求类型 " + type);
    }
    answer.label = "type=" + type;
    return answer;
}

bool TService::signedIn(long long uid, const TServiceRequest& request) const {
    return TAccounts(m_index->connection()).signedInFrom(uid, request.remoteAddr);
}

TServiceAnswer TService::dataSources() const {
    // Per database: all records, the records of the latest year as the last update, the build date.
    std::array<uint32_t, kDatabaseCount> totals{}, recent{};
    m_store->databaseTotals(totals, recent);
    std::string date = m_index->meta("built");
    // A stored "YYYY-MM-DD..." value is cut to its first ten characters with "/" for "-"; shorter
    // values are sent as they are.
    if (date.size() >= 10) date = ReplaceAll(date.substr(0, 10), "-", "/");
    std::string out = std::string(kXmlHead) + "<DataSource>";
    // One Record per entry of kDatabases, in table order, all with the same build date.
    for (int i = 0; i < kDatabaseCount; ++i) {
        out += "<Record><资源库名称>" + XmlEscape(std::string(kDatabases[i].caption)) +
               "</资源库名称><当期数量>" + std::to_string(totals[i]) + "</当期数量><更新数量>" +
               std::to_string(recent[i]) + "</更新数量><更新日期>" + XmlEscape(date) + "</更新日期></Record>";
    }
    return XmlAnswer(out + "</DataSource>");
}

} // namespace norix::server
