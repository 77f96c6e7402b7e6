#include "app/ui/DesktopApp.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QUrl>

#include "app/AppContext.h"
#include "app/LoaderLogic.h"
#include "app/MainShell.h"
#include "app/ui/HintInfoFRM.h"
#include "app/ui/LoadForm.h"
#include "app/ui/MainForm.h"
#include "dialogs/ui/LoginForm.h"

namespace norix {

bool NetworkConnected(const std::string& baseAddress) {
    const QString host = QUrl(QString::fromStdString(baseAddress)).host();
    if (host == "localhost" || host.startsWith("127.") || host == "::1") return true;
    if (!QNetworkInformation::loadDefaultBackend()) return true;
    const QNetworkInformation* info = QNetworkInformation::instance();
    return !info || info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

TDesktopApp::TDesktopApp(TStartupValues values, TNotifier& notifier, TFileDialogs& dialogs)
    : systemProxyText(SystemProxyText()), m_values(std::move(values)), m_notifier(notifier),
      m_dialogs(dialogs) {
    networkCheck = [this] { return NetworkConnected(m_values.baseAddress); };
}

TDesktopApp::~TDesktopApp() = default;

TStartupExit TDesktopApp::start() {
    const TStartupExit early = CheckStartup(networkCheck(), m_values, m_notifier);
    if (early != TStartupExit::Continue) return early;
    m_ctx = std::make_unique<TAppContext>(m_values.appDir, m_values.diagnosticMode, m_values.baseAddress,
                                          m_notifier, m_dialogs, m_poster, m_runner);
    TStartupSequence sequence(*m_ctx, *this);
    const TStartupExit result = sequence.run();
    if (result == TStartupExit::SignedIn) m_main->show();
    return result;
}

void TDesktopApp::createMainWindow() {
    m_main = std::make_unique<TMainForm>(*m_ctx);
    m_hint = std::make_unique<THintInfoFRM>(
        QString::fromStdString(TMainShell::NoticeAddress(m_ctx->baseAddress())));
    installWindows();
}

void TDesktopApp::runLoader() {
    QCoreApplication::processEvents();
    TLoadForm loader(*m_ctx, systemProxyText);
    loader.exec();
}

void TDesktopApp::runLogin() {
    TLoginForm login(*m_ctx);
    login.exec();
}

void TDesktopApp::installWindows() {
    TMainForm::TWindows windows;
    m_main->setWindows(windows);
}

} // namespace norix
