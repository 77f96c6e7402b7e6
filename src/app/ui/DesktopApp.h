#pragma once
// The desktop program from launch to the main window: the start-up sequence
// with the real windows, and the windows the main window opens.

#include <functional>
#include <memory>
#include <string>

#include "app/StartupSequence.h"
#include "service/Startup.h"
#include "uikit/QtPoster.h"
#include "uikit/QtRunner.h"

namespace norix {

class TAppContext;
class TFileDialogs;
class TMainForm;
class THintInfoFRM;
class TNotifier;

/// Whether the computer is online: Qt's network information, where "unknown"
/// counts as connected; a service on this machine is always reachable.
bool NetworkConnected(const std::string& baseAddress);

class TDesktopApp : public TStartupShell {
public:
    /// Borrows the notifier and the file dialogs.
    TDesktopApp(TStartupValues values, TNotifier& notifier, TFileDialogs& dialogs);
    ~TDesktopApp() override;

    /// Runs start-up; on SignedIn the main window is shown.
    TStartupExit start();

    /// The network check; tests replace it.
    std::function<bool()> networkCheck;
    /// The system proxy text the loader reconciles with; SystemProxyText() by default.
    std::string systemProxyText;

    TAppContext* context() const { return m_ctx.get(); }
    TMainForm* mainForm() const { return m_main.get(); }
    THintInfoFRM* hintWindow() const { return m_hint.get(); }

    void createMainWindow() override;
    void runLoader() override;
    void runLogin() override;

private:
    void installWindows();

    TStartupValues m_values;
    TNotifier& m_notifier;
    TFileDialogs& m_dialogs;
    TQtPoster m_poster;
    TQtRunner m_runner;
    std::unique_ptr<TAppContext> m_ctx;
    std::unique_ptr<TMainForm> m_main;
    std::unique_ptr<THintInfoFRM> m_hint;
};

} // namespace norix
