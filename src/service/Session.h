#pragma once
// The services a program builds for one run, the same in norix and norix-cli:
// the settings file, the request layer, the data interface, the user service
// with the one sign-in, the error reporter and the task pool.

#include <memory>
#include <string>

#include "base/Settings.h"
#include "base/TaskPool.h"
#include "service/DataInterface.h"
#include "service/DiagLog.h"
#include "service/ErrorReporter.h"
#include "service/RequestLayer.h"
#include "service/SignIn.h"
#include "service/UserService.h"

namespace norix {

class TBlockingRunner;
class TNotifier;

class TSession {
public:
    /// Builds the services for `appDir` (ends with "/"), with the base address and the
    /// diagnostic mode start-up read. Borrows `notifier`; it must outlive the session.
    TSession(std::string appDir, int diagnosticMode, std::string baseAddress, TNotifier& notifier);
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    const std::string& appDir() const { return m_appDir; }
    int diagnosticMode() const { return m_diagnosticMode; }
    bool diagnostic() const { return m_diagnosticMode == 1; }
    const std::string& baseAddress() const { return m_baseAddress; }

    TSettings& settings() { return m_settings; }
    const TSettings& settings() const { return m_settings; }
    TRequestLayer& layer() { return *m_layer; }
    TDiagLog& log() { return m_log; }
    TDataInterface& data() { return *m_data; }
    TUserService& users() { return *m_users; }
    TNotifier& notifier() { return m_notifier; }
    /// Shows service errors; quiet while a batch runs.
    TErrorReporter& errors() { return m_errors; }
    /// The pool every background task of the program runs on.
    TTaskPool& pool() { return m_pool; }

    /// The credential cipher's key text (setting CredentialKey, "KOPLU" when absent).
    std::string credentialKey() const;
    /// The credentials "remember me" stored, deciphered.
    TCredentials savedCredentials() const;

    /// The one sign-in (see SignIn()), through `runner`; sets signedIn on success.
    TSignIn signIn(TBlockingRunner& runner, const std::string& name, const std::string& password);

    /// Whether the user is signed in.
    bool signedIn = false;

private:
    std::string m_appDir;
    int m_diagnosticMode;
    std::string m_baseAddress;
    TNotifier& m_notifier;
    TSettings m_settings;
    TDiagLog m_log;
    TErrorReporter m_errors;
    std::unique_ptr<TRequestLayer> m_layer;
    std::unique_ptr<TDataInterface> m_data;
    std::unique_ptr<TUserService> m_users;
    // Last, so that it goes first: its tasks are joined while everything they might reach is still here.
    TTaskPool m_pool;
};

} // namespace norix
