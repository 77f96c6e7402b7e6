#pragma once
// The sign-in window: borderless, shaped by its picture, with the name edit's
// placeholder, the password edit, the two boxes that set the automatic-login
// mode, and links to sign-up and password help.

#include <QDialog>
#include <functional>

#include "account/LoginLogic.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace norix {

class TAppContext;
class TPictureButton;

class TLoginForm : public QDialog {
    Q_OBJECT
public:
    explicit TLoginForm(TAppContext& context, QWidget* parent = nullptr);

    /// The links "注册用户" and "忘记密码？" open these windows when set.
    std::function<void()> openSignUp;
    std::function<void()> openPasswordHelp;

    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* passwordEdit() const { return m_password; }
    /// Whether the name edit shows the grey placeholder.
    bool placeholderShown() const { return m_placeholder; }
    /// Runs the sign-in as the button does.
    void signIn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showPlaceholder();
    void clearPlaceholder();
    void boxClicked();
    QString nameText() const;

    TAppContext& m_ctx;
    TLoginLogic m_logic;
    QLabel* m_background;
    QLineEdit* m_name;
    QLineEdit* m_password;
    QCheckBox* m_autoLogin;
    QCheckBox* m_remember;
    TPictureButton* m_close;
    TPictureButton* m_signIn;
    QPushButton* m_forgot;
    QPushButton* m_signUp;
    bool m_placeholder = false;
};

} // namespace norix
