// norix: the desktop program.

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <string_view>
#include <unistd.h>

#include "app/ui/DesktopApp.h"
#include "service/Startup.h"
#include "uikit/QtFileDialogs.h"
#include "uikit/QtNotifier.h"

namespace {

// Printed by --help; the text ends with a newline, so fputs needs to add none.
const char* const kHelp =
    "Usage: norix [--help] [--version]\n"
    "The Norix desktop program: analysis reports on organizations, persons, topics, funds and\n"
    "disciplines from the literature service, with output statistics, keyword push, follows\n"
    "and batch reports.\n\n"
    "Options:\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n\n"
    "Environment:\n"
    "  NORIX_HOME  the application folder (system.ini, Template/, Resources/, log.txt); default:\n"
    "              ~/.local/share/norix for an installed program, else the program's folder\n";

} // namespace

int main(int argc, char** argv) {
    // Answered before any window exists, so that neither needs a display.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The first of --help or --version found wins. The exit status is 0 when the text was
        // written and 1 when writing failed.
        if (arg == "--help") return std::fputs(kHelp, stdout) < 0;
        if (arg == "--version") return std::puts("norix " NORIX_VERSION) < 0;
    }
    // The web engine's sandbox refuses to start for root.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // This must be set before QApplication is constructed, because the web engine relies on a
    // shared OpenGL context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Norix");
    QApplication::setApplicationDisplayName("Norix");
    // Qt's own dialogs and context menus speak the program's language.
    QTranslator qtTexts;
    // Looks in Qt's translation directory for a qt_ file matching the Chinese (China) locale; when
    // none loads, Qt's own texts stay untranslated. qtTexts lives until main returns, so it
    // outlives the event loop.
    if (qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), "qt", "_",
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    const std::string appDir = norix::DefaultApplicationDirectory();
    QApplication::setWindowIcon(QIcon(QString::fromStdString(appDir + "images/norix.png")));
    // notifier and dialogs are declared before desktop, which is handed both, so they are
    // destroyed after it.
    norix::TQtNotifier notifier;
    norix::TQtFileDialogs dialogs;
    norix::TDesktopApp desktop(norix::ReadStartupValues(appDir), notifier, dialogs);
    // Any start result other than SignedIn ends the program with status 0 without entering the
    // event loop.
    if (desktop.start() != norix::TStartupExit::SignedIn) return 0;
    // The start-up benchmark times launch to the main window shown.
    if (qEnvironmentVariableIsSet("NORIX_EXIT_WHEN_SHOWN")) {
        // A zero-delay timer fires only once app.exec() runs the event loop, which is after
        // start() has returned.
        QTimer::singleShot(0, [] {
            std::fputs("shown\n", stdout);
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }
    return app.exec();
}
