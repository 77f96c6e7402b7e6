#pragma once
// The task of one segmentation request: splits free text into words on a pool
// thread and reports the answer once.

#include <functional>
#include <memory>
#include <string>

namespace norix {

class TRequestLayer;
class TTaskPool;

class TAnalyzerThread {
public:
    /// The words separated by "/", empty when the request failed.
    using SegmentsCallback = std::function<void(const std::string& answer)>;

    /// Queues a task on `pool` for the (trimmed) `text` that calls OnSegments on the
    /// pool thread and frees itself.
    static void Start(TTaskPool& pool, std::shared_ptr<const TRequestLayer> layer, std::string text,
                      SegmentsCallback onSegments);

    TAnalyzerThread(std::shared_ptr<const TRequestLayer> layer, std::string text);
    /// The request body; Start() runs it on the pool, tests may call it directly.
    void run();

    SegmentsCallback OnSegments;

private:
    std::shared_ptr<const TRequestLayer> m_layer;
    std::string m_text;
};

} // namespace norix
