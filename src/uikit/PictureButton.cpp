#include "uikit/PictureButton.h"

#include <QBitmap>
#include <QKeyEvent>
#include <QPainter>

namespace norix {

QPixmap LoadPicture(const QString& file) {
    QPixmap p;
    p.load(file);
    return p;
}

QRegion KeyColourRegion(const QPixmap& picture) {
    if (picture.isNull()) return {};
    // QPixmap's mask leaves the matching pixels transparent (colour 0), and a region
    // holds the colour-1 pixels: the window keeps everything but the key colour.
    // (QImage's mask of the same name counts the other way round.)
    return QRegion(picture.createMaskFromColor(QColor(255, 0, 0), Qt::MaskInColor));
}

TPictureButton::TPictureButton(const QString& name, QWidget* parent) : QAbstractButton(parent) {
    setAccessibleName(name);
    setToolTip(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void TPictureButton::setPicture(const QString& file, QSize fallbackSize) {
    m_fallback = fallbackSize;
    setPicture(LoadPicture(file));
}

void TPictureButton::setPicture(const QPixmap& picture) {
    m_picture = picture;
    updateGeometry();
    update();
}

void TPictureButton::setHoverPicture(const QString& file) {
    m_hover = LoadPicture(file);
}

QSize TPictureButton::sizeHint() const {
    return m_picture.isNull() ? m_fallback : m_picture.deviceIndependentSize().toSize();
}

void TPictureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap& shown = m_under && !m_hover.isNull() ? m_hover : m_picture;
    if (!shown.isNull()) painter.drawPixmap(rect(), shown);
    if (hasFocus()) {
        // Black dashes on white, two pixels wide, so that the ring shows on light and dark pictures alike.
        const QRect ring = rect().adjusted(0, 0, -1, -1);
        painter.setPen(QPen(Qt::white, 2));
        painter.drawRect(ring.adjusted(1, 1, 0, 0));
        QPen dashes(Qt::black, 2, Qt::CustomDashLine);
        dashes.setDashPattern({2, 2});
        painter.setPen(dashes);
        painter.drawRect(ring.adjusted(1, 1, 0, 0));
    }
    if (isDown()) painter.fillRect(rect(), QColor(0, 0, 0, 40));
}

void TPictureButton::keyPressEvent(QKeyEvent* event) {
    // Space is a button's own key; Enter does the same, as on the program's other buttons.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void TPictureButton::enterEvent(QEnterEvent* event) {
    m_under = true;
    update();
    emit hovered();
    QAbstractButton::enterEvent(event);
}

void TPictureButton::leaveEvent(QEvent* event) {
    m_under = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace norix
