/*
 * A progress tab that implements TReportProgress. The report run calls its overrides, which keep a
 * tree with one row per chapter and pass everything else to the on… hooks the owning window sets.
 * Rows are only appended in order and then updated by index. A parallel list of chapters lets a
 * row selected in diagnostic mode show that chapter's detail in the info pane. The cancel button
 * is enabled when progress is shown and disabled once the run ends, fails or the user presses it.
 */
#include "report/ui/ProgressPage.h"

#include <QHeaderView>
#include <QIcon>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "report/ChapterDetail.h"
#include "uikit/QtText.h"

namespace norix {

namespace {

// Column order of the tree; cCount is the number of columns and sizes kColumns.
enum Column { cKey, cName, cState, cSeconds, cQuery, cError, cCount };

struct ColumnSpec {
    const char* caption;
    int normal;
    int diagnostic;
};
// Widths for normal and diagnostic mode, where 0 hides the column. Seconds therefore never show,
// and the query and error columns appear only in diagnostic mode, where the name column narrows
// from 790 to 370.
constexpr ColumnSpec kColumns[cCount] = {{"章节号", 120, 120}, {"章节名", 790, 370}, {"状态", 100, 100},
                                         {"时间(秒)", 0, 0},   {"检索式", 0, 400},   {"错误信息", 0, 400}};

const char* StatusCaption(TRowStatus status) {
    switch (status) {
    case TRowStatus::Finished:
        return "【完成】";
    case TRowStatus::Failed:
        return "【失败】";
    case TRowStatus::Cancelled:
        return "【已取消】";
    case TRowStatus::Waiting:
        break;
    }
    // Waiting falls through to this default caption.
    return "等待...";
}

} // namespace

TProgressPage::TProgressPage(bool diagnostic, const QString& imagesDir, QWidget* parent)
    : QWidget(parent), m_diagnostic(diagnostic) {
    // Icons 0 to 2 come from state0.png to state2.png; fill only uses an icon index in that range.
    for (int i = 0; i < 3; ++i)
        m_icons[static_cast<size_t>(i)] = QIcon(imagesDir + QString("/state%1.png").arg(i));
    setObjectName("progressPage");
    setAccessibleName("进度页面");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName("progressSplitter");
    layout->addWidget(m_splitter);
    // A service that stops answering would otherwise hold the run until its time limits.
    m_cancel = new QPushButton("取消", this);
    m_cancel->setObjectName("cancelRun");
    m_cancel->setAccessibleName("取消");
    m_cancel->setEnabled(false);
    // Disabled at once, so a second click cannot call onCancel again.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_cancel->setEnabled(false);
        if (onCancel) onCancel();
    });
    layout->addWidget(m_cancel, 0, Qt::AlignRight);

    m_list = new QTreeWidget(m_splitter);
    m_list->setObjectName("progressList");
    m_list->setAccessibleName("进度页面");
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setColumnCount(cCount);
    m_list->setAlternatingRowColors(true);
    QStringList captions;
    for (const ColumnSpec& c : kColumns)
        captions << c.caption;
    m_list->setHeaderLabels(captions);
    for (int i = 0; i < cCount; ++i) {
        const int width = diagnostic ? kColumns[i].diagnostic : kColumns[i].normal;
        m_list->setColumnWidth(i, width);
        m_list->setColumnHidden(i, width == 0);
    }
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &TProgressPage::selectionChanged);

    m_info = new QPlainTextEdit(m_splitter);
    m_info->setObjectName("infoEdit");
    m_info->setAccessibleName("诊断信息");
    m_info->setReadOnly(true);
    m_info->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_info->setVisible(diagnostic);
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 1);
}

void TProgressPage::progressShown() {
    m_cancel->setEnabled(true);
    if (onShown) onShown();
}

void TProgressPage::rowsCleared() {
    m_list->clear();
    m_chapters.clear();
    m_info->clear();
}

void TProgressPage::fill(size_t row, const TProgressRow& data) {
    QTreeWidgetItem* item = m_list->topLevelItem(static_cast<int>(row));
    if (!item) return;
    item->setText(cKey, Q(data.KeyName));
    item->setText(cName, Q(data.Name));
    item->setText(cState, Q(StatusCaption(data.Status)));
    item->setText(cSeconds, Q(data.Seconds));
    item->setText(cQuery, Q(data.PingString));
    item->setText(cError, Q(data.ErrorText));
    // An icon index outside 0 to 2 leaves the row's current icon unchanged.
    if (data.Icon >= 0 && data.Icon < 3) item->setIcon(cKey, m_icons[static_cast<size_t>(data.Icon)]);
}

void TProgressPage::rowAdded(size_t row, const TProgressRow& data) {
    // Only the next row in order is appended and any other index is dropped, which keeps
    // m_chapters aligned index for index with the tree's rows.
    if (row != static_cast<size_t>(m_list->topLevelItemCount())) return;
    m_list->addTopLevelItem(new QTreeWidgetItem());
    m_chapters.push_back(data.chapter);
    fill(row, data);
}

void TProgressPage::rowChanged(size_t row, const TProgressRow& data) {
    // A chapter that came back closes the input-suggestion list.
    const bool cameBack = data.Status == TRowStatus::Finished || data.Status == TRowStatus::Failed;
    if (cameBack && onHideSuggestions) onHideSuggestions();
    fill(row, data);
}

void TProgressPage::partsChanged(size_t total, size_t completed) {
    if (onParts) onParts(total, completed);
}

void TProgressPage::infoAppended(const std::string& line) {
    m_info->appendPlainText(Q(line));
}

void TProgressPage::reportWritten(const TBatchModal& request, const std::string& path, bool batch) {
    // In a batch the run goes on after each report, so cancelling stays possible until
    // batchFinished.
    if (!batch) m_cancel->setEnabled(false);
    if (onWritten) onWritten(request, path, batch);
}

void TProgressPage::reportFailed(const TBatchModal& request, const std::string& path,
                                 const std::string& error) {
    m_cancel->setEnabled(false);
    if (onFailed) onFailed(request, path, error);
}

void TProgressPage::batchRowMarked(size_t index, int mark) {
    if (onBatchMark) onBatchMark(index, mark);
}

void TProgressPage::batchFinished() {
    m_cancel->setEnabled(false);
    if (onBatchFinished) onBatchFinished();
}

void TProgressPage::selectionChanged() {
    // A selection change that does not come from the focused list, such as a refill, leaves the
    // info pane as it is. Rows without a chapter are skipped too.
    if (!m_diagnostic || !m_list->hasFocus()) return;
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    if (row < 0 || static_cast<size_t>(row) >= m_chapters.size() || !m_chapters[static_cast<size_t>(row)])
        return;
    m_info->setPlainText(Q(ChapterDetail(*m_chapters[static_cast<size_t>(row)])));
}

} // namespace norix
