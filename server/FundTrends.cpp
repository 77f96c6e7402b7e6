// NewFundReportFactory (each trend word's recommendation index per year) and FundSearchLog
// (a record of each hot-word workbook run).

#include "FundTrends.h"

#include "Accounts.h"
#include "Service.h"
#include "TextUtil.h"

#include <algorithm>

namespace norix::server {

namespace {

constexpr long long kMaxTrendYears = 100;
constexpr size_t kMaxTrendWords = 50;
/// The hot-word lists of the fund workbook count journal articles; so do the trends,
/// so that a word's index in a year equals its value in that year's list.
constexpr int kTrendDatabase = 0;

} // namespace

// Every separator first becomes an ASCII blank, so one split on blanks handles all forms. Empty
// parts from runs of separators are skipped, and a repeated word keeps its first position: "甲，乙;
// 甲" gives {"甲", "乙"}.
std::vector<std::string> WordList(const std::string& text) {
    std::string unified = text;
    for (const char* sep : {"，", "；", "、", "　", ",", ";", "\t", "\r", "\n"})
        unified = ReplaceAll(unified, sep, " ");
    std::vector<std::string> words;
    for (const std::string& part : Split(unified, " ")) {
        // Quotes are removed after trimming, so a part that was only quotes becomes empty and is
        // skipped.
        const std::string word = ReplaceAll(Trim(part), "\"", "");
        if (!word.empty() && std::find(words.begin(), words.end(), word) == words.end())
            words.push_back(word);
    }
    return words;
}

namespace {

/// "yyyy-MM-dd hh:mm:ss" with digits where digits belong.
bool IsTimeText(const std::string& t) {
    // Each 'd' accepts any digit and every other character must match exactly, so only the layout
    // is checked, not whether the date exists.
    static const std::string pattern = "dddd-dd-dd dd:dd:dd";
    if (t.size() != pattern.size()) return false;
    for (size_t i = 0; i < t.size(); ++i)
        if (pattern[i] == 'd' ? (t[i] < '0' || t[i] > '9') : t[i] != pattern[i]) return false;
    return true;
}

// A single phrase clause on the CKEY field, which narrowed() applies to the stored hits one trend
// word at a time.
TExprNode KeywordClause(const std::string& word) {
    TExprNode node;
    node.kind = TExprNode::Kind::Clause;
    node.field = "CKEY";
    node.value = TExprNode::Value::Phrase;
    node.text = word;
    return node;
}

} // namespace

TServiceAnswer TService::fundTrends(const TFields& f) const {
    NumberField(f, "UserId");
    NumberField(f, "RegId");
    const long long first = NumberField(f, "StartYear");
    const long long last = NumberField(f, "EndYear");
    // The span is inclusive and holds at most kMaxTrendYears years: 2000..2099 passes, while
    // 2000..2100 or an end before the start is refused.
    if (last < first || last - first >= kMaxTrendYears) throw TRequestError(400, "bad-span", "年份范围无效");
    std::vector<std::string> words = WordList(RequiredField(f, "ThemeKeys"));
    if (words.size() > kMaxTrendWords) throw TRequestError(400, "too-many-words", "趋势词过多");
    // The query runs once, and each word only narrows its hits.
    const auto hits = m_store->select(RequiredField(f, "Query"));
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?><NewFundReport>";
    for (const std::string& word : words) {
        // Zero-filled so that a year with no hits still reports 0. Slot k is year first + k: with
        // StartYear 2010, the year 2013 lands in slot 3.
        std::vector<long long> perYear(static_cast<size_t>(last - first + 1), 0);
        // The mask selects only database kTrendDatabase, and years outside the requested span are
        // dropped.
        for (const auto& [year, counts] :
             hits->narrowed(KeywordClause(word))->countByYear(1u << kTrendDatabase))
            if (year >= first && year <= last)
                perYear[static_cast<size_t>(year - first)] = counts[kTrendDatabase];
        out += "<Word><Key>" + XmlEscape(word) + "</Key>";
        for (size_t k = 0; k < perYear.size(); ++k)
            out += "<Year y=\"" + std::to_string(first + static_cast<long long>(k)) + "\">" +
                   std::to_string(perYear[k]) + "</Year>";
        out += "</Word>";
    }
    TServiceAnswer answer;
    answer.body = out + "</NewFundReport>";
    return answer;
}

TServiceAnswer TService::fundSearchLog(const TFields& f) const {
    const long long uid = NumberField(f, "UserId");
    const long long regid = NumberField(f, "RegId");
    const std::string& query = RequiredField(f, "Query");
    const std::string start = Trim(RequiredField(f, "StartTime"));
    const std::string end = Trim(RequiredField(f, "EndTime"));
    if (!IsTimeText(start) || !IsTimeText(end))
        throw TRequestError(400, "bad-time", "时间应写作 yyyy-MM-dd hh:mm:ss");
    // The time fields and the query length are checked before the database is touched, so a
    // refused request writes nothing.
    if (query.size() > kMaxExpressionBytes) throw TRequestError(400, "too-long", "检索式过长");
    TDatabase& db = m_index->connection();
    TTransaction tx(db);
    auto st =
        db.prepare("INSERT INTO fundlog(uid,regid,query,started,ended,logged) VALUES(?1,?2,?3,?4,?5,?6)");
    // `logged` is the server's own clock, while started and ended keep the client's text.
    st.bind(1, uid).bind(2, regid).bind(3, query).bind(4, start).bind(5, end).bind(6, NowText()).run();
    tx.commit();
    TServiceAnswer answer;
    answer.contentType = "text/plain; charset=utf-8";
    answer.body = "true";
    return answer;
}

} // namespace norix::server
