/*
 * Builds the navigation dialog around a TNavigationLogic. Depending on disciplines(), the
 * constructor builds either the name-search panel (edit, candidate list, select-all) or the
 * discipline tree, never both, so only that panel's widget pointers are non-null. The first
 * showEvent either loads the categories or optionally starts a search, and findNames asks the
 * logic to navigate and then redraws the list. The add button collects the tick states in display
 * order and hands them to the logic, which returns the new field text or nothing; only a returned
 * text closes the dialog. ShowNavigation places the dialog under a field, runs it modally and
 * copies a changed text back.
 */
#include "navigation/ui/NavigateForm2.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "service/AppContext.h"
#include "uikit/DialogParts.h"
#include "uikit/QtText.h"

namespace norix {

namespace {

// Fixed dialog size in pixels, applied through setFixedSize, so the user cannot resize the dialog.
constexpr int kWidth = 380;
constexpr int kHeight = 440;

/// Enter belongs to the edit, so no button of this dialog answers it.
QPushButton* PlainButton(const QString& caption, const QString& objectName, QWidget* parent) {
    QPushButton* button = MakeButton(caption, objectName, parent);
    button->setAutoDefault(false);
    return button;
}

// Maps a Qt tristate to TTick; a top-level discipline whose children are mixed arrives as Partly.
TTick Tick(Qt::CheckState state) {
    if (state == Qt::Checked) return TTick::Ticked;
    return state == Qt::PartiallyChecked ? TTick::Partly : TTick::Unticked;
}

} // namespace

TNavigateForm2::TNavigateForm2(TAppContext& context, int kind, const std::string& startText,
                               std::string fieldText, bool fundPage, QWidget* parent)
    : TFramedDialog("知识获取五要素导航", Q(context.titlePicturePath()), parent),
      m_logic(context, kind, startText, fundPage), m_fieldText(std::move(fieldText)) {
    auto* layout = new QVBoxLayout(body());
    SetBodyMargins(layout);
    // Only one panel is built, so code that touches m_edit, m_candidates or m_selectAll must stay
    // on the names path, and code that touches m_tree on the discipline path.
    layout->addWidget(m_logic.disciplines() ? disciplinePanel() : namesPanel());
    setFixedSize(kWidth, kHeight);
}

QCheckBox* TNavigateForm2::checkBox(const QString& caption, const QString& objectName, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(objectName);
    box->setAccessibleName(SpokenName(caption));
    return box;
}

// Both panels call this, so m_clearExisting is set whichever panel is built; `add` is that panel's
// own add handler.
void TNavigateForm2::addCloseRow(QBoxLayout* layout, QWidget* parent, void (TNavigateForm2::*add)()) {
    m_clearExisting = checkBox("清空已有条件", "clearExistingCheckBox", parent);
    QPushButton* addButton = PlainButton("添加(&A)", "addButton", parent);
    QPushButton* close = PlainButton("关闭(&X)", "closeDialogButton", parent);
    connect(addButton, &QPushButton::clicked, this, add);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* row = ButtonRow({addButton, close});
    // Puts the clear-existing box in front of the buttons, in the same row.
    row->insertWidget(0, m_clearExisting);
    layout->addLayout(row);
}

QWidget* TNavigateForm2::namesPanel() {
    auto* panel = new QWidget(body());
    panel->setObjectName("namesPanel");
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* search = new QHBoxLayout;
    // The prompt is real text, not a placeholder; showEvent selects it so that the first keystroke
    // replaces it.
    m_edit = new QLineEdit(kNavigationEditPrompt, panel);
    m_edit->setObjectName("keywordLineEdit");
    m_edit->setToolTip("输入完毕可以直接回车代替点击导航按钮");
    m_edit->setAccessibleName("导航关键词");
    QPushButton* go = PlainButton("导航", "navigateButton", panel);
    // Enter and the navigate button share one handler; PlainButton keeps Enter from also pressing
    // a default button.
    connect(m_edit, &QLineEdit::returnPressed, this, &TNavigateForm2::findNames);
    connect(go, &QPushButton::clicked, this, &TNavigateForm2::findNames);
    search->addWidget(m_edit, 1);
    search->addWidget(go);
    layout->addLayout(search);

    m_candidates = new QListWidget(panel);
    m_candidates->setObjectName("candidatesListWidget");
    m_candidates->setAccessibleName("导航列表");
    layout->addWidget(m_candidates, 1);
    m_selectAll = checkBox("全选", "selectAllCheckBox", panel);
    // clicked fires only on user clicks, so ticking single list items never drives tickAllNames.
    connect(m_selectAll, &QCheckBox::clicked, this, &TNavigateForm2::tickAllNames);
    layout->addWidget(m_selectAll);
    addCloseRow(layout, panel, &TNavigateForm2::addTickedNames);
    return panel;
}

QWidget* TNavigateForm2::disciplinePanel() {
    auto* panel = new QWidget(body());
    panel->setObjectName("disciplinePanel");
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tree = new QTreeWidget(panel);
    m_tree->setObjectName("categoryTreeWidget");
    m_tree->setAccessibleName("学科分类");
    m_tree->setHeaderHidden(true);
    layout->addWidget(m_tree, 1);
    addCloseRow(layout, panel, &TNavigateForm2::addTickedDisciplines);
    return panel;
}

void TNavigateForm2::showEvent(QShowEvent* event) {
    TFramedDialog::showEvent(event);
    // Later shows, after a hide, keep the state already loaded, so this setup runs only once.
    if (m_shown) return;
    m_shown = true;
    if (m_logic.disciplines()) {
        m_logic.loadCategories();
        showCategories();
        return;
    }
    m_edit->setFocus();
    m_edit->selectAll();
    if (!m_logic.navigatesOnShow()) return;
    m_edit->setText(Q(m_logic.initialText()));
    // Navigate once the dialog is on screen, so that it repaints while the request runs.
    QTimer::singleShot(0, this, &TNavigateForm2::findNames);
}

void TNavigateForm2::findNames() {
    // On failure, the previous list stays as it was and focus returns to the edit so the text can
    // be corrected.
    if (!m_logic.navigate(m_edit->text().toStdString())) {
        m_edit->setFocus();
        return;
    }
    showCandidates();
}

// Only the widgets change here; the logic sees the ticks only when they are added.
void TNavigateForm2::tickAllNames(bool ticked) {
    for (int i = 0; i < m_candidates->count(); ++i)
        m_candidates->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void TNavigateForm2::showCandidates() {
    // The list is rebuilt from the logic's candidates in order, all unticked, so row i matches
    // candidates()[i], which addTickedNames relies on.
    m_candidates->clear();
    for (const std::string& name : m_logic.candidates()) {
        auto* item = new QListWidgetItem(Q(name), m_candidates);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void TNavigateForm2::showCategories() {
    m_tree->clear();
    for (const TCategory& c : m_logic.categories()) {
        auto* top = new QTreeWidgetItem(m_tree, {Q(c.name)});
        // Auto-tristate makes a top item follow its children: all ticked gives Checked, and some
        // ticked gives PartiallyChecked.
        top->setFlags(top->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        top->setCheckState(0, Qt::Unchecked);
        for (const TCategory& sub : c.subs) {
            auto* child = new QTreeWidgetItem(top, {Q(sub.name)});
            child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
            child->setCheckState(0, Qt::Unchecked);
        }
    }
}

void TNavigateForm2::addTickedNames() {
    std::vector<bool> ticked;
    for (int i = 0; i < m_candidates->count(); ++i)
        ticked.push_back(m_candidates->item(i)->checkState() == Qt::Checked);
    accept(m_logic.addNames(ticked, m_clearExisting->isChecked(), m_fieldText));
}

void TNavigateForm2::addTickedDisciplines() {
    std::vector<TTick> ticks;
    // Flattened as each top item followed by its children, the same walk showCategories made over
    // categories(); e.g. tops with 2 and 1 children give 5 ticks: top0, its two children, top1,
    // its child.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* top = m_tree->topLevelItem(i);
        ticks.push_back(Tick(top->checkState(0)));
        for (int j = 0; j < top->childCount(); ++j)
            ticks.push_back(Tick(top->child(j)->checkState(0)));
    }
    accept(m_logic.addDisciplines(ticks, m_clearExisting->isChecked(), m_fieldText));
}

void TNavigateForm2::accept(const std::optional<std::string>& text) {
    // If the logic returns no text, the dialog stays open; otherwise the text is stored for
    // newText() and the dialog closes as accepted.
    if (!text) return;
    m_newText = text;
    QDialog::accept();
}

bool ShowNavigation(TAppContext& context, int kind, const std::string& startText, QWidget* field,
                    std::string& fieldText, bool fundPage) {
    // The opener's rule again, so that a caller handing over the field's raw text gets the same dialog.
    TNavigateForm2 dialog(context, kind, NavigationStartText(startText), fieldText, fundPage,
                          field ? field->window() : nullptr);
    if (field) {
        const QPoint bottomLeft = field->mapToGlobal(QPoint(0, field->height()));
        // Aligns the dialog's right edge 4 pixels inside the field's right edge, with its top at
        // the field's bottom; e.g. a field at x=100 that is 300 wide, with the 380-wide dialog,
        // gives x=16.
        dialog.move(bottomLeft.x() + field->width() - dialog.width() - 4, bottomLeft.y());
    }
    dialog.exec();
    // A cancel, or the same text as before, counts as no change and leaves fieldText untouched.
    if (!dialog.newText() || *dialog.newText() == fieldText) return false;
    fieldText = *dialog.newText();
    return true;
}

} // namespace norix
