#pragma once
// The main window's rules without the window: which page each picture leads
// to, which web page loads once, what the report-type icons show, page 6's
// inner pager and the question before closing while a report is generated.

#include <array>
#include <string>

#include "report/ReportTypeInfo.h"

namespace norix {

class TNotifier;
struct TModuleUrls;

/// Pages of the main pager.
enum TMainPage {
    mpHome = 0,
    mpReportTypes = 1,
    mpCheckNew = 2,
    mpAcademicSearch = 3,
    mpFollows = 4,
    mpNews = 5,
    mpReport = 6,
    mpRecommend = 7
};

/// The three embedded web views.
enum TWebView { wvCheckNew = 0, wvAcademicSearch = 1, wvNews = 2 };

/// Captions of the navigation pictures 0 to 5.
extern const std::array<const char*, 6> kNavigationCaptions;

/// What a click on a navigation picture asks the window to do.
struct TNavigation {
    int page = mpHome;
    bool innerToInput = false; ///< page 6's inner pager back to its input tab
    int loadView = -1;         ///< a web view to load now (first visit only), else -1
    std::string address;       ///< its address
    bool refreshFollows = false;
};

/// What a click on a report-type icon asks the window to do.
struct TReportIconClick {
    int page = mpReport;
    int formTab = 0;
    std::string title;
    std::string description;
    std::string headerPicture; ///< file of the folder "images"
};

class TMainShell {
public:
    /// The current navigation picture (0 to 5).
    int current() const { return m_current; }

    /// `Image4Click`: the page of the tag, and a web view's first load with the
    /// module address followed by "?UserId=" and the user id.
    TNavigation navigate(int tag, const TModuleUrls& urls, int userId);
    /// `JgICOClick`: page 6 with the form of the tag, or page 7 (topic
    /// recommendation) for the organization and person icons.
    TReportIconClick reportIcon(int tag) const;

    /// Page 6's inner pager: true while the input tab shows.
    bool inputTabShown() const { return m_inputShown; }
    /// "显示隐藏": switches between the input and the progress tab; returns the new state.
    bool toggleInnerTab() {
        m_inputShown = !m_inputShown;
        return m_inputShown;
    }
    void showInputTab(bool input) { m_inputShown = input; }

    /// `FormCloseQuery`: true when the window may close. While a report is generated
    /// (`busy`) the user is asked, with Cancel as the default answer.
    static bool mayClose(bool busy, TNotifier& notifier);

private:
    int m_current = 0;
    bool m_inputShown = true;
    std::array<bool, 3> m_loaded{}; ///< the web views loaded so far
};

} // namespace norix
