// AttentionFactory.ashx (add, remove, list follows), Get_NorixGuanZPings (the expression of
// a follow, in the catalogue form) and AttentionDataUpdate (each follow's current count).

#include "Follows.h"

#include "Accounts.h"
#include "PingBuilder.h"
#include "Service.h"
#include "TextUtil.h"

namespace norix::server {

namespace {

constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

/// `FIELD:"term"` for every term of a user's AND/OR/NOT text.
std::string FieldTerms(const std::string& text, const std::string& field) {
    return RewriteTerms(text, [&](const std::string& term) { return field + ":\"" + term + "\""; });
}

std::string AndOfParts(const std::vector<std::string>& parts) {
    // A single part is returned without parentheses; {A, B} gives "(A) AND (B)", and an empty list
    // gives an empty string.
    if (parts.size() == 1) return parts[0];
    std::string out;
    for (const auto& part : parts)
        out += (out.empty() ? "(" : " AND (") + part + ")";
    return out;
}

bool Present(const std::string& text) {
    return !Trim(text).empty();
}

long long UserOf(const std::map<std::string, std::string>& f, const char* name, TDatabase& db,
                 const TServiceRequest& request) {
    // Unknown users get 404 and users not signed in from this address get 403; only add and remove
    // go through this check, while list and counts answer empty instead.
    const long long uid = NumberField(f, name);
    TAccounts accounts(db);
    if (!accounts.user(uid)) throw TRequestError(404, "unknown-user", "没有此用户");
    if (!accounts.signedInFrom(uid, request.remoteAddr))
        throw TRequestError(403, "not-signed-in", "此用户未从本地址登录");
    return uid;
}

} // namespace

bool TFollows::add(long long uid, int type, const std::string& caption, const std::string& expression) {
    TTransaction tx(m_db);
    // A follow is keyed by uid, type and caption: a match only has its expression replaced, and
    // just then is the per-user limit skipped.
    auto update = m_db.prepare("UPDATE follow SET expr=?1 WHERE uid=?2 AND atype=?3 AND caption=?4");
    update.bind(1, expression).bind(2, uid).bind(3, type).bind(4, caption).run();
    if (m_db.changes() == 0) {
        auto count = m_db.prepare("SELECT count(*) FROM follow WHERE uid=?1");
        count.bind(1, uid);
        // At the limit this returns false before commit, so nothing is inserted.
        if (count.step() && count.intAt(0) >= static_cast<long long>(kMaxFollowsPerUser)) return false;
        auto insert =
            m_db.prepare("INSERT INTO follow(uid,atype,caption,expr,created) VALUES(?1,?2,?3,?4,?5)");
        insert.bind(1, uid).bind(2, type).bind(3, caption).bind(4, expression).bind(5, NowText()).run();
    }
    tx.commit();
    return true;
}

bool TFollows::remove(long long uid, int type, const std::string& caption) {
    TTransaction tx(m_db);
    auto st = m_db.prepare("DELETE FROM follow WHERE uid=?1 AND atype=?2 AND caption=?3");
    st.bind(1, uid).bind(2, type).bind(3, caption).run();
    // changes() is read before commit, so it reflects this DELETE.
    const bool removed = m_db.changes() > 0;
    tx.commit();
    return removed;
}

std::vector<TFollow> TFollows::list(long long uid) {
    std::vector<TFollow> out;
    auto st = m_db.prepare("SELECT id,atype,caption,expr FROM follow WHERE uid=?1 ORDER BY id");
    st.bind(1, uid);
    while (st.step())
        out.push_back({st.intAt(0), static_cast<int>(st.intAt(1)), st.textAt(2), st.textAt(3)});
    return out;
}

std::optional<TFollow> TFollows::find(long long uid, int type, const std::string& caption) {
    auto st =
        m_db.prepare("SELECT id,atype,caption,expr FROM follow WHERE uid=?1 AND atype=?2 AND caption=?3");
    st.bind(1, uid).bind(2, type).bind(3, caption);
    // No matching row gives nullopt.
    if (!st.step()) return std::nullopt;
    return TFollow{st.intAt(0), static_cast<int>(st.intAt(1)), st.textAt(2), st.textAt(3)};
}

std::string SubjectExpression(const TSubjectFields& s,
                              const std::function<std::string(const std::string&)>& english) {
    // Which fields make up the subject of each report type; the first named is required.
    const bool org = s.dirType == 1 || s.dirType == 2 || s.dirType == 6;
    const bool person = s.dirType == 2 || s.dirType == 6;
    const bool topic = s.dirType != 5;
    const bool discipline = s.dirType != 6;
    const bool fund = s.dirType == 4;
    const bool subjectGiven = s.dirType == 1   ? Present(s.org)
                              : s.dirType == 2 ? Present(s.person)
                              : s.dirType == 3 ? Present(s.topic)
                              : s.dirType == 4 ? Present(s.fund)
                              : s.dirType == 5 ? Present(s.discipline)
                              : s.dirType == 6 ? Present(s.org) || Present(s.person) || Present(s.topic)
                                               : false;
    if (!subjectGiven) return {};
    std::vector<std::string> parts;
    // Present optional fields join the required one; for example, dirType 2 with a person and an
    // org gives "(AU:…) AND (ORG_ANYNAME:…)", plus the topic part if there is one.
    if (person && Present(s.person)) parts.push_back(FieldTerms(s.person, "AU"));
    if (org && Present(s.org)) parts.push_back(FieldTerms(s.org, "ORG_ANYNAME"));
    // Fund is added unchecked, because it is used only for dirType 4, which has already required
    // it to be present.
    if (fund) parts.push_back(FieldTerms(s.fund, "FUND_ANYNAME"));
    TPingRequest ping;
    ping.topic = topic ? s.topic : std::string();
    ping.discipline = discipline ? s.discipline : std::string();
    ping.userFields = s.userFields;
    ping.coreLists = s.coreLists;
    ping.toEnglish = s.english;
    // Topic, discipline, user fields and core lists go through BuildPingExpression; an empty
    // result adds no part.
    const std::string rest = BuildPingExpression(ping, english);
    if (!rest.empty()) parts.push_back(rest);
    return AndOfParts(parts);
}

TServiceAnswer TService::attentionFactory(const TFields& f, const TServiceRequest& request) const {
    const std::string type = Trim(RequiredField(f, "type"));
    TDatabase& db = m_index->connection();
    TFollows follows(db);
    const std::string label = "type=" + type;
    if (type == "attkbi") {
        // An unknown user, or one not signed in here, simply follows nothing: the client keeps
        // its list on an empty answer.
        long long uid = 0;
        // If uid does not parse, it stays 0.
        ParseInt(RequiredField(f, "uid"), uid);
        std::string out = std::string(kXmlHead) + "<Attentions>";
        const std::vector<TFollow> list = signedIn(uid, request) ? follows.list(uid) : std::vector<TFollow>();
        for (const TFollow& follow : list)
            out += "<Attention>" + XmlElement("关键词", std::to_string(follow.type) + "_" + follow.caption) +
                   XmlElement("检索式", follow.expression) + "</Attention>";
        TServiceAnswer answer = XmlAnswer(out + "</Attentions>");
        answer.label = label;
        return answer;
    }
    if (type != "isatt" && type != "attdel")
        throw TRequestError(400, "unknown-type", "未知的请求类型 " + type);
    const long long uid = UserOf(f, "uid", db, request);
    const long long atype = NumberField(f, "AType");
    // A type outside 1..6 answers "0" rather than raising an error.
    if (atype < 1 || atype > 6) return TextAnswer("0", label);
    std::string caption = Trim(RequiredField(f, "AKeywords"));
    if (type == "attdel") {
        // The remove request names the follow as the list showed it: type, "_", caption.
        const std::string prefix = std::to_string(atype) + "_";
        // For example, AType 3 with AKeywords "3_graphene" removes caption "graphene"; a caption
        // without that prefix is used as given.
        if (caption.compare(0, prefix.size(), prefix) == 0) caption = Trim(caption.substr(prefix.size()));
        return TextAnswer(follows.remove(uid, static_cast<int>(atype), caption) ? "1" : "0", label);
    }
    const std::string expression = Trim(RequiredField(f, "ExpandStr"));
    // An empty or oversized caption, or an empty expression, is declined with "0".
    if (caption.empty() || caption.size() > kMaxFollowCaptionBytes || expression.empty())
        return TextAnswer("0", label);
    try {
        // The parsed tree is discarded; only the syntax against the document fields matters.
        ParseExpression(expression, &IsDocField); // a follow must be countable
    } catch (const TExprError&) {
        return TextAnswer("0", label);
    }
    // "0" is also the answer when the user already has kMaxFollowsPerUser follows.
    return TextAnswer(follows.add(uid, static_cast<int>(atype), caption, expression) ? "1" : "0", label);
}

TServiceAnswer TService::followCatalogue(const TFields& f) const {
    TSubjectFields s;
    s.dirType = static_cast<int>(NumberField(f, "DirType"));
    s.org = OptionalField(f, "JgName");
    s.topic = OptionalField(f, "ZtName");
    s.discipline = OptionalField(f, "XkName");
    s.person = OptionalField(f, "RwName");
    s.fund = OptionalField(f, "JjName");
    s.userFields = OptionalField(f, "UserFixedField");
    s.coreLists = OptionalField(f, "HxkField");
    // All three flags are read through NumberField and so pass its checks, though only SearchEN
    // changes the result.
    for (const char* flag : {"SearchCN", "SearchEN", "SearchMain"})
        NumberField(f, flag);
    s.english = NumberField(f, "SearchEN") == 1;
    const std::string expression =
        SubjectExpression(s, [&](const std::string& zh) { return m_store->english(zh); });
    std::string out = std::string(kXmlHead) + "<Catalogue>";
    // A missing subject leaves an empty Catalogue element.
    if (!expression.empty()) {
        m_store->count(expression); // a syntax error becomes the error answer
        std::string codes;
        // dbType lists every database code, separated by commas.
        for (const TDatabaseInfo& db : kDatabases)
            codes += (codes.empty() ? "" : ",") + std::string(db.code);
        out += "<Dir>" + XmlElement("KeyName", "gz1") + XmlElement("Name", "关注检索式") +
               XmlElement("dbType", codes) + XmlElement("fmtType", "11") + XmlElement("CacheState", "0") +
               XmlElement("ResultType", "@XML") + XmlElement("DataType", "S1") +
               XmlElement("PingString", expression) + XmlElement("ClusterName", "") +
               XmlElement("OtherParam", "") + XmlElement("ecFieldName", "") + "</Dir>";
    }
    return XmlAnswer(out + "</Catalogue>");
}

TServiceAnswer TService::followCounts(const TFields& f, const TServiceRequest& request) const {
    const long long uid = NumberField(f, "userId");
    std::string out = std::string(kXmlHead) + "<AttentionData>";
    const std::vector<TFollow> list =
        signedIn(uid, request) ? TFollows(m_index->connection()).list(uid) : std::vector<TFollow>();
    for (const TFollow& follow : list) {
        // A follow whose expression no longer parses has nothing new to tell.
        uint32_t count = 0;
        // Only TExprError is swallowed; any other failure from count propagates to the caller.
        try {
            count = m_store->count(follow.expression);
        } catch (const TExprError&) {
        }
        out += "<Item>" + XmlElement("Key", follow.caption) + XmlElement("Value", std::to_string(count)) +
               "</Item>";
    }
    return XmlAnswer(out + "</AttentionData>");
}

} // namespace norix::server
