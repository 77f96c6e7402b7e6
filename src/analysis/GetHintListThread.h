#pragma once
// The task that asks the service for the completions of one typed word and
// reports the entries once through its callback.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Result.h"
#include "report/SuggestionKind.h"

namespace norix {

class TRequestLayer;
class TTaskPool;

/// Entries of a completion answer: a leading "?" dropped, then the text content of
/// every child node of the document element. Nothing when the answer does not parse.
std::vector<std::string> ReadHintEntries(const std::string& answer);
/// The same entries split into their parts (a word and its count): the text of each child
/// node of an entry, or the entry's whole text as its one part when it has no children.
std::vector<std::vector<std::string>> ReadHintFields(const std::string& answer);
/// Asks the completion command of `kind` for `term`: its answer (empty for an unknown kind),
/// or the wrapper's error.
TResult<std::string> RequestHints(int kind, const std::string& term, const TRequestLayer& layer);
/// The callback's form of entries: each followed by CR LF.
std::string HintLines(const std::vector<std::string>& entries);
/// And back: the entries of such a text.
std::vector<std::string> SplitHintLines(const std::string& lines);

class TGetHintListThread : public std::enable_shared_from_this<TGetHintListThread> {
public:
    /// Entries asked for per request.
    static constexpr long long kSize = 20;

    /// Called once on the pool thread with the entries as lines, unless the answer was empty.
    using ResultCallback =
        std::function<void(const std::shared_ptr<TGetHintListThread>& worker, const std::string& lines)>;
    /// Called on the pool thread with the completion wrapper's error.
    using ErrorCallback = std::function<void(const TError& error)>;

    /// Queues a task on `pool` that frees itself when it has ended.
    static void Start(TTaskPool& pool, int kind, std::string term, std::shared_ptr<const TRequestLayer> layer,
                      ResultCallback onResult, ErrorCallback onError);

    TGetHintListThread(int kind, std::string term, std::shared_ptr<const TRequestLayer> layer,
                       ResultCallback onResult, ErrorCallback onError);

    /// The request and the callback; Start() runs it on the pool, tests may call it directly.
    void run();

    int kind() const { return m_kind; }
    const std::string& term() const { return m_term; }

private:
    int m_kind;
    std::string m_term;
    std::shared_ptr<const TRequestLayer> m_layer;
    ResultCallback m_onResult;
    ErrorCallback m_onError;
};

} // namespace norix
