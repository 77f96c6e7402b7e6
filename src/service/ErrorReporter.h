#pragma once
// How the program shows an error of a service command: in an error box, except while a batch
// runs, when nobody sits at the screen and errors are kept quiet or written to the diagnostic
// log. The batch run switches it; everything that shows such errors goes through it.

#include <atomic>
#include <string>

#include "base/Result.h"

namespace norix {

class TDiagLog;
class TNotifier;

class TErrorReporter {
public:
    /// Borrows both; they must outlive the reporter.
    TErrorReporter(TNotifier& notifier, const TDiagLog& log) : m_notifier(notifier), m_log(log) {}

    /// While a batch runs errors are not shown.
    void setQuiet(bool on) { m_quiet = on; }
    bool quiet() const { return m_quiet; }

    /// The error box with the error's text, unless quiet.
    void show(const TError& error) const;
    /// The error box, or while quiet a log entry under `operation` with the error's detail
    /// (its text when it has none).
    void showOrLog(const std::string& operation, const TError& error) const;

private:
    TNotifier& m_notifier;
    const TDiagLog& m_log;
    std::atomic<bool> m_quiet{false};
};

} // namespace norix
