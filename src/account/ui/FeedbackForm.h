#pragma once
// The feedback window "问题反馈": common topics to tick, a description, the
// contact mail and telephone; "发送邮件" hands them to TFeedbackLogic. Opened
// for password help it starts with the forgotten-password topic prepared.

#include <vector>

#include "account/FeedbackLogic.h"
#include "uikit/FramedDialog.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;

namespace norix {

class TAppContext;

class TfeedbackForm : public TFramedDialog {
    Q_OBJECT
public:
    enum class TMode { Normal, PasswordHelp };

    explicit TfeedbackForm(TAppContext& context, TMode mode = TMode::Normal, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QGroupBox* topicsGroup();
    QGroupBox* detailsGroup();
    void preparePasswordHelp();
    TFeedbackInput input() const;
    void send();

    TFeedbackLogic m_logic;
    TMode m_mode;
    bool m_prepared = false;
    std::vector<QCheckBox*> m_topics;
    QPlainTextEdit* m_description = nullptr;
    QLineEdit* m_mail = nullptr;
    QLineEdit* m_telephone = nullptr;
};

} // namespace norix
