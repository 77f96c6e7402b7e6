// Widening organization names: the query, the candidates, the two settings, the
// author's organizations, the dialog's list rules and the cancel flag, with the
// recording test service as the knowledge base and a scripted dialog.

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "DialogsFixture.h"
#include "base/Text.h"
#include "navigation/SimilarOrgsLogic.h"

namespace norix::test {

namespace {

/// A search-set answer holding `names` (one CDATA record each).
std::string SearchSetAnswer(const std::vector<std::string>& names) {
    // The hit count is taken from the number of names. One record carries each name, and a name
    // may itself hold several candidates joined by '@'.
    std::string out = "<meta name=\"TotalHitRec\" content=\"" + std::to_string(names.size()) +
                      "\">\n<meta name=\"DbnameCount\" content=\"mds_org:1,\">\n";
    for (const std::string& name : names)
        out += "<Record id=\"1\"><![CDATA[" + name + "]]></Record>\n";
    return out;
}

// The organizations go in CDATA exactly as given, separators included, so the tests decide how
// they are joined.
std::string AuthorAnswer(const std::string& orgs) {
    return "<?xml version=\"1.0\"?><AuthorOrgs><Record><姓名>张三</姓名><单位名称><![CDATA[" + orgs +
           "]]></单位名称></Record></AuthorOrgs>";
}

/// Field `name` of a form body, decoded.
std::string FieldOf(const std::string& body, const std::string& name) {
    // Decodes one field of a form body: '+' becomes a space and %XX becomes one byte, so UTF-8
    // text comes back byte by byte. A field that is not present yields "<absent>", which is not
    // the same as an empty value.
    for (const std::string& pair : Split(body, "&")) {
        if (!pair.starts_with(name + "=")) continue;
        std::string value;
        const std::string raw = pair.substr(name.size() + 1);
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '+')
                value += ' ';
            else if (raw[i] == '%' && i + 2 < raw.size()) {
                value += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else
                value += raw[i];
        }
        return value;
    }
    return "<absent>";
}

/// A dialog that records what it was shown and acts as the test says.
class TScriptedDialog : public TSimilarDialog {
public:
    // By default the dialog confirms with the entries as they were offered.
    std::function<void(TSimilarOrgsChoice&)> act = [](TSimilarOrgsChoice& c) { c.confirm(); };
    std::vector<TSimilarMode> modes;
    std::vector<std::vector<TSimilarOrgsChoice::TEntry>> shown;
    std::vector<bool> selectAll;

    // The mode, the entries and the select-all state are recorded before act runs, so they show
    // what the dialog was first given.
    void show(TSimilarOrgsChoice& choice) override {
        modes.push_back(choice.mode());
        shown.push_back(choice.entries());
        selectAll.push_back(choice.selectAll());
        act(choice);
    }
};

class SimilarOrgsTest : public DialogsFixture {
protected:
    void SetUp() override {
        // The uid set here shows up as uid=42 in every request body.
        logic.setUid(42);
        // The knowledge base: search sets by the query's first name, authors by name.
        service.on("DataFactory.ashx", [this](const TRecordedRequest& r) {
            // Author requests, which have type 1, are answered by the whole decoded qstr. Any
            // other request gets the search set of the first orgs key, in map order, that appears
            // in double quotes in qstr. With no match it gets an empty set.
            const std::string qstr = FieldOf(r.body, "qstr");
            if (FieldOf(r.body, "type") == "1") return TReply::Ok(authors.count(qstr) ? authors[qstr] : "");
            for (const auto& [name, names] : orgs)
                if (qstr.find("\"" + name + "\"") != std::string::npos)
                    return TReply::Ok(SearchSetAnswer(names));
            return TReply::Ok(SearchSetAnswer({}));
        });
    }
    // Writes the IsShow section with CRLF line ends. An empty value leaves its key out, so tests
    // can check how a missing setting is treated.
    void settings(const std::string& orgExt, const std::string& rwOrgExt = "") {
        std::string text = "[IsShow]\r\n";
        if (!orgExt.empty()) text += "autoOrgExt=" + orgExt + "\r\n";
        if (!rwOrgExt.empty()) text += "autoRwOrgExt=" + rwOrgExt + "\r\n";
        writeSettings(text);
    }
    std::vector<std::string> dataBodies() const { return bodies("DataFactory.ashx"); }

    // Each key is matched as quoted text inside the query, so a key may be a whole OR-joined
    // expression.
    std::map<std::string, std::vector<std::string>> orgs;
    std::map<std::string, std::string> authors;
    TScriptedDialog dialog;
    // Members are built in declaration order, so dialog exists before logic takes its address.
    TSimilarOrgsLogic logic{ctx->settings(), ctx->layer(), notifier, InlineRunner(), &dialog};
};

std::vector<std::string> Names(const std::vector<TSimilarOrgsChoice::TEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.name);
    return out;
}

} // namespace

TEST(SimilarOrgsQueryTest, NamesBecomeNameClauses) {
    // Each '+'-separated name is trimmed and becomes (NAME:"name"). Several names are joined with
    // OR behind a leading space, and each "(" inside a name gets NAME: after it. Surrounding
    // parentheses and quotes are stripped before quoting.
    const std::pair<std::string, std::string> cases[] = {
        {"清华大学", R"x((NAME:"清华大学"))x"},
        {"  清华大学 ", R"x((NAME:"清华大学"))x"},
        {R"x(("清华大学"))x", R"x((NAME:"清华大学"))x"},
        // Already quoted at one end only: left as it is, "(" still gets its field.
        {R"x(("清华大学)x", R"x((NAME:"清华大学)x"},
        {"北京大学(医学部)", R"x((NAME:"北京大学(NAME:医学部)"))x"},
        {"清华大学+北京大学", R"x( (NAME:"清华大学") OR (NAME:"北京大学"))x"},
        {" 清华大学 + 北京大学 +中科院 ", R"x( (NAME:"清华大学") OR (NAME:"北京大学") OR (NAME:"中科院"))x"},
        {"A(B)+C", R"x( (NAME:"A(NAME:B)") OR (NAME:"C"))x"},
    };
    for (const auto& [typed, query] : cases)
        EXPECT_EQ(SimilarOrgsQuery(typed), query) << typed;
}

TEST(SimilarOrgsQueryTest, CandidatesSplitAtSingleAndDoubledAt) {
    // Each string is split at '@', and a run of '@' counts as one separator. The parts are
    // trimmed, blanks are dropped, and order and repeats are kept.
    EXPECT_EQ(SplitCandidates({"清华大学", " 清华大学@清华大学医学院 ", "甲@@乙@ @丙", "@"}),
              (std::vector<std::string>{"清华大学", "清华大学", "清华大学医学院", "甲", "乙", "丙"}));
    EXPECT_TRUE(SplitCandidates({}).empty());
}

TEST(SimilarOrgsQueryTest, MergeSortsWithoutRepeatsIgnoringCase) {
    // Both inputs are split at '+', trimmed, and cleared of blanks and of repeats that differ only
    // in case, keeping the first spelling; the rest is sorted ignoring case. Traced: b, A, a, C, B
    // loses a and B, leaving A, b, C.
    EXPECT_EQ(MergeOrgNames("b+A", "a + C+ +B"), "A OR b OR C");
    EXPECT_EQ(MergeOrgNames("", ""), "");
    // " OR " is not a separator, so the second input stays one item and the name 清华大学 shows up
    // twice.
    EXPECT_EQ(MergeOrgNames("清华大学", "清华大学 OR 清华大学医学院"),
              "清华大学 OR 清华大学 OR 清华大学医学院");
}

TEST_F(SimilarOrgsTest, WithoutWideningNothingIsSent) {
    // Any autoOrgExt other than 0 or 1 turns widening off and gives an empty result.
    for (const std::string value : {"", "2", "x"}) {
        settings(value);
        EXPECT_EQ(logic.ExtendOrgNames("清华大学"), "") << value;
    }
    settings("1");
    // Empty typed text also gives an empty result, and no request is sent in any of these cases.
    EXPECT_EQ(logic.ExtendOrgNames(""), "");
    EXPECT_EQ(service.requestCount(), 0u);
}

TEST_F(SimilarOrgsTest, SearchSetRequestCarriesTheQuery) {
    settings("0");
    orgs["清华大学"] = {"清华大学"};
    // Only 清华大学 has candidates, but the request's qstr still carries both typed names.
    EXPECT_EQ(logic.ExtendOrgNames("清华大学+北京大学"), "清华大学");
    ASSERT_EQ(dataBodies().size(), 1u);
    const std::string body = dataBodies()[0];
    EXPECT_EQ(FieldOf(body, "type"), "2");
    EXPECT_EQ(FieldOf(body, "dbType"), "10");
    EXPECT_EQ(FieldOf(body, "fmtType"), "7");
    EXPECT_EQ(FieldOf(body, "showup"), "false");
    EXPECT_EQ(FieldOf(body, "uid"), "42");
    EXPECT_EQ(FieldOf(body, "pageno"), "0");
    EXPECT_EQ(FieldOf(body, "qstr"), R"x( (NAME:"清华大学") OR (NAME:"北京大学"))x");
    // The fields in the service's order; "+" never reaches the wire unescaped.
    EXPECT_TRUE(body.starts_with("type=2&dbType=10&qstr=+%28NAME%3A%22")) << body;
    // The body ends with a trailing "&", and pagerecno is fixed at 200.
    EXPECT_TRUE(body.ends_with("&pagerecno=200&pageno=0&fmtType=7&showup=false&uid=42&")) << body;
}

TEST_F(SimilarOrgsTest, ModesDecideWhetherTheDialogIsShown) {
    orgs["清华大学"] = {"清华大学", "清华大学@清华大学医学院"};
    orgs["北京大学"] = {"北京大学"};
    struct Case {
        std::string mode, typed, result;
        size_t dialogs;
    } const cases[] = {
        // Silent widening keeps repeats.
        {"0", "清华大学", "清华大学 OR 清华大学 OR 清华大学医学院", 0},
        // One candidate: no dialog, the candidate is the result.
        {"1", "北京大学", "北京大学", 0},
        // Nothing found: the names as typed.
        {"1", "无名机构", "无名机构", 0},
        {"0", "无名机构", "无名机构", 0},
        // The dialog lists each name once and returns the ticked ones.
        {"1", "清华大学", "清华大学 OR 清华大学医学院", 1},
    };
    for (const Case& c : cases) {
        dialog.modes.clear();
        settings(c.mode);
        EXPECT_EQ(logic.ExtendOrgNames(c.typed), c.result) << c.mode << " " << c.typed;
        EXPECT_EQ(dialog.modes.size(), c.dialogs) << c.mode << " " << c.typed;
    }
    // The list shown removes the repeated 清华大学 that the silent result keeps.
    EXPECT_EQ(Names(dialog.shown.back()), (std::vector<std::string>{"清华大学", "清华大学医学院"}));
}

TEST_F(SimilarOrgsTest, ElevenCandidatesStartUntickedTenTicked) {
    // Whether entries start ticked depends on the raw name count, not on the list size. Ten names
    // tick all six entries, while eleven tick none and turn select-all off.
    for (const size_t count : {10u, 11u}) {
        std::vector<std::string> names;
        for (size_t i = 0; i < count; ++i)
            names.push_back("机构" + std::to_string(i % 6)); // repeats count, the list holds 6
        const TSimilarOrgsChoice choice(TSimilarMode::Similar, names, notifier);
        EXPECT_EQ(choice.entries().size(), 6u);
        EXPECT_EQ(choice.selectAll(), count == 10) << count;
        for (const auto& e : choice.entries())
            EXPECT_EQ(e.ticked, count == 10) << count;
    }
    // Author organizations count the names in the list, kept as they come.
    std::vector<std::string> eleven(11, " 同名 ");
    const TSimilarOrgsChoice author(TSimilarMode::AuthorOrgs, eleven, notifier);
    EXPECT_EQ(author.entries().size(), 11u);
    EXPECT_EQ(author.entries()[0].name, "同名");
    EXPECT_FALSE(author.selectAll());
}

TEST_F(SimilarOrgsTest, ListSkipsBlanksAndCaseRepeats) {
    // Blanks and names that repeat only in case are left out, and the first spelling is kept.
    TSimilarOrgsChoice choice(TSimilarMode::Similar, {"MIT", " ", "mit", "Tsinghua"}, notifier);
    EXPECT_EQ(Names(choice.entries()), (std::vector<std::string>{"MIT", "Tsinghua"}));
    choice.setSelectAll(false);
    // The result joins the ticked entries in list order with " OR ", and is empty when none are
    // ticked.
    EXPECT_EQ(choice.result(), "");
    choice.setTicked(1, true);
    EXPECT_EQ(choice.result(), "Tsinghua");
    choice.setSelectAll(true);
    EXPECT_EQ(choice.result(), "MIT OR Tsinghua");
}

TEST_F(SimilarOrgsTest, AppendingANameFollowsItsRules) {
    TSimilarOrgsChoice choice(TSimilarMode::Similar, {"MIT", "Tsinghua"}, notifier);
    choice.setSelectAll(false);
    // Blank text and the placeholder are both refused as Empty, and each raises an "empty" box.
    EXPECT_EQ(choice.append("  "), TSimilarOrgsChoice::TAppend::Empty);
    EXPECT_EQ(choice.append(kAppendPlaceholder), TSimilarOrgsChoice::TAppend::Empty);
    // A name that matches an entry, ignoring case and outer spaces, is not added again. It ticks
    // the existing entry and raises an "exists" box.
    EXPECT_EQ(choice.append(" tsinghua "), TSimilarOrgsChoice::TAppend::Exists);
    EXPECT_TRUE(choice.entries()[1].ticked);
    EXPECT_EQ(choice.append(" 北京大学 "), TSimilarOrgsChoice::TAppend::Added);
    // The new name is added ticked, while MIT stays unticked from setSelectAll(false).
    EXPECT_EQ(choice.result(), "Tsinghua OR 北京大学");
    const auto boxes = notifier.boxes();
    ASSERT_EQ(boxes.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(boxes[i].caption, "机构名称不能为空");
        EXPECT_EQ(boxes[i].text, "机构名称不能为空，\r\n请正确输入！");
    }
    EXPECT_EQ(boxes[2].caption, "机构已存在");
    EXPECT_EQ(boxes[2].text, "机构已存在，\r\n无需再追加！");
}

TEST_F(SimilarOrgsTest, ConfirmNeedsATickOnlyForSimilarOrganizations) {
    TSimilarOrgsChoice similar(TSimilarMode::Similar, {"A", "B"}, notifier);
    similar.setSelectAll(false);
    // In Similar mode, confirming with nothing ticked fails and raises a notice.
    EXPECT_FALSE(similar.confirm());
    EXPECT_EQ(notifier.texts("notice"), std::vector<std::string>{"请选择机构名称！"});
    TSimilarOrgsChoice author(TSimilarMode::AuthorOrgs, {"A"}, notifier);
    author.setSelectAll(false);
    // In author mode, confirming with nothing ticked succeeds with an empty result.
    EXPECT_TRUE(author.confirm());
    EXPECT_EQ(author.result(), "");
}

TEST_F(SimilarOrgsTest, CloseButtonCancelsEvenWithNothingTicked) {
    settings("1");
    orgs["清华大学"] = {"清华大学@清华大学医学院"};
    dialog.act = [](TSimilarOrgsChoice& c) {
        c.setSelectAll(false);
        c.cancel();
    };
    // The cancel flag stays set until clearCancel, so it is cleared before the call it is meant to
    // report on.
    logic.clearCancel();
    EXPECT_EQ(logic.ExtendOrgNames("清华大学"), "");
    EXPECT_TRUE(logic.cancelled());
    // Cancelling returns empty and sets the flag, without the nothing-ticked notice.
    EXPECT_TRUE(notifier.texts("notice").empty());
    logic.clearCancel();
    EXPECT_FALSE(logic.cancelled());
    dialog.act = [](TSimilarOrgsChoice& c) { c.confirm(); };
    // A confirmed call does not set the flag.
    EXPECT_EQ(logic.ExtendOrgNames("清华大学"), "清华大学 OR 清华大学医学院");
    EXPECT_FALSE(logic.cancelled());
}

TEST_F(SimilarOrgsTest, DontShowAgainWritesTheModeAtOnce) {
    settings("1");
    orgs["清华大学"] = {"清华大学@清华大学医学院"};
    orgs["A"] = {"A@B"};
    std::vector<std::string> stored;
    dialog.act = [&](TSimilarOrgsChoice& c) {
        EXPECT_TRUE(c.offersDontShow());
        // Each click writes the setting at once: checked stores 0, silent widening, and unchecked
        // stores 1 again.
        c.dontShowClicked(true);
        stored.push_back(ctx->settings().read("IsShow", "autoOrgExt"));
        c.dontShowClicked(false);
        stored.push_back(ctx->settings().read("IsShow", "autoOrgExt"));
        c.dontShowClicked(true);
        c.confirm();
    };
    logic.ExtendOrgNames("清华大学");
    EXPECT_EQ(stored, (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(ctx->settings().read("IsShow", "autoOrgExt"), "0");
    // The next call reads the new mode: silent widening.
    EXPECT_EQ(logic.ExtendOrgNames("A"), "A OR B");
    EXPECT_EQ(dialog.modes.size(), 1u);
}

TEST_F(SimilarOrgsTest, PersonOrganizationsRequestAndMerge) {
    settings("0");
    // Here the organizations are joined by '@@', and they come out as two separate entries.
    authors["张三"] = AuthorAnswer("清华大学@@北京大学");
    orgs["清华大学 OR 北京大学"] = {"清华大学@清华大学医学院"};
    // The author's organizations are offered, then widened and merged.
    dialog.act = [](TSimilarOrgsChoice& c) { c.confirm(); };
    // The author's confirmed organizations come first. They are then widened as one OR-joined
    // query, which matches the orgs key, and the candidates are appended with repeats kept.
    EXPECT_EQ(logic.ExtendPersonOrgs("张三", ""), "清华大学 OR 北京大学 OR 清华大学 OR 清华大学医学院");
    EXPECT_EQ(dialog.modes, std::vector<TSimilarMode>{TSimilarMode::AuthorOrgs});
    EXPECT_EQ(Names(dialog.shown[0]), (std::vector<std::string>{"清华大学", "北京大学"}));
    // The author request is sent first: type 1, dbType 19 and fmtType 2, with the name
    // percent-encoded as qstr.
    const std::string body = dataBodies().at(0);
    EXPECT_EQ(body, "type=1&dbType=19&qstr=%E5%BC%A0%E4%B8%89&pagerecno=200&pageno=0&fmtType=2&showup=false&"
                    "uid=42&");
}

TEST_F(SimilarOrgsTest, PersonOrganizationsRules) {
    authors["张三"] = AuthorAnswer("甲大学");
    orgs["甲大学"] = {"甲大学"};
    struct Case {
        std::string orgExt, rwOrgExt, person, orgNames, result;
        size_t dialogs;
    } const cases[] = {
        // Person and organizations: never the author's organizations.
        {"2", "1", "张三", "乙大学", "", 0},
        {"0", "1", "张三", "乙大学", "乙大学", 0},
        // Only a person: offered when autoRwOrgExt is 1 (also when missing).
        {"2", "", "张三", "", "甲大学", 1},
        {"2", "0", "张三", "", "", 0},
        {"0", "1", "张三", "", "甲大学", 1},
        // Nobody known: nothing offered, nothing returned.
        {"0", "1", "李四", "", "", 0},
    };
    for (const Case& c : cases) {
        dialog.modes.clear();
        settings(c.orgExt, c.rwOrgExt);
        EXPECT_EQ(logic.ExtendPersonOrgs(c.person, c.orgNames), c.result)
            << c.orgExt << c.rwOrgExt << " " << c.person << " " << c.orgNames;
        EXPECT_EQ(dialog.modes.size(), c.dialogs) << c.person << " " << c.orgNames;
    }
}

TEST_F(SimilarOrgsTest, PersonWithNoOrganizationTickedKeepsItEmpty) {
    // Mode 2 turns widening off, so here only the author's organizations are offered.
    settings("2");
    authors["张三"] = AuthorAnswer("甲大学%乙大学");
    dialog.act = [](TSimilarOrgsChoice& c) {
        c.setSelectAll(false);
        EXPECT_TRUE(c.confirm());
    };
    // Confirming with nothing ticked returns empty and is not a cancel.
    EXPECT_EQ(logic.ExtendPersonOrgs("张三", ""), "");
    EXPECT_FALSE(logic.cancelled());
}

TEST_F(SimilarOrgsTest, ParenthesesLeaveThePersonResult) {
    settings("2");
    authors["张三"] = AuthorAnswer("北京大学(医学部)");
    // Parentheses are removed from the author's organization, not kept.
    EXPECT_EQ(logic.ExtendPersonOrgs("张三", ""), "北京大学医学部");
}

TEST_F(SimilarOrgsTest, WithoutAWindowEveryCandidateIsTaken) {
    settings("1");
    authors["张三"] = AuthorAnswer("甲大学%乙大学");
    orgs["清华大学"] = {"清华大学@清华大学医学院"};
    // Without a dialog every candidate is taken, as if all were ticked and confirmed.
    TSimilarOrgsLogic windowless(ctx->settings(), ctx->layer(), notifier, InlineRunner(), nullptr);
    EXPECT_EQ(windowless.ExtendOrgNames("清华大学"), "清华大学 OR 清华大学医学院");
    settings("2");
    // With no autoRwOrgExt key, the author's organizations are still taken, and '%' separates them
    // here.
    EXPECT_EQ(windowless.ExtendPersonOrgs("张三", ""), "甲大学 OR 乙大学");
    EXPECT_FALSE(windowless.cancelled());
}

TEST_F(SimilarOrgsTest, FailedRequestsYieldTheInputOrNothing) {
    service.always(TReply::Status(500));
    // Short read timeouts keep the failing calls brief.
    ctx->layer().setReadTimeoutsMs(500, 500, 500);
    settings("0");
    // When the requests fail, ExtendOrgNames returns the typed names, ExtendPersonOrgs returns
    // nothing, and no dialog appears.
    EXPECT_EQ(logic.ExtendOrgNames("清华大学"), "清华大学");
    EXPECT_EQ(logic.ExtendPersonOrgs("张三", ""), "");
    EXPECT_TRUE(dialog.modes.empty());
}

} // namespace norix::test
