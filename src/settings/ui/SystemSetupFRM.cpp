/*
 * Builds the system settings dialog: three radio groups, a record-count drop-down and a check box,
 * filled from what TSystemSetupLogic loads. On "确定" the controls are read back and handed to the
 * logic, and the dialog closes only if the logic accepts them. Radio button ids are the stored
 * integers themselves, except in the template group, where ids index kTemplateCodes so that stored
 * code strings turn into ids and back. Every control must exist before showChoices runs, because
 * it writes through the group pointers that radioGroup sets.
 */
#include "settings/ui/SystemSetupFRM.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "service/AppContext.h"
#include "uikit/DialogParts.h"

namespace norix {

namespace {

// The template choice as the service keeps it, by radio button id.
constexpr const char* kTemplateCodes[] = {"NO", "K", "J"};

// Finds a stored template code's radio id by its position in kTemplateCodes, so "K" gives 1 and
// "J" gives 2. Any code not in the table, empty included, falls back to 0, the manual choice.
int TemplateId(const std::string& code) {
    for (int id = 0; id < 3; ++id)
        if (code == kTemplateCodes[id]) return id;
    return 0;
}

// When no button carries that id, the group is left as it is, so an out-of-range stored value
// shows no choice instead of failing.
void Check(QButtonGroup* group, int id) {
    if (QAbstractButton* b = group->button(id)) b->setChecked(true);
}

} // namespace

TSystemSetupFRM::TSystemSetupFRM(TAppContext& context, QWidget* parent)
    : TFramedDialog("系统设置", QString::fromStdString(context.titlePicturePath()), parent),
      m_logic(context) {
    auto* layout = new QVBoxLayout(body());
    SetBodyMargins(layout);
    // The ids are the stored values, not screen positions: "自动登录" comes first but stands for 2.
    layout->addWidget(radioGroup("用户登录类型", "loginTypeGroupBox", m_autoLogin,
                                 {{"自动登录", "autoLoginRadio", 2},
                                  {"每次验证", "verifyEachTimeRadio", 0},
                                  {"记住密码", "rememberPasswordRadio", 1}}));
    // With a note, radioGroup names its label "orgExtNoteLabel": the 8-character "GroupBox" suffix
    // is cut and "NoteLabel" is appended.
    layout->addWidget(radioGroup("机构扩展", "orgExtGroupBox", m_orgExt,
                                 {{"自动扩展", "autoExtendRadio", 0},
                                  {"手动扩展", "manualExtendRadio", 1},
                                  {"不扩展", "noExtendRadio", 2}},
                                 "自动扩展机构别名、曾用名，以及针对(人物专家)进行相关机构关联。"));
    layout->addWidget(listGroup());
    // These ids index kTemplateCodes: 0 is "NO", 1 is "K", 2 is "J".
    layout->addWidget(radioGroup("查新报表模板默认设置", "templateGroupBox", m_template,
                                 {{"手动选择", "manualTemplateRadio", 0},
                                  {"科技部查新模板", "mostTemplateRadio", 1},
                                  {"教育部查新模板", "moeTemplateRadio", 2}}));
    m_pushWizard = new QCheckBox("主题报告显示推送关键词向导！", body());
    m_pushWizard->setObjectName("pushWizardCheckBox");
    m_pushWizard->setAccessibleName(m_pushWizard->text());
    layout->addWidget(m_pushWizard);
    layout->addStretch(1);

    QPushButton* ok = MakeButton("确定", "okButton", body());
    QPushButton* cancel = MakeButton("取消", "cancelButton", body());
    // As the default button, OK is pressed by Enter in any field of the dialog.
    ok->setDefault(true);
    layout->addLayout(ButtonRow({ok, cancel}));
    // OK goes through confirm, which may keep the dialog open; Cancel rejects without giving
    // anything to the logic.
    connect(ok, &QPushButton::clicked, this, &TSystemSetupFRM::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Runs only after every control is built. FitToBody comes last so the body's size hint covers
    // all groups, at no less than 440 wide.
    showChoices(m_logic.load());
    FitToBody(this, 440);
}

QGroupBox* TSystemSetupFRM::radioGroup(const QString& title, const QString& objectName,
                                       QButtonGroup*& buttons, std::initializer_list<TChoice> choices,
                                       const QString& text) {
    auto* group = new QGroupBox(title, body());
    group->setObjectName(objectName);
    group->setAccessibleName(title);
    auto* column = new QVBoxLayout(group);
    if (!text.isEmpty()) {
        auto* note = new QLabel(text, group);
        // Assumes objectName ends in "GroupBox", since chopped(8) drops exactly its last 8
        // characters.
        note->setObjectName(objectName.chopped(8) + "NoteLabel");
        note->setWordWrap(true);
        column->addWidget(note);
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(18);
    // Sets the caller's member pointer through the reference. The button group belongs to the
    // group box, and being exclusive it allows one checked choice.
    buttons = new QButtonGroup(group);
    for (const TChoice& c : choices) {
        auto* radio = new QRadioButton(c.caption, group);
        radio->setObjectName(c.objectName);
        radio->setAccessibleName(c.caption);
        // The id given here is what checkedId later returns; it returns -1 while no button is
        // checked.
        buttons->addButton(radio, c.id);
        row->addWidget(radio);
    }
    row->addStretch(1);
    column->addLayout(row);
    return group;
}

QGroupBox* TSystemSetupFRM::listGroup() {
    auto* group = new QGroupBox("论文题录列表", body());
    group->setObjectName("recordListGroupBox");
    group->setAccessibleName(group->title());
    auto* row = new QHBoxLayout(group);
    m_displayNum = new QComboBox(group);
    m_displayNum->setObjectName("displayNumCombo");
    // The texts come from the logic's fixed list. showChoices can select only a stored value that
    // equals one of them.
    for (const std::string& n : TSystemSetupLogic::DisplayNumChoices())
        m_displayNum->addItem(QString::fromStdString(n));
    m_displayNum->setMinimumWidth(80);
    row->addWidget(MakeBuddyLabel("每栏显示记录数", "displayNumLabel", m_displayNum, group));
    row->addWidget(m_displayNum);
    row->addStretch(1);
    return group;
}

void TSystemSetupFRM::showChoices(const TSystemSetupChoices& c) {
    Check(m_autoLogin, c.autoLogin);
    Check(m_orgExt, c.autoOrgExt);
    // The drop-down is not editable, so a text matching no entry leaves the current entry
    // unchanged.
    m_displayNum->setCurrentText(QString::fromStdString(c.displayNum));
    Check(m_template, TemplateId(c.checkNewSetUp));
    m_pushWizard->setChecked(c.tuiShongKey);
}

TSystemSetupChoices TSystemSetupFRM::choices() const {
    TSystemSetupChoices c;
    // -1 is passed on as it is when nothing is checked, for example after a loaded value matched
    // no id.
    c.autoLogin = m_autoLogin->checkedId();
    c.autoOrgExt = m_orgExt->checkedId();
    c.displayNum = m_displayNum->currentText().toStdString();
    // qMax turns -1 (nothing checked) into 0, so the code written is then "NO".
    c.checkNewSetUp = kTemplateCodes[qMax(0, m_template->checkedId())];
    c.tuiShongKey = m_pushWizard->isChecked();
    return c;
}

void TSystemSetupFRM::confirm() {
    // On a false result the dialog stays open with the user's entries kept.
    if (m_logic.confirm(choices())) accept();
}

} // namespace norix
