// norix-cli stats, records, facets and segment against the recording service:
// what they send, what they print and how they end.

#include <gtest/gtest.h>

#include "../report/ReportFixture.h"
#include "CliRunner.h"
#include "TempDir.h"
#include "TestService.h"
#include "base/Settings.h"

namespace norix::test {

namespace {

// Every XML reply of the data interface is given the same UTF-8 declaration before its body.
std::string Xml(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + body;
}

class StatsCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        TSettings(app.file("system.ini")).write("ConnectionURL", "interfaceURLStr", service.baseUrl());
        // IP sign-in answers nothing, the saved credentials are none: every command signs in by
        // user, as scripts do.
        service.on("UserFactory.ashx", [](const TRecordedRequest&) {
            // Each UserFactory request gets this one reply, whatever it asks, so sign-in always
            // succeeds and only the data commands are under test.
            return TReply::Ok("<r><Result>1</Result><uid>3</uid><regid>1</regid></r>");
        });
    }
    TCliRun cli(std::vector<std::string> args) {
        // The password is fed on stdin as "pw" with a newline, so the CLI reads it through
        // --password-stdin.
        args.insert(args.end(), {"--user", "u", "--password-stdin"});
        TCliInput input;
        input.stdinText = "pw\n";
        return RunCli(NORIX_CLI_PATH, app.path(), args, input);
    }
    // Decoded form bodies of every recorded request whose query is exactly "cmd=<command>", in the
    // order they were sent, so index 0 is the first call of that command.
    std::vector<TPairs> sent(const std::string& command) const {
        std::vector<TPairs> out;
        for (const TRecordedRequest& r : service.requests())
            if (r.query == "cmd=" + command) out.push_back(DecodeForm(r.body));
        return out;
    }
    void serve(std::function<std::string(const std::string&, const TPairs&)> answer) {
        service.on("NorixDataInterface.ashx", [answer](const TRecordedRequest& r) {
            // substr(4) strips "cmd=" from the query, so the answer function sees the bare command
            // name and the decoded form fields.
            return TReply::Ok(answer(r.query.substr(4), DecodeForm(r.body)));
        });
    }

    TTestService service;
    TTempDir app;
};

} // namespace

TEST_F(StatsCliTest, StatsPrintsTheExpressionAndNineCounts) {
    serve([](const std::string& cmd, const TPairs& f) {
        // Echoing ZtName inside "P[...]" lets the expected expression show which value went into
        // which ping request.
        if (cmd == "GetNewPingString") return "P[" + Field(f, "ZtName") + "]";
        // Ten counts are sent but nine lines are expected: the value 9 in the sixth element
        // appears in no printed line.
        return Xml(
            "<C><a>120</a><b>3</b><c>0</c><d>7</d><e>2</e><f>9</f><g>1</g><h>0</h><i>5</i><j>4</j></C>");
    });
    const TCliRun r =
        cli({"stats", "--key", "p2.1.1", "张三", "--second", "某大学", "--core", "1,4", "--journals", "SC,EI",
             "--conferences", "CP", "--fields", "TITLE,KEYWORD", "--discipline", "TP"});
    ASSERT_EQ(r.exit, 0) << r.err;
    // The expected text shows the journal codes SC and EI becoming PUBLISHER:"SCI" OR
    // PUBLISHER:"EI", and the conference code CP becoming PUBLISHER:\"CPCIS\" with escaped quotes.
    EXPECT_EQ(r.out, "expression=(P[张三]) AND (P[某大学]) AND (PUBLISHER:\"SCI\" OR PUBLISHER:\"EI\" ) AND "
                     "(PUBLISHER:\\\"CPCIS\\\")\n"
                     "期刊论文=120\n学位论文=3\n会议论文=0\n科技成果=7\n中外专利=2\n中外标准=1\n法律法规=0\n"
                     "外文期刊=5\n外文会议=4\n");
    const auto pings = sent("GetNewPingString");
    // One ping for the person and one for --second: the first carries the core list "1,4" as "1 OR
    // 4", AU as the fixed field, the user fields and the discipline; the second searches
    // ORG_ANYNAME.
    ASSERT_EQ(pings.size(), 2u);
    EXPECT_EQ(Field(pings[0], "HxkField"), "1 OR 4");
    EXPECT_EQ(Field(pings[0], "FixedField"), "AU");
    EXPECT_EQ(Field(pings[0], "UserFixedField"), "TITLE,KEYWORD");
    EXPECT_EQ(Field(pings[0], "XkName"), "TP");
    EXPECT_EQ(Field(pings[1], "UserFixedField"), "ORG_ANYNAME");
    EXPECT_EQ(Field(sent("DataFactory").at(0), "KeyName"), "p2.1.1");
}

TEST_F(StatsCliTest, StatsFailsWithTheMarkerWhenTheCountsCannotBeRead) {
    serve([](const std::string& cmd, const TPairs&) {
        // Only two counts come back, fewer than stats needs, so it must give up instead of
        // printing partial figures.
        return cmd == "GetNewPingString" ? std::string("Q") : Xml("<C><a>8</a><b>1</b></C>");
    });
    const TCliRun r = cli({"stats", "--key", "k2.1.1", "x", "--english"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, "") << "no counts that could be taken for a result";
    EXPECT_NE(r.err.find("获取数据失败"), std::string::npos) << r.err;
    // --english reaches the ping request as ToEnglish=1.
    EXPECT_EQ(Field(sent("GetNewPingString").at(0), "ToEnglish"), "1");
    // A key the command does not accept, and a missing --key, both end with status 2.
    EXPECT_EQ(cli({"stats", "--key", "x2.1.1", "x"}).exit, 2);
    EXPECT_EQ(cli({"stats", "x"}).exit, 2) << "--key is required";
}

TEST_F(StatsCliTest, RecordsPrintsOneLinePerRecord) {
    serve([](const std::string& cmd, const TPairs&) {
        // The facet answer matters only for --other, which must exclude each name it lists.
        if (cmd == "GetEsFacets")
            return Xml("<F><AU><Item><N>甲</N><C>2</C></Item><Item><N>乙</N><C>1</C></Item></AU></F>");
        return Xml(
            "<R><hitsCount>26</hitsCount><HitStatus><hits><hit><id>r1</id><Fields><TI>标\t题</TI>"
            "<YEAR>2021</YEAR><ORGC>甲大学 系%乙所</ORGC><FJOUCN>学报</FJOUCN><AU>甲%乙</AU><FUND>基金</FUND>"
            "</Fields></hit></hits></HitStatus></R>");
    });
    TCliRun r = cli({"records", "--slot", "5", "--query", "Q", "--page", "1", "--sort", "RN.D"});
    ASSERT_EQ(r.exit, 0) << r.err;
    // The hit's fields come out tab-separated: the tab inside the title becomes a space, "%" in
    // ORGC and AU becomes ",", and each ORGC entry is cut at its first space ("甲大学 系" gives
    // "甲大学"); 26 hits give pages=2.
    EXPECT_EQ(r.out, "total=26\npages=2\nr1\t2021\t0\t标 题\t甲大学,乙所\t学报\t甲,乙\t基金\n");
    const TPairs page = sent("GetEsSearch").at(0);
    // Slot 5 sends an empty sortField even though RN.D was asked, and searches
    // ov_mds_chn_biaozhun.
    EXPECT_EQ(Field(page, "sortField"), "") << "slot 5 is never sorted by times cited";
    EXPECT_EQ(Field(page, "pageNumber"), "1");
    EXPECT_EQ(Field(page, "indexName"), "ov_mds_chn_biaozhun");

    ASSERT_EQ(cli({"records", "--slot", "0", "--query", "Q", "--value", "3=甲"}).exit, 0);
    // Group 3 filters on AU: "--value 3=甲" ANDs AU:"甲" onto the query in parentheses.
    EXPECT_EQ(Field(sent("GetEsSearch").back(), "queryString"), "(Q) AND AU:\"甲\"");
    ASSERT_EQ(cli({"records", "--slot", "0", "--query", "Q", "--other", "3", "--sort", "YEAR.A"}).exit, 0);
    // "--other 3" subtracts every AU name from the facet answer, 甲 and 乙, as "-AU:" terms; YEAR.A
    // passes through as the sort.
    EXPECT_EQ(Field(sent("GetEsSearch").back(), "queryString"), "(Q) -AU:\"甲\" -AU:\"乙\"");
    EXPECT_EQ(Field(sent("GetEsSearch").back(), "sortField"), "YEAR.A");

    // Slot 9, group 5, and --value combined with --other are each refused with status 2.
    EXPECT_EQ(cli({"records", "--slot", "9", "--query", "Q"}).exit, 2);
    EXPECT_EQ(cli({"records", "--slot", "0", "--query", "Q", "--value", "5=x"}).exit, 2);
    EXPECT_EQ(cli({"records", "--slot", "0", "--query", "Q", "--value", "1=x", "--other", "1"}).exit, 2);
    // A reply that is not XML ends records with status 1 and no stdout.
    service.on("NorixDataInterface.ashx", [](const TRecordedRequest&) { return TReply::Ok("busy"); });
    r = cli({"records", "--slot", "0", "--query", "Q"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, "");
}

TEST_F(StatsCliTest, FacetsEndWithOtherAndSegmentPrintsBothVariants) {
    serve([](const std::string& cmd, const TPairs&) {
        if (cmd == "DataFactory") return std::string("数据/挖掘");
        return Xml("<F><FUND><Item><N>基金甲</N><C>12</C></Item></FUND></F>");
    });
    TCliRun r = cli({"facets", "--slot", "1", "--query", "AU:\"张三\"", "--group", "4", "--key", "p2.1.1"});
    ASSERT_EQ(r.exit, 0) << r.err;
    // The one fund item is printed with its count, and the list ends with a "其它" line.
    EXPECT_EQ(r.out, "基金甲\t12\n其它\t1\n");
    // With slot 1 the AU field of the query is sent as TEA.
    EXPECT_EQ(Field(sent("GetEsFacets").at(0), "queryString"), "TEA:\"张三\"");
    EXPECT_EQ(cli({"facets", "--slot", "1", "--query", "Q", "--group", "5"}).exit, 2);

    r = cli({"segment", "  数据挖掘 "});
    ASSERT_EQ(r.exit, 0) << r.err;
    // segment trims the input, sends it to DataFactory with KeyName "ik", and joins the
    // "/"-separated words of the reply once with AND and once with OR.
    EXPECT_EQ(r.out, "and=数据 AND 挖掘\nor=数据 OR 挖掘\n");
    EXPECT_EQ(Field(sent("DataFactory").at(0), "qstr"), "数据挖掘");
    EXPECT_EQ(Field(sent("DataFactory").at(0), "KeyName"), "ik");
}

} // namespace norix::test
