#pragma once
// The main window: a borderless frame with the title band (logo, six
// navigation pictures, skin, menu, minimize, close), the pager of eight pages,
// and the status bar with the version and the report run's gauge. It owns the
// report run and the batch window.

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "app/MainShell.h"

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace norix {

class TAppContext;
class TBatchListFRM;
class TFollowsPage;
class TPictureButton;
class TQtFormDialogs;
struct TRecommendFill;
class TProgressPage;
class TReportInputPageView;
class TRecommendPage;
class TReportRun;
class TSuggestionList;
class TWebPage;

class TMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TMainForm(TAppContext& context, QWidget* parent = nullptr);
    ~TMainForm() override;

    /// The windows that other parts of the program provide, opened modally by the menu,
    /// the skin button and the home page. Unset ones leave their item disabled.
    struct TWindows {
        std::function<void()> settings, account, feedback, about, dataSource;
        /// Returns true when a new skin was chosen.
        std::function<bool()> skin;
    };
    void setWindows(TWindows windows);

    TReportRun& run() { return *m_run; }
    TMainShell& shell() { return m_shell; }
    TProgressPage* progressPage() const { return m_progress; }
    /// The input tab of page 6: the six report forms and their options.
    TReportInputPageView* inputPage() const { return m_input; }
    QStackedWidget* pager() const { return m_pager; }
    QStackedWidget* innerPager() const { return m_inner; }
    QProgressBar* gauge() const { return m_gauge; }
    QMenu* menu() const { return m_menu; }
    TWebPage* webPage(int view) const { return m_webs[static_cast<size_t>(view)]; }
    TFollowsPage* followsPage() const { return m_follows; }
    TRecommendPage* recommendPage() const { return m_recommend; }
    /// The input-suggestion list; the report forms attach their fields to it.
    TSuggestionList& suggestions() { return *m_suggestions; }
    /// The batch window, created at first use and kept.
    TBatchListFRM& batchWindow();
    bool hasBatchWindow() const { return m_batch != nullptr; }

    /// `Image4Click`, `JgICOClick`, "返回", "显示隐藏": what the pictures and buttons do.
    void navigate(int tag);
    void reportIconClicked(int tag);
    void backClicked();
    void toggleClicked();
    /// Reloads the title picture after the skin changed.
    void reloadSkin();
    /// Opens the batch window modally (the menu item "启动批量生成报告").
    void openBatchWindow();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Ctrl+1..6: the page of that navigation button, with focus on the button.
    void jumpToPage(int tag);
    void buildTitleBand();
    void buildPages();
    QWidget* buildHomePage();
    QWidget* buildReportTypesPage();
    QWidget* buildFollowsPage();
    QWidget* buildReportPage();
    QWidget* buildRecommendPage();
    void attachSuggestionFields();
    void addFollowClicked();
    void fillFromRecommendation(const TRecommendFill& fill);
    void buildStatusBar();
    void buildMenu();
    void wireRun();
    void highlight(int tag);
    void setGauge(size_t total, size_t completed);
    void hideSuggestions();
    QString picture(const char* file) const;

    TAppContext& m_ctx;
    TMainShell m_shell;
    std::unique_ptr<TReportRun> m_run;
    TWindows m_windows;

    QLabel* m_band = nullptr;
    std::array<TPictureButton*, 6> m_nav{};
    QLabel* m_highlight = nullptr;
    QLabel* m_marker = nullptr;
    QMenu* m_menu = nullptr;
    TPictureButton* m_menuButton = nullptr;
    std::array<QAction*, 7> m_menuItems{};

    QStackedWidget* m_pager = nullptr;
    std::array<TWebPage*, 3> m_webs{};
    QLabel* m_reportHeader = nullptr;
    QLabel* m_reportTitle = nullptr;
    QLabel* m_reportDescription = nullptr;
    QStackedWidget* m_inner = nullptr;
    TReportInputPageView* m_input = nullptr;
    TProgressPage* m_progress = nullptr;
    QLabel* m_iconFrame = nullptr;

    QLabel* m_version = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_gauge = nullptr;
    TBatchListFRM* m_batch = nullptr;
    TFollowsPage* m_follows = nullptr;
    TRecommendPage* m_recommend = nullptr;
    TSuggestionList* m_suggestions = nullptr;
    std::unique_ptr<TQtFormDialogs> m_formDialogs;
};

} // namespace norix
