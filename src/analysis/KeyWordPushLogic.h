#pragma once
// The keyword push wizard's event logic: whether the wizard is shown at all, the
// query of "获得更多" and of the two filter boxes, the "KeyWordPush" request, the
// suggestion rows with their ticks, and what the wizard hands back.

#include <optional>
#include <string>
#include <vector>

#include "analysis/KeywordPush.h"
#include "report/FormDialogs.h"

namespace norix {

class TAppContext;
class TSettings;

class TKeyWordPushLogic {
public:
    enum class Page { Question, Suggestions };

    /// Hot words asked for per request.
    static constexpr long long kPushSize = 1000;

    /// Borrows `context` for the wizard's lifetime.
    TKeyWordPushLogic(TAppContext& context, std::string topicExpression, TKeywordPushForm form);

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
