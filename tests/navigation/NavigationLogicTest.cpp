// The navigation dialog without a display: the start text, the four name
// requests and their candidates, the category file and the tree's codes, and the
// field text a choice turns into.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DialogsFixture.h"
#include "navigation/NavigationLogic.h"

namespace norix::test {

namespace {

// Builds a guidance answer with the names separated by '%', in CDATA under an element named by
// `root`. Later tests pass the name "root" for every kind and still get candidates, so the
// element's name is not checked.
std::string Guidance(const std::string& root, const std::string& names) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Guidance><" + root + "><![CDATA[" + names + "]]></" +
           root + "></Guidance>";
}

// Each C holds its code in myID, its name in Cap/N's myValue and its children under Kids. The
// wrapper element and the Description before the list test that the list is found by its position
// as the last element, not by its name.
const char* const kCategories = R"(<?xml version="1.0" encoding="utf-8"?>
<Any>
  <Description>ignored</Description>
  <!-- the last element holds the categories -->
  <List>
    <C myID="T">
      <Cap><N myValue="工业技术"/></Cap>
      <Kids>
        <C myID="TP"><Cap><N myValue="自动化技术、计算机技术"/></Cap><Kids/></C>
        <C myID="TN"><Cap><N myValue="无线电电子学、电信技术"/></Cap><Kids/></C>
        <C myID="TQ"><Cap><N myValue="化学工业"/></Cap><Kids/></C>
      </Kids>
    </C>
    <C myID="Z"><Cap><N myValue="综合性图书"/></Cap><Kids></Kids></C>
  </List>
</Any>)";

class NavigationLogicTest : public DialogsFixture {
protected:
    // Every later request to the guidance service gets this body until it is replaced.
    void answer(const std::string& body) {
        service.on("GuidanceFactory.ashx", [body](const TRecordedRequest&) { return TReply::Ok(body); });
    }
    std::vector<TTick> ticks(std::initializer_list<TTick> t) { return t; }
};

} // namespace

// The text is trimmed, and text holding an expression operator such as "+" or "*" gives an empty
// start text, as blank text does.
TEST(NavigationText, StartTextIsTrimmedAndDropsExpressions) {
    EXPECT_EQ(NavigationStartText("  清华大学 "), "清华大学");
    EXPECT_EQ(NavigationStartText("A+B"), "");
    EXPECT_EQ(NavigationStartText("数据*"), "");
    EXPECT_EQ(NavigationStartText(" "), "");
}

TEST(NavigationText, CandidatesLoseCurlyQuotesAndWideParentheses) {
    // Full-width parentheses become ASCII ones and the outer spaces go.
    EXPECT_EQ(CleanCandidate(" 北京大学（医学部） "), "北京大学(医学部)");
    // Curly quotes are removed, not replaced.
    EXPECT_EQ(CleanCandidate("“863”计划"), "863计划");
}

TEST(NavigationText, CombiningWithTheFieldText) {
    const std::string hint = NavigationPlaceholder(nkOrganization);
    struct Case {
        std::string field;
        bool clear, plain;
        std::string expected;
    };
    // The rules, traced: a real field text with clear off is ORed with the new names inside
    // parentheses; clear drops the field text; an empty field or the placeholder yields just the
    // new names; plain drops the parentheses.
    const Case cases[] = {
        {"清华大学", false, false, "(清华大学 OR A OR B)"},
        {" 清华大学 ", true, false, "A OR B"},
        {"", false, false, "A OR B"},
        {hint, false, false, "A OR B"},
        {"国家自然科学基金", false, true, "国家自然科学基金 OR A OR B"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CombineFieldText(c.field, "A OR B", hint, c.clear, c.plain), c.expected) << c.field;
}

TEST_F(NavigationLogicTest, EachKindSendsItsRequestToTheGuidanceFactory) {
    // Kind i sends type=i+1 with its own root parameter. Organizations search NAME and OLDNAME,
    // persons NAME only, topics the bare word, and funds TITLE with the word in quotes. The word
    // is trimmed and percent-encoded, and each body ends with count=100&.
    const std::vector<std::string> expected = {
        "type=1&orgroot=NAME%3A%E6%B8%85%E5%8D%8E+OR+OLDNAME%3A%E6%B8%85%E5%8D%8E&count=100&",
        "type=2&auroot=NAME%3A%E6%B8%85%E5%8D%8E&count=100&",
        "type=3&keyroot=%E6%B8%85%E5%8D%8E&count=100&",
        "type=4&funroot=TITLE%3A%22%E6%B8%85%E5%8D%8E%22&count=100&",
    };
    // expected is indexed by kind, so this relies on nkOrganization being 0 and the four kinds
    // following one another up to nkFund.
    for (int kind = nkOrganization; kind <= nkFund; ++kind) {
        service.clearRequests();
        TNavigationLogic logic(*ctx, kind, "");
        EXPECT_TRUE(logic.navigate("  清华 "));
        const auto sent = requestsTo("GuidanceFactory.ashx");
        ASSERT_FALSE(sent.empty()) << kind;
        EXPECT_EQ(sent[0].body, expected[size_t(kind)]) << kind;
        EXPECT_EQ(sent[0].method, "POST");
    }
}

TEST_F(NavigationLogicTest, CandidatesFollowTheAnswerWithoutTheStartText) {
    // The doubled "%%" gives a blank item, which is dropped. Repeats are dropped, and so is every
    // copy of the start text, even with spaces around it. That leaves two of the six items.
    answer(
        Guidance("orgroot", " 清华大学 %北京大学（医学部）%“北京协和医学院”%%北京大学（医学部）%清华大学"));
    TNavigationLogic logic(*ctx, nkOrganization, "清华大学");
    EXPECT_TRUE(logic.navigatesOnShow());
    EXPECT_TRUE(logic.navigate("清华大学"));
    EXPECT_EQ(logic.candidates(), (std::vector<std::string>{"北京大学(医学部)", "北京协和医学院"}));
    EXPECT_TRUE(notifier.boxes().empty());
}

TEST_F(NavigationLogicTest, OpeningOnAPlaceholderOrNothingDoesNotNavigate) {
    for (int kind = nkOrganization; kind <= nkFund; ++kind) {
        // Neither an empty text nor any kind's placeholder triggers navigation when the dialog
        // opens.
        EXPECT_FALSE(TNavigationLogic(*ctx, kind, "").navigatesOnShow());
        for (int hint = nkOrganization; hint <= nkFund; ++hint)
            EXPECT_FALSE(TNavigationLogic(*ctx, kind, NavigationPlaceholder(hint)).navigatesOnShow());
        EXPECT_TRUE(TNavigationLogic(*ctx, kind, "计算机").navigatesOnShow());
    }
    // A discipline code does not navigate on show either, because disciplines come from the
    // category file.
    EXPECT_FALSE(TNavigationLogic(*ctx, nkDiscipline, "TP18").navigatesOnShow());
}

TEST_F(NavigationLogicTest, ABlankEditAsksForAWordAndSendsNothing) {
    TNavigationLogic logic(*ctx, nkTopic, "");
    EXPECT_FALSE(logic.navigate("   "));
    EXPECT_EQ(notifier.texts("notice"), std::vector<std::string>{"请输入导航关键词！"});
    // A blank word raises a notice and sends no request.
    EXPECT_EQ(service.requestCount(), 0u);
}

TEST_F(NavigationLogicTest, EmptyAnswersShowTheKindsMessageAndOnlyPersonsKeepTheirList) {
    // The messages are indexed by kind, in the same order as the kinds.
    const char* const messages[] = {"没有导航到相关机构名称！", "没有导航到相关人物名称！",
                                    "没有导航到相关主题词！", "没有导航到相关基金名称！"};
    for (int kind = nkOrganization; kind <= nkFund; ++kind) {
        notifier.clear();
        answer(Guidance("root", "甲%乙"));
        TNavigationLogic logic(*ctx, kind, "");
        logic.navigate("x");
        ASSERT_EQ(logic.candidates().size(), 2u);
        answer("<Guidance><root></root></Guidance>");
        logic.navigate("y");
        // An empty answer after a full one clears the list for every kind except persons, whose
        // two earlier candidates stay. Each kind shows its own notice.
        EXPECT_EQ(logic.candidates().size(), kind == nkPerson ? 2u : 0u) << kind;
        EXPECT_EQ(notifier.texts("notice"), std::vector<std::string>{messages[kind]});
    }
    notifier.clear();
    // A server error is handled like an empty answer and shows the kind's notice.
    service.always(TReply::Status(500));
    TNavigationLogic failed(*ctx, nkFund, "");
    failed.navigate("x");
    EXPECT_EQ(notifier.texts("notice"), std::vector<std::string>{"没有导航到相关基金名称！"});
}

TEST_F(NavigationLogicTest, AddingNamesJoinsTheTickedOnesWithoutParentheses) {
    answer(Guidance("orgroot", "北京大学（医学部）%北京协和医学院%复旦大学"));
    TNavigationLogic logic(*ctx, nkOrganization, "清华大学");
    logic.navigate("清华大学");
    // The ticks follow the candidate order, so the first two names are added and the third is not.
    const std::vector<bool> ticked{true, true, false};
    // Parentheses inside a name are removed when it is added, so 北京大学（医学部） becomes 北京大学医学部. The
    // field text then combines as CombineFieldText does.
    EXPECT_EQ(logic.addNames(ticked, false, "清华大学"), "(清华大学 OR 北京大学医学部 OR 北京协和医学院)");
    EXPECT_EQ(logic.addNames(ticked, true, "清华大学"), "北京大学医学部 OR 北京协和医学院");
    EXPECT_EQ(logic.addNames({false, false, true}, false, NavigationPlaceholder(nkOrganization)), "复旦大学");
    EXPECT_TRUE(notifier.boxes().empty());
}

TEST_F(NavigationLogicTest, FundsAreOredOnWithoutParentheses) {
    // For funds the field text is ORed on without parentheses, even with clear and plain both off.
    answer(Guidance("funroot", "国家重点研发计划%863计划"));
    TNavigationLogic logic(*ctx, nkFund, "");
    logic.navigate("计划");
    EXPECT_EQ(logic.addNames({true, true}, false, "国家自然科学基金"),
              "国家自然科学基金 OR 国家重点研发计划 OR 863计划");
}

TEST_F(NavigationLogicTest, AddingWithNothingTickedShowsTheKindsMessage) {
    const char* const messages[] = {"请勾选导航列表项的机构名称", "请勾选导航列表项的人物姓名",
                                    "请勾选导航列表项的主题词", "请勾选导航列表项的基金名称"};
    answer(Guidance("root", "甲%乙"));
    for (int kind = nkOrganization; kind <= nkFund; ++kind) {
        notifier.clear();
        TNavigationLogic logic(*ctx, kind, "");
        logic.navigate("x");
        // With nothing ticked the result is nullopt, which leaves the field as it was, and the
        // kind's own notice appears.
        EXPECT_EQ(logic.addNames({false, false}, false, "old"), std::nullopt);
        EXPECT_EQ(notifier.texts("notice"), std::vector<std::string>{messages[kind]});
    }
}

TEST_F(NavigationLogicTest, CategoryFileIsReadByPosition) {
    const std::vector<TCategory> tree = ReadCategories(kCategories);
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0].code, "T");
    EXPECT_EQ(tree[0].name, "工业技术");
    ASSERT_EQ(tree[0].subs.size(), 3u);
    EXPECT_EQ(tree[0].subs[2].code, "TQ");
    EXPECT_EQ(tree[0].subs[2].name, "化学工业");
    EXPECT_TRUE(tree[1].subs.empty());
    // The flattened list goes depth-first, each parent before its subs, as "code=name".
    EXPECT_EQ(CategoryList(tree),
              (std::vector<std::string>{"T=工业技术", "TP=自动化技术、计算机技术",
                                        "TN=无线电电子学、电信技术", "TQ=化学工业", "Z=综合性图书"}));
    // Empty, unclosed and too-shallow documents must not throw.
    for (const char* broken :
         {"", "<a>", "<a/>", "<a><b/></a>", "<a><b><c/></b></a>", "<a><b><c><d/></c></b></a>"})
        EXPECT_NO_THROW(ReadCategories(broken)) << broken;
    EXPECT_TRUE(ReadCategories("<a><b>").empty());
    EXPECT_TRUE(LoadCategoryFile(dir.file("missing.xml")).empty());
}

TEST_F(NavigationLogicTest, DisciplineCodesComeFromFullTopsOrPartlyTickedSubs) {
    // The category file goes under Resources in the fixture directory, where loadCategories finds
    // it.
    std::filesystem::create_directories(dir.file("Resources"));
    dir.write("Resources/CategoryResource.xml", kCategories);
    TNavigationLogic logic(*ctx, nkDiscipline, "");
    logic.loadCategories();
    ASSERT_EQ(logic.categoryList().size(), 5u);
    using enum TTick;
    // The ticks follow categoryList order: T, TP, TN, TQ, Z. T and all its subs ticked gives just
    // "T", without its subs.
    EXPECT_EQ(logic.addDisciplines({Ticked, Ticked, Ticked, Ticked, Unticked}, false, ""), "T");
    // A partly ticked top adds only its ticked subs, TP and TQ. The ticked leaf top Z adds itself.
    EXPECT_EQ(logic.addDisciplines({Partly, Ticked, Unticked, Ticked, Ticked}, false, ""), "TP OR TQ OR Z");
    // A real field text is kept and joined in parentheses.
    EXPECT_EQ(logic.addDisciplines({Partly, Ticked, Unticked, Unticked, Unticked}, false, "TN"),
              "(TN OR TP)");
    // The placeholder field text is replaced, not kept.
    EXPECT_EQ(logic.addDisciplines({Unticked, Unticked, Unticked, Unticked, Ticked}, false,
                                   NavigationPlaceholder(nkDiscipline)),
              "Z");
    EXPECT_TRUE(notifier.boxes().empty());
    EXPECT_EQ(logic.addDisciplines({Unticked, Unticked, Unticked, Unticked, Unticked}, false, ""),
              std::nullopt);
    EXPECT_EQ(notifier.texts("notice"), std::vector<std::string>{"请选择学科分类！"});

    // With the fourth argument true, the field text is joined without parentheses.
    TNavigationLogic fundPage(*ctx, nkDiscipline, "", true);
    fundPage.loadCategories();
    EXPECT_EQ(fundPage.addDisciplines({Unticked, Unticked, Unticked, Unticked, Ticked}, false, "TN"),
              "TN OR Z");
}

TEST_F(NavigationLogicTest, AMissingCategoryFileLeavesTheTreeEmpty) {
    TNavigationLogic logic(*ctx, nkDiscipline, "");
    logic.loadCategories();
    EXPECT_TRUE(logic.categories().empty());
    // With no file the tree is empty, and adding with no ticks gives the discipline notice.
    EXPECT_EQ(logic.addDisciplines({}, false, ""), std::nullopt);
    EXPECT_EQ(notifier.texts("notice"), std::vector<std::string>{"请选择学科分类！"});
}

} // namespace norix::test
