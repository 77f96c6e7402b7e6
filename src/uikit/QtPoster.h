#pragma once
// The poster of the desktop program: a queued invocation onto the GUI thread.

#include "base/MainLoop.h"

namespace norix {

class TQtPoster : public TPoster {
public:
    TQtPoster() = default;
    ~TQtPoster() override { closeGate(); }

    /// Runs `fn` on the GUI thread once the event loop gets to it; safe from any thread.
    void post(std::function<void()> fn) override;
};

} // namespace norix
