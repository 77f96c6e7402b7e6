/*
 * A Qt dialog for feedback: an introduction, a two-column list of topic boxes, the description and
 * contact edits, and send and cancel buttons. send gathers the widgets into a TFeedbackInput,
 * passes it to TFeedbackLogic::send, and moves the focus to the field that failed. An event filter
 * empties the description on focus while it still holds the placeholder. In PasswordHelp mode, the
 * first show ticks the forgotten-password topic and fills in the help text.
 */
#include "account/ui/FeedbackForm.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "service/AppContext.h"
#include "uikit/DialogParts.h"
#include "uikit/QtText.h"

namespace norix {

namespace {

constexpr const char* kIntroduction =
    "把产品问题、建议或功能需求反馈给我们，我们将及时完善和升级产品。\n"
    "勾选下方列表中问题，并尽量详细描述具体内容，点击【发送邮件】按钮，系统会\n"
    "自动发送邮件给产品开发和技术支持邮箱，我们将及时给您回复。";

} // namespace

TfeedbackForm::TfeedbackForm(TAppContext& context, TMode mode, QWidget* parent)
    : TFramedDialog("问题反馈", Q(context.titlePicturePath()), parent), m_logic(context), m_mode(mode) {
    setObjectName("feedbackForm");
    auto* layout = new QVBoxLayout(body());
    SetBodyMargins(layout);
    auto* intro = new QLabel(kIntroduction, body());
    intro->setObjectName("introductionLabel");
    layout->addWidget(intro);
    layout->addWidget(topicsGroup());
    // Stretch 1 gives any extra height to the details group.
    layout->addWidget(detailsGroup(), 1);

    QPushButton* send = MakeButton("发送邮件", "sendButton", body());
    QPushButton* cancel = MakeButton("取消", "cancelButton", body());
    layout->addLayout(ButtonRow({send, cancel}));
    connect(send, &QPushButton::clicked, this, &TfeedbackForm::send);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    FitToBody(this, 560);
}

// Built before detailsGroup, so m_description is still unset when the lambdas are connected. They
// only read it on a click, after the constructor has finished.
QGroupBox* TfeedbackForm::topicsGroup() {
    auto* group = new QGroupBox("常见问题反馈", body());
    group->setObjectName("topicsGroupBox");
    group->setAccessibleName(group->title());
    auto* grid = new QGridLayout(group);
    const auto& topics = TFeedbackLogic::Topics();
    // Two columns filled top to bottom, as a two-column check list fills them.
    const int perColumn = int(topics.size() + 1) / 2;
    for (int i = 0; i < int(topics.size()); ++i) {
        auto* box = new QCheckBox(Q(topics[size_t(i)]), group);
        box->setObjectName(QString("topicCheckBox%1").arg(i));
        box->setAccessibleName(box->text());
        grid->addWidget(box, i % perColumn, i / perColumn);
        // Any click into the list throws the description away.
        connect(box, &QCheckBox::clicked, this, [this] { m_description->clear(); });
        m_topics.push_back(box);
    }
    return group;
}

QGroupBox* TfeedbackForm::detailsGroup() {
    auto* group = new QGroupBox("详细描述", body());
    group->setObjectName("detailsGroupBox");
    group->setAccessibleName(group->title());
    auto* grid = new QGridLayout(group);
    // Starts with the placeholder, which ClearsOnEntry recognizes.
    m_description = new QPlainTextEdit(TFeedbackLogic::kPlaceholder, group);
    m_description->setObjectName("descriptionEdit");
    m_description->setAccessibleName("详细描述");
    m_description->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_description->setMinimumHeight(120);
    // Tab leaves the description, so that the keyboard reaches the fields below it.
    m_description->setTabChangesFocus(true);
    // The dialog itself filters the description's events; see eventFilter.
    m_description->installEventFilter(this);
    grid->addWidget(m_description, 0, 0, 1, 4);
    m_mail = new QLineEdit(group);
    m_mail->setObjectName("contactMailEdit");
    m_telephone = new QLineEdit(group);
    m_telephone->setObjectName("contactTelephoneEdit");
    grid->addWidget(MakeBuddyLabel("联系邮箱：", "contactMailLabel", m_mail, group), 1, 0);
    grid->addWidget(m_mail, 1, 1);
    grid->addWidget(MakeBuddyLabel("联系电话：", "contactTelephoneLabel", m_telephone, group), 1, 2);
    grid->addWidget(m_telephone, 1, 3);
    return group;
}

bool TfeedbackForm::eventFilter(QObject* watched, QEvent* event) {
    // Only a description that is still the placeholder is emptied; typed text survives a focus
    // change. The event always goes on to the base class.
    if (watched == m_description && event->type() == QEvent::FocusIn &&
        TFeedbackLogic::ClearsOnEntry(m_description->toPlainText().toStdString()))
        m_description->clear();
    return TFramedDialog::eventFilter(watched, event);
}

void TfeedbackForm::showEvent(QShowEvent* event) {
    TFramedDialog::showEvent(event);
    // Prepared once: a box closing re-activates the window and must not undo what the user added.
    if (m_mode == TMode::PasswordHelp && !m_prepared) preparePasswordHelp();
    // Set after the first show in every mode, so later shows never prepare again.
    m_prepared = true;
}

void TfeedbackForm::preparePasswordHelp() {
    // m_topics has one box per topic in Topics order, so the logic's topic index picks the
    // matching box.
    m_topics[TFeedbackLogic::kForgotPasswordTopic]->setChecked(true);
    m_description->setPlainText(TFeedbackLogic::kPasswordHelpText);
    // The description is already filled, so the first field to type in is the mail.
    m_mail->setFocus();
}

TFeedbackInput TfeedbackForm::input() const {
    TFeedbackInput in;
    // The flags follow Topics order, which is how Body pairs them with topic texts.
    for (const QCheckBox* box : m_topics)
        in.ticked.push_back(box->isChecked());
    in.description = m_description->toPlainText().toStdString();
    in.mail = m_mail->text().toStdString();
    in.telephone = m_telephone->text().toStdString();
    return in;
}

void TfeedbackForm::send() {
    // The dialog is not closed here, even after a successful mail; only a failed check moves the
    // focus.
    switch (m_logic.send(input())) {
    case TFeedbackLogic::TField::Description:
        m_description->setFocus();
        break;
    case TFeedbackLogic::TField::Mail:
        m_mail->setFocus();
        break;
    case TFeedbackLogic::TField::Telephone:
        m_telephone->setFocus();
        break;
    case TFeedbackLogic::TField::None:
        break;
    }
}

} // namespace norix
