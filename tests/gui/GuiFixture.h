#pragma once
// What a window test needs: an application folder with the program's pictures,
// the recording test service as the service, boxes and file dialogs answered in
// advance, and the desktop's poster and blocking runner.

#include <QString>
#include <QTableWidget>
#include <QWidget>
#include <memory>
#include <string>

#include "RecordingFileDialogs.h"
#include "RecordingNotifier.h"
#include "TempDir.h"
#include "TestService.h"
#include "service/AppContext.h"
#include "uikit/QtPoster.h"
#include "uikit/QtRunner.h"
#include "uikit/QtText.h"

namespace norix::test {

class TGuiFixture {
public:
    /// `diagnosticMode` 1 for the windows' diagnostic layout.
    explicit TGuiFixture(int diagnosticMode = 0);

    TTempDir dir;
    TTestService service;
    TRecordingNotifier notifier;
    TRecordingFileDialogs dialogs;
    TQtPoster poster;
    TQtRunner runner;
    std::unique_ptr<TAppContext> ctx;

    /// A file of the application folder.
    std::string file(const std::string& name) const { return dir.file(name); }
    /// Writes system.ini (GB18030 is ASCII for the keys tests use).
    void writeSettings(const std::string& text) const { dir.write("system.ini", text); }
};

/// Waits (processing events) until `done` or `ms` passed; false on time-out.
bool WaitFor(const std::function<bool()>& done, int ms = 10000);

using norix::Q;

/// The child of `window` named `name`; the test stops when there is none.
template <typename T> T* Find(QWidget* window, const QString& name) {
    T* w = window->findChild<T*>(name);
    if (!w) qFatal("no %s", qPrintable(name));
    return w;
}

/// Why the columns of `table` do not fit it (empty when they do): they fill its width exactly,
/// nothing scrolls sideways and every heading shows whole.
QString ColumnFitFault(QTableWidget* table);

/// Clicks the button `name` of `window` in its middle.
void Click(QWidget* window, const char* name);
/// Clicks near the left edge: a check box stretched by its layout answers only on its box and caption.
void ClickNearLeft(QWidget* window, const char* name);

} // namespace norix::test
