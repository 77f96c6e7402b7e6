/*
 * Implements the context's construction, which passes the directory, mode, address and notifier on
 * to TSession and keeps the three desktop seams by reference, and the skin's title-picture path.
 */
#include "service/AppContext.h"

namespace norix {

TAppContext::TAppContext(std::string appDir, int diagnosticMode, std::string baseAddress, TNotifier& notifier,
                         TFileDialogs& dialogs, TPoster& poster, TBlockingRunner& runner)
    : TSession(std::move(appDir), diagnosticMode, std::move(baseAddress), notifier), m_dialogs(dialogs),
      m_poster(poster), m_runner(runner) {}

std::string TAppContext::titlePicturePath() const {
    return imagePath(settings().readText("option", "bg", "title.jpg"));
}

} // namespace norix
