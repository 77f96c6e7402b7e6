/*
 * Shows the service's data sources in a read-only, five-column tree list. Captions and widths come
 * from kColumns, and the same alignments go to the header and to every row. The opener calls load,
 * which clears the list and adds one item per row LoadDataSources returns.
 */
#include "settings/ui/DataSourceFRM.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "service/AppContext.h"
#include "settings/DataSources.h"
#include "uikit/DialogParts.h"

namespace norix {

namespace {

struct TColumn {
    const char* caption;
    int width;
};
constexpr TColumn kColumns[] = {
    {"序号", 80}, {"资源名称", 170}, {"数据总量", 100}, {"更新数据量", 100}, {"更新日期", 100}};

// Counts read best aligned on their last digit; row numbers and dates centred keep them apart.
constexpr std::pair<int, Qt::Alignment> kAlignments[] = {{0, Qt::AlignCenter},
                                                         {2, Qt::AlignRight | Qt::AlignVCenter},
                                                         {3, Qt::AlignRight | Qt::AlignVCenter},
                                                         {4, Qt::AlignCenter}};

// Column 1, the name, is not listed and keeps the default left alignment.
void Align(QTreeWidgetItem* item) {
    for (const auto& [column, alignment] : kAlignments)
        item->setTextAlignment(column, alignment);
}

} // namespace

TDataSourceFRM::TDataSourceFRM(TAppContext& context, QWidget* parent)
    : TFramedDialog("数据来源", QString::fromStdString(context.titlePicturePath()), parent), m_ctx(context) {
    auto* layout = new QVBoxLayout(body());
    SetBodyMargins(layout);
    m_list = new QTreeWidget(body());
    m_list->setObjectName("sourcesList");
    m_list->setAccessibleName("数据来源");
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAlternatingRowColors(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    QStringList captions;
    for (const TColumn& c : kColumns)
        captions << c.caption;
    m_list->setHeaderLabels(captions);
    // The header items get the same alignment as their columns' cells.
    Align(m_list->headerItem());
    int width = 0;
    for (int i = 0; i < int(std::size(kColumns)); ++i) {
        m_list->setColumnWidth(i, kColumns[i].width);
        width += kColumns[i].width;
    }
    m_list->header()->setStretchLastSection(false);
    // The minimum width is the column widths' sum (80 + 170 + 100 + 100 + 100 = 550) plus the
    // frame on both sides and 2, so every column shows without scrolling; the last section does
    // not stretch, so these widths hold.
    m_list->setMinimumSize(width + 2 * m_list->frameWidth() + 2, 260);
    layout->addWidget(m_list, 1);

    QPushButton* ok = MakeButton("确定", "okButton", body());
    ok->setDefault(true);
    layout->addLayout(ButtonRow({ok}));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    FitToBody(this, 0);
}

void TDataSourceFRM::load() {
    // Clearing first keeps a repeated load from doubling the rows.
    m_list->clear();
    for (const TDataSourceRow& row : LoadDataSources(m_ctx)) {
        QStringList texts;
        // The field order matches the captions in kColumns.
        for (const std::string* t : {&row.number, &row.name, &row.total, &row.updated, &row.date})
            texts << QString::fromStdString(*t);
        auto* item = new QTreeWidgetItem(texts);
        Align(item);
        // The list takes ownership of the item once it is added.
        m_list->addTopLevelItem(item);
    }
}

} // namespace norix
