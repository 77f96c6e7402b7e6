/*
 * Builds the sign-up dialog as a grid of captioned edits and sends the edits' texts to
 * TRegisterLogic. A verification code is requested for the mail edit's current text. Sign-up
 * collects all seven fields through input(); on success the dialog is accepted, and on failure the
 * edit named by the outcome's focus field gets the keyboard focus.
 */
#include "account/ui/RegisterForm.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "service/AppContext.h"
#include "uikit/DialogParts.h"
#include "uikit/PictureButton.h"

namespace norix {

namespace {

std::string Text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

} // namespace

TRegisterForm::TRegisterForm(TAppContext& context, QWidget* parent)
    : TFramedDialog("用户注册", QString::fromStdString(context.titlePicturePath()), parent), m_ctx(context),
      m_logic(context) {
    setObjectName("registerForm");
    auto* layout = new QVBoxLayout(body());
    SetBodyMargins(layout);
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(4);
    grid->setHorizontalSpacing(8);
    // Each field takes two grid rows, caption then edit, so the fields start on even rows. The
    // mail edit lands on row 5, beside the code button at column 1.
    m_unit = addField(grid, 0, "单位名称", "unitNameEdit", 0);
    m_telephone = addField(grid, 2, "联系电话", "telephoneEdit", 50);
    m_mail = addField(grid, 4, "电子邮件(必填，用户确认和找回密码使用)", "mailEdit", 255);
    QPushButton* code = MakeButton("获取验证码", "requestCodeButton", body());
    grid->addWidget(code, 5, 1);
    m_code = addField(grid, 6, "验证码", "codeEdit", 40);
    m_userName =
        addField(grid, 8, "用户名称(登录名，必填，支持中英文和数字，最多40字符)", "userNameEdit", 40);
    m_password = addField(grid, 10, "用户密码(必填)", "passwordEdit", 128);
    m_confirmation = addField(grid, 12, "确认密码(必填)", "confirmationEdit", 128);
    for (QLineEdit* secret : {m_password, m_confirmation})
        secret->setEchoMode(QLineEdit::Password);
    grid->setColumnMinimumWidth(0, 380);
    layout->addLayout(grid);
    layout->addStretch(1);

    TPictureButton* signUp = pictureButton("注册", "signUpButton", "register_btn.png");
    TPictureButton* quit = pictureButton("退出", "quitButton", "quit_btn.png");
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(signUp);
    row->addWidget(quit);
    layout->addLayout(row);
    connect(code, &QPushButton::clicked, this, &TRegisterForm::requestCode);
    connect(signUp, &TPictureButton::clicked, this, &TRegisterForm::signUp);
    connect(quit, &TPictureButton::clicked, this, &QDialog::reject);
    FitToBody(this, 520);
}

// The caption spans both columns on `row`, and the edit goes on `row + 1` in column 0. A maxLength
// of 0 or less keeps the QLineEdit default. Names must end in "Edit": chopped(4) turns
// "unitNameEdit" into "unitNameLabel". Caption rows after the first get a minimum height of 26
// pixels.
QLineEdit* TRegisterForm::addField(QGridLayout* grid, int row, const QString& caption,
                                   const QString& objectName, int maxLength) {
    auto* edit = new QLineEdit(body());
    edit->setObjectName(objectName);
    if (maxLength > 0) edit->setMaxLength(maxLength);
    QLabel* label = MakeBuddyLabel(caption, objectName.chopped(4) + "Label", edit, body());
    grid->addWidget(label, row, 0, 1, 2);
    grid->addWidget(edit, row + 1, 0);
    if (row > 0) grid->setRowMinimumHeight(row, 26);
    return edit;
}

TPictureButton* TRegisterForm::pictureButton(const QString& name, const QString& objectName,
                                             const char* picture) {
    auto* button = new TPictureButton(name, body());
    button->setObjectName(objectName);
    button->setPicture(QString::fromStdString(m_ctx.imagePath(picture)), QSize(96, 32));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The order must match TRegisterInput's members: unit, telephone, mail, code, user name, password,
// confirmation.
TRegisterInput TRegisterForm::input() const {
    return {Text(m_unit),     Text(m_telephone), Text(m_mail),        Text(m_code),
            Text(m_userName), Text(m_password),  Text(m_confirmation)};
}

// TField::None, and any value not listed, yields nullptr, so signUp() leaves the focus where it
// is.
QLineEdit* TRegisterForm::fieldFor(TRegisterLogic::TField field) const {
    switch (field) {
    case TRegisterLogic::TField::Code:
        return m_code;
    case TRegisterLogic::TField::UserName:
        return m_userName;
    case TRegisterLogic::TField::Password:
        return m_password;
    case TRegisterLogic::TField::Mail:
        return m_mail;
    case TRegisterLogic::TField::None:
        break;
    }
    return nullptr;
}

// Only the mail edit's text is sent; the other fields play no part in the code request.
void TRegisterForm::requestCode() {
    m_logic.requestCode(Text(m_mail));
}

void TRegisterForm::signUp() {
    const TRegisterLogic::TOutcome outcome = m_logic.signUp(input());
    if (outcome.registered) {
        accept();
        return;
    }
    if (QLineEdit* edit = fieldFor(outcome.focus)) edit->setFocus();
}

} // namespace norix
