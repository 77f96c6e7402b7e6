// Screenshots of the similar-organization dialog in both modes with the demo
// service's candidates, and of the suggestion list open under a field.

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <pugixml.hpp>

#include "analysis/ui/SuggestionList.h"
#include "navigation/SimilarOrgsLogic.h"
#include "navigation/ui/SelectSimilarForm.h"
#include "service/AppContext.h"
#include "tools/Shots.h"

namespace norix {

namespace {

/// The most prolific author of an organization in the demo store.
std::string TopAuthorOf(TAppContext& ctx, const std::string& org) {
    // Asks the demo store for an author facet over journal records that match the organization,
    // keeping only the top bucket.
    TEsFacetsArgs args;
    args.indexName = "ov_mds_chn_qikan";
    args.queryString = "ORG_ANYNAME:\"" + org + "\"";
    args.facets = "AU";
    args.size = 1;
    args.fm = "1";
    pugi::xml_document doc;
    doc.load_string(ctx.data().GetEsFacets(args).answer.c_str());
    // Takes the Name of the first AU Item in the XML answer; pugixml returns an empty string if
    // parsing fails or a node is missing.
    return doc.document_element().child("AU").child("Item").child_value("Name");
}

// Wraps the candidates in a choice for the given mode and saves the selection form built on it.
void ShootDialog(TAppContext& ctx, TSimilarMode mode, const std::vector<std::string>& candidates,
                 const QString& name) {
    TSimilarOrgsChoice choice(mode, candidates, ctx.notifier());
    TselectSimilarForm form(ctx, choice);
    Save(form, name);
}

void ShootSuggestions(TAppContext& ctx) {
    QWidget page;
    page.setObjectName("suggestionShotPage");
    page.resize(560, 420);
    // The layout, label, field and list are parented to the stack page, so Qt frees them when it
    // goes out of scope.
    auto* layout = new QVBoxLayout(&page);
    layout->addWidget(new QLabel("机构名称：", &page));
    auto* field = new QLineEdit(&page);
    field->setFixedWidth(320);
    layout->addWidget(field);
    layout->addStretch(1);
    auto* list = new TSuggestionList(ctx, &page);
    list->attach(field, skOrganization);
    page.show();
    // The text is set after attach and show; the wait stops once the list is visible or after 10
    // seconds, and the page is saved either way.
    field->setText("北京大学 清");
    Wait([&] { return list->isVisible(); }, 10000);
    Save(page, "61-suggestion-list");
}

// A static initialiser registers this group, which runs in name order among the others.
const bool registered = RegisterShots("60-similar", [](TShotEnv& env) {
    TAppContext& ctx = env.ctx;
    TSimilarOrgsLogic logic(ctx.settings(), ctx.layer(), ctx.notifier(), ctx.runner(), nullptr);
    logic.setUid(ctx.users().user().uid);
    ShootDialog(ctx, TSimilarMode::Similar, logic.searchSimilar("清华大学+北京大学").candidates,
                "60-similar-orgs");
    // The author-orgs shot uses the top author of one of the two organizations searched above.
    const std::string author = TopAuthorOf(ctx, "清华大学");
    ShootDialog(ctx, TSimilarMode::AuthorOrgs, logic.searchAuthorOrgs(author).candidates, "60-author-orgs");
    ShootSuggestions(ctx);
});

} // namespace

} // namespace norix
