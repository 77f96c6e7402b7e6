/*
 * Implements the start-up shell with real Qt windows and owns the context, main window and notice
 * pop-up it creates. start runs the early checks, creates the context and hands itself to
 * TStartupSequence, which calls back createMainWindow, runLoader and runLogin. Those callbacks
 * come only after the context exists, so they may dereference m_ctx. installWindows gives the main
 * window the callbacks that open its secondary dialogs.
 */
#include "app/ui/DesktopApp.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QUrl>

#include "account/ui/FeedbackForm.h"
#include "account/ui/LoginForm.h"
#include "account/ui/RegisterForm.h"
#include "account/ui/UserInfoForm.h"
#include "app/LoaderLogic.h"
#include "app/MainShell.h"
#include "app/ui/HintInfoFRM.h"
#include "app/ui/LoadForm.h"
#include "app/ui/MainForm.h"
#include "service/AppContext.h"
#include "service/SiteAddresses.h"
#include "settings/ui/AboutFRM.h"
#include "settings/ui/BackgroundFRM.h"
#include "settings/ui/DataSourceFRM.h"
#include "settings/ui/FrmProxy.h"
#include "settings/ui/SystemSetupFRM.h"

namespace norix {

bool NetworkConnected(const std::string& baseAddress) {
    const QString host = QUrl(QString::fromStdString(baseAddress)).host();
    if (host == "localhost" || host.startsWith("127.") || host == "::1") return true;
    // With no loadable backend, or no instance, the state is unknown and counts as connected.
    if (!QNetworkInformation::loadDefaultBackend()) return true;
    const QNetworkInformation* info = QNetworkInformation::instance();
    return !info || info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

TDesktopApp::TDesktopApp(TStartupValues values, TNotifier& notifier, TFileDialogs& dialogs)
    : systemProxyText(SystemProxyText()), m_values(std::move(values)), m_notifier(notifier),
      m_dialogs(dialogs) {
    // Kept as a replaceable function so that tests can set it before start; it reads m_values, so
    // it is valid only while this object lives.
    networkCheck = [this] { return NetworkConnected(m_values.baseAddress); };
}

TDesktopApp::~TDesktopApp() = default;

TStartupExit TDesktopApp::start() {
    // An early exit returns before the context is created, so context() and mainForm() stay null
    // in that case.
    const TStartupExit early = CheckStartup(networkCheck(), m_values, m_notifier);
    if (early != TStartupExit::Continue) return early;
    m_ctx = std::make_unique<TAppContext>(m_values.appDir, m_values.diagnosticMode, m_values.baseAddress,
                                          m_notifier, m_dialogs, m_poster, m_runner);
    TStartupSequence sequence(*m_ctx, *this);
    const TStartupExit result = sequence.run();
    // On every other outcome the main window stays hidden.
    if (result == TStartupExit::SignedIn) m_main->show();
    return result;
}

void TDesktopApp::createMainWindow() {
    m_main = std::make_unique<TMainForm>(*m_ctx);
    m_hint = std::make_unique<THintInfoFRM>(QString::fromStdString(NoticeAddress(m_ctx->baseAddress())));
    installWindows();
}

void TDesktopApp::runLoader() {
    QCoreApplication::processEvents();
    TLoadForm loader(*m_ctx, systemProxyText);
    // The lambda captures the loader by reference, which is valid only while loader.exec runs in
    // this scope; the proxy window opens as the loader's modal child.
    loader.proxyWindow = [this, &loader](const std::string& server, int port) {
        TFrmProxy proxy(*m_ctx, &loader);
        proxy.prefill(server, port);
        return proxy.exec() == QDialog::Accepted;
    };
    loader.exec();
}

void TDesktopApp::runLogin() {
    TLoginForm login(*m_ctx);
    TAppContext& ctx = *m_ctx;
    // Sign-up and password help open as modal children of the login window; the captured
    // references live only while login.exec runs.
    login.openSignUp = [&ctx, &login] { TRegisterForm(ctx, &login).exec(); };
    login.openPasswordHelp = [&ctx, &login] {
        TfeedbackForm(ctx, TfeedbackForm::TMode::PasswordHelp, &login).exec();
    };
    login.exec();
}

void TDesktopApp::installWindows() {
    // Each window is made for one use and gone when it closes.
    TMainForm* main = m_main.get();
    TAppContext& ctx = *m_ctx;
    TMainForm::TWindows windows;
    // Each lambda captures the context by reference and the main window by pointer. m_main is
    // declared after m_ctx, so it is destroyed first and the context outlives every callback.
    windows.settings = [&ctx, main] { TSystemSetupFRM(ctx, main).exec(); };
    windows.account = [&ctx, main] { TuserInfoForm(ctx, main).exec(); };
    windows.feedback = [&ctx, main] { TfeedbackForm(ctx, TfeedbackForm::TMode::Normal, main).exec(); };
    windows.about = [&ctx, main] { TAboutFRM(ctx, main).exec(); };
    windows.dataSource = [&ctx, main] {
        TDataSourceFRM sources(ctx, main);
        sources.load();
        sources.exec();
    };
    // Only the skin window's result is returned; the main window reloads its title picture only
    // when that dialog is accepted.
    windows.skin = [&ctx, main] { return TBackgroundFRM(ctx, main).exec() == QDialog::Accepted; };
    m_main->setWindows(windows);
}

} // namespace norix
