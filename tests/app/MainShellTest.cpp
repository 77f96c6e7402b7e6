// The main window's rules: navigation, web pages loaded once, report icons, closing.
#include <gtest/gtest.h>

#include "RecordingNotifier.h"
#include "app/MainShell.h"
#include "service/ModuleUrls.h"
#include "service/SiteAddresses.h"

using namespace norix;
using namespace norix::test;

namespace {

// The first visit to pages 2, 3 and 5 loads the page's view at its address with "?UserId=42"
// appended; later visits return loadView -1, so nothing reloads.
TEST(MainShell, EachWebPageLoadsOnceWithTheUsersId) {
    TModuleUrls urls;
    urls.checkNew = "http://c/check";
    urls.academicSearch = "http://a/search";
    urls.news = "http://n/news";
    TMainShell shell;
    const struct {
        int tag;
        int view;
        const char* address;
    } first[] = {{2, wvCheckNew, "http://c/check?UserId=42"},
                 {3, wvAcademicSearch, "http://a/search?UserId=42"},
                 {5, wvNews, "http://n/news?UserId=42"}};
    for (const auto& c : first) {
        const TNavigation nav = shell.navigate(c.tag, urls, 42);
        EXPECT_EQ(nav.page, c.tag);
        EXPECT_EQ(nav.loadView, c.view);
        EXPECT_EQ(nav.address, c.address);
        EXPECT_EQ(shell.current(), c.tag);
    }
    for (int tag : {2, 3, 5})
        EXPECT_EQ(shell.navigate(tag, urls, 42).loadView, -1) << tag;
}

// The follows page is refreshed on each visit. An unknown tag such as 9 returns mpHome as its page
// but leaves the current page unchanged.
TEST(MainShell, NavigationPicturesLeadToTheirPages) {
    TModuleUrls urls;
    TMainShell shell;
    EXPECT_TRUE(shell.navigate(mpFollows, urls, 1).refreshFollows);
    EXPECT_TRUE(shell.navigate(mpFollows, urls, 1).refreshFollows); // every visit
    EXPECT_FALSE(shell.navigate(mpHome, urls, 1).refreshFollows);
    // Leaving page 6 on its progress tab: the report types bring the input tab back.
    shell.toggleInnerTab();
    EXPECT_FALSE(shell.inputTabShown());
    const TNavigation nav = shell.navigate(mpReportTypes, urls, 1);
    EXPECT_TRUE(nav.innerToInput);
    EXPECT_TRUE(shell.inputTabShown());
    EXPECT_EQ(shell.navigate(9, urls, 1).page, mpHome);
    EXPECT_EQ(shell.current(), mpReportTypes); // an unknown tag changes nothing
}

// Icons 0 and 1 open the recommendation page and 2 to 5 the report form. The form tab equals the
// tag, and the header picture is the tag followed by ".png".
TEST(MainShell, ReportIconsShowTheirFormOrTheRecommendation) {
    TMainShell shell;
    const struct {
        int tag;
        int page;
        const char* title;
    } cases[] = {{0, mpRecommend, "查机构"}, {1, mpRecommend, "找专家"}, {2, mpReport, "定主题"},
                 {3, mpReport, "查基金"},    {4, mpReport, "学科评价"},  {5, mpReport, "组合查"}};
    for (const auto& c : cases) {
        const TReportIconClick click = shell.reportIcon(c.tag);
        EXPECT_EQ(click.page, c.page);
        EXPECT_EQ(click.formTab, c.tag);
        EXPECT_EQ(click.title, c.title);
        EXPECT_EQ(click.headerPicture, std::to_string(c.tag) + ".png");
        EXPECT_EQ(click.description, ReportTypeInfo(c.tag).description);
    }
    EXPECT_STREQ(ReportTypeInfo(3).description, "分析某一科研专项或政府基金项目的相关科研产出。");
}

// Without a running report, closing is allowed without a box. With one, a question is asked whose
// default is Cancel; Cancel keeps the window open and OK lets it close.
TEST(MainShell, ClosingWhileAReportRunsAsksWithCancelAsDefault) {
    TRecordingNotifier n;
    EXPECT_TRUE(TMainShell::mayClose(false, n));
    EXPECT_TRUE(n.boxes().empty());
    n.answerQuestionsWith(TNotifier::Answer::Cancel);
    EXPECT_FALSE(TMainShell::mayClose(true, n));
    n.answerQuestionsWith(TNotifier::Answer::Ok);
    EXPECT_TRUE(TMainShell::mayClose(true, n));
    ASSERT_EQ(n.boxes().size(), 2u);
    EXPECT_EQ(n.boxes()[0].kind, "ask");
    EXPECT_EQ(n.boxes()[0].caption, "报告正在生成");
    EXPECT_EQ(n.boxes()[0].text, "报告正在生成,\r\n是否强制退出!");
    EXPECT_TRUE(n.boxes()[0].cancelDefault);
}

// The help and notice addresses are built under the base address; the video address falls back to
// base plus "video" while urls.video is empty.
TEST(MainShell, AddressesFormedFromTheBaseAddress) {
    const std::string base = "http://h:8/mds/";
    EXPECT_EQ(HelpFileAddress(base), "http://h:8/mds/help/help.doc");
    EXPECT_EQ(NoticeAddress(base), "http://h:8/mds/ad/index.html");
    TModuleUrls urls;
    EXPECT_EQ(VideoAddress(urls, base), "http://h:8/mds/video");
    urls.video = "http://v/";
    EXPECT_EQ(VideoAddress(urls, base), "http://v/");
}

} // namespace
