#pragma once
// The input tab of the report page: the six report forms on a pager without
// headers, the advanced options panel, the generate and add-follow buttons. A
// thin view over TReportInputPage (what it shows) and TReportForms (the
// generate button); it shows their state after every change.

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "report/ReportInputPage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace norix {

class TAppContext;
class TFormDialogs;
class TPictureButton;
class TReportForms;
class TReportRun;

class TReportInputPageView : public QWidget {
    Q_OBJECT
public:
    /// The forms run their reports on `run`; both borrowed.
    TReportInputPageView(TAppContext& ctx, TReportRun& run, QWidget* parent = nullptr);
    ~TReportInputPageView() override;

    /// The dialogs the forms and the navigation buttons open; borrowed.
    void setFormDialogs(TFormDialogs& dialogs);
    /// Shows the form of a report-type tab and resets the page for it (`CXClassTabChange`).
    void selectForm(int tab);
    /// Puts the caret in the shown form's first field, so that typing starts there.
    void focusFirstField();

    TReportInputPage& logic() { return *m_logic; }
    TReportForms& forms() { return *m_forms; }
    QStackedWidget* formPager() const { return m_pager; }
    QLineEdit* fieldEdit(TFormField f) const { return m_edits[static_cast<size_t>(f)]; }
    /// The fields that take input suggestions, with their kind (TSuggestionKind).
    std::vector<std::pair<QLineEdit*, int>> suggestionFields() const;
    /// The field whose navigation button was pressed last; null before.
    QLineEdit* navigationField() const { return m_navigationField; }
    /// Where a navigation dialog `dialogWidth` wide goes: right-aligned under the field.
    static QPoint NavigationDialogPos(const QLineEdit& field, int dialogWidth);

    /// The add-follow button "加关注".
    std::function<void()> onAddFollow;
    /// Closes the input-suggestion list (the topic form's expand button does first).
    std::function<void()> onHideSuggestions;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct TOptionBoxes {
        QLabel* label = nullptr;
        QCheckBox* defaultBox = nullptr;
        std::vector<QCheckBox*> options; ///< code order
    };

    QWidget* buildForm(int tab);
    void buildFundControls(QWidget* form, int firstRow);
    void addField(QWidget* form, TFormField f, int row);
    void buildOptions();
    void buildOptionRow(TOptionRow row, const QString& label, int y);
    void buildButtons();
    void openNavigation(TFormField f);
    void refresh();
    void refreshField(TFormField f);
    void refreshOptions();
    void refreshLayout();
    void refreshFundExtras();
    bool coveredByCollapsedFund(TFormField f) const;
    TFormField fieldOf(QObject* watched, bool& found) const;

    TAppContext& m_ctx;
    std::unique_ptr<TReportInputPage> m_logic;
    std::unique_ptr<TReportForms> m_forms;
    TFormDialogs* m_dialogs = nullptr;

    QStackedWidget* m_pager = nullptr;
    std::array<QLineEdit*, kFormFieldCount> m_edits{};
    std::array<QLabel*, kFormFieldCount> m_labels{};
    std::array<QToolButton*, kFormFieldCount> m_navButtons{};
    std::array<QToolButton*, 4> m_expandButtons{};
    QCheckBox* m_trendBox = nullptr;
    QComboBox* m_beginYear = nullptr;
    QComboBox* m_endYear = nullptr;
    QComboBox* m_itemCount = nullptr;
    /// The fund form's controls below its fields, which only the expanded form uncovers.
    std::vector<QWidget*> m_fundExtras;
    QWidget* m_bottom = nullptr;
    QWidget* m_options = nullptr;
    std::array<TOptionBoxes, kOptionRowCount> m_rows;
    QCheckBox* m_recommended = nullptr;
    TPictureButton* m_generate = nullptr;
    QPushButton* m_addFollow = nullptr;
    QLineEdit* m_navigationField = nullptr;
};

} // namespace norix
