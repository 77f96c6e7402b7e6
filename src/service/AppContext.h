#pragma once
// What the desktop program's windows share for the whole run: the session both
// programs build, plus the seams to the desktop (file dialogs, the main thread,
// blocking work) and the values the loader fills in.

#include <string>

#include "service/ModuleUrls.h"
#include "service/Session.h"

namespace norix {

class TBlockingRunner;
class TFileDialogs;
class TNotifier;
class TPoster;

class TAppContext : public TSession {
public:
    /// Builds the session for `appDir` (ends with "/"), with the base address and the
    /// diagnostic mode start-up read. Borrows the seams; they must outlive the context.
    TAppContext(std::string appDir, int diagnosticMode, std::string baseAddress, TNotifier& notifier,
                TFileDialogs& dialogs, TPoster& poster, TBlockingRunner& runner);
    // Joins the tasks before the desktop's values they might reach go.
    ~TAppContext() { pool().shutdown(); }

    TSession& session() { return *this; }
    TFileDialogs& dialogs() { return m_dialogs; }
    TPoster& poster() { return m_poster; }
    TBlockingRunner& runner() { return m_runner; }

    /// The module addresses the loader fetched (empty until then).
    TModuleUrls& moduleUrls() { return m_urls; }
    /// The program's four-part version text.
    const std::string& versionText() const { return m_version; }
    void setVersionText(std::string v) { m_version = std::move(v); }

    /// Key of a picture file of the folder "images".
    std::string imagePath(const std::string& file) const { return appDir() + "images/" + file; }
    /// The title picture the skin setting names (`bg` of section "option", "title.jpg").
    std::string titlePicturePath() const;
    /// The one sign-in through the desktop's blocking runner.
    TSignIn signIn(const std::string& name, const std::string& password) {
        return TSession::signIn(m_runner, name, password);
    }

    /// The automatic-login mode start-up read (forced to 2 by an IP sign-in).
    int autoLoginMode = 0;

private:
    TFileDialogs& m_dialogs;
    TPoster& m_poster;
    TBlockingRunner& m_runner;
    TModuleUrls m_urls;
    std::string m_version;
};

} // namespace norix
