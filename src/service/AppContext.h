#pragma once
// What the desktop program's windows share for the whole run: the start-up
// values, the settings file, the request layer and the services on it, the
// seams to the desktop (boxes, file dialogs, the main thread, blocking work)
// and the values start-up and the loader fill in.

#include <memory>
#include <string>

#include "base/Settings.h"
#include "base/TaskPool.h"
#include "service/DataInterface.h"
#include "service/DiagLog.h"
#include "service/ErrorReporter.h"
#include "service/ModuleUrls.h"
#include "service/RequestLayer.h"
#include "service/UserService.h"

namespace norix {

class TBlockingRunner;
class TFileDialogs;
class TNotifier;
class TPoster;

class TAppContext {
public:
    /// Builds the services for `appDir` (ends with "/"), with the base address and the
    /// diagnostic mode start-up read. Borrows the seams; they must outlive the context.
    TAppContext(std::string appDir, int diagnosticMode, std::string baseAddress, TNotifier& notifier,
                TFileDialogs& dialogs, TPoster& poster, TBlockingRunner& runner);
    TAppContext(const TAppContext&) = delete;
    TAppContext& operator=(const TAppContext&) = delete;

    const std::string& appDir() const { return m_appDir; }
    int diagnosticMode() const { return m_diagnosticMode; }
    bool diagnostic() const { return m_diagnosticMode == 1; }
    const std::string& baseAddress() const { return m_baseAddress; }

    TSettings& settings() { return m_settings; }
    TRequestLayer& layer() { return *m_layer; }
    TDiagLog& log() { return m_log; }
    TDataInterface& data() { return *m_data; }
    TUserService& users() { return *m_users; }
    TNotifier& notifier() { return m_notifier; }
    /// Shows service errors; quiet while a batch runs.
    TErrorReporter& errors() { return m_errors; }
    TFileDialogs& dialogs() { return m_dialogs; }
    TPoster& poster() { return m_poster; }
    TBlockingRunner& runner() { return m_runner; }
    /// The pool every background task of the program runs on.
    TTaskPool& pool() { return m_pool; }

    /// The module addresses the loader fetched (empty until then).
    TModuleUrls& moduleUrls() { return m_urls; }
    /// The program's four-part version text.
    const std::string& versionText() const { return m_version; }
    void setVersionText(std::string v) { m_version = std::move(v); }

    /// The credential cipher's key text (setting CredentialKey, "KOPLU" when absent).
    std::string credentialKey() const;
    /// Key of a picture file of the folder "images".
    std::string imagePath(const std::string& file) const { return m_appDir + "images/" + file; }
    /// The title picture the skin setting names (`bg` of section "option", "title.jpg").
    std::string titlePicturePath() const;

    /// Whether start-up signed the user in.
    bool signedIn = false;
    /// The automatic-login mode start-up read (forced to 2 by an IP sign-in).
    int autoLoginMode = 0;

private:
    std::string m_appDir;
    int m_diagnosticMode;
    std::string m_baseAddress;
    TNotifier& m_notifier;
    TFileDialogs& m_dialogs;
    TPoster& m_poster;
    TBlockingRunner& m_runner;
    TSettings m_settings;
    TDiagLog m_log;
    TErrorReporter m_errors;
    std::unique_ptr<TRequestLayer> m_layer;
    std::unique_ptr<TDataInterface> m_data;
    std::unique_ptr<TUserService> m_users;
    TModuleUrls m_urls;
    std::string m_version;
    // Last, so that it goes first: its tasks are joined while everything they might reach is still here.
    TTaskPool m_pool;
};

} // namespace norix
