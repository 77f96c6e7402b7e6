#pragma once
// Input suggestions of the report fields: each change of a keyword, organization
// or fund field asks the service for completions of the word being typed in a
// task of its own; the answer fills a list under the field, and choosing an
// entry puts it in place of that word. Only the answer to the latest change is
// ever shown: an answer overtaken by a newer change is dropped.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/GetHintListThread.h"
#include "base/Lifetime.h"

namespace norix {

class TDataInterface;
class TErrorReporter;
class TPoster;
class TTaskPool;

/// A rectangle in the coordinates of the list's parent window.
struct TBox {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const TBox&) const = default;
};

/// The word to complete: the field's trimmed text, its last blank-separated word.
std::string SuggestionTerm(const std::string& fieldText);
/// The field's text once `entry` was chosen: the trimmed text up to and including its
/// last blank, one more blank and the entry; the entry alone when there is no blank.
std::string ReplaceWithEntry(const std::string& fieldText, const std::string& entry);
/// The list's place for a field: at its bottom edge, 13 pixels right of its left
/// edge, as wide as the field; `height` 0 while hidden.
TBox SuggestionListBox(const TBox& field, int height);

/// A field that asks for suggestions, as its change handler sees it.
struct TSuggestionField {
    int id = -1;                  ///< the window's number for the field
    int kind = skKeyword;         ///< TSuggestionKind
    std::string text;             ///< its text now
    std::string hint;             ///< its grey hint text; asking nothing while it shows
    TBox box;                     ///< its place
    bool hidesOnOtherKind = true; ///< hides the list when the last field asked for another kind
};

/// What the suggestions need of the window that holds the fields and the list.
class TSuggestionHost {
public:
    virtual ~TSuggestionHost() = default;
    /// The report generation page is the one showing.
    virtual bool reportPageShown() const = 0;
    /// A report is being generated (the busy test).
    virtual bool generating() const = 0;
    virtual std::string fieldText(int field) const = 0;
    /// Sets the text as the user would, so that the field's change handler runs.
    virtual void setFieldText(int field, const std::string& text) = 0;
    /// The list's entries, visibility or place changed.
    virtual void listChanged() = 0;
};

class TSuggestions {
public:
    /// Starts one request; the default queues a TGetHintListThread on the pool.
    using Starter = std::function<void(int kind, const std::string& term, TGetHintListThread::ResultCallback,
                                       TGetHintListThread::ErrorCallback)>;

    static constexpr int kShownHeight = 300;

    /// Borrows everything; requests run on `pool` with `data`'s request settings, answers
    /// reach the main thread through `poster`, errors are shown there through `errors`
    /// (quiet while a batch runs).
    TSuggestions(TSuggestionHost& host, TPoster& poster, TTaskPool& pool, const TErrorReporter& errors,
                 const TDataInterface& data);

    /// Replaces how requests start (tests).
    void setStarter(Starter starter) { m_starter = std::move(starter); }

    /// A field's change handler: hides the list when the field asks for another kind
    /// than the last one (unless it keeps the list), then starts suggestions. The
    /// change that puts a chosen entry in place asks nothing.
    void fieldChanged(const TSuggestionField& field);
    /// Start suggestions for a field.
    void start(const TSuggestionField& field);
    /// A task's answer to request `serial`, on the main thread.
    void onHintResult(std::uint64_t serial, const std::string& lines);
    /// `InputListBoxClick`: entry `selected` (-1: none) replaces the typed word, and the list hides.
    void listClicked(int selected);
    /// Hide suggestions.
    void hide();
    /// The generate button: an answer still out no longer opens the list.
    void clearPending() { m_pending = false; }

    int kind() const { return m_kind; }
    bool pending() const { return m_pending; }
    bool created() const { return m_created; }
    bool shown() const { return m_shown; }
    /// Where the list is; height 0 while hidden.
    TBox box() const { return SuggestionListBox(m_fieldBox, m_shown ? kShownHeight : 0); }
    const std::vector<std::string>& entries() const { return m_entries; }
    /// The field a chosen entry goes to: the one that asked last.
    int targetField() const { return m_target; }
    /// Number of the latest request.
    std::uint64_t asked() const { return m_asked; }

private:
    void startWorker(int kind, const std::string& term);

    TSuggestionHost& m_host;
    TPoster& m_poster;
    const TErrorReporter& m_errors;
    const TDataInterface& m_data;
    Starter m_starter;
    TLifetime m_life;

    int m_kind = skKeyword;
    bool m_pending = false;
    bool m_created = false;
    bool m_shown = false;
    bool m_picking = false;
    TBox m_fieldBox;
    std::vector<std::string> m_entries;
    int m_target = -1;
    std::uint64_t m_asked = 0;
};

} // namespace norix
