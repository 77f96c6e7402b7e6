#pragma once
// Keyword push as use cases: the query of "获得更多" and of the filter boxes, and the
// rows of a "KeyWordPush" answer. The wizard's logic and norix-cli both use them.

#include <optional>
#include <string>
#include <vector>

namespace norix {

class TSettings;

/// The report form's choices that narrow the suggestions.
struct TKeywordPushForm {
    /// `UserFixedOptions`: "TITLE,KEYWORD,…", empty for "默认设置".
    std::string searchFields;
    /// The topic form's discipline field, empty when it shows only its hint.
    std::string discipline;
    /// `HxkOptions`: core-journal codes such as "1,3", empty for "默认设置".
    std::string coreLists;
};

/// One suggestion: the hot word, its recommendation index as sent, and its tick.
struct TKeywordRow {
    std::string word;
    std::string index;
    bool ticked = false;
};

/// The calendar year of the machine's local time.
int CurrentYear();
/// `TuiShongKey` of section `IsShow`, default true.
bool KeywordPushWizardEnabled(const TSettings& settings);
/// The core-journal clause of `coreLists` ("1,3" gives CORE:"1" OR CORE:"3"); empty for none.
std::string CoreClause(const std::string& coreLists);
/// The query of "获得更多": topic, discipline and core journals.
std::string KeywordPushQuery(const std::string& topicExpression, const TKeywordPushForm& form);
/// `base` narrowed by the filter boxes; `year` is the current calendar year.
std::string FilteredKeywordPushQuery(const std::string& base, bool fundSupport, bool recentYears, int year);
/// The rows of an answer; nothing when the answer is blank (the list stays as it
/// was), no rows when it is not XML.
std::optional<std::vector<TKeywordRow>> ReadKeywordPushAnswer(const std::string& answer);

} // namespace norix
