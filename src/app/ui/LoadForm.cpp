/*
 * Hosts the loader logic in a frameless, always-on-top splash dialog and implements its UI
 * callbacks: captions, the proxy window and the process-wide network proxy. The constructor only
 * builds the window. A one-shot timer later runs the logic once and accepts the dialog, which ends
 * the caller's exec.
 */
#include "app/ui/LoadForm.h"

#include <QCoreApplication>
#include <QLabel>
#include <QNetworkProxy>
#include <QScreen>
#include <QTimer>

#include "service/AppContext.h"
#include "uikit/PictureButton.h"

namespace norix {

TLoadForm::TLoadForm(TAppContext& context, std::string systemProxyText, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_logic(context, *this, std::move(systemProxyText)) {
    setObjectName("loadForm");
    setWindowTitle("系统启动");
    setFixedSize(843, 475);
    auto* picture = new QLabel(this);
    picture->setObjectName("pictureLabel");
    picture->setGeometry(rect());
    picture->setPixmap(LoadPicture(QString::fromStdString(context.imagePath("load.jpg"))));
    // A missing load.jpg leaves a plain coloured background.
    if (picture->pixmap().isNull()) picture->setStyleSheet("background-color: #163a5f;");

    m_caption = new QLabel(this);
    m_caption->setObjectName("captionLabel");
    m_caption->setGeometry(30, height() - 44, width() - 60, 24);
    m_caption->setStyleSheet("color: white; background: transparent; font-size: 14px;");
    m_caption->setAccessibleDescription("启动进度");

    // The work starts once the window is up, so that the user sees it from the first caption on.
    auto* timer = new QTimer(this);
    timer->setInterval(1);
    // The timeout arrives only once exec's event loop runs; the timer stops itself first, so work
    // is started once.
    connect(timer, &QTimer::timeout, this, [this, timer] {
        timer->stop();
        work();
    });
    timer->start();
}

void TLoadForm::work() {
    // A later call after the logic has run does nothing, so accept happens only once.
    if (m_logic.ran()) return;
    m_logic.run();
    accept();
}

void TLoadForm::caption(const std::string& text) {
    m_caption->setText(QString::fromStdString(text));
    // Repainting and processing every event but user input let each caption appear while the logic
    // blocks, without clicks acting on the windows.
    m_caption->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString TLoadForm::captionText() const {
    return m_caption->text();
}

bool TLoadForm::openProxyWindow(const std::string& server, int port) {
    // Without a proxyWindow callback the answer is false.
    return proxyWindow ? proxyWindow(server, port) : false;
}

void TLoadForm::setProcessProxy(const std::string& serverAndPort) {
    const QString text = QString::fromStdString(serverAndPort);
    const int colon = text.lastIndexOf(':');
    // Empty text, or no colon after the first character, clears the proxy. "host:8080" splits at
    // the last colon into host and port 8080; a port that is not a number converts to 0.
    if (text.isEmpty() || colon <= 0) {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        return;
    }
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, text.left(colon), text.mid(colon + 1).toUShort()));
}

} // namespace norix
