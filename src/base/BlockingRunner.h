#pragma once
// Runs a blocking piece of work (a request the procedure must wait for) and
// returns when it is done. norix-cli runs it in place; the windows run it on a
// worker thread and keep repainting while they wait, so that the procedure goes
// on in its own order without freezing the window.

#include <functional>

namespace norix {

class TBlockingRunner {
public:
    virtual ~TBlockingRunner() = default;
    /// Runs `work` to its end before returning. `work` must not touch windows.
    virtual void run(const std::function<void()>& work) = 0;
};

/// Runs the work on the calling thread.
class TInlineRunner : public TBlockingRunner {
public:
    void run(const std::function<void()>& work) override { work(); }
};

/// The runner everyone shares when nobody set one: in place.
TBlockingRunner& InlineRunner();

} // namespace norix
