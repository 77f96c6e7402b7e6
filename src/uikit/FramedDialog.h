#pragma once
// The frame of the program's borderless dialogs: a title strip showing the
// skin's title picture with the caption and a close picture ("关闭"), which
// also serves to move the window. Content goes into body().

#include <QDialog>

class QLabel;
class QVBoxLayout;

namespace norix {

class TPictureButton;

class TFramedDialog : public QDialog {
    Q_OBJECT
public:
    /// `titlePicture` is the skin's title picture file; `caption` the window's title.
    TFramedDialog(const QString& caption, const QString& titlePicture, QWidget* parent = nullptr);

    /// The area under the title strip.
    QWidget* body() const { return m_body; }
    /// Reloads the title picture (after the skin changed).
    void setTitlePicture(const QString& file);
    /// Puts an icon (shown 16 × 16) in front of the caption.
    void setTitleIcon(const QString& file);

    static constexpr int kStripHeight = 30;

protected:
    void resizeEvent(QResizeEvent* event) override;
    /// Puts the close picture last in the Tab order and the focus on the first input field.
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_strip;
    QLabel* m_caption;
    TPictureButton* m_close;
    QWidget* m_body;
    QPixmap m_title;
};

/// Keeps a frameless window movable: drags that start on `handle` move `window`.
void MakeDragArea(QWidget* handle, QWidget* window);

/// The keyboard start of a frameless window: `close` (its title strip's close picture,
/// created first) goes last in the Tab order, and focus goes to `first`, or when that
/// is null to the first control that takes input (else the first control at all).
void SetKeyboardStart(QWidget* window, QWidget* close, QWidget* first = nullptr);

/// Moves `window` as little as needed to lie wholly on the screen it is mostly on.
void KeepInsideScreen(QWidget* window);

} // namespace norix
