// Screenshots of the account windows: sign-up, my account and feedback in both
// of its forms, filled as a user would fill them.

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <iterator>

#include "account/UserInfoLogic.h"
#include "account/ui/FeedbackForm.h"
#include "account/ui/RegisterForm.h"
#include "account/ui/UserInfoForm.h"
#include "service/AppContext.h"
#include "tools/Shots.h"

namespace norix {

namespace {

// An edit not found by that object name is skipped silently, leaving its field blank in the shot.
void Fill(QWidget& window, const char* name, const QString& text) {
    if (auto* edit = window.findChild<QLineEdit*>(name)) edit->setText(text);
}

void ShootRegister(TAppContext& ctx) {
    TRegisterForm w(ctx);
    Fill(w, "unitNameEdit", "北京理工大学图书馆");
    Fill(w, "telephoneEdit", "010-68912345");
    Fill(w, "mailEdit", "zhaoliu@example.com");
    Fill(w, "codeEdit", "583021");
    Fill(w, "userNameEdit", "zhaoliu");
    Fill(w, "passwordEdit", "correct horse");
    Fill(w, "confirmationEdit", "correct horse");
    Save(w, "30-register");
}

void ShootUserInfo(TAppContext& ctx) {
    // The demo account was made without contact data: show what its owner would type.
    const QString typed[] = {"北京理工大学图书馆", "北京市海淀区中关村南大街5号", "100081", "赵六",
                             "010-68912345",       "zhaoliu@example.com"};
    // readUser runs with the signed-in uid before the form is built; only rows still empty then
    // get the typed values, row by row in the order of typed.
    ctx.users().readUser(ctx.users().user().uid);
    TuserInfoForm w(ctx);
    for (size_t row = 0; row < std::size(typed); ++row)
        if (w.valueEdit(row)->text().isEmpty()) w.valueEdit(row)->setText(typed[row]);
    Save(w, "31-my-account");
}

void ShootFeedback(TAppContext& ctx) {
    TfeedbackForm w(ctx);
    // These widgets are dereferenced unchecked, so each object name must exist in the form.
    w.findChild<QCheckBox*>("topicCheckBox3")->setChecked(true);
    w.findChild<QCheckBox*>("topicCheckBox7")->setChecked(true);
    w.findChild<QPlainTextEdit*>("descriptionEdit")
        ->setPlainText("生成的机构报告中，第三章的表格没有标题行，年份一列也是空的。");
    Fill(w, "contactMailEdit", "zhaoliu@example.com");
    Fill(w, "contactTelephoneEdit", "010-68912345");
    Save(w, "32-feedback");

    // A second form in PasswordHelp mode, saved without filling.
    TfeedbackForm help(ctx, TfeedbackForm::TMode::PasswordHelp);
    Save(help, "33-feedback-password-help");
}

// Runs during static initialization, before main; the three shots run under the key "30-account"
// when RunRegisteredShots reaches it in key order.
const bool registered = RegisterShots("30-account", [](TShotEnv& env) {
    ShootRegister(env.ctx);
    ShootUserInfo(env.ctx);
    ShootFeedback(env.ctx);
});

} // namespace

} // namespace norix
