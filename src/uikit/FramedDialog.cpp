#include "uikit/FramedDialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "uikit/PictureButton.h"

namespace norix {

namespace {

// Moves a window while the mouse is dragged on one of its parts.
class TDragFilter : public QObject {
public:
    TDragFilter(QWidget* window, QObject* parent) : QObject(parent), m_window(window) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() != Qt::LeftButton) return false;
            m_from = m->globalPosition().toPoint() - m_window->frameGeometry().topLeft();
            m_dragging = true;
        } else if (e->type() == QEvent::MouseMove && m_dragging) {
            m_window->move(static_cast<QMouseEvent*>(e)->globalPosition().toPoint() - m_from);
        } else if (e->type() == QEvent::MouseButtonRelease) {
            m_dragging = false;
        }
        return false;
    }

private:
    QWidget* m_window;
    QPoint m_from;
    bool m_dragging = false;
};

} // namespace

void MakeDragArea(QWidget* handle, QWidget* window) {
    handle->installEventFilter(new TDragFilter(window, handle));
}

void SetKeyboardStart(QWidget* window, QWidget* close, QWidget* first) {
    QList<QWidget*> stops;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (w != close && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window) && w->isEnabled())
            stops << w;
    // Qt does not move a widget behind the last one of the chain (that one is followed by the
    // window itself): the close picture goes before the last stop, and the last stop before it.
    if (stops.size() >= 2) {
        QWidget::setTabOrder(stops[stops.size() - 2], close);
        QWidget::setTabOrder(stops[stops.size() - 2], stops.back());
    }
    if (!first) {
        // Buttons and page tabs act rather than take input: the user starts on a field.
        const auto takesInput = [](QWidget* w) {
            return !qobject_cast<QPushButton*>(w) && !qobject_cast<TPictureButton*>(w) &&
                   !qobject_cast<QTabBar*>(w) && !qobject_cast<QTabWidget*>(w);
        };
        const auto field = std::find_if(stops.begin(), stops.end(), takesInput);
        first = field != stops.end() ? *field : stops.value(0, close);
    }
    first->setFocus(Qt::OtherFocusReason);
}

TFramedDialog::TFramedDialog(const QString& caption, const QString& titlePicture, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setWindowTitle(caption);
    setAccessibleName(caption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_strip = new QLabel(this);
    m_strip->setObjectName("titleStripLabel");
    m_strip->setFixedHeight(kStripHeight);
    // The title picture is cut to the window's width; it never sets that width.
    m_strip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_strip->setStyleSheet("background-color: #1f4e79;");
    layout->addWidget(m_strip);

    MakeDragArea(m_strip, this);

    m_caption = new QLabel(caption, m_strip);
    m_caption->setObjectName("captionLabel");
    m_caption->setStyleSheet("color: white; font-weight: bold; background: transparent;");
    m_caption->move(10, 6);

    m_close = new TPictureButton("关闭", m_strip);
    m_close->setObjectName("closeButton");
    m_close->setPicture(LoadPicture(titlePicture.section('/', 0, -2) + "/close.png"));
    m_close->setFixedSize(22, 22);
    connect(m_close, &TPictureButton::clicked, this, &QDialog::reject);

    m_body = new QWidget(this);
    m_body->setObjectName("bodyWidget");
    m_body->setAutoFillBackground(true);
    layout->addWidget(m_body, 1);
    setTitlePicture(titlePicture);
}

void TFramedDialog::setTitlePicture(const QString& file) {
    m_title = LoadPicture(file);
    if (!m_title.isNull()) m_strip->setPixmap(m_title.copy(0, 0, m_title.width(), kStripHeight));
}

void TFramedDialog::setTitleIcon(const QString& file) {
    auto* icon = m_strip->findChild<QLabel*>("titleIconLabel");
    if (!icon) {
        icon = new QLabel(m_strip);
        icon->setObjectName("titleIconLabel");
        icon->setStyleSheet("background: transparent;");
        icon->setGeometry(10, (kStripHeight - 16) / 2, 16, 16);
        m_caption->move(32, m_caption->y());
    }
    icon->setPixmap(LoadPicture(file).scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void KeepInsideScreen(QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen) screen = window->screen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // Left and top win where the window is larger than the screen: its title strip stays reachable.
    const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
    const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    if (x != frame.left() || y != frame.top()) window->move(x, y);
}

void TFramedDialog::showEvent(QShowEvent* event) {
    // A window given back by the desktop keeps the focus where the user left it.
    if (!event->spontaneous()) {
        SetKeyboardStart(this, m_close);
        KeepInsideScreen(this);
    }
    QDialog::showEvent(event);
}

void TFramedDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    m_close->move(width() - m_close->width() - 10, (kStripHeight - m_close->height()) / 2);
    if (!m_title.isNull()) m_strip->setPixmap(m_title.copy(0, 0, width(), kStripHeight));
}

} // namespace norix
