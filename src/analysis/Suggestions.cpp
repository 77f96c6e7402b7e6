#include "analysis/Suggestions.h"

#include "base/MainLoop.h"
#include "base/TaskPool.h"
#include "base/Text.h"
#include "service/DataInterface.h"
#include "service/ErrorReporter.h"

namespace norix {

std::string SuggestionTerm(const std::string& fieldText) {
    const std::string text = Trim(fieldText);
    const size_t blank = text.rfind(' ');
    return blank == std::string::npos ? text : text.substr(blank + 1);
}

std::string ReplaceWithEntry(const std::string& fieldText, const std::string& entry) {
    const std::string text = Trim(fieldText);
    const size_t blank = text.rfind(' ');
    return blank == std::string::npos ? entry : text.substr(0, blank + 1) + " " + entry;
}

TBox SuggestionListBox(const TBox& field, int height) {
    return {field.left + 13, field.top + field.height, field.width, height};
}

TSuggestions::TSuggestions(TSuggestionHost& host, TPoster& poster, TTaskPool& pool,
                           const TErrorReporter& errors, const TDataInterface& data)
    : m_host(host), m_poster(poster), m_errors(errors), m_data(data) {
    m_starter = [this, &pool](int kind, const std::string& term, TGetHintListThread::ResultCallback onResult,
                              TGetHintListThread::ErrorCallback onError) {
        // The task may outlive the window: it gets a request layer of its own.
        TGetHintListThread::Start(pool, kind, term, std::make_shared<const TRequestLayer>(m_data.layer()),
                                  std::move(onResult), std::move(onError));
    };
}

void TSuggestions::fieldChanged(const TSuggestionField& field) {
    if (m_picking) {
        // The chosen entry is what the user wanted: nothing to complete, and an
        // answer still out for the typed word must not open the list again.
        ++m_asked;
        m_pending = false;
        return;
    }
    if (field.hidesOnOtherKind && m_kind != field.kind) hide();
    start(field);
}

void TSuggestions::start(const TSuggestionField& field) {
    m_kind = field.kind;
    m_pending = true;
    m_created = true;
    // Every change makes the answers of earlier ones stale, asked or not.
    ++m_asked;
    if (field.text == field.hint) return;
    const std::string term = SuggestionTerm(field.text);
    if (term.empty()) return;
    m_target = field.id;
    startWorker(field.kind, term);
    m_fieldBox = field.box;
    m_host.listChanged();
}

void TSuggestions::startWorker(int kind, const std::string& term) {
    const std::uint64_t serial = m_asked;
    // The task may finish after the loop has gone: the delivery posts through the gate only.
    const TDelivery toSuggestions = m_life.delivery(m_poster);
    m_starter(
        kind, term,
        [toSuggestions, serial, this](const std::shared_ptr<TGetHintListThread>&, const std::string& lines) {
            toSuggestions([serial, lines, this] { onHintResult(serial, lines); });
        },
        [toSuggestions, this](const TError& error) {
            toSuggestions([error, this] { m_errors.show(error); });
        });
}

void TSuggestions::onHintResult(std::uint64_t serial, const std::string& lines) {
    if (serial != m_asked) return;
    m_entries = SplitHintLines(lines);
    if (!m_entries.empty() && m_pending && m_host.reportPageShown() && !m_host.generating()) {
        m_shown = true;
        m_pending = false;
    }
    m_host.listChanged();
}

void TSuggestions::listClicked(int selected) {
    if (selected >= 0 && static_cast<size_t>(selected) < m_entries.size() && m_target >= 0) {
        const std::string entry = m_entries[static_cast<size_t>(selected)];
        m_picking = true;
        m_host.setFieldText(m_target, ReplaceWithEntry(m_host.fieldText(m_target), entry));
        m_picking = false;
    }
    hide();
}

void TSuggestions::hide() {
    if (!m_created || !m_shown) return;
    m_shown = false;
    m_host.listChanged();
}

} // namespace norix
