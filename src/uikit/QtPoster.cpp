#include "uikit/QtPoster.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace norix {

void TQtPoster::post(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return; // the program is ending: nothing runs on the GUI thread any more
    QMetaObject::invokeMethod(
        app, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
}

} // namespace norix
