/*
 * Draws a clickable button from a picture file, with an optional second picture while the pointer
 * is over it, a dotted frame when it has focus and a dark wash while pressed. The size hint
 * follows the picture, or the fallback size when no picture is loaded. KeyColourRegion turns a
 * picture into a region that leaves out its pure red pixels.
 */
#include "app/ui/PictureButton.h"

#include <QBitmap>
#include <QPainter>

namespace norix {

// A missing or unreadable file leaves the pixmap null; callers test isNull rather than a return
// code.
QPixmap LoadPicture(const QString& file) {
    QPixmap p;
    p.load(file);
    return p;
}

// A null picture gives an empty region; otherwise the region keeps every pixel that is not exactly
// red.
QRegion KeyColourRegion(const QPixmap& picture) {
    if (picture.isNull()) return {};
    const QImage image = picture.toImage().convertToFormat(QImage::Format_RGB32);
    return QRegion(QBitmap::fromImage(image.createMaskFromColor(qRgb(255, 0, 0), Qt::MaskOutColor)));
}

TPictureButton::TPictureButton(const QString& name, QWidget* parent) : QAbstractButton(parent) {
    setAccessibleName(name);
    setToolTip(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void TPictureButton::setPicture(const QString& file, QSize fallbackSize) {
    // The fallback is stored before loading, so a file that fails to load still gives the button a
    // size.
    m_fallback = fallbackSize;
    setPicture(LoadPicture(file));
}

void TPictureButton::setPicture(const QPixmap& picture) {
    m_picture = picture;
    // Tells layouts to ask for sizeHint again, since the new picture may have another size.
    updateGeometry();
    update();
}

void TPictureButton::setHoverPicture(const QString& file) {
    m_hover = LoadPicture(file);
}

QSize TPictureButton::sizeHint() const {
    // Uses the device-independent size, so a high-density pixmap asks for its logical size, not
    // its pixel count.
    return m_picture.isNull() ? m_fallback : m_picture.deviceIndependentSize().toSize();
}

void TPictureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The hover picture is shown only while the pointer is inside and one was loaded.
    const QPixmap& shown = m_under && !m_hover.isNull() ? m_hover : m_picture;
    if (!shown.isNull()) painter.drawPixmap(rect(), shown);
    if (hasFocus()) {
        painter.setPen(QPen(QColor(255, 255, 255, 160), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (isDown()) painter.fillRect(rect(), QColor(0, 0, 0, 40));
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
