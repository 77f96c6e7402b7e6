/*
 * TFollows keeps the follows list and drives adding, removing, opening and refreshing follows
 * against the service. Refresh starts one AttentionDataUpdateThread task whose list and news-count
 * answers replace m_items and then mark news from the seen counts in settings. AddFollow and
 * RemoveFollows run their service calls through the blocking runner, post to AttentionFactory.ashx
 * and end with a Refresh. Every change reaches the page through changed(), and failures reach it
 * through the notifier.
 */
#include "analysis/Follows.h"

#include <stdexcept>

#include "analysis/AttentionDataUpdateThread.h"
#include "base/BlockingRunner.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "report/ChapterCatalogue.h"
#include "report/DataFactoryThread.h"
#include "service/DataInterface.h"
#include "service/Notifier.h"
#include "service/UserService.h"

namespace norix {

namespace {

// Shown for both failed add paths: no expression from the catalogue, and an add answer other than
// "1".
constexpr const char* kAddFailed = "添加关注失败！";

// Add and remove: 30000 ms, through the proxy, one repeat.
const TSimplePost kChangePost{"AttentionFactory.ashx", 30000, true, true};

// The first catalogue entry's expression, or nothing when the answer holds no entry.
std::optional<std::string> FirstExpression(const TRequestResult& answer) {
    if (!answer.ok) return std::nullopt;
    try {
        // Any exception while parsing ends in nullopt below, so AddFollow shows one failure
        // message whatever went wrong.
        const TDirList entries = ParseCatalogue(answer.answer, "", nullptr);
        if (!entries.empty()) return entries.front()->PingString;
    } catch (const std::exception&) {
        // A broken catalogue is no catalogue.
    }
    return std::nullopt;
}

} // namespace

TFollows::TFollows(const TRequestLayer& layer, const TDataInterface& data, const TSettings& settings,
                   TNotifier& notifier, const TUserService& users, TPoster& poster, TTaskPool& pool,
                   TBlockingRunner& runner, bool diagnostic, std::function<std::string()> pageAddress)
    : m_layer(layer), m_data(data), m_settings(settings), m_notifier(notifier), m_users(users),
      m_poster(poster), m_pool(pool), m_runner(runner), m_diagnostic(diagnostic),
      m_pageAddress(std::move(pageAddress)) {}

std::string TFollows::userId() const {
    return std::to_string(m_users.user().uid);
}

void TFollows::Refresh() {
    // Lowered only in countsArrived, so pendingRefreshes counts refreshes whose counts answer has
    // not been handled; a list answer alone does not lower it.
    ++m_pending;
    const TDelivery toList = m_life.delivery(m_poster);
    // Neither answer is handled on the task's thread: each callback wraps its handler and passes
    // it to toList, the delivery taken from m_life for m_poster.
    AttentionDataUpdateThread::Start(
        m_pool, SnapshotLayer(m_layer), userId(),
        [toList, this](TRequestResult r) { toList([this, r = std::move(r)] { listArrived(r); }); },
        [toList, this](TRequestResult r) { toList([this, r = std::move(r)] { countsArrived(r); }); });
}

void TFollows::listArrived(const TRequestResult& result) {
    if (Trim(result.answer).empty()) return;
    m_items = ParseFollowList(result.answer);
    changed();
}

void TFollows::countsArrived(const TRequestResult& result) {
    --m_pending;
    // A failed counts request only shows the error and sends no change; m_pending is already
    // lowered.
    if (!result.ok) {
        m_notifier.notice(result.error);
        return;
    }
    std::string failure;
    try {
        ApplyFollowCounts(m_items, ParseFollowCounts(result.answer), m_settings);
    } catch (const std::exception& e) {
        failure = e.what(); // the marks set before it stay
    }
    // The change goes out before the notice, so the marks set before a bad value are already shown
    // when the message appears.
    changed();
    if (!failure.empty()) m_notifier.notice(failure);
}

void TFollows::keepSeenCounts(const std::function<void()>& write) {
    try {
        write();
    } catch (const SettingsWriteError& e) {
        // The follow is still opened or removed; only its news mark may come back.
        m_notifier.error(e.what());
    }
}

void TFollows::changed() {
    if (onChanged) onChanged();
}

TAddOutcome TFollows::AddFollow(const TFollowRequest& request, bool busy,
                                const std::function<bool()>& inputCheck) {
    // The steps run in a fixed order: busy test, the form's check, catalogue request,
    // confirmation, add request; each early return skips every later request.
    if (busy) {
        m_notifier.notice("报告生成未结束，请结束后在重新生成！");
        return TAddOutcome::Busy;
    }
    if (inputCheck && !inputCheck()) return TAddOutcome::Invalid;
    const int type = FollowType(request.tab);
    const std::string keywords = FollowKeywords(request.tab, request.fields);
    TGuanZPingsArgs args;
    args.DirType = request.tab + 1;
    args.JgName = request.fields.org;
    args.ZtName = request.fields.topic;
    args.XkName = request.fields.discipline;
    args.RwName = request.fields.person;
    args.JjName = request.fields.fund;
    args.UserFixedField = request.userFixedField;
    args.HxkField = request.hxkField;
    args.SearchMain = 1;
    TRequestResult catalogue;
    // The lambda fills catalogue through its reference capture, and FirstExpression reads it right
    // after run returns.
    m_runner.run([&] { catalogue = m_data.Get_NorixGuanZPings(args); });
    const std::optional<std::string> expression = FirstExpression(catalogue);
    if (!expression) {
        m_notifier.error(kAddFailed);
        return TAddOutcome::Failed;
    }
    if (m_notifier.question(FollowAddQuestion(keywords, *expression, m_diagnostic)) != TNotifier::Answer::Ok)
        return TAddOutcome::Cancelled;
    TRequestResult added;
    m_runner.run([&] {
        added = m_layer.simplePost(kChangePost, {{"type", "isatt"},
                                                 {"uid", userId()},
                                                 {"AType", std::to_string(type)},
                                                 {"AKeywords", keywords},
                                                 {"ExpandStr", *expression}});
    });
    // Only an answer that is exactly "1" after trimming counts as added.
    if (Trim(added.answer) != "1") {
        m_notifier.error(kAddFailed);
        return TAddOutcome::Failed;
    }
    Refresh();
    m_notifier.message("成功添加关注！");
    return TAddOutcome::Added;
}

bool TFollows::RemoveFollows(const std::vector<size_t>& rows) {
    if (m_notifier.question("确定取消当前选中的关注吗?") != TNotifier::Answer::Ok) return false;
    for (size_t row : rows) {
        if (row >= m_items.size()) continue;
        // Copied out of the list; the row's seen count is erased before the remove request is
        // sent.
        const TFollowItem item = m_items[row];
        keepSeenCounts([&] { EraseSeenCount(m_settings, item.caption); });
        // FollowTypeOfIcon gives the type whether or not the icon is marked; AKeywords is that
        // digit, "_" and the trimmed caption, so type 3 with caption " X " gives "3_X".
        const std::string type = std::to_string(FollowTypeOfIcon(item.icon));
        m_runner.run([&] {
            m_layer.simplePost(kChangePost, {{"type", "attdel"},
                                             {"uid", userId()},
                                             {"AType", type},
                                             {"AKeywords", type + "_" + Trim(item.caption)}});
        });
    }
    Refresh();
    return true;
}

std::optional<std::string> TFollows::OpenFollow(std::optional<size_t> row) {
    if (!row || *row >= m_items.size()) return std::nullopt;
    TFollowItem& item = m_items[*row];
    if (item.newsCount > 0) {
        keepSeenCounts([&] { WriteSeenCount(m_settings, item.caption, item.newsCount); });
        // Drops the news offset: a type-3 follow with news has icon 8, 8 % 6 is 2, and the address
        // below gets type 2 + 1 = 3; an unmarked icon stays as it is.
        item.icon %= kFollowTypes;
        changed();
    }
    return FollowPageUrl(m_pageAddress(), item.icon + 1, item.caption, userId());
}

} // namespace norix
