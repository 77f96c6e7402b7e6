#pragma once
// The keyword push wizard "推荐热词": a question page, then the service's hot words
// for the topic with two filter boxes. TKeyWordPushLogic does the work; the window
// shows its rows and hands back the ticked words.

#include <string>

#include "analysis/KeyWordPushLogic.h"
#include "uikit/FramedDialog.h"

class QCheckBox;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTableWidgetItem;

namespace norix {

class TAppContext;

class TKeyWordPushFRM : public TFramedDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 622;
    static constexpr int kHeight = 478;

    TKeyWordPushFRM(TAppContext& context, const std::string& topicExpression, const TKeywordPushForm& form,
                    QWidget* parent = nullptr);

    /// What the wizard hands back: the ticked words when it closed through the
    /// suggestion page's "继续生成", an empty result otherwise.
    TKeywordPushResult result() const;

private:
    QWidget* questionPage();
    QWidget* suggestionPage();
    QCheckBox* checkBox(const QString& caption, const QString& objectName, QWidget* parent);
    void showMoreWords();
    void applyFilters();
    void rowChanged(QTableWidgetItem* item);
    void showRows();

    TKeyWordPushLogic m_logic;
    QStackedWidget* m_pages = nullptr;
    QCheckBox* m_dontShow = nullptr;
    QCheckBox* m_fund = nullptr;
    QCheckBox* m_recent = nullptr;
    QCheckBox* m_combine = nullptr;
    QTableWidget* m_list = nullptr;
    QPushButton* m_suggestionGo = nullptr;
};

/// `ShowKeywordPush` of the topic report: nothing when `TuiShongKey` switched the
/// wizard off, otherwise the wizard's answer. `form` holds the report form's
/// search fields, discipline and core-journal choices that narrow the hot words.
TKeywordPushResult ShowKeywordPush(TAppContext& context, const std::string& topicExpression, QWidget* parent,
                                   const TKeywordPushForm& form = {});

} // namespace norix
