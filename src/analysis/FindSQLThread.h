#pragma once
// The task of one count request: builds the service expression of a subject,
// counts its hits in nine databases and reports both, on a pool thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/StatsRequests.h"

namespace norix {

class TRequestLayer;
class TTaskPool;

class TFindSQLThread {
public:
    /// The finished service expression.
    using QueryTextCallback = std::function<void(const std::string& queryText)>;
    /// Nine counts in slot order and the answer text, or "获取数据失败".
    using CountsCallback =
        std::function<void(const std::vector<std::string>& counts, const std::string& raw)>;

    /// Queues a task on `pool` that runs the request once, calls OnQueryText and then
    /// OnCounts on the pool thread, and frees itself. The layer is shared so that the
    /// task may outlive whoever started it.
    static void Start(TTaskPool& pool, std::shared_ptr<const TRequestLayer> layer, TCountInput input,
                      QueryTextCallback onQueryText, CountsCallback onCounts);

    TFindSQLThread(std::shared_ptr<const TRequestLayer> layer, TCountInput input);
    /// The request body; Start() runs it on the pool, tests may call it directly.
    void run();

    QueryTextCallback OnQueryText;
    CountsCallback OnCounts;

private:
    std::shared_ptr<const TRequestLayer> m_layer;
    TCountInput m_input;
};

} // namespace norix
