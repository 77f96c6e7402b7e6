/*
 * Builds the frameless main window from four parts: a draggable title band with six navigation
 * pictures and window buttons, a stacked pager whose indexes follow TMainPage, a status bar with a
 * progress gauge, and the main menu. Navigation decisions come from m_shell and are applied to the
 * pager, the inner pager and the web views. Report generation runs through a TReportRun made here,
 * whose progress page drives the gauge, the status line and page switches. Secondary windows open
 * through TWindows callbacks set from outside; until then their menu items stay disabled.
 */
#include "app/ui/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

#include "analysis/Recommendation.h"
#include "analysis/ui/FollowsPage.h"
#include "analysis/ui/RecommendPage.h"
#include "analysis/ui/SuggestionList.h"
#include "app/LoaderLogic.h"
#include "app/ui/QtFormDialogs.h"
#include "report/ReportForms.h"
#include "report/ReportRun.h"
#include "report/ui/BatchListFRM.h"
#include "report/ui/ProgressPage.h"
#include "report/ui/ReportInputPageView.h"
#include "service/AppContext.h"
#include "service/Notifier.h"
#include "service/SiteAddresses.h"
#include "uikit/FramedDialog.h"
#include "uikit/PictureButton.h"
#include "uikit/QtText.h"
#include "uikit/WebPage.h"

namespace norix {

namespace {

// Sizes are in pixels. The title band takes kBand of the height, and navigation picture n sits at
// kNavLeft + n * kNavStep, so picture 2 is at x 500.
constexpr int kWidth = 1034;
constexpr int kHeight = 648;
constexpr int kBand = 105;
constexpr int kNavLeft = 300;
constexpr int kNavStep = 100;

// A page whose background is a picture.
QWidget* PictureBackground(const QPixmap& picture, const QString& name, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setAccessibleName(name);
    auto* background = new QLabel(page);
    background->setObjectName("backgroundLabel");
    background->setPixmap(picture);
    // Without a picture the label gets a fixed 515-pixel height and a flat colour.
    background->setGeometry(0, 0, kWidth, picture.isNull() ? 515 : picture.height());
    if (picture.isNull()) background->setStyleSheet("background-color: #f3f6fa;");
    // lower keeps the background beneath every widget added to the page afterwards.
    background->lower();
    return page;
}

QLabel* TextLabel(const QString& text, QWidget* parent, const QString& style) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet("background: transparent; " + style);
    label->setWordWrap(true);
    return label;
}

} // namespace

TMainForm::TMainForm(TAppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_ctx(context) {
    setObjectName("mainForm");
    setWindowTitle("Norix");
    setAccessibleName("Norix");
    setFixedSize(kWidth, kHeight);

    // The log holds the entries of this run only.
    m_ctx.log().clear();
    m_ctx.setVersionText(ProgramVersionText());
    // The run borrows the context's services. It is made before the pages because the report,
    // follows and suggestion parts take it or call into it.
    m_run = std::make_unique<TReportRun>(m_ctx.appDir(), m_ctx.settings(), m_ctx.layer(), m_ctx.data(),
                                         m_ctx.users(), m_ctx.notifier(), m_ctx.errors(), m_ctx.log(),
                                         m_ctx.poster(), m_ctx.pool());
    m_run->setRunner(m_ctx.runner());
    m_suggestions = new TSuggestionList(m_ctx, this);
    // These callbacks are evaluated only when called, so m_pager may still be unset here; it is
    // created in buildPages below.
    m_suggestions->isReportPageShown = [this] { return m_pager->currentIndex() == mpReport; };
    m_suggestions->isGenerating = [this] { return m_run->busy(); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The band comes first: highlight(0) and every hover handler read m_nav, m_highlight and
    // m_marker.
    buildTitleBand();
    layout->addWidget(m_band);
    buildPages();
    layout->addWidget(m_pager, 1);
    // Added after the pager, the status bar sits at the bottom of the vertical layout.
    buildStatusBar();
    buildMenu();
    // wireRun needs m_progress from buildReportPage, so it runs after buildPages.
    wireRun();
    highlight(0);
    // Centres the window on the primary screen's available area when there is a screen.
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TMainForm::~TMainForm() {
    // The batch window ends the run's watch of the messaging service: it goes while the run is here.
    delete m_batch;
}

void TMainForm::hideSuggestions() {
    m_suggestions->hideList();
}

QString TMainForm::picture(const char* file) const {
    // File names resolve through the context's image path.
    return Q(m_ctx.imagePath(file));
}

void TMainForm::buildTitleBand() {
    m_band = new QLabel(this);
    m_band->setObjectName("titleBandLabel");
    m_band->setFixedHeight(kBand);
    // Mouse tracking delivers move events without a pressed button; eventFilter uses them to move
    // the highlight back to the current picture after a hover elsewhere.
    m_band->setMouseTracking(true);
    m_band->installEventFilter(this);
    MakeDragArea(m_band, this);
    // reloadSkin writes to m_band, so it runs right after the band exists.
    reloadSkin();

    auto* logo = new QLabel(m_band);
    logo->setObjectName("logoLabel");
    logo->setPixmap(LoadPicture(picture("logo.png")));
    logo->setAccessibleDescription("Norix");
    logo->setGeometry(16, 18, 240, 70);

    m_highlight = new QLabel(m_band);
    m_highlight->setObjectName("highlightLabel");
    m_highlight->setPixmap(LoadPicture(picture("nav_hover.png")));
    m_highlight->resize(96, 80);
    m_marker = new QLabel(m_band);
    m_marker->setObjectName("markerLabel");
    m_marker->setPixmap(LoadPicture(picture("nav_marker.png")));
    m_marker->resize(96, 4);
    // Picture n loads "navn.png". Hovering moves only the highlight, while a click calls
    // navigate(n), which also moves the marker.
    for (int tag = 0; tag < 6; ++tag) {
        auto* nav = new TPictureButton(kNavigationCaptions[static_cast<size_t>(tag)], m_band);
        nav->setObjectName(QString("nav%1Button").arg(tag));
        nav->setPicture(picture(("nav" + std::to_string(tag) + ".png").c_str()), QSize(96, 80));
        nav->setGeometry(kNavLeft + tag * kNavStep, 14, 96, 80);
        connect(nav, &TPictureButton::clicked, this, [this, tag] { navigate(tag); });
        connect(nav, &TPictureButton::hovered, this,
                [this, tag] { m_highlight->move(m_nav[static_cast<size_t>(tag)]->pos()); });
        m_nav[static_cast<size_t>(tag)] = nav;
    }
    // The marker starts under picture 0, 96 pixels down; highlight keeps it under the current
    // picture.
    m_marker->move(kNavLeft, 96);
    qApp->installEventFilter(this); // Ctrl+1..6, also inside web pages

    const struct {
        const char* name;
        const char* file;
        const char* object;
    } buttons[] = {{"皮肤", "skin.png", "skinButton"},
                   {"菜单", "menu.png", "menuButton"},
                   {"最小化", "min.png", "minimizeButton"},
                   {"关闭", "closebtn.png", "closeButton"}};
    // Four 32-pixel slots end 10 pixels before the right edge, so x runs 896, 928, 960, 992.
    int x = kWidth - 4 * 32 - 10;
    std::array<TPictureButton*, 4> made{};
    for (size_t i = 0; i < 4; ++i, x += 32) {
        auto* b = new TPictureButton(buttons[i].name, m_band);
        b->setObjectName(buttons[i].object);
        b->setPicture(picture(buttons[i].file), QSize(28, 28));
        b->setGeometry(x, 6, 28, 28);
        made[i] = b;
    }
    // Both the skin and the menu button carry the hint "菜单".
    made[0]->setToolTip("菜单");
    m_menuButton = made[1];
    connect(made[0], &TPictureButton::clicked, this, [this] {
        hideSuggestions();
        // The band is reloaded only when a skin window is set and reports acceptance.
        if (m_windows.skin && m_windows.skin()) reloadSkin();
    });
    connect(made[1], &TPictureButton::clicked, this, [this] {
        hideSuggestions();
        // The menu pops up just below the menu button's lower-left corner.
        m_menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    });
    connect(made[2], &TPictureButton::clicked, this, [this] {
        hideSuggestions();
        showMinimized();
    });
    // Closing passes through closeEvent, which may keep the window open while a report is
    // generated.
    connect(made[3], &TPictureButton::clicked, this, &QWidget::close);
}

void TMainForm::reloadSkin() {
    // Without a title picture the band gets a flat colour; otherwise only the top-left kWidth by
    // kBand part is shown.
    const QPixmap title = LoadPicture(Q(m_ctx.titlePicturePath()));
    if (title.isNull())
        m_band->setStyleSheet("background-color: #1f4e79;");
    else
        m_band->setPixmap(title.copy(0, 0, kWidth, kBand));
}

void TMainForm::buildPages() {
    // Pages are added in TMainPage order, so each enum value is its pager index. Home is 0, report
    // types 1, the web views 2, 3 and 5, follows 4, report 6 and recommend 7.
    m_pager = new QStackedWidget(this);
    m_pager->setObjectName("mainPager");
    m_pager->addWidget(buildHomePage());
    m_pager->addWidget(buildReportTypesPage());
    const char* webNames[] = {"辅助查新", "学术搜索", "前沿科技"};
    for (size_t i = 0; i < 3; ++i)
        m_webs[i] = new TWebPage(webNames[i], m_pager);
    m_pager->addWidget(m_webs[wvCheckNew]);
    m_pager->addWidget(m_webs[wvAcademicSearch]);
    m_pager->addWidget(buildFollowsPage());
    m_pager->addWidget(m_webs[wvNews]);
    m_pager->addWidget(buildReportPage());
    m_pager->addWidget(buildRecommendPage());
    m_pager->setCurrentIndex(mpHome);
}

QWidget* TMainForm::buildHomePage() {
    QWidget* page = PictureBackground(LoadPicture(picture("bj.jpg")), "首页", m_pager);
    page->setObjectName("homePage");
    const struct {
        const char* name;
        const char* file;
    } pictures[] = {{"创新报告", "home0.png"}, {"视频", "home1.png"}, {"数据来源", "home2.png"}};
    // Buttons sit at x 47, 367 and 687. Button 0 opens the report types page, button 1 opens the
    // video address outside the program, and button 2 opens the data source window when one is
    // set.
    for (int i = 0; i < 3; ++i) {
        auto* b = new TPictureButton(pictures[i].name, page);
        b->setObjectName(QString("home%1Button").arg(i));
        b->setPicture(picture(pictures[i].file), QSize(300, 170));
        b->setGeometry(47 + i * 320, 300, 300, 170);
        if (i == 0) {
            connect(b, &TPictureButton::clicked, this, [this] { navigate(mpReportTypes); });
            // Hovering the first button highlights navigation picture 1, the page it leads to.
            connect(b, &TPictureButton::hovered, this, [this] { m_highlight->move(m_nav[1]->pos()); });
        } else if (i == 1) {
            connect(b, &TPictureButton::clicked, this, [this] {
                m_ctx.notifier().openExternal(VideoAddress(m_ctx.moduleUrls(), m_ctx.baseAddress()));
            });
        } else {
            connect(b, &TPictureButton::clicked, this, [this] {
                if (m_windows.dataSource) m_windows.dataSource();
            });
        }
    }
    return page;
}

QWidget* TMainForm::buildReportTypesPage() {
    QWidget* page = PictureBackground(LoadPicture(picture("bj2.png")), "创新报告", m_pager);
    page->setObjectName("reportTypesPage");
    page->setMouseTracking(true);
    // With the filter, moving on the page itself rather than an icon hides the icon frame.
    page->installEventFilter(this);
    m_iconFrame = new QLabel(page);
    m_iconFrame->setObjectName("iconFrameLabel");
    m_iconFrame->setPixmap(LoadPicture(picture("frame.png")));
    m_iconFrame->resize(132, 132);
    m_iconFrame->hide();
    // Icons form three columns by two rows. Tag 4 is column 1, row 1, at (380, 270), with its
    // title and description 130 pixels to its right.
    for (int tag = 0; tag < 6; ++tag) {
        const TReportTypeInfo& info = ReportTypeInfo(tag);
        const int col = tag % 3;
        const int row = tag / 3;
        const int x = 50 + col * 330;
        const int y = 40 + row * 230;
        auto* icon = new TPictureButton(info.title, page);
        icon->setObjectName(QString("reportType%1Button").arg(tag));
        icon->setPicture(picture(("d" + std::to_string(tag) + ".png").c_str()), QSize(120, 120));
        icon->setGeometry(x, y, 120, 120);
        icon->setToolTip(info.description);
        icon->setAccessibleDescription(info.description);
        connect(icon, &TPictureButton::clicked, this, [this, tag] { reportIconClicked(tag); });
        // The frame is 12 pixels larger than the icon, moved 6 up and 6 left and stacked under it,
        // so it shows as a border.
        connect(icon, &TPictureButton::hovered, this, [this, icon] {
            m_iconFrame->move(icon->pos() - QPoint(6, 6));
            m_iconFrame->show();
            m_iconFrame->stackUnder(icon);
        });
        QLabel* title = TextLabel(info.title, page, "font-size: 18px; font-weight: bold; color: #17324d;");
        title->setGeometry(x + 130, y + 10, 170, 28);
        QLabel* text = TextLabel(info.description, page, "font-size: 13px; color: #41566b;");
        text->setGeometry(x + 130, y + 42, 170, 90);
        text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    }
    return page;
}

QWidget* TMainForm::buildFollowsPage() {
    m_follows = new TFollowsPage(
        m_ctx, LoadPicture(picture("bj3.png")), [this] { return m_run->busy(); }, m_pager);
    return m_follows;
}

QWidget* TMainForm::buildReportPage() {
    QWidget* page = PictureBackground(LoadPicture(picture("bj3.png")), "报告生成页面", m_pager);
    page->setObjectName("reportPage");
    m_reportHeader = new QLabel(page);
    m_reportHeader->setObjectName("headerPictureLabel");
    m_reportHeader->setGeometry(24, 12, 64, 64);
    m_reportTitle = TextLabel("", page, "font-size: 20px; font-weight: bold; color: #17324d;");
    m_reportTitle->setObjectName("reportTitleLabel");
    m_reportTitle->setGeometry(100, 14, 400, 30);
    m_reportDescription = TextLabel("", page, "font-size: 13px; color: #41566b;");
    m_reportDescription->setObjectName("reportDescriptionLabel");
    m_reportDescription->setGeometry(100, 46, 640, 36);

    auto* back = new QPushButton("返回", page);
    back->setObjectName("backButton");
    back->setGeometry(kWidth - 210, 30, 84, 30);
    connect(back, &QPushButton::clicked, this, &TMainForm::backClicked);
    auto* toggle = new QPushButton("显示隐藏", page);
    toggle->setObjectName("toggleButton");
    toggle->setGeometry(kWidth - 116, 30, 92, 30);
    connect(toggle, &QPushButton::clicked, this, &TMainForm::toggleClicked);

    m_inner = new QStackedWidget(page);
    m_inner->setObjectName("innerPager");
    // The inner pager fills the page below the header: 4 pixels in at each side, 90 down and 419
    // high.
    m_inner->setGeometry(4, 90, kWidth - 8, 515 - 96);
    m_input = new TReportInputPageView(m_ctx, *m_run, m_inner);
    m_input->onHideSuggestions = [this] { hideSuggestions(); };
    // The form dialogs are owned by this window and lent to the input view, so they live as long
    // as the view.
    m_formDialogs = std::make_unique<TQtFormDialogs>(m_ctx, *m_input, this);
    m_input->setFormDialogs(*m_formDialogs);
    m_input->forms().clearPendingSuggestion = [this] { m_suggestions->clearPending(); };
    m_input->onAddFollow = [this] { addFollowClicked(); };
    // Suggestion lists need the input view's field editors, so they attach only after the view is
    // made.
    attachSuggestionFields();
    m_inner->addWidget(m_input);
    m_progress = new TProgressPage(m_ctx.diagnostic(), Q(m_ctx.appDir() + "images"), m_inner);
    m_inner->addWidget(m_progress);
    return page;
}

QWidget* TMainForm::buildRecommendPage() {
    m_recommend = new TRecommendPage(m_ctx, LoadPicture(picture("bj2.png")), m_pager);
    // The recommendation page reads and fills the input form only through these callbacks.
    m_recommend->currentTab = [this] { return m_input->logic().tab(); };
    m_recommend->fillReportForm = [this](const TRecommendFill& fill) { fillFromRecommendation(fill); };
    m_recommend->showReportForm = [this] {
        m_pager->setCurrentIndex(mpReport);
        m_input->focusFirstField();
    };
    m_recommend->back = [this] { backClicked(); };
    return m_recommend;
}

void TMainForm::attachSuggestionFields() {
    for (int i = 0; i < kFormFieldCount; ++i) {
        const TFormField f = TFormField(i);
        const TFieldInfo& info = FieldInfo(f);
        // Fields without a suggestion kind get no list.
        if (info.suggestion == skNone) continue;
        // The topic form's keyword field keeps a list that another kind opened.
        m_suggestions->attach(m_input->fieldEdit(f), info.suggestion, Q(HintText(info.tag)),
                              f != TFormField::ZtName3);
    }
}

void TMainForm::addFollowClicked() {
    hideSuggestions();
    TReportInputPage& page = m_input->logic();
    const TTabFields fields = page.CurrentTabFields();
    TFollowRequest request;
    request.tab = page.tab();
    // The request takes the current tab's five text fields in this order, plus its option fields.
    request.fields = {fields.organization, fields.person, fields.topic, fields.discipline, fields.fund};
    request.userFixedField = page.UserFixedOptions();
    request.hxkField = page.HxkOptions();
    // The input check is passed as a callback, so the follows page decides when to run it.
    m_follows->AddFollowFromForm(request, [this] { return m_input->forms().checkInput(); });
}

void TMainForm::fillFromRecommendation(const TRecommendFill& fill) {
    TReportInputPage& page = m_input->logic();
    // An organization fill sets the name and keyword and expands that form when asked and not yet
    // expanded; any other tab gets only the person name.
    if (fill.tab == ftOrganization) {
        page.setText(TFormField::JgName1, fill.organization);
        page.setText(TFormField::ZtName1, fill.keyword);
        if (fill.expand && !page.expanded(ftOrganization)) page.toggleExpanded(ftOrganization);
    } else {
        page.setText(TFormField::RwName2, fill.person);
    }
}

void TMainForm::buildStatusBar() {
    auto* bar = new QStatusBar(this);
    bar->setObjectName("statusBar");
    bar->setSizeGripEnabled(false);
    auto* icon = new QLabel(bar);
    icon->setObjectName("statusIconLabel");
    icon->setPixmap(
        LoadPicture(picture("norix.png")).scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_version = new QLabel("当前版本：V" + Q(m_ctx.versionText()), bar);
    m_version->setObjectName("versionLabel");
    m_gauge = new QProgressBar(bar);
    m_gauge->setObjectName("gaugeProgressBar");
    m_gauge->setAccessibleName("报告生成进度");
    m_gauge->setFixedWidth(300);
    // A range of 0 to 1 with value 0 shows 0% before any run.
    m_gauge->setRange(0, 1);
    m_gauge->setValue(0);
    m_gauge->setFormat("%p%");
    // One dark text colour on a light fill: the percentage reads on either side of the bar's edge.
    m_gauge->setStyleSheet("QProgressBar { border: 1px solid #8fa3b8; border-radius: 2px; background: white; "
                           "color: #10263b; text-align: center; } "
                           "QProgressBar::chunk { background-color: #a9d1f2; }");
    // Where the last report went: easy to miss otherwise when no program opens it.
    m_status = new QLabel(bar);
    m_status->setObjectName("statusLabel");
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar->addWidget(icon);
    bar->addWidget(m_version);
    bar->addWidget(m_status, 1);
    bar->addPermanentWidget(m_gauge);
    layout()->addWidget(bar);
}

void TMainForm::buildMenu() {
    m_menu = new QMenu(this);
    m_menu->setObjectName("mainMenu");
    // A screen reader announces the popup by this name, as the button that opens it is called.
    m_menu->setAccessibleName("菜单");
    const char* captions[] = {"设置(&O)", "启动批量生成报告", "我的账户",    "问题反馈(&F)",
                              "帮助文件", "在线求助",         "关于(&A) ..."};
    // Item 4 opens the help file. Its F1 shortcut is application-wide and the action is added to
    // this window, so F1 works without the menu open.
    for (size_t i = 0; i < 7; ++i)
        m_menuItems[i] = m_menu->addAction(captions[i]);
    m_menuItems[4]->setShortcut(QKeySequence(Qt::Key_F1));
    m_menuItems[4]->setShortcutContext(Qt::ApplicationShortcut);
    addAction(m_menuItems[4]);
    connect(m_menuItems[0], &QAction::triggered, this, [this] {
        if (m_windows.settings) m_windows.settings();
    });
    connect(m_menuItems[1], &QAction::triggered, this, &TMainForm::openBatchWindow);
    connect(m_menuItems[2], &QAction::triggered, this, [this] {
        if (m_windows.account) m_windows.account();
    });
    connect(m_menuItems[3], &QAction::triggered, this, [this] {
        if (m_windows.feedback) m_windows.feedback();
    });
    connect(m_menuItems[4], &QAction::triggered, this,
            [this] { m_ctx.notifier().openExternal(HelpFileAddress(m_ctx.baseAddress())); });
    connect(m_menuItems[5], &QAction::triggered, this,
            [this] { m_ctx.notifier().openExternal(HelpPageAddress(m_ctx.baseAddress())); });
    connect(m_menuItems[6], &QAction::triggered, this, [this] {
        if (m_windows.about) m_windows.about();
    });
    // An empty set disables the items that need outside windows until setWindows is called again.
    setWindows({});
}

void TMainForm::setWindows(TWindows windows) {
    m_windows = std::move(windows);
    // Items 1, 4 and 5 need no callbacks and stay enabled.
    m_menuItems[0]->setEnabled(bool(m_windows.settings));
    m_menuItems[2]->setEnabled(bool(m_windows.account));
    m_menuItems[3]->setEnabled(bool(m_windows.feedback));
    m_menuItems[6]->setEnabled(bool(m_windows.about));
}

void TMainForm::wireRun() {
    m_run->setProgress(m_progress);
    m_progress->onShown = [this] {
        // The user sees the run's progress wherever the run was started from.
        m_shell.showInputTab(false);
        if (m_run->BatchMode()) {
            // A batch has no report type of its own to head the page.
            m_reportHeader->clear();
            m_reportTitle->setText("批量生成报告");
            m_reportDescription->setText(TBatchWindowLogic::kLabel);
        }
        // The report page comes forward first, then its progress tab.
        m_pager->setCurrentIndex(mpReport);
        m_inner->setCurrentWidget(m_progress);
    };
    m_progress->onParts = [this](size_t total, size_t completed) { setGauge(total, completed); };
    m_progress->onBatchMark = [this](size_t index, int mark) {
        // Marks are dropped while the batch window has not been made.
        if (m_batch) m_batch->markRow(index, mark);
    };
    m_progress->onHideSuggestions = [this] { hideSuggestions(); };
    m_progress->onCancel = [this] {
        // Cancel does nothing when no report is running.
        if (m_run->busy()) m_run->cancel();
    };
    m_progress->onFailed = [this](const TBatchModal&, const std::string& path, const std::string&) {
        m_status->setText("报告未能写入：" + Q(path));
    };
    m_progress->onWritten = [this](const TBatchModal&, const std::string& path, bool) {
        m_status->setText("报告已写入：" + Q(path));
    };
}

void TMainForm::setGauge(size_t total, size_t completed) {
    // A total of 0 keeps the range at 0 to 1; in Qt a 0 to 0 range shows a busy bar. With 4 parts
    // and 3 completed the bar shows 75%.
    m_gauge->setRange(0, static_cast<int>(total == 0 ? 1 : total));
    m_gauge->setValue(static_cast<int>(completed));
}

void TMainForm::highlight(int tag) {
    // Moves the highlight and the marker to picture tag, which must be 0 to 5.
    m_highlight->move(m_nav[static_cast<size_t>(tag)]->pos());
    m_marker->move(m_nav[static_cast<size_t>(tag)]->x(), 96);
}

void TMainForm::navigate(int tag) {
    hideSuggestions();
    const TNavigation nav = m_shell.navigate(tag, m_ctx.moduleUrls(), m_ctx.users().user().uid);
    // The highlight follows the shell's current picture, which an invalid tag leaves unchanged.
    highlight(m_shell.current());
    m_pager->setCurrentIndex(nav.page);
    // Set only for the report types page: the report page's inner pager returns to its input tab.
    if (nav.innerToInput) m_inner->setCurrentWidget(m_input);
    if (nav.loadView >= 0) m_webs[static_cast<size_t>(nav.loadView)]->load(Q(nav.address));
    if (nav.refreshFollows) m_follows->refresh();
}

void TMainForm::jumpToPage(int tag) {
    navigate(tag);
    // Focus moves to the picture itself, out of any web page that held it.
    m_nav[static_cast<size_t>(tag)]->setFocus(Qt::ShortcutFocusReason);
}

void TMainForm::reportIconClicked(int tag) {
    const TReportIconClick click = m_shell.reportIcon(tag);
    // The report page is prepared first: form tab, header picture and texts. For tags 0 and 1 the
    // recommendation page then replaces it, and the form stays ready for when it returns there.
    m_pager->setCurrentIndex(mpReport);
    m_input->selectForm(click.formTab);
    m_iconFrame->hide();
    m_reportHeader->setPixmap(LoadPicture(Q(m_ctx.imagePath(click.headerPicture))));
    m_reportDescription->setText(Q(click.description));
    m_reportTitle->setText(Q(click.title));
    if (click.page == mpRecommend) {
        m_recommend->showMethodPage();
        m_pager->setCurrentIndex(mpRecommend);
    } else {
        m_input->focusFirstField();
    }
}

void TMainForm::backClicked() {
    hideSuggestions();
    // Back always goes to the report types page and leaves the shell's current picture as it was.
    m_pager->setCurrentIndex(mpReportTypes);
}

void TMainForm::toggleClicked() {
    hideSuggestions();
    // The shell holds the inner tab's state, so this toggle and navigate agree on which tab shows.
    const bool input = m_shell.toggleInnerTab();
    m_inner->setCurrentWidget(input ? static_cast<QWidget*>(m_input) : m_progress);
}

TBatchListFRM& TMainForm::batchWindow() {
    // The batch window is made on first use and kept; the destructor deletes it.
    if (!m_batch) m_batch = new TBatchListFRM(m_ctx, *m_run, this);
    return *m_batch;
}

void TMainForm::openBatchWindow() {
    // The kept window follows a skin chosen since it was made.
    batchWindow().setTitlePicture(Q(m_ctx.titlePicturePath()));
    batchWindow().exec();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        // Ctrl+1..6 switch pages from anywhere in this window. They are taken here, before any
        // widget: a web page would claim them, as it claims Tab.
        auto* key = static_cast<QKeyEvent*>(event);
        // Matches only while this window is active and only with Ctrl alone, so Ctrl+Shift+1
        // passes through.
        if (QApplication::activeWindow() == this && key->modifiers() == Qt::ControlModifier &&
            key->key() >= Qt::Key_1 && key->key() <= Qt::Key_6) {
            key->accept(); // an accepted override comes back as a key press, taken below
            // Key 1 maps to tag 0. Auto-repeated presses are consumed without switching again.
            if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) jumpToPage(key->key() - Qt::Key_1);
            return true;
        }
    }
    if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) {
        if (watched == m_band) highlight(m_shell.current());
        // Moving on the report types page outside an icon hides the icon frame.
        if (watched == m_pager->widget(mpReportTypes)) m_iconFrame->hide();
    }
    return QWidget::eventFilter(watched, event);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    const bool busy = m_run->busy();
    // While busy the user is asked, and a refusal keeps the window open.
    if (!TMainShell::mayClose(busy, m_ctx.notifier())) {
        event->ignore();
        return;
    }
    event->accept();
    // The fetches still out end within their time limits; the program then ends normally.
    if (busy) m_run->cancel();
}

} // namespace norix
