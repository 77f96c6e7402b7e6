// The output statistics dialog's event logic without a display: counting after
// the quiet time, the count labels and the struck-out records, sorting, paging,
// the facet tree's check rules, the results, and stale or late worker reports.

#include <gtest/gtest.h>

#include <map>

#include "../report/ReportFixture.h"
#include "AppFixture.h"
#include "analysis/WordCountLogic.h"

namespace norix::test {

namespace {

using namespace std::chrono_literals;
using Kind = TTreeNodeRef::Kind;

// Xml puts an XML declaration in front of a body, so every fake answer is a complete document for
// the logic's parser to read.
std::string Xml(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + body;
}

// TFakeRecord holds one hit on a fake result page; orgs is copied as it stands into the hit's ORGC
// field.
struct TFakeRecord {
    std::string id, orgs;
};

/// The service as the dialog uses it: expressions "Q[subject]", counts by expression,
/// record pages of 60 hits and two organizations as facet values.
class TStatsService {
public:
    // Registers answer for every request to the data interface; the lambda captures this, so the
    // object must stay where it was built, which holds for the fixture member.
    explicit TStatsService(TTestService& service) {
        service.on("NorixDataInterface.ashx", [this](const TRecordedRequest& r) { return answer(r); });
    }

    // Keyed by the exact qstr sent, such as "(Q[T])"; an expression with no entry is answered with
    // nine "1"s.
    std::map<std::string, std::vector<std::string>> counts; ///< by expression
    // The count answer for this expression is sent through TReply::StallFor, so a count requested
    // later can arrive first.
    std::string stallFor;                                   ///< expression whose count answer is held back
    // Returned for a DataFactory request with KeyName "ik"; the segmentation test expects it to
    // become "DATA AND MINING" and "DATA OR MINING".
    std::string segments = "DATA/MINING";
    // Sent as hitsCount on every page, whichever page is asked for; it is the "60条" in the
    // position text.
    long long total = 60;
    // The rows of page "0"; any other page gets one record named "p" plus the page number.
    std::vector<TFakeRecord> firstPage{
        {"r1", "北京大学 物理学院%某研究所"}, {"r2", "清华大学"}, {"r3", "某研究所"}};

private:
    // The command is the query after "cmd=" (substr(4) drops those four characters). The segment
    // check must come before the general DataFactory one, or segment requests would get count
    // answers. Unknown commands get 404.
    TReply answer(const TRecordedRequest& r) {
        const TPairs f = DecodeForm(r.body);
        const std::string cmd = r.query.substr(4);
        // Wraps the subject as "Q[name]", which is where expressions such as "(Q[T])" in the tests
        // come from.
        if (cmd == "GetNewPingString") return TReply::Ok("Q[" + Field(f, "ZtName") + "]");
        if (cmd == "DataFactory" && Field(f, "KeyName") == "ik") return TReply::Ok(segments);
        if (cmd == "DataFactory") return countAnswer(Field(f, "qstr"));
        if (cmd == "GetEsSearch") return TReply::Ok(page(Field(f, "pageNumber")));
        // Two organization values under FORGC and one journal under FJOUCN; the logic adds a "其它"
        // value, so group 1 shows three values.
        if (cmd == "GetEsFacets")
            return TReply::Ok(
                Xml("<Facets><FORGC><Item><Name>北京大学</Name><Count>9</Count></Item>"
                    "<Item><Name>清华大学</Name><Count>4</Count></Item></FORGC>"
                    "<FJOUCN><Item><Name>学报</Name><Count>2</Count></Item></FJOUCN></Facets>"));
        return TReply::Status(404);
    }
    // Nine counts are taken, then "77" is put in at index 5, giving ten N elements. With
    // {"120","5","0","40",...} slot 0 still reads "120" and slot 3 reads "40", so the logic must
    // skip the sixth one.
    TReply countAnswer(const std::string& expression) {
        std::vector<std::string> c =
            counts.count(expression) ? counts[expression] : std::vector<std::string>(9, "1");
        c.insert(c.begin() + 5, "77"); // foreign patents, never shown
        std::string xml = "<Counts>";
        for (const std::string& n : c)
            xml += "<N>" + n + "</N>";
        const std::string body = Xml(xml + "</Counts>");
        return expression == stallFor ? TReply::StallFor(600, body) : TReply::Ok(body);
    }
    // A test can tell which page was loaded from the ids: nextPage from page "0" brings record
    // "p1".
    std::string page(const std::string& number) {
        std::string hits;
        const std::vector<TFakeRecord> records =
            number == "0" ? firstPage : std::vector<TFakeRecord>{{"p" + number, "某研究所"}};
        for (const TFakeRecord& rec : records)
            hits += "<hit><id>" + rec.id + "</id><Fields><TI>T " + rec.id + "</TI><YEAR>2020</YEAR><ORGC>" +
                    rec.orgs + "</ORGC><RN>3</RN></Fields></hit>";
        return Xml("<R><hitsCount>" + std::to_string(total) + "</hitsCount><HitStatus><hits>" + hits +
                   "</hits></HitStatus></R>");
    }
};

class WordCountLogicTest : public ::testing::Test {
protected:
    /// A logic for `request` on the fake clock, opened.
    std::unique_ptr<TWordCountLogic> open(TStatisticsRequest request) {
        // The clock lambda returns the fixture's now, so tests move time by changing now and never
        // wait through the quiet time.
        auto logic = std::make_unique<TWordCountLogic>(*f.ctx, std::move(request), [this] { return now; });
        // Each reported flag is ORed into changes; a test clears changes before waiting for a
        // particular flag.
        logic->onChanged = [this](unsigned what) { changes |= what; };
        logic->open();
        return logic;
    }
    // The tests use keys starting with p, o and k for person, organization and topic reports;
    // secondSubject defaults to empty.
    static TStatisticsRequest Request(const std::string& key, const std::string& subject,
                                      const std::string& second = "") {
        TStatisticsRequest r;
        r.chapterKey = key, r.subject = subject, r.secondSubject = second;
        return r;
    }
    /// Lets time pass and ticks the count timer until its report is applied.
    void count(TWordCountLogic& logic) {
        // 301 ms is the first offset past the quiet time;
        // CountStartsOnTheFirstTickAfterTheQuietTime shows a tick at 300 ms does not start a
        // count.
        now += 301ms;
        logic.countTick();
        // The tick that starts a count also stops the timer.
        ASSERT_FALSE(logic.countTimerRunning());
        // Cleared so that a Counts flag from an earlier count cannot satisfy the wait.
        changes = 0;
        ASSERT_TRUE(f.loop.runUntilFor([&] { return (changes & TWordCountLogic::Counts) != 0; }, 5000));
    }
    // Decoded form bodies of every recorded request whose query is exactly "cmd=" plus command, in
    // the order they were sent.
    std::vector<TPairs> sent(const std::string& command) const {
        std::vector<TPairs> out;
        for (const TRecordedRequest& r : f.service.requests())
            if (r.query == "cmd=" + command) out.push_back(DecodeForm(r.body));
        return out;
    }
    // The checked flag of each listed row, in list order.
    static std::vector<bool> Checks(const TWordCountLogic& logic) {
        std::vector<bool> out;
        for (const auto& row : logic.rows())
            out.push_back(row.checked);
        return out;
    }

    TAppFixture fx;
    TAppFixture& f = fx;
    // Declared after fx so fx.service exists when the constructor registers its handler.
    TStatsService stats{fx.service};
    // A fixed starting point; only the offsets added to it matter.
    std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
    unsigned changes = 0;
};

} // namespace

// A person report shows both subjects but counts with three pings: the person with FixedField AU
// and the restrictions, the topic restriction, then the second subject as an organization. Core
// lists "1,4" are sent as "1 OR 4", and journal code "SC" ends as a PUBLISHER clause.
TEST_F(WordCountLogicTest, PersonReportShowsBothSubjectsButCountsThePerson) {
    TStatisticsRequest r = Request("p2.1.1", "张三", "某大学");
    r.topicRestriction = "风电", r.discipline = "TP", r.coreLists = "1,4", r.journalCodes = "SC";
    auto logic = open(r);
    EXPECT_EQ(logic->boxText(0), "(张三) AND (某大学)");
    EXPECT_FALSE(logic->box1Editable());
    EXPECT_FALSE(logic->offersVariants());
    count(*logic);
    const auto pings = sent("GetNewPingString");
    ASSERT_EQ(pings.size(), 3u);
    EXPECT_EQ(Field(pings[0], "ZtName"), "张三");
    EXPECT_EQ(Field(pings[0], "FixedField"), "AU");
    EXPECT_EQ(Field(pings[0], "KeyName"), "p2.1.1");
    EXPECT_EQ(Field(pings[0], "XkName"), "TP");
    EXPECT_EQ(Field(pings[0], "HxkField"), "1 OR 4");
    EXPECT_EQ(Field(pings[1], "ZtName"), "风电");
    EXPECT_EQ(Field(pings[2], "ZtName"), "某大学");
    EXPECT_EQ(Field(pings[2], "UserFixedField"), "ORG_ANYNAME");
    EXPECT_EQ(logic->finalExpression(), "(Q[张三]) AND (Q[风电]) AND (Q[某大学]) AND (PUBLISHER:\"SCI\" )");
}

// An organization report gives toEnglish -1 and sends ToEnglish "0"; a topic report starts at 0
// and sends "1" once switched on.
TEST_F(WordCountLogicTest, ToEnglishIsOfferedOnlyForTopics) {
    auto org = open(Request("o2.1.1", "某大学"));
    EXPECT_FALSE(org->offersVariants());
    EXPECT_TRUE(org->box1Editable());
    EXPECT_EQ(org->result(true).toEnglish, -1);
    EXPECT_EQ(org->result(true).toChinese, 1);
    count(*org);
    EXPECT_EQ(Field(sent("GetNewPingString").at(0), "FixedField"), "ORG_ANYNAME");
    EXPECT_EQ(Field(sent("GetNewPingString").at(0), "ToEnglish"), "0");

    // Cleared so that sent(...).at(0) below is the topic report's first ping.
    f.service.clearRequests();
    auto topic = open(Request("k2.1.1", "数据挖掘"));
    EXPECT_TRUE(topic->offersVariants());
    EXPECT_EQ(topic->result(true).toEnglish, 0);
    topic->setToEnglish(true);
    EXPECT_EQ(topic->result(true).toEnglish, 1);
    count(*topic);
    EXPECT_EQ(Field(sent("GetNewPingString").at(0), "ToEnglish"), "1");
    EXPECT_EQ(Field(sent("GetNewPingString").at(0), "FixedField"), "");
}

// Trace: ticks at +100, +200 and +300 do not count. The edit at +250 restarts the quiet time, so
// ticks at +350, +450 and +550 do not count either. The tick at +551, 301 ms after the edit, sends
// the ping for "AB".
TEST_F(WordCountLogicTest, CountStartsOnTheFirstTickAfterTheQuietTime) {
    auto logic = open(Request("k2.1.1", "A"));
    const auto ticks = [&](std::initializer_list<int> offsets, std::chrono::steady_clock::time_point from) {
        for (int ms : offsets) {
            now = from + std::chrono::milliseconds(ms);
            logic->countTick();
        }
    };
    const auto start = now;
    ticks({100, 200, 300}, start);
    EXPECT_TRUE(logic->countTimerRunning());
    // Set back from +300 to +250 so the edit falls inside the first quiet time.
    now = start + 250ms;
    logic->editBox(0, "AB"); // a change within the quiet time starts it again
    ticks({100, 200, 300}, now);
    EXPECT_TRUE(logic->countTimerRunning());
    EXPECT_EQ(sent("GetNewPingString").size(), 0u);
    ticks({301}, start + 250ms);
    EXPECT_FALSE(logic->countTimerRunning());
    ASSERT_TRUE(f.service.waitForRequests(1, 5000));
    EXPECT_EQ(Field(sent("GetNewPingString").at(0), "ZtName"), "AB");
}

// A hundred ticks 100 ms apart cover ten seconds without a ping. The result of waitForRequests is
// ignored; it only gives any stray request time to arrive.
TEST_F(WordCountLogicTest, AnEmptyBoxNeverCounts) {
    auto logic = open(Request("k2.1.1", ""));
    for (int i = 0; i < 100; ++i) {
        now += 100ms;
        logic->countTick();
    }
    EXPECT_TRUE(logic->countTimerRunning()) << "the timer keeps ticking";
    logic->segmentTick();
    f.service.waitForRequests(2, 300);
    EXPECT_EQ(sent("GetNewPingString").size(), 0u);
}

TEST_F(WordCountLogicTest, SegmentsFillTheVariantsWithoutCounting) {
    // The surrounding spaces are trimmed before segmentation, as the qstr check below shows.
    auto logic = open(Request("k2.1.1", " data mining "));
    now += 301ms;
    logic->segmentTick();
    ASSERT_TRUE(f.loop.runUntilFor([&] { return !logic->boxText(1).empty(); }, 5000));
    EXPECT_EQ(logic->boxText(1), "DATA AND MINING");
    EXPECT_EQ(logic->boxText(2), "DATA OR MINING");
    EXPECT_EQ(Field(sent("DataFactory").at(0), "qstr"), "data mining");
    // Editing a box whose radio button is not selected is ignored; selecting it counts as an edit.
    logic->countTick();
    f.loop.runUntilFor([&] { return (changes & TWordCountLogic::Counts) != 0; }, 5000);
    logic->editBox(1, "X AND Y");
    EXPECT_FALSE(logic->countTimerRunning());
    logic->selectBox(1);
    EXPECT_EQ(logic->ChosenExpression(), "X AND Y");
    count(*logic);
    EXPECT_EQ(Field(sent("GetNewPingString").back(), "ZtName"), "X AND Y");
}

// Striking a row lowers only the label of the slot that was listed when it was struck. r2 is
// struck under slot 0 and r1 under slot 3, so slot 3 reads 40 - 1 = 39 and slot 0 reads 120 - 1 =
// 119. excludedIds keeps the order in which rows were struck.
TEST_F(WordCountLogicTest, StrikingARowLowersOnlyItsSlotsLabel) {
    auto logic = open(Request("k2.1.1", "T"));
    stats.counts["(Q[T])"] = {"120", "5", "0", "40", "0", "0", "0", "0", "0"};
    count(*logic);
    EXPECT_EQ(logic->countLabel(0), "120");
    EXPECT_FALSE(logic->countFailed());
    logic->clickCount(0);
    EXPECT_TRUE(logic->filterPageShown());
    ASSERT_EQ(logic->rows().size(), 3u);
    logic->setRowChecked(0, false);
    EXPECT_EQ(logic->countLabel(0), "119");
    logic->setRowChecked(0, true);
    EXPECT_EQ(logic->countLabel(0), "120");
    EXPECT_TRUE(logic->struck().empty());
    logic->setRowChecked(1, false);
    logic->clickCount(3);
    logic->setRowChecked(0, false);
    EXPECT_EQ(logic->countLabel(3), "39") << "r2, struck while slot 0 was listed, counts for slot 0 only";
    EXPECT_EQ(logic->countLabel(0), "119");
    ASSERT_EQ(logic->struck().size(), 2u);
    EXPECT_EQ(logic->result(true).excludedIds, "r2,r1");
}

// Unchecked rows stay unchecked after leaving the page and coming back; an edit empties both the
// list and the struck records.
TEST_F(WordCountLogicTest, StruckRowsStayClearedAcrossPagesUntilTheNextEdit) {
    auto logic = open(Request("k2.1.1", "T"));
    count(*logic);
    logic->clickCount(0);
    logic->setRowChecked(2, false);
    EXPECT_EQ(logic->pageTotalText(), "共3页");
    EXPECT_EQ(logic->positionText(), "当前第1页/60条");
    logic->nextPage();
    EXPECT_EQ(logic->positionText(), "当前第2页/60条");
    EXPECT_EQ(logic->rows().at(0).row.id, "p1");
    logic->firstPage();
    EXPECT_EQ(Checks(*logic), (std::vector<bool>{true, true, false}));
    logic->editBox(0, "U");
    EXPECT_TRUE(logic->rows().empty());
    EXPECT_TRUE(logic->struck().empty());
}

// Page numbers in requests start at 0 while the position text starts at 1. Previous on the first
// page and next on the last page send nothing, so only "0", "2", "1", "0" are sent. Slot 2 lists
// from the index checked below.
TEST_F(WordCountLogicTest, PagingStaysWithinThePages) {
    auto logic = open(Request("k2.1.1", "T"));
    count(*logic);
    logic->clickCount(2);
    const auto pages = [&] {
        std::vector<std::string> out;
        for (const TPairs& p : sent("GetEsSearch"))
            out.push_back(Field(p, "pageNumber"));
        return out;
    };
    logic->previousPage(); // nothing before the first
    logic->lastPage();
    logic->nextPage(); // nothing after the last
    logic->previousPage();
    logic->firstPage();
    EXPECT_EQ(pages(), (std::vector<std::string>{"0", "2", "1", "0"}));
    EXPECT_EQ(Field(sent("GetEsSearch").at(0), "queryString"), "(Q[T])");
    EXPECT_EQ(Field(sent("GetEsSearch").at(0), "indexName"), "ov_mds_chn_huiyi");
}

TEST_F(WordCountLogicTest, ColumnClicksSortDescendingThenAscending) {
    auto logic = open(Request("k2.1.1", "T"));
    count(*logic);
    logic->clickCount(0);
    for (int column : {3, 3, 1, 1, 0})
        logic->clickColumn(column);
    std::vector<std::string> sorts;
    for (const TPairs& p : sent("GetEsSearch"))
        sorts.push_back(Field(p, "sortField"));
    EXPECT_EQ(sorts, (std::vector<std::string>{"YEAR.D", "RN.D", "RN.A", "YEAR.D", "YEAR.A", "YEAR.D"}));
}

// After a group node is selected, neither the selection nor a column click sends a request, and
// the three rows stay listed.
TEST_F(WordCountLogicTest, GroupNodeSelectionNeitherRequestsNorChangesTheList) {
    auto logic = open(Request("k2.1.1", "T"));
    count(*logic);
    logic->clickCount(0);
    const size_t before = f.service.requestCount();
    logic->selectNode({Kind::Group, 2, 0});
    EXPECT_EQ(f.service.requestCount(), before);
    EXPECT_EQ(logic->rows().size(), 3u);
    logic->clickColumn(3);
    EXPECT_EQ(f.service.requestCount(), before);
}

// Expanding group 1 fetches the FORGC facet once. Unchecking 北京大学 unchecks r1, whose ORGC holds
// that name, and records the value rather than the record. Selecting "其它" searches with every
// listed value excluded, and unchecking that selected node unchecks all of its rows.
TEST_F(WordCountLogicTest, ClearingAValueClearsItsRecordsAndIsHandedBack) {
    auto logic = open(Request("k2.1.1", "T"));
    count(*logic);
    logic->clickCount(0);
    EXPECT_FALSE(logic->group(1).loaded);
    logic->expandGroup(1);
    ASSERT_TRUE(logic->group(1).loaded);
    ASSERT_EQ(logic->group(1).values.size(), 3u);
    EXPECT_EQ(logic->group(1).values[2].name, "其它");
    EXPECT_EQ(Field(sent("GetEsFacets").at(0), "facets"), "FORGC");
    logic->expandGroup(1); // loaded once
    EXPECT_EQ(sent("GetEsFacets").size(), 1u);

    logic->setNodeChecked({Kind::Value, 1, 0}, false);
    EXPECT_EQ(Checks(*logic), (std::vector<bool>{false, true, true}));
    EXPECT_TRUE(logic->struck().empty()) << "values are struck out as values, not as records";
    EXPECT_EQ(logic->result(true).excludedOrgs, "北京大学");

    // A selected value narrows the list; "其它" excludes the listed values.
    logic->selectNode({Kind::Value, 1, 2});
    EXPECT_EQ(Field(sent("GetEsSearch").back(), "queryString"),
              "((Q[T]))  -FORGC:\"北京大学\"  -FORGC:\"清华大学\"");
    logic->setNodeChecked({Kind::Value, 1, 2}, false);
    EXPECT_EQ(Checks(*logic), (std::vector<bool>{false, false, false})) << "the selected node is cleared";
}

// Unchecking the root sends nothing and unchecks every row and every loaded value, "其它" included,
// yet strikes no record. Group 3 was never expanded but is unchecked too. Rechecking group 1
// restores the rows and clears only the organization exclusions.
TEST_F(WordCountLogicTest, ClearingTheRootClearsRowsAndValuesButStrikesNoRecord) {
    auto logic = open(Request("k2.1.1", "T"));
    count(*logic);
    logic->clickCount(0);
    logic->expandGroup(1);
    logic->expandGroup(2);
    const size_t before = f.service.requestCount();
    logic->setNodeChecked({Kind::Root, 0, 0}, false);
    EXPECT_EQ(f.service.requestCount(), before);
    EXPECT_EQ(Checks(*logic), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(logic->struck().empty());
    EXPECT_FALSE(logic->group(3).checked);
    const TStatisticsResult r = logic->result(true);
    EXPECT_EQ(r.excludedOrgs, "北京大学,清华大学,其它");
    EXPECT_EQ(r.excludedJournals, "学报,其它");
    EXPECT_EQ(r.excludedPersons, "");
    EXPECT_EQ(r.excludedIds, "");
    logic->setNodeChecked({Kind::Group, 1, 0}, true);
    EXPECT_EQ(Checks(*logic), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(logic->result(true).excludedOrgs, "");
    EXPECT_EQ(logic->result(true).excludedJournals, "学报,其它");
}

TEST_F(WordCountLogicTest, CountFailureShowsTheMarker) {
    // DataFactory gets a reply that is not a counts document, while every other command gets "Q".
    f.service.on("NorixDataInterface.ashx", [](const TRecordedRequest& r) {
        return TReply::Ok(r.query == "cmd=DataFactory" ? "<html>busy" : "Q");
    });
    auto logic = open(Request("k2.1.1", "T"));
    count(*logic);
    EXPECT_TRUE(logic->countFailed());
    EXPECT_EQ(logic->logText(), "获取数据失败");
    EXPECT_EQ(logic->countLabel(4), "0");
}

// OLD's count reply is held back. NEW is counted after the edit, and the late OLD reply must
// change neither the labels nor the final expression, nor report Counts.
TEST_F(WordCountLogicTest, AnOlderCountNeverOverwritesANewerOne) {
    stats.counts["(Q[OLD])"] = {"1", "1", "1", "1", "1", "1", "1", "1", "1"};
    stats.counts["(Q[NEW])"] = {"2", "2", "2", "2", "2", "2", "2", "2", "2"};
    stats.stallFor = "(Q[OLD])";
    auto logic = open(Request("k2.1.1", "OLD"));
    now += 301ms;
    logic->countTick();
    // The final expression becoming "(Q[OLD])" shows the stalled count request has gone out.
    ASSERT_TRUE(f.loop.runUntilFor([&] { return logic->finalExpression() == "(Q[OLD])"; }, 5000));
    logic->editBox(0, "NEW");
    count(*logic);
    EXPECT_EQ(logic->countLabel(0), "2");
    // The older answer arrives after the newer one and is dropped.
    changes = 0;
    f.loop.runUntilFor([] { return false; }, 1200);
    EXPECT_EQ(changes & TWordCountLogic::Counts, 0u);
    EXPECT_EQ(logic->countLabel(0), "2");
    EXPECT_EQ(logic->finalExpression(), "(Q[NEW])");
}

// The logic is destroyed while its count reply is held back. waitForRequests(2) makes sure the
// ping and the count request both reached the service before the loop is run and drained.
TEST_F(WordCountLogicTest, AReportAfterTheDialogHasGoneIsDropped) {
    stats.stallFor = "(Q[T])";
    auto logic = open(Request("k2.1.1", "T"));
    now += 301ms;
    logic->countTick();
    ASSERT_TRUE(f.loop.runUntilFor([&] { return !logic->finalExpression().empty(); }, 5000));
    logic.reset();
    ASSERT_TRUE(f.service.waitForRequests(2, 5000));
    f.loop.runUntilFor([] { return false; }, 1000);
    EXPECT_EQ(f.loop.drain(), 0) << "nothing is posted for a logic that is gone";
}

} // namespace norix::test
