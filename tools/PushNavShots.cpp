// Screenshots of the keyword push wizard (both pages, with the demo service's hot
// words) and of the navigation dialog (organization names and the discipline tree).

#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

#include "analysis/ui/KeyWordPushFRM.h"
#include "navigation/ui/NavigateForm2.h"
#include "tools/Shots.h"

namespace norix {

namespace {

void ShootKeywordPush(TShotEnv& env) {
    TKeyWordPushFRM wizard(env.ctx, "数据挖掘", {"TITLE,KEYWORD", "", ""});
    Save(wizard, "35-keyword-push-question");
    // The button fills the words table; Wait polls up to 5 s for a first row, and the row guard
    // skips picks past what arrived.
    wizard.findChild<QPushButton*>("getMoreButton")->click();
    auto* list = wizard.findChild<QTableWidget*>("wordsTableWidget");
    Wait([&] { return list->rowCount() > 0; }, 5000);
    for (int row : {0, 2})
        if (row < list->rowCount()) list->item(row, 0)->setCheckState(Qt::Checked);
    Save(wizard, "35-keyword-push-words");
}

void ShootOrganizations(TShotEnv& env) {
    TNavigateForm2 dialog(env.ctx, nkOrganization, "大学", "大学");
    dialog.show();
    auto* list = dialog.findChild<QListWidget*>("candidatesListWidget");
    // Candidates arrive asynchronously; rows 1 and 3 are checked only if that many came within 5
    // s.
    Wait([&] { return list->count() > 0; }, 5000);
    for (int row : {1, 3})
        if (row < list->count()) list->item(row)->setCheckState(Qt::Checked);
    Save(dialog, "35-navigation-organization");
}

void ShootDisciplines(TShotEnv& env) {
    TNavigateForm2 dialog(env.ctx, nkDiscipline, "", "");
    dialog.show();
    auto* tree = dialog.findChild<QTreeWidget*>("categoryTreeWidget");
    // Only the top-level item reading "工业技术" is expanded, its first child checked and scrolled to
    // the top; if none matches the tree is saved as built.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        if (top->text(0) != "工业技术") continue;
        top->setExpanded(true);
        top->child(0)->setCheckState(0, Qt::Checked);
        tree->scrollToItem(top, QAbstractItemView::PositionAtTop);
    }
    Save(dialog, "35-navigation-disciplines");
}

// Key "35-pushnav" orders these shots after "30-account" in the registry's name order.
const bool registered = RegisterShots("35-pushnav", [](TShotEnv& env) {
    ShootKeywordPush(env);
    ShootOrganizations(env);
    ShootDisciplines(env);
});

} // namespace

} // namespace norix
