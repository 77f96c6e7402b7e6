/*
 * Runs the keyword push wizard as a two-page dialog over TKeyWordPushLogic, which holds the rows
 * and choices. On the question page, "获得更多" asks the logic for words, fills the table and switches
 * to the second page, while "继续生成" rejects the dialog. On the second page, the filter boxes
 * re-filter the logic's rows and redraw the table, and ticking a word is written back to the logic
 * by row index. result() asks the logic to finish only when the dialog was accepted, which only
 * the second page's button does. ShowKeywordPush skips the dialog when the settings switch the
 * wizard off.
 */
#include "analysis/ui/KeyWordPushFRM.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "service/AppContext.h"
#include "uikit/DialogParts.h"

namespace norix {

namespace {

// The word column's width. The index column starts at kIndexColumnWidth and stretches over what
// remains.
constexpr int kWordColumnWidth = 445;
constexpr int kIndexColumnWidth = 100;
// A report view's row height rather than a spreadsheet's.
constexpr int kRowHeight = 22;

// Word wrap lets the long question and note sentences break inside the fixed-size dialog.
QLabel* Label(const QString& text, const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    return label;
}

} // namespace

TKeyWordPushFRM::TKeyWordPushFRM(TAppContext& context, const std::string& topicExpression,
                                 const TKeywordPushForm& form, QWidget* parent)
    : TFramedDialog("推荐热词", QString::fromStdString(context.titlePicturePath()), parent),
      m_logic(context, topicExpression, form) {
    setTitleIcon(QString::fromStdString(context.imagePath("norix.png")));
    auto* layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(body());
    m_pages->setObjectName("pagesStackedWidget");
    m_pages->addWidget(questionPage());
    m_pages->addWidget(suggestionPage());
    layout->addWidget(m_pages);
    // The size is fixed at 622 x 478. The dialog is then centred on the primary screen's available
    // area, when a screen exists.
    setFixedSize(kWidth, kHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QCheckBox* TKeyWordPushFRM::checkBox(const QString& caption, const QString& objectName, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(objectName);
    box->setAccessibleName(SpokenName(caption));
    return box;
}

QWidget* TKeyWordPushFRM::questionPage() {
    auto* page = new QWidget(m_pages);
    page->setObjectName("questionPage");
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(40, 60, 40, 24);
    QLabel* question = Label("您是否希望获得更多主题相关热词推荐，并生成其他报告？", "questionLabel", page);
    question->setStyleSheet("font-size: 15px;");
    layout->addWidget(question);
    layout->addStretch(1);
    m_dontShow = checkBox("下次生成报告时不显示此向导！", "dontShowCheckBox", page);
    // Each click writes the choice straight to the logic; clicked is not emitted for changes made
    // from code.
    connect(m_dontShow, &QCheckBox::clicked, this, [this](bool ticked) { m_logic.setDontShowAgain(ticked); });
    layout->addWidget(m_dontShow);
    QPushButton* more = MakeButton("获得更多", "getMoreButton", page);
    QPushButton* go = MakeButton("继续生成", "questionContinueButton", page);
    // Escape answers "继续生成" here as well: both end the wizard without words.
    go->setDefault(true);
    connect(more, &QPushButton::clicked, this, &TKeyWordPushFRM::showMoreWords);
    // Rejecting makes result() empty, so the caller gets no words.
    connect(go, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(ButtonRow({more, go}));
    return page;
}

QWidget* TKeyWordPushFRM::suggestionPage() {
    auto* page = new QWidget(m_pages);
    page->setObjectName("suggestionPage");
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 10, 12, 12);
    auto* filters = new QHBoxLayout;
    m_fund = checkBox("基金支持", "fundSupportCheckBox", page);
    m_recent = checkBox("近三年", "recentYearsCheckBox", page);
    for (QCheckBox* box : {m_fund, m_recent}) {
        // Both boxes call applyFilters, which reads both states together.
        connect(box, &QCheckBox::clicked, this, &TKeyWordPushFRM::applyFilters);
        filters->addWidget(box);
    }
    filters->addStretch(1);
    layout->addLayout(filters);

    m_list = new QTableWidget(0, 2, page);
    m_list->setObjectName("wordsTableWidget");
    m_list->setAccessibleName("推荐热词");
    m_list->setHorizontalHeaderLabels({"推荐热词", "推荐指数"});
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_list->setColumnWidth(0, kWordColumnWidth);
    m_list->setColumnWidth(1, kIndexColumnWidth);
    // The index column takes what the list has left, so that no empty band follows it.
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Cells can't be edited; only the word cell's check state changes, through its user-checkable
    // flag, and that still emits itemChanged.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // itemChanged would also fire while the table is filled, which is why showRows blocks the
    // table's signals.
    connect(m_list, &QTableWidget::itemChanged, this, &TKeyWordPushFRM::rowChanged);
    layout->addWidget(m_list, 1);

    m_combine = checkBox("和主题检索式关联", "combineCheckBox", page);
    layout->addWidget(m_combine);
    QLabel* note = Label("注意：勾选关键词后，系统将为每一个关键词生成一份报告！", "noteLabel", page);
    note->setStyleSheet("color: #c00000;");
    layout->addWidget(note);
    m_suggestionGo = MakeButton("继续生成", "suggestionContinueButton", page);
    // This is the only button that accepts, so it is the only path on which result() returns
    // ticked words.
    connect(m_suggestionGo, &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(ButtonRow({m_suggestionGo}));
    return page;
}

void TKeyWordPushFRM::showMoreWords() {
    // getMore fills the logic's rows, and the table is drawn from them before the page switch. The
    // suggestion button then becomes the default, so Enter accepts.
    m_logic.getMore();
    showRows();
    m_pages->setCurrentIndex(1);
    m_suggestionGo->setDefault(true);
}

void TKeyWordPushFRM::applyFilters() {
    // The table is redrawn from rows() after filtering, so table row i stays logic row i, which
    // rowChanged relies on.
    m_logic.filter(m_fund->isChecked(), m_recent->isChecked());
    showRows();
}

void TKeyWordPushFRM::rowChanged(QTableWidgetItem* item) {
    // Only the word column carries a check box; changes in the index column are ignored.
    if (item->column() == 0) m_logic.setTicked(size_t(item->row()), item->checkState() == Qt::Checked);
}

void TKeyWordPushFRM::showRows() {
    // Without the blocker, setCheckState below would call rowChanged and write each tick back into
    // the logic while it is being shown.
    const QSignalBlocker quiet(m_list);
    const std::vector<TKeywordRow>& rows = m_logic.rows();
    // Resizing drops surplus rows and adds missing ones; setItem then puts fresh items into every
    // cell.
    m_list->setRowCount(int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
        auto* word = new QTableWidgetItem(QString::fromStdString(rows[size_t(i)].word));
        word->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        word->setCheckState(rows[size_t(i)].ticked ? Qt::Checked : Qt::Unchecked);
        auto* index = new QTableWidgetItem(QString::fromStdString(rows[size_t(i)].index));
        index->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_list->setItem(i, 0, word);
        m_list->setItem(i, 1, index);
    }
}

TKeywordPushResult TKeyWordPushFRM::result() const {
    // Any other ending, such as Escape or the question page's button, gives the empty result
    // without asking the logic.
    if (QDialog::result() != QDialog::Accepted) return {};
    // The combine box's state is passed to finish together with the ticked rows the logic holds.
    return m_logic.finish(m_combine->isChecked());
}

TKeywordPushResult ShowKeywordPush(TAppContext& context, const std::string& topicExpression, QWidget* parent,
                                   const TKeywordPushForm& form) {
    // With the wizard switched off, no dialog opens and the result is empty.
    if (!KeywordPushWizardEnabled(context.settings())) return {};
    TKeyWordPushFRM wizard(context, topicExpression, form, parent);
    // exec runs a modal loop; result() is read after it ends, while the wizard still exists.
    wizard.exec();
    return wizard.result();
}

} // namespace norix
