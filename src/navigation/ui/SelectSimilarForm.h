#pragma once
// The similar-organization dialog: the candidates to tick, "全选", the box that
// stops the dialog from showing again, and an edit to append a name the list
// lacks. It shows a TSimilarOrgsChoice and forwards every action to it; the
// title strip's close button cancels the step and always closes.

#include "uikit/FramedDialog.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;

namespace norix {

class TAppContext;
class TPictureButton;
class TSimilarOrgsChoice;

class TselectSimilarForm : public TFramedDialog {
    Q_OBJECT
public:
    /// Borrows `choice` for the dialog's life; it holds the outcome once closed.
    TselectSimilarForm(TAppContext& context, TSimilarOrgsChoice& choice, QWidget* parent = nullptr);

    /// The close button and Escape: cancelled, closed whatever is ticked.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildSide();
    QWidget* buildAppendRow();
    void fillList();
    void itemChanged(QListWidgetItem* item);
    void selectAllClicked(bool ticked);
    void appendClicked();
    void confirmClicked();
    void showPlaceholder(bool on);

    TSimilarOrgsChoice& m_choice;
    QListWidget* m_list = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QCheckBox* m_dontShow = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QLineEdit* m_edit = nullptr;
    TPictureButton* m_add = nullptr;
    TPictureButton* m_confirm = nullptr;
    bool m_placeholder = false;
    bool m_broughtToFront = false;
};

} // namespace norix
