/*
 * Holds one inline runner for the whole program, created at first call.
 */
#include "base/BlockingRunner.h"

namespace norix {

TBlockingRunner& InlineRunner() {
    static TInlineRunner runner;
    return runner;
}

} // namespace norix
