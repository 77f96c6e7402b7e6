/*
 * Runs start-up once the early checks pass: CheckStartup stops on a missing network or address,
 * with a notice for each. TStartupSequence::run then creates the hidden main window, runs the
 * loader and signs in, either automatically or through the login window. The context's signedIn
 * flag, set by automatic sign-in or by the login window, decides whether the result is SignedIn.
 */
#include "app/StartupSequence.h"

#include <optional>

#include "base/BlockingRunner.h"
#include "service/AppContext.h"
#include "service/Notifier.h"
#include "service/Startup.h"

namespace norix {

TStartupExit CheckStartup(bool networkConnected, const TStartupValues& values, TNotifier& notifier) {
    if (!networkConnected) {
        notifier.inform("系统提示", "当前网络未连接，系统无法启动！");
        return TStartupExit::NoNetwork;
    }
    if (values.baseAddress.empty()) {
        notifier.notice("接口连接地址错误！");
        return TStartupExit::NoAddress;
    }
    return TStartupExit::Continue;
}

TStartupExit TStartupSequence::run() {
    m_ctx.signedIn = false;
    m_shell.createMainWindow();
    m_ctx.users().reset();
    m_shell.runLoader();
    signIn();
    return m_ctx.signedIn ? TStartupExit::SignedIn : TStartupExit::NotSignedIn;
}

void TStartupSequence::signIn() {
    m_ctx.autoLoginMode = m_ctx.settings().readInt("IsShow", "autoLogin", 0);
    std::optional<TIpLogin> ip;
    // The IP sign-in runs through the blocking runner. Any result switches to automatic sign-in
    // with its credentials, whatever the stored autoLogin setting says.
    m_ctx.runner().run([&] { ip = m_ctx.users().ipSignIn(); });
    if (ip) {
        m_ip = {ip->userName, ip->userPass};
        m_ctx.autoLoginMode = 2;
    }
    if (m_ctx.autoLoginMode == 2)
        signInAutomatically();
    else
        m_shell.runLogin();
}

void TStartupSequence::signInAutomatically() {
    // Credentials from an IP sign-in take precedence over the saved ones.
    const TCredentials credentials = m_ip.userName.empty() ? m_ctx.savedCredentials() : m_ip;
    switch (m_ctx.signIn(credentials.userName, credentials.password)) {
    case TSignIn::SignedIn:
        return;
    // Unanswered or refused, the user may still sign in by hand.
    case TSignIn::NoAnswer:
        m_ctx.notifier().notice(kNoServerAnswer);
        break;
    case TSignIn::Refused:
        m_ctx.notifier().notice(kSignInRefused);
        break;
    }
    // Reached after the NoAnswer or Refused notice; a successful sign-in has already returned.
    m_shell.runLogin();
}

} // namespace norix
