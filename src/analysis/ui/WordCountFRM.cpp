/*
 * Builds the output statistics dialog's widgets and keeps them in step with TWordCountLogic. The
 * constructor creates the query page, a filter page that stays hidden until the logic asks for it,
 * a list of struck records and, in diagnostic mode, a log tab, then passes every user action to
 * the logic through lambdas. The logic reports what changed as a bit mask to showChanges, which
 * redraws only the flagged parts with m_showing set, so the change signals the widgets raise
 * during that redraw are not sent back as edits. Two timers drive counting and segmentation, and
 * the logic decides when each one runs.
 */
#include "analysis/ui/WordCountFRM.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "service/AppContext.h"
#include "uikit/DialogParts.h"
#include "uikit/PictureButton.h"
#include "uikit/QtText.h"

namespace norix {

namespace {

// The count labels in three rows of three, by slot.
constexpr int kCountGrid[3][3] = {{0, 1, 2}, {7, 8, 5}, {4, 3, 6}};
// Captions of the three expression boxes, by box index 0 to 2; the radio buttons and the boxes'
// spoken names use the same text.
constexpr const char* kBoxCaptions[3] = {"手工表达式：", "解析表达式AND：", "解析表达式OR："};
constexpr const char* kColumns[5] = {"标题", "时间", "单位", "被引频次", "Id"};
// Initial width of the facet tree in the filter splitter; the record table gets the rest, 920 −
// 231 = 689 px.
constexpr int kTreeWidth = 231;
// Height that box 1 and the final expression take when the key offers no variants and boxes 2 and
// 3 are hidden.
constexpr int kTallBox = 95;

// Tree items remember which node they stand for.
constexpr int kKindRole = Qt::UserRole;
// Group number (1 to kFacetGroupCount, 0 for the root) and value index within the group, read back
// by NodeOf.
constexpr int kGroupRole = Qt::UserRole + 1;
constexpr int kIndexRole = Qt::UserRole + 2;

Qt::CheckState CheckOf(bool on) {
    return on ? Qt::Checked : Qt::Unchecked;
}

// Grey means read-only with a grey background; clearing the style sheet brings back the default
// look.
void SetGrey(QPlainTextEdit* box, bool grey) {
    box->setReadOnly(grey);
    box->setStyleSheet(grey ? "QPlainTextEdit { background: #e6e6e6; }" : QString());
}

// Every node starts checked; showTree then sets the state the logic holds.
QTreeWidgetItem* NodeItem(const QString& text, TTreeNodeRef node) {
    auto* item = new QTreeWidgetItem({text});
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setData(0, kKindRole, static_cast<int>(node.kind));
    item->setData(0, kGroupRole, node.group);
    item->setData(0, kIndexRole, node.index);
    item->setCheckState(0, Qt::Checked);
    return item;
}

} // namespace

TWordCountFRM::TWordCountFRM(TAppContext& ctx, const TStatisticsRequest& request, QWidget* parent)
    : TFramedDialog("输出报告", Q(ctx.titlePicturePath()), parent), m_logic(ctx, request),
      m_diagnostic(ctx.diagnostic()) {
    setWindowTitle("文献总体产出统计");
    setAccessibleName(windowTitle());
    setObjectName("wordCountDialog");
    setFixedSize(kWidth, kHeight);
    setTitleIcon(Q(ctx.imagePath("norix.png")));

    auto* layout = new QVBoxLayout(body());
    layout->setContentsMargins(10, 8, 10, 10);
    m_pages = new QTabWidget(body());
    m_pages->setObjectName("pagesTabWidget");
    m_queryPage = makeQueryPage();
    m_filterPage = makeFilterPage();
    m_pages->addTab(m_queryPage, "查询");
    m_pages->addTab(m_filterPage, "筛选");
    m_struck = new QListWidget;
    m_struck->setObjectName("struckListWidget");
    m_struck->setAccessibleName("勾选内容");
    m_pages->addTab(m_struck, "勾选内容");
    // The log tab exists only in diagnostic mode, so m_log stays null otherwise and showCounts
    // checks it before writing.
    if (m_diagnostic) {
        m_log = new QPlainTextEdit;
        m_log->setObjectName("logEdit");
        m_log->setAccessibleName("日志");
        m_log->setReadOnly(true);
        m_pages->addTab(m_log, "日志");
    }
    // The filter tab stays hidden until the logic sends FilterPage in showChanges.
    m_pages->setTabVisible(m_pages->indexOf(m_filterPage), false);
    layout->addWidget(m_pages, 1);

    QPushButton* go = MakeButton("继续生成", "continueButton", body());
    QPushButton* cancel = MakeButton("取消", "cancelButton", body());
    layout->addLayout(ButtonRow({go, cancel}));
    connect(go, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Both timers are created stopped; syncTimers starts and stops them when the logic reports
    // Timers.
    m_countTimer = new QTimer(this);
    m_countTimer->setInterval(TWordCountLogic::kCountTickMs);
    connect(m_countTimer, &QTimer::timeout, this, [this] { m_logic.countTick(); });
    m_segmentTimer = new QTimer(this);
    m_segmentTimer->setInterval(TWordCountLogic::kSegmentTickMs);
    connect(m_segmentTimer, &QTimer::timeout, this, [this] { m_logic.segmentTick(); });

    // layOutForKey shows the boxes directly because onChanged is not set yet; connectLogic must
    // come before open so the changes open reports reach the view.
    layOutForKey();
    connectLogic();
    m_logic.open();
}

QWidget* TWordCountFRM::makeQueryPage() {
    auto* page = new QWidget;
    page->setObjectName("queryPage");
    auto* grid = new QGridLayout(page);
    grid->setColumnStretch(1, 1);
    for (int k = 0; k < 3; ++k) {
        m_radios[k] = new QRadioButton(kBoxCaptions[k], page);
        m_radios[k]->setObjectName(QString("expressionRadio%1").arg(k + 1));
        m_radios[k]->setAccessibleName(SpokenName(kBoxCaptions[k]));
        m_boxes[k] = new QPlainTextEdit(page);
        m_boxes[k]->setObjectName(QString("expressionEdit%1").arg(k + 1));
        m_boxes[k]->setAccessibleName(SpokenName(kBoxCaptions[k]));
        // Box 1 is taller than the variant boxes; layOutForKey raises it to kTallBox when only box
        // 1 is shown.
        m_boxes[k]->setFixedHeight(k == 0 ? 60 : 44);
        // An expression never holds a tab: Tab moves on, as in every other field.
        m_boxes[k]->setTabChangesFocus(true);
        m_boxes[k]->installEventFilter(this);
        grid->addWidget(m_radios[k], k, 0, Qt::AlignTop);
        grid->addWidget(m_boxes[k], k, 1);
        connect(m_radios[k], &QRadioButton::clicked, this, [this, k] { m_logic.selectBox(k); });
        // Guarded by m_showing: showBoxes writes logic text into the boxes, and without the guard
        // that write would come back as a user edit.
        connect(m_boxes[k], &QPlainTextEdit::textChanged, this, [this, k] {
            if (!m_showing) m_logic.editBox(k, m_boxes[k]->toPlainText().toStdString());
        });
    }
    m_final = new QPlainTextEdit(page);
    m_final->setObjectName("finalExpressionEdit");
    m_final->setFixedHeight(60);
    m_final->setTabChangesFocus(true);
    SetGrey(m_final, true);
    m_finalLabel = MakeBuddyLabel("检索表达式：", "finalExpressionLabel", m_final, page);
    grid->addWidget(m_finalLabel, 3, 0, Qt::AlignTop);
    grid->addWidget(m_final, 3, 1);
    m_toEnglish = new QCheckBox("转英文", page);
    m_toEnglish->setObjectName("toEnglishCheckBox");
    m_toEnglish->setAccessibleName("转英文");
    connect(m_toEnglish, &QCheckBox::clicked, this, [this](bool on) { m_logic.setToEnglish(on); });
    grid->addWidget(m_toEnglish, 4, 1);

    auto* divider = new QFrame(page);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    grid->addWidget(divider, 5, 0, 1, 2);
    auto* preview = new QLabel("结果预览：", page);
    preview->setObjectName("previewLabel");
    grid->addWidget(preview, 6, 0, Qt::AlignTop);

    auto* counts = new QGridLayout;
    counts->setHorizontalSpacing(12);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            // kCountGrid fixes where each slot sits: slot 5, for example, is row 1, col 2, so its
            // caption goes to grid column 4 and its button to column 5.
            const int slot = kCountGrid[row][col];
            const QString caption = Q(SlotCaption(slot));
            auto* name = new QLabel(caption + "：", page);
            name->setObjectName(QString("countCaptionLabel%1").arg(slot));
            auto* button = new QPushButton(page);
            button->setObjectName(QString("countButton%1").arg(slot));
            button->setFlat(true);
            button->setCursor(Qt::PointingHandCursor);
            button->setStyleSheet("QPushButton { color: red; font-weight: bold; text-decoration: underline; "
                                  "border: none; text-align: left; padding: 0; }");
            connect(button, &QPushButton::clicked, this, [this, slot] { m_logic.clickCount(slot); });
            m_countButtons[slot] = button;
            // Each button reads "0" until the logic's first counts arrive.
            showCount(slot, "0");
            counts->addWidget(name, row, col * 2, Qt::AlignRight);
            counts->addWidget(button, row, col * 2 + 1);
        }
    // Only the button columns 1, 3 and 5 stretch, so spare width falls after the counts and the
    // right-aligned captions stay next to their numbers.
    for (int col = 1; col < 6; col += 2)
        counts->setColumnStretch(col, 1);
    grid->addLayout(counts, 6, 1);
    m_failedLabel = new QLabel("获取数据失败！", page);
    m_failedLabel->setObjectName("countFailedLabel");
    m_failedLabel->setStyleSheet("color: red;");
    m_failedLabel->hide();
    grid->addWidget(m_failedLabel, 7, 1);
    // The empty stretching row below everything keeps the page's rows packed at the top.
    grid->setRowStretch(8, 1);
    return page;
}

QWidget* TWordCountFRM::makeFilterPage() {
    auto* page = new QWidget;
    page->setObjectName("filterPage");
    auto* column = new QVBoxLayout(page);
    auto* splitter = new QSplitter(Qt::Horizontal, page);
    splitter->setObjectName("filterSplitter");
    m_tree = new QTreeWidget(splitter);
    m_tree->setObjectName("facetTree");
    m_tree->setAccessibleName("分组");
    m_tree->setHeaderHidden(true);
    m_list = new QTableWidget(0, 5, splitter);
    m_list->setObjectName("recordTable");
    m_list->setAccessibleName("记录");
    m_list->setHorizontalHeaderLabels({kColumns[0], kColumns[1], kColumns[2], kColumns[3], kColumns[4]});
    // The four widths of the design (250, 70, 250, 120) exceed the table's ~630 px: "时间" and
    // "被引频次" get what their headings need with room to spare, title and organization share
    // the rest, so the table never scrolls sideways and no heading is cut.
    QHeaderView* header = m_list->horizontalHeader();
    const QFontMetrics metrics(header->font());
    for (int c : {0, 2})
        header->setSectionResizeMode(c, QHeaderView::Stretch);
    // A fixed column is its heading's text width plus 24 px of margin; columns 0 and 2 stretch
    // over what is left.
    for (int c : {1, 3}) {
        header->setSectionResizeMode(c, QHeaderView::Fixed);
        m_list->setColumnWidth(c, metrics.horizontalAdvance(kColumns[c]) + 24);
    }
    // The Id column is never shown; listShows compares its text to tell whether the table already
    // holds the logic's rows.
    m_list->setColumnHidden(4, true);
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(22);
    m_list->horizontalHeader()->setSectionsClickable(true);
    // Splitter sizes are only a starting split; stretch factor 1 gives later resizes to the table.
    splitter->setSizes({kTreeWidth, kWidth - kTreeWidth});
    splitter->setStretchFactor(1, 1);
    column->addWidget(splitter, 1);
    column->addWidget(makePageBar());

    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { m_logic.clickColumn(c); });
    // Only column 0 is checkable, and onRowItemChanged ignores the other columns.
    connect(m_list, &QTableWidget::itemChanged, this, &TWordCountFRM::onRowItemChanged);
    connect(m_tree, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item) { onTreeItemChanged(item); });
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        const TTreeNodeRef node = NodeOf(item);
        // Only group nodes report expansion, so the logic can load that group's values when it is
        // first opened.
        if (!m_showing && node.kind == TTreeNodeRef::Kind::Group) m_logic.expandGroup(node.group);
    });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!m_showing && item) m_logic.selectNode(NodeOf(item));
    });
    return page;
}

QWidget* TWordCountFRM::makePageBar() {
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    m_pageTotal = new QLabel("共0页", bar);
    m_pageTotal->setObjectName("pageTotalLabel");
    row->addWidget(m_pageTotal, 1);
    const std::pair<const char*, const char*> buttons[] = {{"首页", "firstPageButton"},
                                                           {"上一页", "previousPageButton"},
                                                           {"下一页", "nextPageButton"},
                                                           {"尾页", "lastPageButton"}};
    // These member pointers match the buttons above by index, so button i calls action i on the
    // logic.
    void (TWordCountLogic::*actions[])() = {&TWordCountLogic::firstPage, &TWordCountLogic::previousPage,
                                            &TWordCountLogic::nextPage, &TWordCountLogic::lastPage};
    for (int i = 0; i < 4; ++i) {
        QPushButton* b = MakeButton(buttons[i].first, buttons[i].second, bar);
        b->setMinimumWidth(64);
        connect(b, &QPushButton::clicked, this, [this, action = actions[i]] { (m_logic.*action)(); });
        row->addWidget(b);
    }
    m_position = new QLabel("当前第1页/0条", bar);
    m_position->setObjectName("positionLabel");
    m_position->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_position, 1);
    return bar;
}

void TWordCountFRM::layOutForKey() {
    // Without variants only box 1 and the final expression show, each at kTallBox height.
    const bool variants = m_logic.offersVariants();
    for (int k = 1; k < 3; ++k) {
        m_radios[k]->setVisible(variants);
        m_boxes[k]->setVisible(variants);
    }
    m_toEnglish->setVisible(variants);
    if (!variants) {
        m_boxes[0]->setFixedHeight(kTallBox);
        m_final->setFixedHeight(kTallBox);
    }
    showChanges(TWordCountLogic::Boxes);
}

void TWordCountFRM::connectLogic() {
    m_logic.onChanged = [this](unsigned what) { showChanges(what); };
}

void TWordCountFRM::showChanges(unsigned what) {
    // Set for the whole redraw: every handler that forwards to the logic returns early while it is
    // true.
    m_showing = true;
    if (what & TWordCountLogic::Boxes) showBoxes();
    if (what & TWordCountLogic::QueryText) m_final->setPlainText(Q(m_logic.finalExpression()));
    if (what & TWordCountLogic::Counts) showCounts();
    if (what & TWordCountLogic::Records) showRecords();
    // A FilterPage change rebuilds the tree from scratch; a Tree change alone only refreshes
    // checks and loaded groups.
    if (what & (TWordCountLogic::Tree | TWordCountLogic::FilterPage))
        showTree((what & TWordCountLogic::FilterPage) != 0);
    if (what & TWordCountLogic::Struck) showStruck();
    // The filter tab becomes visible and current only when the logic sends FilterPage.
    if (what & TWordCountLogic::FilterPage) {
        m_pages->setTabVisible(m_pages->indexOf(m_filterPage), true);
        m_pages->setCurrentWidget(m_filterPage);
    }
    if (what & TWordCountLogic::Timers) syncTimers();
    m_showing = false;
}

void TWordCountFRM::showBoxes() {
    for (int k = 0; k < 3; ++k) {
        const QString text = Q(m_logic.boxText(k));
        // Text is replaced only when it differs, since setPlainText would also reset the cursor
        // and undo history of a box being typed in.
        if (m_boxes[k]->toPlainText() != text) m_boxes[k]->setPlainText(text);
        const bool chosen = m_logic.selectedBox() == k;
        m_radios[k]->setChecked(chosen);
        // A box is grey when it is not the chosen one; box 1 is also grey when the logic says it
        // may not be edited.
        SetGrey(m_boxes[k], !chosen || (k == 0 && !m_logic.box1Editable()));
    }
}

void TWordCountFRM::showCounts() {
    for (int slot = 0; slot < kSlotCount; ++slot)
        showCount(slot, Q(m_logic.countLabel(slot)));
    // The failure label shows or hides with the logic's state on every count update.
    m_failedLabel->setVisible(m_logic.countFailed());
    if (m_log) m_log->setPlainText(Q(m_logic.logText()));
}

void TWordCountFRM::showCount(int slot, const QString& count) {
    m_countButtons[slot]->setText(count);
    // The caption beside the button is a separate label: the spoken name carries both.
    m_countButtons[slot]->setAccessibleName(Q(SlotCaption(slot)) + "：" + count);
}

void TWordCountFRM::showRecords() {
    const auto& rows = m_logic.rows();
    // Rows are rebuilt only when the count or any hidden Id differs; setRowCount(0) first throws
    // away all old items.
    if (!listShows(rows)) {
        m_list->setRowCount(0);
        m_list->setRowCount(static_cast<int>(rows.size()));
        for (size_t i = 0; i < rows.size(); ++i) {
            const TRecordRow& r = rows[i].row;
            const QString cells[5] = {Q(r.record.title), Q(r.year), Q(r.record.organizations),
                                      Q(r.timesCited), Q(r.id)};
            for (int c = 0; c < 5; ++c) {
                auto* item = new QTableWidgetItem(cells[c]);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                               (c == 0 ? Qt::ItemIsUserCheckable : Qt::NoItemFlags));
                m_list->setItem(static_cast<int>(i), c, item);
            }
        }
    }
    // Checks are set on every update, since with unchanged rows they are the only thing that may
    // differ; m_showing keeps these changes from reaching onRowItemChanged.
    for (size_t i = 0; i < rows.size(); ++i)
        m_list->item(static_cast<int>(i), 0)->setCheckState(CheckOf(rows[i].checked));
    m_pageTotal->setText(Q(m_logic.pageTotalText()));
    m_position->setText(Q(m_logic.positionText()));
}

bool TWordCountFRM::listShows(const std::vector<TWordCountLogic::TRow>& rows) const {
    // Matches on row count first, then on each row's hidden Id text; a missing Id item counts as a
    // mismatch.
    if (static_cast<size_t>(m_list->rowCount()) != rows.size()) return false;
    for (size_t i = 0; i < rows.size(); ++i) {
        const QTableWidgetItem* id = m_list->item(static_cast<int>(i), 4);
        if (!id || id->text() != Q(rows[i].row.id)) return false;
    }
    return true;
}

void TWordCountFRM::showTree(bool rebuild) {
    if (rebuild) {
        m_tree->clear();
        // The root stands for all groups and carries group 0, index 0.
        auto* root = NodeItem("全部", {TTreeNodeRef::Kind::Root, 0, 0});
        m_tree->addTopLevelItem(root);
        for (int g = 1; g <= kFacetGroupCount; ++g) {
            auto* group = NodeItem(Q(GroupCaption(g)), {TTreeNodeRef::Kind::Group, g, 0});
            // An empty child makes the group expandable before its values are loaded.
            group->addChild(new QTreeWidgetItem);
            root->addChild(group);
        }
        root->setExpanded(true);
    }
    // The root is looked up again so refreshes without a rebuild work too; before the first
    // rebuild the tree is empty and nothing happens.
    QTreeWidgetItem* root = m_tree->topLevelItem(0);
    if (!root) return;
    root->setCheckState(0, CheckOf(m_logic.rootChecked()));
    for (int g = 1; g <= kFacetGroupCount; ++g) {
        // Groups are numbered from 1, so group g is the root's child g − 1.
        QTreeWidgetItem* item = root->child(g - 1);
        const auto& group = m_logic.group(g);
        item->setCheckState(0, CheckOf(group.checked));
        // Groups the logic has not loaded keep their placeholder child.
        if (group.loaded) fillGroup(item, g);
    }
}

void TWordCountFRM::fillGroup(QTreeWidgetItem* groupItem, int g) {
    const auto& group = m_logic.group(g);
    // Values are rebuilt when their count differs or the first child is not a value node; the
    // placeholder carries no kind data, so a group of one placeholder and one loaded value is
    // rebuilt, and an empty loaded group compares 0 with 0 and gets a null child, which NodeOf
    // also treats as no node.
    if (groupItem->childCount() != static_cast<int>(group.values.size()) ||
        NodeOf(groupItem->child(0)).kind != TTreeNodeRef::Kind::Value) {
        qDeleteAll(groupItem->takeChildren());
        for (size_t i = 0; i < group.values.size(); ++i)
            groupItem->addChild(NodeItem(Q(FacetValueCaption(group.values[i])),
                                         {TTreeNodeRef::Kind::Value, g, static_cast<int>(i)}));
    }
    // Checks are refreshed every time, by value index, as with the record rows.
    for (size_t i = 0; i < group.values.size(); ++i)
        groupItem->child(static_cast<int>(i))->setCheckState(0, CheckOf(group.checks[i]));
}

void TWordCountFRM::showStruck() {
    m_struck->clear();
    // The list is refilled from scratch and shows only the first part of each struck entry.
    for (const auto& s : m_logic.struck())
        m_struck->addItem(Q(s.first));
}

void TWordCountFRM::syncTimers() {
    // A timer is started only when inactive, because QTimer::start on a running timer restarts it
    // and would push its next tick back.
    const std::pair<QTimer*, bool> timers[] = {{m_countTimer, m_logic.countTimerRunning()},
                                               {m_segmentTimer, m_logic.segmentTimerRunning()}};
    for (const auto& [timer, running] : timers) {
        if (running && !timer->isActive()) timer->start();
        if (!running) timer->stop();
    }
}

TTreeNodeRef TWordCountFRM::NodeOf(const QTreeWidgetItem* item) {
    // A null item or one without kind data, such as a group's placeholder child, gives a default
    // TTreeNodeRef.
    if (!item || !item->data(0, kKindRole).isValid()) return {};
    return {static_cast<TTreeNodeRef::Kind>(item->data(0, kKindRole).toInt()),
            item->data(0, kGroupRole).toInt(), item->data(0, kIndexRole).toInt()};
}

void TWordCountFRM::onTreeItemChanged(QTreeWidgetItem* item) {
    // Check changes made by showTree while m_showing is set are ignored; nodes without kind data
    // are skipped.
    if (m_showing) return;
    const TTreeNodeRef node = NodeOf(item);
    if (node.kind == TTreeNodeRef::Kind::None) return;
    m_logic.setNodeChecked(node, item->checkState(0) == Qt::Checked);
}

void TWordCountFRM::onRowItemChanged(QTableWidgetItem* item) {
    // The row index equals the index into the logic's current rows, since showRecords fills the
    // table in their order.
    if (m_showing || item->column() != 0) return;
    m_logic.setRowChecked(static_cast<size_t>(item->row()), item->checkState() == Qt::Checked);
}

bool TWordCountFRM::eventFilter(QObject* watched, QEvent* event) {
    // Typed Latin letters go into the expression boxes in upper case.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* box = qobject_cast<QPlainTextEdit*>(watched);
        const QString text = key->text();
        // Only a single lowercase letter typed into an editable box is replaced by its upper case
        // and consumed; read-only boxes and other keys go on to the base class.
        if (box && !box->isReadOnly() && text.size() == 1 && text[0] >= 'a' && text[0] <= 'z') {
            box->insertPlainText(text.toUpper());
            return true;
        }
    }
    return TFramedDialog::eventFilter(watched, event);
}

TStatisticsResult ShowStatisticsDialog(TAppContext& ctx, const TStatisticsRequest& request, QWidget* parent) {
    TWordCountFRM dialog(ctx, request, parent);
    // Centres on the parent's screen, or the primary one without a parent; with no screen at all
    // the dialog keeps its place.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        dialog.move(screen->availableGeometry().center() - dialog.rect().center());
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The result is read while the dialog still exists, after exec returns.
    return dialog.result(accepted);
}

} // namespace norix
