/*
 * Builds the topic recommendation page as a two-page stack over a background label. The method
 * page shows two picture buttons whose pictures and texts showMethodPictures chooses from
 * kMethodPictures by the current tab. The result page takes a topic word, fetches recommendations
 * through the context's runner while a loading text shows, and lists one row per recommendation.
 * The second method button and a double-clicked result leave the page through the owner's
 * showReportForm and fillReportForm callbacks. Each callback is checked before the call, so an
 * unset one does nothing.
 */
#include "analysis/ui/RecommendPage.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include "base/BlockingRunner.h"
#include "base/Text.h"
#include "service/AppContext.h"
#include "service/Notifier.h"
#include "uikit/PictureButton.h"
#include "uikit/QtText.h"

namespace norix {

namespace {

// Page size shared by the background, the pager and the button layout.
constexpr int kWidth = 1034;
constexpr int kHeight = 515;

// The search picture: a magnifier drawn in the page's colours.
QPixmap SearchPicture() {
    // A transparent 32 x 32 canvas, so only the drawn lens and handle show on the button.
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(19, 64, 116), 4, Qt::SolidLine, Qt::RoundCap));
    // The lens is a circle of radius 8 centred at (13, 13). Its lower-right edge lies near (18.7,
    // 18.7), so the handle starts just outside it and runs to the corner.
    p.drawEllipse(QRectF(5, 5, 16, 16));
    p.drawLine(QPointF(19.5, 19.5), QPointF(28, 28));
    return picture;
}

// What the two method pictures do for one report type: picture file, name, hint.
struct TMethodPicture {
    const char* file;
    const char* name;
    const char* hint;
};

// By report type (organization, person): the recommendation, then the report form.
constexpr TMethodPicture kMethodPictures[2][2] = {
    {{"tj1.png", "推荐机构", "按研究主题推荐相关研究机构"},
     {"tj3.png", "填写机构报告", "已知机构名称，直接生成机构报告"}},
    {{"tj2.png", "推荐专家", "按研究主题推荐领域专家学者"},
     {"tj4.png", "填写人物报告", "已知专家姓名，直接生成人物报告"}}};

QLabel* PageText(const QString& text, QWidget* parent, const QString& style) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet("background: transparent; " + style);
    return label;
}

} // namespace

TRecommendPage::TRecommendPage(TAppContext& ctx, const QPixmap& background, QWidget* parent)
    : QWidget(parent), m_ctx(ctx) {
    setObjectName("recommendPage");
    setAccessibleName("主题推荐");
    auto* backLabel = new QLabel(this);
    backLabel->setObjectName("backgroundLabel");
    backLabel->setPixmap(background);
    // With a background, the label takes the picture's own height.
    backLabel->setGeometry(0, 0, kWidth, background.isNull() ? kHeight : background.height());
    if (background.isNull()) backLabel->setStyleSheet("background-color: #f3f6fa;");

    // Index 0 is the method page and index 1 the result page, in the order added. The
    // setCurrentIndex calls below depend on that order.
    m_pager = new QStackedWidget(this);
    m_pager->setObjectName("recommendPager");
    m_pager->setGeometry(0, 0, kWidth, kHeight);
    m_pager->addWidget(buildMethodPage());
    m_pager->addWidget(buildResultPage());

    // A child of the page rather than of either stack page. Because it is created after the pager,
    // it is drawn above it on both pages.
    auto* backButton = new QPushButton("返回", this);
    backButton->setObjectName("recommendBackButton");
    backButton->setAccessibleName("返回");
    backButton->setGeometry(kWidth - 116, 20, 84, 30);
    connect(backButton, &QPushButton::clicked, this, [this] {
        // Calls the owner's callback only when one is set.
        if (back) back();
    });
}

QWidget* TRecommendPage::buildMethodPage() {
    auto* page = new QWidget(m_pager);
    page->setObjectName("methodPage");
    page->setAccessibleName("选择推荐方法");
    PageText("选择推荐方法", page, "font-size: 20px; font-weight: bold; color: #17324d;")
        ->setGeometry(30, 20, 400, 32);
    // Created with the organization names; showMethodPictures replaces the pictures and texts for
    // the current tab right away.
    m_recommendMethod = new TPictureButton(kMethodPictures[0][0].name, page);
    m_recommendMethod->setObjectName("recommendMethodButton");
    m_formMethod = new TPictureButton(kMethodPictures[0][1].name, page);
    m_formMethod->setObjectName("formMethodButton");
    showMethodPictures();
    // The buttons are centred as a pair: left = (1034 - 2w - 80) / 2. For a hint 420 wide, that
    // puts the left edge at 57.
    const QSize size = m_recommendMethod->sizeHint();
    const int gap = 80;
    const int left = (kWidth - 2 * size.width() - gap) / 2;
    m_recommendMethod->setGeometry(QRect(QPoint(left, 110), size));
    m_formMethod->setGeometry(QRect(QPoint(left + size.width() + gap, 110), size));
    connect(m_recommendMethod, &QAbstractButton::clicked, this, &TRecommendPage::chooseRecommendation);
    connect(m_formMethod, &QAbstractButton::clicked, this, &TRecommendPage::chooseReportForm);
    return page;
}

void TRecommendPage::showMethodPictures() {
    // Only the organization and person reports come here; any other type reads as the person's.
    const auto& pictures = kMethodPictures[tab() == 0 ? 0 : 1];
    TPictureButton* buttons[2] = {m_recommendMethod, m_formMethod};
    for (size_t i = 0; i < 2; ++i) {
        buttons[i]->setPicture(Q(m_ctx.imagePath(pictures[i].file)), QSize(420, 260));
        buttons[i]->setAccessibleName(pictures[i].name);
        buttons[i]->setAccessibleDescription(pictures[i].hint);
        buttons[i]->setToolTip(pictures[i].hint);
    }
}

QWidget* TRecommendPage::buildResultPage() {
    auto* page = new QWidget(m_pager);
    page->setObjectName("resultPage");
    page->setAccessibleName("选择推荐结果");
    PageText("选择推荐结果", page, "font-size: 20px; font-weight: bold; color: #17324d;")
        ->setGeometry(30, 20, 400, 32);
    QLabel* prompt = PageText("请输入主题词：", page, "font-size: 14px; color: #17324d;");
    prompt->setGeometry(60, 76, 110, 28);
    m_edit = new QLineEdit(page);
    m_edit->setObjectName("topicEdit");
    m_edit->setGeometry(170, 76, 480, 28);
    prompt->setBuddy(m_edit);
    m_edit->setAccessibleName("请输入主题词");
    // Enter in the edit runs the same search as the button.
    connect(m_edit, &QLineEdit::returnPressed, this, &TRecommendPage::search);

    m_search = new TPictureButton("检索", page);
    m_search->setObjectName("searchButton");
    m_search->setPicture(SearchPicture());
    m_search->setGeometry(660, 74, 32, 32);
    connect(m_search, &QAbstractButton::clicked, this, &TRecommendPage::search);

    // Hidden until a search starts. It takes the space that the results list will fill.
    m_loading = PageText("正在获取推荐信息，请稍候……", page, "font-size: 14px; color: #126f84;");
    m_loading->setObjectName("loadingLabel");
    m_loading->setAlignment(Qt::AlignCenter);
    m_loading->setGeometry(60, 200, 632, 40);
    m_loading->hide();

    m_results = new QTreeWidget(page);
    m_results->setObjectName("resultList");
    m_results->setAccessibleName("推荐结果");
    m_results->setToolTip("双击推荐信息进入报告页面！");
    m_results->setColumnCount(1);
    m_results->setHeaderHidden(true);
    m_results->setRootIsDecorated(false);
    // The single column keeps a fixed 600 px width instead of stretching with the view.
    m_results->header()->setStretchLastSection(false);
    m_results->setColumnWidth(0, 600);
    m_results->setGeometry(60, 116, 632, kHeight - 116 - 20);
    m_results->hide();
    // chooseResult reads currentItem rather than the item the signal passes.
    connect(m_results, &QTreeWidget::itemDoubleClicked, this, &TRecommendPage::chooseResult);
    return page;
}

void TRecommendPage::showMethodPage() {
    // The pictures are reset because the tab may have changed since the page was last shown.
    showMethodPictures();
    m_pager->setCurrentIndex(0);
}

void TRecommendPage::chooseRecommendation() {
    // Clears the previous word and rows before switching, then focuses the edit so typing can
    // start at once.
    m_results->clear();
    m_edit->clear();
    m_pager->setCurrentIndex(1);
    m_edit->setFocus(Qt::OtherFocusReason);
}

void TRecommendPage::chooseReportForm() {
    if (showReportForm) showReportForm();
}

void TRecommendPage::search() {
    const std::string typed = m_edit->text().toStdString();
    // Blank or whitespace-only input shows an error message and sends no request.
    if (Trim(typed).empty()) {
        m_ctx.notifier().error("请输入主题词！");
        return;
    }
    // The loading text is shown and the results hidden before the fetch. repaint paints the label
    // at once instead of waiting for the event loop.
    m_loading->show();
    m_results->hide();
    m_loading->repaint();
    m_results->clear();
    // The kind is read from the tab at each search.
    const std::string kind = RecommendKind(tab());
    std::string text;
    const TRequestLayer& layer = m_ctx.layer();
    // The lambda writes text by reference, and the lines after it read text. So run must have
    // finished the lambda before it returns.
    m_ctx.runner().run(
        [&] { text = FetchRecommendations(layer, RecommendTopic(typed), kRecommendCount, kind); });
    // Each parsed row becomes one single-column item.
    for (const std::string& row : RecommendationRows(text))
        m_results->addTopLevelItem(new QTreeWidgetItem(QStringList{Q(row)}));
    m_loading->hide();
    m_results->show();
}

void TRecommendPage::chooseResult() {
    const QTreeWidgetItem* row = m_results->currentItem();
    // Needs a selected current row; otherwise the double click does nothing.
    if (!row || !row->isSelected()) return;
    // The form page is shown before it is filled, and either callback is skipped when unset.
    if (showReportForm) showReportForm();
    if (fillReportForm)
        fillReportForm(RecommendationFill(tab(), row->text(0).toStdString(), m_edit->text().toStdString()));
}

} // namespace norix
