#pragma once
// The keyword push wizard's event logic: whether the wizard is shown at all, the
// query of "获得更多" and of the two filter boxes, the "KeyWordPush" request, the
// suggestion rows with their ticks, and what the wizard hands back.

#include <optional>
#include <string>
#include <vector>

#include "report/FormDialogs.h"

namespace norix {

class TAppContext;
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

class TKeyWordPushLogic {
public:
    enum class Page { Question, Suggestions };

    /// Hot words asked for per request.
    static constexpr long long kPushSize = 1000;

    /// Borrows `context` for the wizard's lifetime.
    TKeyWordPushLogic(TAppContext& context, std::string topicExpression, TKeywordPushForm form);

    /// The calendar year of the machine's local time.
    static int CurrentYear();
    /// `TuiShongKey` of section `IsShow`, default true.
    static bool WizardEnabled(const TSettings& settings);
    /// The core-journal clause of `coreLists` ("1,3" gives CORE:"1" OR CORE:"3"); empty for none.
    static std::string CoreClause(const std::string& coreLists);
    /// The query of "获得更多": topic, discipline and core journals.
    static std::string BaseQuery(const std::string& topicExpression, const TKeywordPushForm& form);
    /// `base` narrowed by the filter boxes; `year` is the current calendar year.
    static std::string FilteredQuery(const std::string& base, bool fundSupport, bool recentYears, int year);
    /// The rows of an answer; nothing when the answer is blank (the list stays as it
    /// was), no rows when it is not XML.
    static std::optional<std::vector<TKeywordRow>> ReadAnswer(const std::string& answer);

    /// "下次生成报告时不显示此向导！" changed: stores the opposite at once. A failed write is
    /// reported and otherwise ignored.
    void setDontShowAgain(bool ticked);
    /// "获得更多": builds the base query, asks for it and shows the suggestion page.
    void getMore();
    /// "基金支持" or "近三年" changed: asks again for the base query narrowed by both boxes.
    void filter(bool fundSupport, bool recentYears);

    Page page() const { return m_page; }
    const std::vector<TKeywordRow>& rows() const { return m_rows; }
    void setTicked(size_t row, bool ticked);
    /// The query of the last request (empty before "获得更多").
    const std::string& lastQuery() const { return m_lastQuery; }
    const std::string& baseQuery() const { return m_baseQuery; }

    /// The suggestion page's "继续生成": the ticked words in list order.
    TKeywordPushResult finish(bool combine) const;

    /// The calendar year the filter uses; the current one unless a test sets another.
    void setYear(int year) { m_year = year; }

private:
    void ask(const std::string& query);

    TAppContext& m_ctx;
    std::string m_topic;
    TKeywordPushForm m_form;
    Page m_page = Page::Question;
    std::string m_baseQuery;
    std::string m_lastQuery;
    std::vector<TKeywordRow> m_rows;
    int m_year;
};

} // namespace norix
