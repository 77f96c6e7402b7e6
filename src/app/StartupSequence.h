#pragma once
// The start-up sequence between launch and the main window's loop: network
// check, service address, hidden main window, loader, IP sign-in, automatic
// sign-in or the login window. The desktop parts (windows, the network check)
// come in through TStartupShell, so that tests can drive every path.

#include <string>

#include "service/SignIn.h"

namespace norix {

class TAppContext;
class TNotifier;
struct TStartupValues;

/// How start-up ends.
enum class TStartupExit {
    Continue,    ///< the early checks passed
    NoNetwork,   ///< "当前网络未连接，系统无法启动！", end with code 0
    NoAddress,   ///< "接口连接地址错误！", end without any window
    NotSignedIn, ///< the login window was closed without signing in, end with code 0
    SignedIn     ///< show the main window and run the loop
};

/// What start-up needs from the desktop.
class TStartupShell {
public:
    virtual ~TStartupShell() = default;
    /// Creates the main window (hidden) and the notice pop-up.
    virtual void createMainWindow() = 0;
    /// Shows the start-up loader modally and returns when it has closed.
    virtual void runLoader() = 0;
    /// Shows the login window modally; it sets the context's signed-in flag itself.
    virtual void runLogin() = 0;
};

/// Steps before any window: the network check and the service address. Shows the
/// box of an early exit through `notifier`.
TStartupExit CheckStartup(bool networkConnected, const TStartupValues& values, TNotifier& notifier);

/// The steps from the hidden main window to the signed-in user. Requests run
/// through the context's blocking runner, so the windows keep repainting.
class TStartupSequence {
public:
    TStartupSequence(TAppContext& context, TStartupShell& shell) : m_ctx(context), m_shell(shell) {}
    TStartupExit run();

private:
    void signIn();
    void signInAutomatically();

    TAppContext& m_ctx;
    TStartupShell& m_shell;
    /// The credentials of an IP sign-in, empty without one.
    TCredentials m_ip;
};

} // namespace norix
