/*
 * Implements every TNotifier box through ShowBox, which builds a QMessageBox with a "确定" button
 * and optionally "取消". The methods differ only in caption, icon and buttons. Both ShowBox and
 * openExternal run on the GUI thread through OnGuiThread, so a worker thread's call waits there
 * for the box to close and gets the answer.
 */
#include "uikit/QtNotifier.h"

#include "uikit/QtText.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QUrl>

namespace norix {

namespace {

// Runs `fn` on the GUI thread and hands back its result.
template <class F> auto OnGuiThread(F fn) -> decltype(fn()) {
    // On the GUI thread fn is called directly, since a blocking queued call to the thread itself
    // would never return.
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) return fn();
    // The result is default-constructed so the queued lambda can assign it. Capturing by reference
    // holds because invokeMethod blocks until fn has run.
    decltype(fn()) result{};
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { result = fn(); }, Qt::BlockingQueuedConnection);
    return result;
}

// One box; true when OK was pressed.
bool ShowBox(const QString& caption, const std::string& text, QMessageBox::Icon icon, bool withCancel,
             bool cancelDefault) {
    return OnGuiThread([&] {
        QMessageBox box(icon, caption, Q(text), QMessageBox::Ok, QApplication::activeWindow());
        box.setObjectName("messageBox");
        box.button(QMessageBox::Ok)->setText("确定");
        if (withCancel) {
            QPushButton* cancel = box.addButton("取消", QMessageBox::RejectRole);
            // Escape presses Cancel, so it counts as "not OK".
            box.setEscapeButton(cancel);
            if (cancelDefault)
                box.setDefaultButton(cancel);
            else
                box.setDefaultButton(QMessageBox::Ok);
        }
        box.exec();
        // Anything other than pressing OK, whether Cancel, Escape or closing the box, yields
        // false.
        return box.clickedButton() == box.button(QMessageBox::Ok);
    });
}

} // namespace

void TQtNotifier::notice(const std::string& text) {
    ShowBox(QApplication::applicationDisplayName(), text, QMessageBox::Information, false, false);
}

void TQtNotifier::message(const std::string& text) {
    ShowBox("消息框", text, QMessageBox::Information, false, false);
}

TNotifier::Answer TQtNotifier::question(const std::string& text) {
    return ShowBox("请选择", text, QMessageBox::Question, true, false) ? Answer::Ok : Answer::Cancel;
}

void TQtNotifier::error(const std::string& text) {
    ShowBox("错误提示", text, QMessageBox::Warning, false, false);
}

void TQtNotifier::inform(const std::string& caption, const std::string& text) {
    ShowBox(Q(caption), text, QMessageBox::Information, false, false);
}

TNotifier::Answer TQtNotifier::ask(const std::string& caption, const std::string& text, bool cancelDefault) {
    // With cancelDefault set, Enter picks Cancel instead of OK.
    return ShowBox(Q(caption), text, QMessageBox::Question, true, cancelDefault) ? Answer::Ok
                                                                                 : Answer::Cancel;
}

bool TQtNotifier::openExternal(const std::string& target) {
    return OnGuiThread([&] {
        const QString t = Q(target);
        const bool web = t.startsWith("http://") || t.startsWith("https://");
        return QDesktopServices::openUrl(web ? QUrl(t)
                                             : QUrl::fromLocalFile(QFileInfo(t).absoluteFilePath()));
    });
}

} // namespace norix
