#include "GuiFixture.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <filesystem>

namespace norix::test {

TGuiFixture::TGuiFixture(int diagnosticMode) {
    std::error_code ec;
    std::filesystem::copy(std::string(NORIX_RESOURCES) + "/images", dir.path() + "images",
                          std::filesystem::copy_options::recursive, ec);
    ctx = std::make_unique<TAppContext>(dir.path(), diagnosticMode, service.baseUrl(), notifier, dialogs,
                                        poster, runner);
}

bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

void Click(QWidget* window, const char* name) {
    QTest::mouseClick(Find<QAbstractButton>(window, name), Qt::LeftButton);
}

void ClickNearLeft(QWidget* window, const char* name) {
    auto* button = Find<QAbstractButton>(window, name);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

} // namespace norix::test
