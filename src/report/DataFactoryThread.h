#pragma once
// The task that fetches one chapter's data on a pool thread and reports the
// outcome once through its result callback.

#include <functional>
#include <memory>
#include <string>

#include "report/DirModal.h"

namespace norix {

class TRequestLayer;
class TTaskGroup;

/// What every chapter worker of a run needs, shared by the run and its workers so
/// that a worker still out when the run (or the program) is left never reads freed memory.
struct TFetchContext {
    std::shared_ptr<const TRequestLayer> layer;
    int uid = 0; ///< the current user's id, sent with Word-form requests
};

/// Copies the request settings (base address, retry limit, proxy) into a layer of
/// the tasks' own, since the caller's layer may not outlive a task still out.
std::shared_ptr<const TRequestLayer> SnapshotLayer(const TRequestLayer& layer);

/// Removes a leading `<meta name="DbnameCount" content="…">` tag and what precedes it.
std::string RemoveCountTag(std::string answer);

class TDataFactoryThread : public std::enable_shared_from_this<TDataFactoryThread> {
public:
    /// Called once on the pool thread, after the chapter copy holds the outcome.
    /// Arguments: the worker, KeyName, whole seconds, PingString, ErrorText, ResultText.
    using ResultCallback = std::function<void(
        const std::shared_ptr<TDataFactoryThread>& worker, const std::string& keyName, double seconds,
        const std::string& pingString, const std::string& errorText, const std::string& resultText)>;

    /// Adds a task for a copy of `chapter` to `group`, behind those added before; the
    /// task is freed once it has ended and nobody holds it any more. `slot` names the
    /// chapter in its list.
    static void Start(TTaskGroup& group, const TDirModal& chapter, size_t slot,
                      std::shared_ptr<const TFetchContext> context, ResultCallback onResult);

    TDataFactoryThread(const TDirModal& chapter, size_t slot, std::shared_ptr<const TFetchContext> context,
                       ResultCallback onResult);

    /// The fetch body: fills the chapter copy's outcome, then calls OnResult.
    /// Start() runs it on the pool; tests may call it directly.
    void run();

    /// The worker's chapter, complete once OnResult has been called.
    const TDirModal& chapter() const { return m_chapter; }
    size_t slot() const { return m_slot; }
    double seconds() const { return m_seconds; }

    ResultCallback OnResult;

private:
    void fetch();

    TDirModal m_chapter;
    size_t m_slot;
    std::shared_ptr<const TFetchContext> m_context;
    double m_seconds = 0;
};

} // namespace norix
