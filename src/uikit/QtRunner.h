#pragma once
// Blocking work of the desktop program: run on a worker thread while the GUI
// thread keeps repainting in a local event loop that holds back user input,
// under a busy cursor. The procedure that asked goes on when the work is done.

#include "base/BlockingRunner.h"

namespace norix {

class TQtRunner : public TBlockingRunner {
public:
    /// Off the GUI thread the work simply runs in place. An exception of the work
    /// reaches the caller.
    void run(const std::function<void()>& work) override;
};

} // namespace norix
