// The output statistics dialog on "查询" with the demo service's counts, and on
// "筛选" with a record page and its organizations expanded.

#include <QTreeWidget>

#include "tools/Shots.h"
#include "analysis/ui/WordCountFRM.h"

namespace norix {

namespace {

const bool registered = RegisterShots("40-stats", [](TShotEnv& env) {
    TStatisticsRequest request;
    request.chapterKey = "k2.1.1";
    request.subject = "数据挖掘";
    TWordCountFRM dialog(env.ctx, request);
    dialog.show();
    TWordCountLogic& logic = dialog.logic();
    Wait([&] { return logic.countLabel(0) != "0" && !logic.boxText(1).empty(); }, 15000);
    Save(dialog, "40-stats-query");

    logic.clickCount(0);
    if (QTreeWidget* tree = dialog.findChild<QTreeWidget*>("facetTree"))
        if (QTreeWidgetItem* root = tree->topLevelItem(0)) root->child(0)->setExpanded(true);
    Wait([&] { return logic.group(1).loaded; }, 15000);
    Save(dialog, "41-stats-filter");
});

} // namespace

} // namespace norix
