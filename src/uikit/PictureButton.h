#pragma once
// A clickable picture: a button drawn as its picture (and another while the
// mouse is over it), with a hint and an accessible name for screen readers.

#include <QAbstractButton>
#include <QPixmap>

namespace norix {

class TPictureButton : public QAbstractButton {
    Q_OBJECT
public:
    /// `name` is what a screen reader says and the hint shows.
    TPictureButton(const QString& name, QWidget* parent = nullptr);

    /// The picture; a missing file leaves the button blank with `fallbackSize`.
    void setPicture(const QString& file, QSize fallbackSize = QSize(32, 32));
    void setHoverPicture(const QString& file);
    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return m_picture; }
    QSize sizeHint() const override;

signals:
    /// The mouse entered the button.
    void hovered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap m_picture;
    QPixmap m_hover;
    QSize m_fallback{32, 32};
    bool m_under = false;
};

/// A picture of the folder "images", or an empty one when the file is missing.
QPixmap LoadPicture(const QString& file);

/// The window shape that a picture gives: every pixel of the key colour red is left out.
QRegion KeyColourRegion(const QPixmap& picture);

} // namespace norix
