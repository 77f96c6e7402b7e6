#pragma once
// What every norix-cli command works with: the session over the application
// directory and the terminal's notices.

#include <memory>
#include <string>

#include "service/Notifier.h"
#include "service/Session.h"
#include "service/Startup.h"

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

/// What every command works with: the session over the application folder, and
/// the terminal that stands in for the desktop's boxes.
struct TCliContext {
    /// Builds the session for `values`, with proxy and retry limit from its system.ini.
    explicit TCliContext(const TStartupValues& values);

    TTerminalNotifier notifier;
    TSession session;

    /// Builds the context for `appDir` (base address and diagnostic mode from its system.ini).
    static std::unique_ptr<TCliContext> Create(const std::string& appDir);

    /// Signs in as start-up does: the given user and password when `user` is set, otherwise
    /// IP sign-in, otherwise the saved credentials. Prints a message and returns false when
    /// the sign-in was refused or never answered.
    bool signIn(const std::string* user, const std::string* password);
};

} // namespace norix::cli
