#pragma once
// The sign-up window "用户注册": organization, telephone, e-mail with its
// verification code, login name and password twice. TRegisterLogic does the
// checks, the requests and the mail; the window only collects and focuses.

#include "account/RegisterLogic.h"
#include "uikit/FramedDialog.h"

class QGridLayout;
class QLineEdit;

namespace norix {

class TAppContext;
class TPictureButton;

class TRegisterForm : public TFramedDialog {
    Q_OBJECT
public:
    explicit TRegisterForm(TAppContext& context, QWidget* parent = nullptr);

private:
    TPictureButton* pictureButton(const QString& name, const QString& objectName, const char* picture);
    QLineEdit* addField(QGridLayout* grid, int row, const QString& caption, const QString& objectName,
                        int maxLength);
    TRegisterInput input() const;
    QLineEdit* fieldFor(TRegisterLogic::TField field) const;
    void requestCode();
    void signUp();

    TAppContext& m_ctx;
    TRegisterLogic m_logic;
    QLineEdit* m_unit = nullptr;
    QLineEdit* m_telephone = nullptr;
    QLineEdit* m_mail = nullptr;
    QLineEdit* m_code = nullptr;
    QLineEdit* m_userName = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_confirmation = nullptr;
};

} // namespace norix
