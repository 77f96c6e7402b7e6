/*
 * Holds the wizard's state between events and sends each query through the context's blocking
 * runner. getMore builds the base query that filter later narrows, and a request replaces the rows
 * only when its answer is not blank.
 */
#include "analysis/KeyWordPushLogic.h"

#include "base/BlockingRunner.h"
#include "base/CommaText.h"
#include "base/Text.h"
#include "service/AppContext.h"
#include "service/Notifier.h"

namespace norix {

TKeyWordPushLogic::TKeyWordPushLogic(TAppContext& context, std::string topicExpression, TKeywordPushForm form)
    : m_ctx(context), m_topic(std::move(topicExpression)), m_form(std::move(form)), m_year(CurrentYear()) {}

void TKeyWordPushLogic::setDontShowAgain(bool ticked) {
    try {
        // A ticked box stores 0 and an unticked one stores 1.
        m_ctx.settings().writeInt("IsShow", "TuiShongKey", ticked ? 0 : 1);
    } catch (const SettingsWriteError& e) {
        m_ctx.notifier().error(e.what());
    }
}

void TKeyWordPushLogic::getMore() {
    m_baseQuery = KeywordPushQuery(m_topic, m_form);
    ask(m_baseQuery);
    // The page switches after the request even when that request failed.
    m_page = Page::Suggestions;
}

void TKeyWordPushLogic::filter(bool fundSupport, bool recentYears) {
    ask(FilteredKeywordPushQuery(m_baseQuery, fundSupport, recentYears, m_year));
}

void TKeyWordPushLogic::ask(const std::string& query) {
    m_lastQuery = query;
    TResult<std::string> answer = std::string();
    m_ctx.runner().run([&] { answer = m_ctx.data().KeyWordPush(kPushSize, query); });
    // A failed request shows its error and keeps the previous rows; an answer that does not parse
    // clears them.
    if (!answer) return m_ctx.errors().show(answer.error());
    if (auto rows = ReadKeywordPushAnswer(answer.value())) m_rows = std::move(*rows);
}

void TKeyWordPushLogic::setTicked(size_t row, bool ticked) {
    if (row < m_rows.size()) m_rows[row].ticked = ticked;
}

TKeywordPushResult TKeyWordPushLogic::finish(bool combine) const {
    std::vector<std::string> words;
    for (const TKeywordRow& row : m_rows)
        if (row.ticked) words.push_back(row.word);
    return {JoinCommaText(words), combine};
}

} // namespace norix
