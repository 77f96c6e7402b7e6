/*
 * Builds the frameless sign-in dialog with fixed pixel geometry and passes the typed name,
 * password and box states to TLoginLogic. The name edit shows a grey placeholder; m_placeholder
 * tracks it, the event filter switches it on and off, and nameText() keeps it out of sign-in.
 * Saved data from TLoginLogic::prefill() is loaded at construction. The background picture, window
 * mask and enabled links are set again on each show. The optional openSignUp and openPasswordHelp
 * callbacks are looked up when a link is clicked, so the owner may set them after construction.
 */
#include "account/ui/LoginForm.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "service/AppContext.h"
#include "uikit/FramedDialog.h"
#include "uikit/PictureButton.h"

namespace norix {

namespace {

// Labels sit at x 60 with width 80, so they end just left of the edits, which start at x 145.
QLabel* FieldLabel(const QString& text, QWidget* parent, int y) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(60, y, 80, 30);
    label->setStyleSheet("color: #1f3b57; font-size: 14px; background: transparent;");
    return label;
}

QPushButton* Link(const QString& text, const QString& name, QWidget* parent) {
    auto* link = new QPushButton(text, parent);
    link->setObjectName(name);
    link->setFlat(true);
    // Enter signs in; it must never follow a link.
    link->setAutoDefault(false);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(
        "QPushButton { color: #1565c0; border: none; background: transparent; font-size: 13px; }"
        "QPushButton:hover { text-decoration: underline; }");
    return link;
}

} // namespace

TLoginForm::TLoginForm(TAppContext& context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_ctx(context), m_logic(context) {
    setObjectName("loginForm");
    setWindowTitle("用户登录");
    setFixedSize(460, 320);
    m_background = new QLabel(this);
    m_background->setObjectName("backgroundLabel");
    m_background->setGeometry(rect());
    // The background label covers the whole window, so it is the surface the window is dragged by.
    MakeDragArea(m_background, this);

    m_close = new TPictureButton("关闭", this);
    m_close->setObjectName("closeButton");
    m_close->setPicture(QString::fromStdString(context.imagePath("close.png")), QSize(24, 24));
    m_close->setHoverPicture(QString::fromStdString(context.imagePath("close_hover.png")));
    // 460 - 36 puts the 24-pixel close button at x 424, leaving 12 pixels to the right edge.
    m_close->setGeometry(width() - 36, 9, 24, 24);
    connect(m_close, &TPictureButton::clicked, this, &QDialog::reject);

    const QString editStyle = "QLineEdit { border: 1px solid #9fb6cc; border-radius: 3px; padding: 0 6px;"
                              " font-size: 14px; background: white; }"
                              "QLineEdit:focus { border-color: #1565c0; }";
    QLabel* nameLabel = FieldLabel("用户名称：", this, 92);
    m_name = new QLineEdit(this);
    m_name->setObjectName("userNameEdit");
    m_name->setAccessibleName("用户名称");
    m_name->setGeometry(145, 92, 250, 30);
    m_name->setStyleSheet(editStyle);
    nameLabel->setBuddy(m_name);
    // The filter lets the placeholder react to clicks, key presses and loss of focus in the name
    // edit.
    m_name->installEventFilter(this);

    QLabel* passLabel = FieldLabel("用户密码：", this, 136);
    m_password = new QLineEdit(this);
    m_password->setObjectName("passwordEdit");
    m_password->setAccessibleName("用户密码");
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(128);
    m_password->setGeometry(145, 136, 250, 30);
    m_password->setStyleSheet(editStyle);
    passLabel->setBuddy(m_password);

    const QString boxStyle = "QCheckBox { color: #1f3b57; font-size: 13px; background: transparent; }"
                             "QCheckBox::indicator { width: 13px; height: 13px; border: 1px solid #7f97ae;"
                             " border-radius: 2px; background: white; }"
                             "QCheckBox::indicator:checked { background: #1565c0; border-color: #1565c0; }";
    m_autoLogin = new QCheckBox("自动登录", this);
    m_autoLogin->setObjectName("autoLoginCheckBox");
    m_autoLogin->setGeometry(145, 176, 100, 24);
    m_autoLogin->setStyleSheet(boxStyle);
    m_remember = new QCheckBox("记住密码", this);
    m_remember->setObjectName("rememberCheckBox");
    m_remember->setGeometry(265, 176, 100, 24);
    m_remember->setStyleSheet(boxStyle);
    // Both boxes call the same slot, and it always sends both current states, so the logic sees
    // the pair together whichever box changed.
    connect(m_autoLogin, &QCheckBox::clicked, this, &TLoginForm::boxClicked);
    connect(m_remember, &QCheckBox::clicked, this, &TLoginForm::boxClicked);

    m_signIn = new TPictureButton("登录", this);
    m_signIn->setObjectName("loginButton");
    m_signIn->setPicture(QString::fromStdString(context.imagePath("login_btn.png")), QSize(200, 36));
    m_signIn->setGeometry(145, 212, 200, 36);
    connect(m_signIn, &TPictureButton::clicked, this, &TLoginForm::signIn);

    m_forgot = Link("忘记密码？", "forgotPasswordButton", this);
    m_forgot->setGeometry(145, 262, 90, 24);
    // The callback is tested when the link is clicked, not when it is connected, because the owner
    // assigns it after the constructor returns.
    connect(m_forgot, &QPushButton::clicked, this, [this] {
        if (openPasswordHelp) openPasswordHelp();
    });
    m_signUp = Link("注册用户", "signUpButton", this);
    m_signUp->setGeometry(265, 262, 80, 24);
    connect(m_signUp, &QPushButton::clicked, this, [this] {
        if (openSignUp) openSignUp();
    });

    // Enter in the name edit moves on; Enter in the password edit signs in.
    connect(m_name, &QLineEdit::returnPressed, m_password, qOverload<>(&QWidget::setFocus));
    connect(m_password, &QLineEdit::returnPressed, this, &TLoginForm::signIn);

    // The placeholder goes in first. clearPlaceholder() empties the edit, so it must run before
    // the remembered name is set; if the remembered name is empty, the placeholder is put back.
    showPlaceholder();
    const TLoginLogic::TPrefill prefill = m_logic.prefill();
    if (prefill.remember) {
        clearPlaceholder();
        m_name->setText(QString::fromStdString(prefill.name));
        m_password->setText(QString::fromStdString(prefill.password));
        m_remember->setChecked(true);
        if (m_name->text().isEmpty()) showPlaceholder();
    }
    setTabOrder(m_name, m_password);
    setTabOrder(m_password, m_autoLogin);
    setTabOrder(m_autoLogin, m_remember);
    setTabOrder(m_remember, m_signIn);
}

// Links whose callback is unset are disabled again on every show, so setting a callback between
// shows takes effect.
void TLoginForm::showEvent(QShowEvent* event) {
    // The links lead only to windows that this program provides.
    m_forgot->setEnabled(bool(openPasswordHelp));
    m_signUp->setEnabled(bool(openSignUp));
    // The picture is read each time the window shows.
    const QPixmap picture = LoadPicture(QString::fromStdString(m_ctx.imagePath("login.png")));
    // If no picture loads, the window gets a plain colour and no mask; otherwise the mask follows
    // KeyColourRegion of the picture.
    if (picture.isNull()) {
        m_background->setStyleSheet("background-color: #eef3f8;");
    } else {
        m_background->setPixmap(picture);
        setMask(KeyColourRegion(picture));
    }
    // A remembered name leaves only the password to type.
    if (!event->spontaneous()) SetKeyboardStart(this, m_close, nameText().isEmpty() ? m_name : m_password);
    QDialog::showEvent(event);
}

// The grey rule is appended after the edit's style, and the later rule of equal weight wins;
// clearPlaceholder() appends black the same way.
void TLoginForm::showPlaceholder() {
    m_placeholder = true;
    m_name->setText(TLoginLogic::kPlaceholder);
    m_name->setStyleSheet(m_name->styleSheet() + "QLineEdit { color: grey; }");
}

// When no placeholder is shown this returns at once, so real typed text is never erased.
void TLoginForm::clearPlaceholder() {
    if (!m_placeholder) return;
    m_placeholder = false;
    m_name->clear();
    m_name->setStyleSheet(m_name->styleSheet() + "QLineEdit { color: black; }");
}

// A click, or any key other than Tab, Return or Enter, removes the placeholder before the edit
// handles the event, so the first typed character lands in an empty edit. Tab and Enter only move
// on, so the placeholder stays. Leaving the edit while it is empty brings the placeholder back.
// The event is always passed on and never consumed here.
bool TLoginForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_name) {
        const QEvent::Type t = event->type();
        if (t == QEvent::MouseButtonPress ||
            (t == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() != Qt::Key_Tab &&
             static_cast<QKeyEvent*>(event)->key() != Qt::Key_Return &&
             static_cast<QKeyEvent*>(event)->key() != Qt::Key_Enter))
            clearPlaceholder();
        else if (t == QEvent::FocusOut && m_name->text().isEmpty())
            showPlaceholder();
    }
    return QDialog::eventFilter(watched, event);
}

// While the placeholder shows, the name counts as empty, so its grey text never reaches the logic.
QString TLoginForm::nameText() const {
    return m_placeholder ? QString() : m_name->text();
}

void TLoginForm::boxClicked() {
    m_logic.boxesChanged(m_autoLogin->isChecked(), m_remember->isChecked());
}

// EmptyName and EmptyPassword move the focus to the missing field. SignedIn closes the dialog with
// accept(). Any other outcome leaves the window open and unchanged.
void TLoginForm::signIn() {
    const TLoginLogic::TOutcome outcome =
        m_logic.signIn(nameText().toStdString(), m_password->text().toStdString(), m_autoLogin->isChecked(),
                       m_remember->isChecked());
    switch (outcome) {
    case TLoginLogic::TOutcome::EmptyName:
        m_name->setFocus();
        break;
    case TLoginLogic::TOutcome::EmptyPassword:
        m_password->setFocus();
        break;
    case TLoginLogic::TOutcome::SignedIn:
        accept();
        break;
    default:
        break;
    }
}

} // namespace norix
