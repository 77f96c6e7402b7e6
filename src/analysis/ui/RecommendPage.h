#pragma once
// The topic recommendation page of the main window: first a choice between
// recommendation and the report form, then a topic word, the names the service
// recommends for it, and a double click that takes a name into the report form.

#include <QPixmap>
#include <QWidget>
#include <functional>

#include "analysis/Recommendation.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace norix {

class TAppContext;
class TPictureButton;

class TRecommendPage : public QWidget {
    Q_OBJECT
public:
    /// `background` is the page's picture; the method pictures come from the folder "images"
    /// ("tj1.png" to "tj4.png"), chosen by the report type each time the method page shows.
    TRecommendPage(TAppContext& context, const QPixmap& background, QWidget* parent = nullptr);

    /// The report page's current tab (0 organization, 1 person, …), read at each search.
    std::function<int()> currentTab;
    /// Shows the report form page (the main window's page 6).
    std::function<void()> showReportForm;
    /// Puts a chosen name into the report forms (after showReportForm).
    std::function<void(const TRecommendFill&)> fillReportForm;
    /// "返回": back to the report types.
    std::function<void()> back;

    /// The method page, as the organization and person icons show it, its pictures saying what
    /// they do for the current report type.
    void showMethodPage();
    /// First method picture: clears word and results and shows the result page.
    void chooseRecommendation();
    /// Second method picture.
    void chooseReportForm();
    /// The search picture or Enter in the edit box.
    void search();
    /// Double click on a result row.
    void chooseResult();

    QStackedWidget* pager() const { return m_pager; }
    QLineEdit* topicEdit() const { return m_edit; }
    QTreeWidget* results() const { return m_results; }
    QLabel* loading() const { return m_loading; }

private:
    QWidget* buildMethodPage();
    void showMethodPictures();
    QWidget* buildResultPage();
    int tab() const { return currentTab ? currentTab() : 0; }

    TAppContext& m_ctx;
    QStackedWidget* m_pager = nullptr;
    QLineEdit* m_edit = nullptr;
    TPictureButton* m_recommendMethod = nullptr;
    TPictureButton* m_formMethod = nullptr;
    TPictureButton* m_search = nullptr;
    QLabel* m_loading = nullptr;
    QTreeWidget* m_results = nullptr;
};

} // namespace norix
