#include "app/MainShell.h"

#include "app/ModuleUrls.h"
#include "service/Notifier.h"

namespace norix {

const std::array<const char*, 6> kNavigationCaptions = {"首页",     "创新报告", "辅助查新",
                                                        "学术搜索", "我的关注", "前沿科技"};

const TReportTypeInfo& ReportTypeInfo(int tag) {
    static const TReportTypeInfo kTypes[] = {
        {"查机构", "某一机构的科研产出、专家等情况分析报告"},
        {"找专家", "领域专家的科研创新、及学术影响分析"},
        {"定主题", "科研主题现状及趋势分析，可用于选项、开题、发现领域专家等科研工作。"},
        {"查基金", "分析某一科研专项或政府基金项目的相关科研产出。"},
        {"学科评价", "对某一学科的科研状况进行分析"},
        {"组合查", "可通过多项组合产生相关科研产出分析报告。"},
    };
    return kTypes[tag >= 0 && tag < 6 ? tag : 0];
}

TNavigation TMainShell::navigate(int tag, const TModuleUrls& urls, int userId) {
    TNavigation nav;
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
    if (view >= 0 && !m_loaded[static_cast<size_t>(view)]) {
        m_loaded[static_cast<size_t>(view)] = true;
        nav.loadView = view;
        nav.address = *address + "?UserId=" + std::to_string(userId);
    }
    return nav;
}

TReportIconClick TMainShell::reportIcon(int tag) const {
    TReportIconClick click;
    const int t = tag >= 0 && tag < 6 ? tag : 0;
    click.formTab = t;
    click.title = ReportTypeInfo(t).title;
    click.description = ReportTypeInfo(t).description;
    click.headerPicture = std::to_string(t) + ".png";
    click.page = t <= 1 ? mpRecommend : mpReport;
    return click;
}

bool TMainShell::mayClose(bool busy, TNotifier& notifier) {
    if (!busy) return true;
    return notifier.ask("报告正在生成", "报告正在生成,\r\n是否强制退出!", true) == TNotifier::Answer::Ok;
}

std::string TMainShell::VideoAddress(const TModuleUrls& urls, const std::string& base) {
    return urls.video.empty() ? base + "video" : urls.video;
}

} // namespace norix
