/*
 * Builds the batch dialog's widgets around a TBatchWindowLogic and forwards each user action to
 * it: folder choice, start and watching. The logic reports row changes through onRowsChanged,
 * which rebuilds the list with every row marked waiting. markRow later swaps a row's icon and hint
 * by mark number. A 10-second timer calls the logic's poll and copies its label text into the
 * hint.
 */
#include "report/ui/BatchListFRM.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "report/ReportProgress.h"
#include "service/AppContext.h"
#include "uikit/QtText.h"

namespace norix {

TBatchListFRM::TBatchListFRM(TAppContext& context, TReportRun& run, QWidget* parent)
    : TFramedDialog("批量生成报告", Q(context.titlePicturePath()), parent), m_logic(context, run),
      m_images(Q(context.appDir() + "images/")) {
    setObjectName("batchListForm");
    resize(860, 520);
    auto* layout = new QVBoxLayout(body());
    layout->setContentsMargins(14, 10, 14, 12);
    layout->setSpacing(8);

    m_label = new QLabel(TBatchWindowLogic::kLabel, body());
    m_label->setObjectName("hintLabel");
    m_label->setWordWrap(true);
    layout->addWidget(m_label);

    auto* folderRow = new QHBoxLayout();
    auto* folderLabel = new QLabel("报告生成目录：", body());
    m_folder = new QLineEdit(body());
    m_folder->setObjectName("folderEdit");
    m_folder->setAccessibleName("报告生成目录");
    // Read-only: the folder changes only through the chooser button, which updates this text when
    // the logic accepts a choice.
    m_folder->setReadOnly(true);
    folderLabel->setBuddy(m_folder);
    auto* choose = new QToolButton(body());
    choose->setObjectName("chooseFolderButton");
    choose->setText("...");
    choose->setAccessibleName("选择报告生成目录");
    choose->setToolTip("选择报告生成目录");
    folderRow->addWidget(folderLabel);
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(choose);
    layout->addLayout(folderRow);

    m_list = new QTreeWidget(body());
    m_list->setObjectName("batchList");
    m_list->setAccessibleName("批量报告列表");
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({"报告类型", "生成条件"});
    m_list->setColumnWidth(0, 100);
    m_list->setColumnWidth(1, 700);
    layout->addWidget(m_list, 1);

    auto* buttons = new QHBoxLayout();
    m_watch = new QCheckBox("自动监控服务器生成微信报告", body());
    m_watch->setObjectName("watchCheckBox");
    m_start = new QPushButton("开始", body());
    m_start->setObjectName("startButton");
    auto* cancel = new QPushButton("取消", body());
    cancel->setObjectName("cancelButton");
    buttons->addWidget(m_watch);
    buttons->addStretch(1);
    buttons->addWidget(m_start);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(choose, &QToolButton::clicked, this, [this] {
        if (m_logic.chooseFolder()) m_folder->setText(Q(m_logic.folder()));
    });
    connect(m_start, &QPushButton::clicked, this, [this] { m_logic.start(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Watching changes whether starting is allowed, so the start button's state is read back from
    // the logic after every toggle.
    connect(m_watch, &QCheckBox::toggled, this, [this](bool on) {
        m_logic.setWatching(on);
        m_start->setEnabled(m_logic.startEnabled());
    });
    // Hooked up before create, so any row change that create reports already reaches the list.
    m_logic.onRowsChanged = [this] { fillRows(); };
    m_timer.setInterval(10000);
    connect(&m_timer, &QTimer::timeout, this, &TBatchListFRM::poll);

    // The folder text is read only after create has set up the logic, and polling starts last,
    // once the logic and every widget it touches exist.
    m_logic.create();
    m_folder->setText(Q(m_logic.folder()));
    m_timer.start();
}

void TBatchListFRM::fillRows() {
    m_list->clear();
    for (const TBatchRow& row : m_logic.rows()) {
        auto* item = new QTreeWidgetItem({Q(row.kind), Q(row.summary)});
        // A mark's number names its icon file, e.g. 14 gives mark14.png, so a refill resets every
        // row to the waiting icon.
        item->setIcon(0, QIcon(m_images + QString("mark%1.png").arg(bmWaiting)));
        m_list->addTopLevelItem(item);
    }
}

void TBatchListFRM::markRow(size_t index, int mark) {
    QTreeWidgetItem* item = m_list->topLevelItem(static_cast<int>(index));
    // An index past the list's rows, for example after a refill shortened it, is ignored.
    if (!item) return;
    item->setIcon(0, QIcon(m_images + QString("mark%1.png").arg(mark)));
    item->setToolTip(0, mark == bmGenerated ? "报告已生成" : mark == bmNothing ? "未生成报告" : "等待生成");
}

void TBatchListFRM::poll() {
    m_logic.poll();
    m_label->setText(Q(m_logic.label()));
}

} // namespace norix
