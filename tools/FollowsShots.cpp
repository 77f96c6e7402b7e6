// Screenshots of the follows page (several follows, some with news) and of the topic
// recommendation page with its results, filled by the demo service.

#include <QLineEdit>
#include <QListWidget>

#include "analysis/Recommendation.h"
#include "analysis/ui/FollowsPage.h"
#include "analysis/ui/RecommendPage.h"
#include "app/ui/MainForm.h"
#include "service/AppContext.h"
#include "tools/Shots.h"

namespace norix {

namespace {

void WaitForRefresh(TFollows& follows) {
    Wait([&] { return follows.pendingRefreshes() == 0; }, 20000);
}

void ShootFollows(TShotEnv& env) {
    TFollowsPage& page = *env.main.followsPage();
    TFollows& follows = page.follows();
    const std::vector<std::string> experts = RecommendationRows(
        FetchRecommendations(env.ctx.layer(), RecommendTopic("石墨烯"), 1, RecommendKind(1)));
    std::vector<TFollowRequest> requests = {
        {0, {"清华大学", "", "", "", ""}, "", ""},
        {2, {"", "", "石墨烯", "", ""}, "", ""},
        {2, {"", "", "深度学习", "", ""}, "", ""},
        {0, {"北京大学", "", "人工智能", "", ""}, "", ""},
    };
    if (!experts.empty()) requests.push_back({1, {"", experts.front(), "", "", ""}, "", ""});
    for (const TFollowRequest& request : requests)
        page.AddFollowFromForm(request);
    env.main.navigate(4);
    WaitForRefresh(follows);
    // One follow seen already: its news mark goes, the others keep theirs.
    for (size_t row = 0; row < follows.items().size(); ++row)
        if (follows.items()[row].caption == "深度学习") follows.OpenFollow(row);
    env.main.navigate(4);
    WaitForRefresh(follows);
    page.list()->setCurrentRow(1);
    Save(env.main, "54-follows-page");
}

void ShootRecommendation(TShotEnv& env) {
    env.main.reportIconClicked(0);
    TRecommendPage& page = *env.main.recommendPage();
    page.chooseRecommendation();
    page.topicEdit()->setText("石墨烯");
    page.search();
    Save(env.main, "54-recommend-results");
}

const bool registered = RegisterShots("54-follows", [](TShotEnv& env) {
    ShootFollows(env);
    ShootRecommendation(env);
});

} // namespace

} // namespace norix
