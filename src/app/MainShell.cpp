/*
 * Turns clicks on the main window's navigation pictures and report-type icons into plain result
 * structs that the window then applies. It keeps three pieces of state: the current picture, the
 * inner pager's tab and which web views have loaded. navigate updates that state and returns the
 * page to show, whether to reset the inner pager and whether a web view loads for the first time.
 * reportIcon keeps no state, and mayClose asks the notifier only while busy.
 */
#include "app/MainShell.h"

#include "service/ModuleUrls.h"
#include "service/Notifier.h"

namespace norix {

const std::array<const char*, 6> kNavigationCaptions = {"首页",     "创新报告", "辅助查新",
                                                        "学术搜索", "我的关注", "前沿科技"};

TNavigation TMainShell::navigate(int tag, const TModuleUrls& urls, int userId) {
    TNavigation nav;
    // A tag outside 0 to 5 returns a default TNavigation (home page, nothing to load) and leaves
    // the current picture unchanged.
    if (tag < 0 || tag > 5) return nav;
    m_current = tag;
    nav.page = tag;
    if (tag == mpReportTypes) {
        nav.innerToInput = true;
        m_inputShown = true;
    }
    const std::string* address = nullptr;
    int view = -1;
    switch (tag) {
    case mpCheckNew:
        view = wvCheckNew, address = &urls.checkNew;
        break;
    case mpAcademicSearch:
        view = wvAcademicSearch, address = &urls.academicSearch;
        break;
    case mpNews:
        view = wvNews, address = &urls.news;
        break;
    case mpFollows:
        nav.refreshFollows = true;
        break;
    default:
        break;
    }
    // A web view loads only on its first visit. With userId 42 and checkNew "x/check", the first
    // click on tag 2 gives loadView 0 and address "x/check?UserId=42"; later clicks give loadView
    // -1.
    if (view >= 0 && !m_loaded[static_cast<size_t>(view)]) {
        m_loaded[static_cast<size_t>(view)] = true;
        nav.loadView = view;
        nav.address = *address + "?UserId=" + std::to_string(userId);
    }
    return nav;
}

TReportIconClick TMainShell::reportIcon(int tag) const {
    TReportIconClick click;
    // A tag outside 0 to 5 falls back to form 0.
    const int t = tag >= 0 && tag < 6 ? tag : 0;
    click.formTab = t;
    click.title = ReportTypeInfo(t).title;
    click.description = ReportTypeInfo(t).description;
    click.headerPicture = std::to_string(t) + ".png";
    // Tags 0 and 1 lead to the recommendation page 7; tags 2 to 5 lead to report page 6.
    click.page = t <= 1 ? mpRecommend : mpReport;
    return click;
}

bool TMainShell::mayClose(bool busy, TNotifier& notifier) {
    if (!busy) return true;
    return notifier.ask("报告正在生成", "报告正在生成,\r\n是否强制退出!", true) == TNotifier::Answer::Ok;
}

} // namespace norix
