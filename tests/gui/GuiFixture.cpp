/*
 * Builds the setting each window test runs in and the helpers that drive it. The constructor
 * copies the program's images into the fixture's temporary folder, then makes the application
 * context from that folder, the test service's address and the fixture's own notifier, file
 * dialogs, poster and runner. WaitFor turns the event loop while a test waits, and the click
 * helpers press buttons found with Find.
 */
#include "GuiFixture.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <filesystem>

namespace norix::test {

TGuiFixture::TGuiFixture(int diagnosticMode) {
    std::error_code ec;
    // The error_code overload puts a failed copy into ec instead of throwing, and ec is not read,
    // so the context is built either way.
    std::filesystem::copy(std::string(NORIX_RESOURCES) + "/images", dir.path() + "images",
                          std::filesystem::copy_options::recursive, ec);
    ctx = std::make_unique<TAppContext>(dir.path(), diagnosticMode, service.baseUrl(), notifier, dialogs,
                                        poster, runner);
}

bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    // done is checked before the first pass, so a condition already true returns at once; each
    // later pass handles events for up to 20 ms, then sleeps 2 ms.
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

QString ColumnFitFault(QTableWidget* table) {
    QHeaderView* header = table->horizontalHeader();
    const int width = table->viewport()->width();
    if (header->length() != width)
        return QString("columns %1 px wide in a list %2 px wide").arg(header->length()).arg(width);
    if (table->horizontalScrollBar()->maximum() > 0) return "the list scrolls sideways";
    const QFontMetrics metrics(header->font());
    for (int c = 0; c < table->columnCount(); ++c) {
        if (table->isColumnHidden(c)) continue;
        const QString heading = table->horizontalHeaderItem(c)->text();
        // The heading's text plus the margins a header section draws around it.
        if (header->sectionSize(c) < metrics.horizontalAdvance(heading) + 8)
            return QString("\"%1\" cut to %2 px").arg(heading).arg(header->sectionSize(c));
    }
    return {};
}

void Click(QWidget* window, const char* name) {
    QTest::mouseClick(Find<QAbstractButton>(window, name), Qt::LeftButton);
}

void ClickNearLeft(QWidget* window, const char* name) {
    auto* button = Find<QAbstractButton>(window, name);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

} // namespace norix::test
