/*
 * Queues a function to run later on the application object's event loop.
 */
#include "app/ui/QtPoster.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace norix {

// The queued connection defers the call even when posting from the main thread.
void TQtPoster::post(std::function<void()> fn) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
}

} // namespace norix
