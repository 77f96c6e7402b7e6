#pragma once
// The settings window "系统设置": sign-in mode, organization widening, list
// length, novelty-search template and keyword-push wizard. It shows what
// TSystemSetupLogic loads and writes only when closed with "确定".

#include "settings/SystemSetupLogic.h"
#include "uikit/FramedDialog.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;

namespace norix {

class TAppContext;

class TSystemSetupFRM : public TFramedDialog {
    Q_OBJECT
public:
    /// Loads the choices at once (the template choice is asked of the service).
    explicit TSystemSetupFRM(TAppContext& context, QWidget* parent = nullptr);

private:
    struct TChoice {
        const char* caption;
        const char* objectName;
        int id;
    };
    QGroupBox* radioGroup(const QString& title, const QString& objectName, QButtonGroup*& buttons,
                          std::initializer_list<TChoice> choices, const QString& text = {});
    QGroupBox* listGroup();
    void showChoices(const TSystemSetupChoices& choices);
    TSystemSetupChoices choices() const;
    void confirm();

    TSystemSetupLogic m_logic;
    QButtonGroup* m_autoLogin = nullptr;
    QButtonGroup* m_orgExt = nullptr;
    QButtonGroup* m_template = nullptr;
    QComboBox* m_displayNum = nullptr;
    QCheckBox* m_pushWizard = nullptr;
};

} // namespace norix
