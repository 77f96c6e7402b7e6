/*
 * Builds the keyword push queries and reads the service's answer into rows. KeywordPushQuery joins
 * the topic with the discipline and the core-journal clause by AND, FilteredKeywordPushQuery wraps
 * that base in fund and year conditions, and ReadKeywordPushAnswer gives unticked rows of Key and
 * Value.
 */
#include "analysis/KeywordPush.h"

#include <pugixml.hpp>

#include <ctime>

#include "base/CommaText.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "query/PingString.h"
#include "query/SearchVocabulary.h"

namespace norix {

namespace {

std::string ChildText(const pugi::xml_node& node, const char* name) {
    return node.child(name).text().get();
}

} // namespace

int CurrentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

bool KeywordPushWizardEnabled(const TSettings& settings) {
    // Shown by default when the key is missing; the wizard's tick stores the opposite of its
    // state.
    return settings.readBool("IsShow", "TuiShongKey", true);
}

std::string CoreClause(const std::string& coreLists) {
    const std::vector<std::string> codes = SplitCommaText(coreLists);
    std::string clause;
    // The boxes' order, not the order of the text, decides the order of the terms.
    for (const TCoreJournalList& list : kCoreJournalLists) {
        bool ticked = false;
        for (const std::string& code : codes)
            ticked = ticked || Trim(code) == list.value;
        if (!ticked) continue;
        if (!clause.empty()) clause += " OR ";
        clause += std::string(kFieldCore) + ":\"" + std::string(list.value) + "\"";
    }
    return clause;
}

std::string KeywordPushQuery(const std::string& topicExpression, const TKeywordPushForm& form) {
    const std::string topic = TPingString().BuildPingString(topicExpression, form.searchFields, "", 1);
    std::string query = "(" + topic + ")";
    // Empty parts are left out, so with neither discipline nor core lists the query is just the
    // bracketed topic.
    if (!form.discipline.empty()) query += " AND (" + form.discipline + ")";
    if (const std::string core = CoreClause(form.coreLists); !core.empty()) query += " AND (" + core + ")";
    return query;
}

std::string FilteredKeywordPushQuery(const std::string& base, bool fundSupport, bool recentYears, int year) {
    std::string query = base;
    if (fundSupport) query = "(" + query + ") AND " + std::string(kFieldFundSupport) + ":1";
    // The fund wrap comes first and the year wrap encloses it; for year Y the range runs from Y -
    // 2 to Y, three years inclusive.
    if (recentYears)
        query = "(" + query + ") AND " + std::string(kFieldYear) + ":[" + std::to_string(year - 2) + " TO " +
                std::to_string(year) + "]";
    return query;
}

std::optional<std::vector<TKeywordRow>> ReadKeywordPushAnswer(const std::string& answer) {
    std::string text = Trim(answer);
    // A blank answer gives nullopt, which the wizard treats as keeping its rows; a parse failure
    // below gives an empty list instead.
    if (text.empty()) return std::nullopt;
    // The service's byte-order mark used to arrive as a question mark.
    if (text.front() == '?') text.erase(0, 1);
    std::vector<TKeywordRow> rows;
    pugi::xml_document doc;
    if (!doc.load_string(text.c_str())) return rows;
    for (const pugi::xml_node& item : doc.document_element().children()) {
        // Non-element children are skipped; a missing Key or Value reads as an empty string.
        if (item.type() != pugi::node_element) continue;
        rows.push_back({ChildText(item, "Key"), ChildText(item, "Value"), false});
    }
    return rows;
}

} // namespace norix
