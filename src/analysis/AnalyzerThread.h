#pragma once
// The worker of one segmentation request: splits free text into words on its
// own thread and reports the answer once.

#include <functional>
#include <memory>
#include <string>

namespace norix {

class TRequestLayer;

class TAnalyzerThread {
public:
    /// The words separated by "/", empty when the request failed.
    using SegmentsCallback = std::function<void(const std::string& answer)>;

    /// Starts a detached worker for the (trimmed) `text` that calls OnSegments on its
    /// own thread and frees itself.
    static void Start(std::shared_ptr<const TRequestLayer> layer, std::string text,
                      SegmentsCallback onSegments);

    TAnalyzerThread(std::shared_ptr<const TRequestLayer> layer, std::string text);
    /// The request body; Start() runs it on a new thread, tests may call it directly.
    void run();

    SegmentsCallback OnSegments;

private:
    std::shared_ptr<const TRequestLayer> m_layer;
    std::string m_text;
};

} // namespace norix
