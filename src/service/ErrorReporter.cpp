/*
 * Routes a service command's error to the notifier's error box or, while quiet, to the diagnostic
 * log.
 */
#include "service/ErrorReporter.h"

#include "service/DiagLog.h"
#include "service/Notifier.h"

namespace norix {

// While quiet the error is dropped entirely; nothing is logged.
void TErrorReporter::show(const TError& error) const {
    if (!m_quiet) m_notifier.error(error.text);
}

void TErrorReporter::showOrLog(const std::string& operation, const TError& error) const {
    if (m_quiet)
        m_log.log(operation, error.detail.empty() ? error.text : error.detail);
    else
        m_notifier.error(error.text);
}

} // namespace norix
