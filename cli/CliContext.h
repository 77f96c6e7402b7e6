#pragma once
// What every norix-cli command works with: the application directory and the
// core services built on it.

#include <memory>
#include <string>

#include "base/Settings.h"
#include "base/TaskPool.h"
#include "service/DataInterface.h"
#include "service/DiagLog.h"
#include "service/Notifier.h"
#include "service/RequestLayer.h"
#include "service/UserService.h"

namespace norix::cli {

/// Exit codes shared by every command.
enum Exit { ExitOk = 0, ExitFailure = 1, ExitUsage = 2, ExitIncomplete = 3, ExitSignIn = 4 };

/// Notices on the terminal: boxes go to stderr, questions are answered Cancel
/// (a script cannot answer), openExternal is refused without a word.
class TTerminalNotifier : public TNotifier {
public:
    void notice(const std::string& text) override;
    void message(const std::string& text) override;
    Answer question(const std::string& text) override;
    void error(const std::string& text) override;
    bool openExternal(const std::string& target) override;

    /// Number of error boxes shown so far.
    size_t errors() const { return m_errors; }

private:
    size_t m_errors = 0;
};

struct TCliContext {
    std::string appDir; ///< ends with "/"
    int diagnosticMode = 0;
    std::unique_ptr<TSettings> settings;
    std::unique_ptr<TRequestLayer> layer;
    std::unique_ptr<TTerminalNotifier> notifier;
    std::unique_ptr<TDiagLog> log;
    std::unique_ptr<TDataInterface> data;
    std::unique_ptr<TUserService> users;
    /// Where background tasks run; last, so that its tasks are joined before the rest goes.
    std::unique_ptr<TTaskPool> pool;

    /// Builds every service for `appDir` (base address, proxy and retry limit from system.ini).
    static std::unique_ptr<TCliContext> Create(const std::string& appDir);

    /// Signs in as start-up does: the given user and password when `user` is set, otherwise
    /// IP sign-in, otherwise the saved credentials. Prints a message and returns false when
    /// the sign-in was refused or never answered.
    bool signIn(const std::string* user, const std::string* password);
};

} // namespace norix::cli
