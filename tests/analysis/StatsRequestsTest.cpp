// The requests of the output statistics on the wire (exact bodies against the
// recording service), how their answers are read, and the rules that turn the
// user's choices into query clauses.

#include <gtest/gtest.h>

#include <vector>

#include "../report/ReportFixture.h"
#include "TestService.h"
#include "analysis/AnalyzerThread.h"
#include "analysis/FindSQLThread.h"
#include "analysis/StatsRequests.h"
#include "analysis/StatsSlots.h"
#include "service/RequestLayer.h"

namespace norix::test {

namespace {

// Pins the statistics requests byte for byte against a recording service, and checks the pure
// rules beside them: count expressions, count answers, record pages, facets, value lists and
// exclusions. A topic count takes two steps: GetNewPingString turns the input into a query, and
// DataFactory counts it. Record pages use GetEsSearch and facet lists use GetEsFacets. kPingBody
// and kCountBody are the exact forms of the two count steps for one topic under chapter k2.1.1,
// with dots sent as %2E and a trailing ampersand. Failed answers show up as zeros, an empty string
// or the kCountFailed marker.
const char* const kPingBody =
    "ZtName=%E6%95%B0%E6%8D%AE%E6%8C%96%E6%8E%98&XkName=&UserFixedField=&FixedField="
    "&HxkField=&KeyName=k2%2E1%2E1&SearchMain=0&ToChinese=1&ToEnglish=0&OtherParam=1&";
const char* const kCountBody = "dbType=CHNQK%2CCHNXW%2CCHNHY%2CCHNCSTAD%2CCHNZL%2CENZL%2CCHNBZ%2CCLAW%2CENQK%"
                               "2CENHY&fmtType=11&pagerecno=20"
                               "&CacheState=1&ResultType=%40XML&DataType=S1&qstr=%28TITLE%3A%22%E6%95%B0%E6%"
                               "8D%AE%E6%8C%96%E6%8E%98%22%29"
                               "&KeyName=k2%2E1%2E1&ClusterName=&ecFieldName=&OtherParam=&";

std::string Xml(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + body;
}

// Numbers the children C0, C1 and so on, so each count can be told apart by its position in the
// answer.
std::string CountAnswer(const std::vector<std::string>& texts) {
    std::string xml = "<Counts>";
    for (size_t i = 0; i < texts.size(); ++i)
        xml += "<C" + std::to_string(i) + ">" + texts[i] + "</C" + std::to_string(i) + ">";
    return Xml(xml + "</Counts>");
}

class StatsWire : public ::testing::Test {
protected:
    StatsWire() {
        layer.setBaseAddress(service.baseUrl());
        // Every test starts with 5000 ms read timeouts, and tests that expect a failure lower them
        // to 500 first.
        layer.setReadTimeoutsMs(5000, 5000, 5000);
    }
    /// Answers each data-interface command with `answer(command, fields)`.
    void serve(std::function<std::string(const std::string&, const TPairs&)> answer) {
        service.on("NorixDataInterface.ashx", [answer](const TRecordedRequest& r) {
            // substr(4) strips the "cmd=" prefix of the query and the body is decoded into field
            // pairs, so an answer can depend on the command and on any field.
            return TReply::Ok(answer(r.query.substr(4), DecodeForm(r.body)));
        });
    }
    std::vector<TRecordedRequest> sent() const { return service.requests(); }

    TTestService service;
    TRequestLayer layer;
};

} // namespace

TEST_F(StatsWire, TopicCountAsksForTheExpressionThenCountsIt) {
    // The expression step returns a bare query, and the count step returns ten children.
    serve([](const std::string& cmd, const TPairs&) {
        return cmd == "GetNewPingString" ? std::string("TITLE:\"数据挖掘\"")
                                         : CountAnswer({"120", "3", "0", "7", "2", "9", "1", "0", "5", "4"});
    });
    TCountInput in;
    in.expression = "数据挖掘", in.chapterKey = "k2.1.1";
    // make_shared copy-constructs the layer, so the worker keeps the base address and timeouts set
    // by the fixture.
    TFindSQLThread worker(std::make_shared<TRequestLayer>(layer), in);
    std::vector<std::string> reports;
    size_t requestsAtQueryText = 0;
    worker.OnQueryText = [&](const std::string& text) {
        reports.push_back("query " + text);
        // Records how many requests had been made when the expression was reported.
        requestsAtQueryText = service.requestCount();
    };
    worker.OnCounts = [&](const std::vector<std::string>& counts, const std::string& raw) {
        std::string joined;
        for (const std::string& c : counts)
            joined += c + " ";
        reports.push_back("counts " + joined + (raw.find("<Counts>") != std::string::npos ? "raw" : raw));
    };
    worker.run();
    // The reported expression is the answer in parentheses. The ten children become nine counts
    // because the sixth is left out, and raw is the whole answer when it reads.
    EXPECT_EQ(reports,
              (std::vector<std::string>{"query (TITLE:\"数据挖掘\")", "counts 120 3 0 7 2 1 0 5 4 raw"}));
    EXPECT_EQ(requestsAtQueryText, 1u) << "the expression is reported before the counts are asked for";
    const auto r = sent();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].query, "cmd=GetNewPingString");
    EXPECT_EQ(r[0].body, kPingBody);
    EXPECT_EQ(r[1].query, "cmd=DataFactory");
    EXPECT_EQ(r[1].body, kCountBody);
}

TEST_F(StatsWire, PersonCountJoinsSubjectKeywordAndOrganization) {
    // Echoes each ZtName, so the joined expression shows which request gave which part.
    serve([](const std::string&, const TPairs& f) { return "Q[" + Field(f, "ZtName") + "]"; });
    TCountInput in;
    in.expression = "张三", in.topicRestriction = "风电", in.secondSubject = "某大学";
    in.fixedField = FixedFieldOf("p2.1.1"), in.chapterKey = "p2.1.1", in.searchFields = "TITLE,KEYWORD";
    in.discipline = "TP", in.coreLists = "1 OR 3", in.toEnglish = "0";
    // Makes one expression request per non-empty part, in the order person, topic restriction,
    // organization; each answer is parenthesised and joined by AND.
    EXPECT_EQ(BuildCountExpression(layer, in), "(Q[张三]) AND (Q[风电]) AND (Q[某大学])");
    const auto r = sent();
    ASSERT_EQ(r.size(), 3u);
    // The person part carries the chapter's FixedField AU and the topic part none, while the
    // organization part searches ORG_ANYNAME in place of the user's fields. Discipline, core lists
    // and the other flags repeat in all three.
    const TPairs expected[] = {
        {{"ZtName", "张三"},
         {"XkName", "TP"},
         {"UserFixedField", "TITLE,KEYWORD"},
         {"FixedField", "AU"},
         {"HxkField", "1 OR 3"},
         {"KeyName", "p2.1.1"},
         {"SearchMain", "0"},
         {"ToChinese", "1"},
         {"ToEnglish", "0"},
         {"OtherParam", "1"}},
        {{"ZtName", "风电"},
         {"XkName", "TP"},
         {"UserFixedField", "TITLE,KEYWORD"},
         {"FixedField", ""},
         {"HxkField", "1 OR 3"},
         {"KeyName", "p2.1.1"},
         {"SearchMain", "0"},
         {"ToChinese", "1"},
         {"ToEnglish", "0"},
         {"OtherParam", "1"}},
        {{"ZtName", "某大学"},
         {"XkName", "TP"},
         {"UserFixedField", "ORG_ANYNAME"},
         {"FixedField", ""},
         {"HxkField", "1 OR 3"},
         {"KeyName", "p2.1.1"},
         {"SearchMain", "0"},
         {"ToChinese", "1"},
         {"ToEnglish", "0"},
         {"OtherParam", "1"}},
    };
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(DecodeForm(r[i].body), expected[i]) << "request " << i;
}

TEST_F(StatsWire, AnEmptyOrFailedExpressionPartIsLeftOut) {
    serve([](const std::string&, const TPairs& f) {
        return Field(f, "ZtName") == "风电" ? std::string() : "Q[" + Field(f, "ZtName") + "]";
    });
    TCountInput in;
    in.expression = "X", in.topicRestriction = "风电", in.secondSubject = "某大学", in.chapterKey = "p2.1.1";
    // An empty answer for the topic part drops that part along with its AND.
    EXPECT_EQ(BuildCountExpression(layer, in), "(Q[X]) AND (Q[某大学])");
    service.always(TReply::Status(404));
    layer.setReadTimeoutsMs(500, 500, 500);
    // When every part fails, the result is an empty pair of parentheses.
    EXPECT_EQ(BuildCountExpression(layer, in), "()");
}

TEST(StatsCountExpression, IndexClausesFollowTheParts) {
    struct Case {
        const char* journals;
        const char* conferences;
        const char* expected;
    } cases[] = {
        {"", "", "(Q)"},
        {"SC,EI", "", "(Q) AND (PUBLISHER:\"SCI\" OR PUBLISHER:\"EI\" )"},
        {"SC,SS", "CP", "(Q) AND (PUBLISHER:\"SCI\" OR PUBLISHER:\"SSCI\" ) AND (PUBLISHER:\\\"CPCIS\\\")"},
        {"ME", "", "(Q) AND (PUBLISHER:\"Medline\" )"},
        {"", "CP", "(Q) AND (PUBLISHER:\\\"CPCIS\\\")"},
        // An unknown code adds nothing: never an operator without its operand.
        {"XX", "", "(Q)"},
        {"XX", "CP", "(Q) AND (PUBLISHER:\\\"CPCIS\\\")"},
        {"XX,EI", "", "(Q) AND (PUBLISHER:\"EI\" )"},
    };
    // Journal codes become one parenthesised OR group of PUBLISHER terms and the conference code
    // becomes a clause of its own, both ANDed after the expression. A non-empty third argument
    // adds its own clause the same way.
    for (const Case& c : cases)
        EXPECT_EQ(JoinCountExpression("Q", "", "", c.journals, c.conferences), c.expected) << c.journals;
    EXPECT_EQ(JoinCountExpression("Q", "", "C", "", ""), "(Q) AND (C)");
}

TEST(StatsCounts, AnswersAreReadByPosition) {
    const std::string marker(kCountFailed);
    struct Case {
        std::string answer;
        std::vector<std::string> counts;
        bool failed;
    } cases[] = {
        {CountAnswer({"120", "3", "0", "7", "2", "9", "1", "0", "5", "4"}),
         {"120", "3", "0", "7", "2", "1", "0", "5", "4"},
         false},
        {CountAnswer({" ", "", "0", "7", "2", "9", "1", "0", "5", " 4"}),
         {"0", "", "0", "7", "2", "1", "0", "5", " 4"},
         false},
        {CountAnswer({"1", "2", "3", "4", "5", "6", "7", "8", "9"}),
         {"1", "2", "3", "4", "5", "7", "8", "9", "0"},
         true},
        {CountAnswer({"1", "2"}), {"1", "2", "0", "0", "0", "0", "0", "0", "0"}, true},
        {"", std::vector<std::string>(9, "0"), true},
        {"获取数据失败 <", std::vector<std::string>(9, "0"), true},
        {Xml("<Counts>"), std::vector<std::string>(9, "0"), true},
    };
    // Ten children give nine counts with the sixth skipped, and a blank first count reads as 0
    // while later texts pass through untouched. Fewer than ten children, or an answer that is
    // empty, not XML or unclosed, is padded with 0 up to nine and has the marker as raw.
    for (const Case& c : cases) {
        const TCounts got = ReadCounts(c.answer);
        EXPECT_EQ(got.counts, c.counts) << c.answer;
        EXPECT_EQ(got.raw, c.failed ? marker : c.answer) << c.answer;
    }
}

TEST_F(StatsWire, CountFailureReportsTheMarker) {
    service.always(TReply::Ok("<html>"));
    // An HTML answer counts as a failure: nine zeros, with the marker text as raw.
    const TCounts got = RequestCounts(layer, "(Q)", "o2.1.1");
    EXPECT_EQ(got.counts, std::vector<std::string>(9, "0"));
    EXPECT_EQ(got.raw, "获取数据失败");
}

TEST_F(StatsWire, SegmentationSendsTheTextAndSwallowsFailures) {
    service.always(TReply::Ok("数据/挖掘"));
    std::string answer = "unset";
    TAnalyzerThread worker(std::make_shared<TRequestLayer>(layer), "数据挖掘");
    worker.OnSegments = [&](const std::string& a) { answer = a; };
    // The worker passes the segmentation answer through unchanged. Its words are separated by
    // slashes, which AndVariant and OrVariant replace with AND or OR.
    worker.run();
    EXPECT_EQ(answer, "数据/挖掘");
    EXPECT_EQ(AndVariant(answer), "数据 AND 挖掘");
    EXPECT_EQ(OrVariant(answer), "数据 OR 挖掘");
    ASSERT_EQ(service.requestCount(), 1u);
    EXPECT_EQ(sent()[0].query, "cmd=DataFactory");
    // Segmentation is a DataFactory call with DataType A1 and KeyName ik, with the text sent
    // unquoted as qstr.
    EXPECT_EQ(sent()[0].body,
              "dbType=&fmtType=&pagerecno=20&CacheState=1&ResultType=%40XML&DataType=A1"
              "&qstr=%E6%95%B0%E6%8D%AE%E6%8C%96%E6%8E%98&KeyName=ik&ClusterName=&ecFieldName="
              "&OtherParam=&");
    service.always(TReply::CloseConnection());
    layer.setReadTimeoutsMs(500, 500, 500);
    // A failed segmentation gives an empty string.
    EXPECT_EQ(RequestSegments(layer, "x"), "");
}

TEST(StatsRecordPage, QueryNarrowsBySelectedValue) {
    // Builds a Value node in the given group whose siblings are 甲大学, 乙大学 and 其它; those are the
    // values that choosing 其它 excludes.
    const auto value = [](int group, const char* name) {
        TSelectedNode n;
        n.kind = TSelectedNode::Kind::Value, n.group = group, n.name = name;
        n.groupValues = {"甲大学", "乙大学", "其它"};
        return n;
    };
    TSelectedNode root;
    root.kind = TSelectedNode::Kind::Root;
    struct Case {
        int slot;
        const char* key;
        TSelectedNode node;
        const char* expected;
    } cases[] = {
        {0, "k2.1.1", {}, "Q"},
        {0, "k2.1.1", root, "Q"},
        {0, "k2.1.1", value(1, "北京大学"), "(Q) AND FORGC:\"北京大学\""},
        {7, "k2.1.1", value(1, "北京大学"), "(Q) AND FIRSTORG:\"北京大学\""},
        {8, "o2.1.1", value(2, "计算机学报"), "(Q) AND FJOUCN:\"计算机学报\""},
        {3, "k2.1.1", value(3, "王伟"), "(Q) AND AU:\"王伟\""},
        {4, "k2.1.1", value(4, "国家自然科学基金"), "(Q) AND FUND:\"国家自然科学基金\""},
        {7, "k2.1.1", value(1, "其它"), "(Q)  -FIRSTORG:\"甲大学\"  -FIRSTORG:\"乙大学\""},
        {0, "k2.1.1", value(2, "其它"), "(Q) -FJOUCN:\"甲大学\" -FJOUCN:\"乙大学\""},
    };
    // No node, or the root, leaves the query as given and unparenthesised. A value wraps the query
    // and ANDs a field chosen by group (FORGC, FJOUCN, AU, FUND), except that slot 7 uses FIRSTORG
    // for group 1. Choosing 其它 instead excludes each sibling other than 其它.
    for (const Case& c : cases)
        EXPECT_EQ(RecordPageQuery(c.slot, c.key, "Q", c.node), c.expected) << c.slot << " " << c.node.name;
    // Theses of a person are found by their supervisor; a selected value still narrows them.
    EXPECT_EQ(RecordPageQuery(1, "p2.1.1", "AU:\"张三\" AND X", value(1, "某大学")),
              "(TEA:\"张三\" AND X) AND FORGC:\"某大学\"");
    // The AU-to-TEA swap happens only for slot 1 with p2.1.1; slot 1 with k2.1.1 and slot 2 with
    // p2.1.1 keep AU.
    EXPECT_EQ(RecordPageQuery(1, "k2.1.1", "AU:\"张三\"", {}), "AU:\"张三\"");
    EXPECT_EQ(RecordPageQuery(2, "p2.1.1", "AU:\"张三\"", {}), "AU:\"张三\"");
}

TEST(StatsRecordPage, SortFieldBySlotAndColumn) {
    struct Case {
        int slot;
        TSortState sort;
        const char* expected;
    } cases[] = {
        {0, {"YEAR", ".D", 0}, "YEAR.D"}, {2, {"RN", ".A", 3}, "RN.A"},   {0, {"RN", ".D", 3}, "RN.D"},
        {5, {"RN", ".D", 3}, ""},         {3, {"RN", ".A", 1}, "YEAR.A"}, {8, {"YEAR", ".D", 0}, "YEAR.D"},
    };
    // Slots 0, 2 and 8 give field plus direction. Slot 5 gives nothing for RN, and slot 3 with
    // last column 1 sorts by YEAR whatever the field.
    for (const Case& c : cases)
        EXPECT_EQ(RecordSortField(c.slot, c.sort), c.expected) << c.slot;
}

TEST_F(StatsWire, RecordPageRequestAndItsRecords) {
    service.always(TReply::Ok(Xml(
        "<SearchResult><hitsCount>51</hitsCount><HitStatus><hits>"
        "<hit><id>r1</id><Fields><TITLE>只有TITLE</TITLE><YEAR>2020</YEAR><ORGC>A大学 化学系%B研究所</ORGC>"
        "<FJOUCN>化学学报</FJOUCN><AU>张三%李四</AU><FUND>基金甲%%基金乙</FUND></Fields></hit>"
        "<hit><id>r2</id><Fields><TI>题名</TI><TITLE>不用</TITLE><RN>12</RN><FIRSTORG>C Univ</FIRSTORG>"
        "<ORGC>不用</ORGC></Fields></hit>"
        "</hits></HitStatus></SearchResult>")));
    TSortState sort;
    sort.field = "RN", sort.direction = ".A", sort.lastColumn = 3;
    // Slot 4 selects the indexes named in the body, and page 2 is sent as given with 25 records
    // per page. This slot sends an empty sortField despite the RN sort.
    const auto page = RequestRecordPage(layer, 4, "k2.1.1", "TITLE:\"x\"", {}, sort, 2);
    ASSERT_TRUE(page);
    EXPECT_EQ(sent()[0].query, "cmd=GetEsSearch");
    EXPECT_EQ(
        sent()[0].body,
        "pageNumber=2&pagePerNo=25&indexName=ov%5Fmds%5Fchn%5Fzhuanli%2Cov%5Fmds%5Fen%5Fzhuanli"
        "&queryString=TITLE%3A%22x%22&sortField=&fields=Id%2CTI%2CYEAR%2CORG%2CTITLE%2CORGC%2CRN%2CFIRSTORG"
        "%2CFORGC%2CFJOUCN%2CAU%2CFUND&facets=&fm=%40XML&");
    // Pages are the hit count divided by 25 and rounded up, so 51 hits give 3.
    EXPECT_EQ(page->total, 51);
    EXPECT_EQ(page->pages, 3);
    ASSERT_EQ(page->rows.size(), 2u);
    const TRecordRow& a = page->rows[0];
    EXPECT_EQ(a.id, "r1");
    // TI is preferred to TITLE, which is used when TI is missing, and a missing RN makes times
    // cited "0". Value lists are split at %, each value is cut at its first blank, and the results
    // are joined by commas.
    EXPECT_EQ(a.record.title, "只有TITLE");
    EXPECT_EQ(a.year, "2020");
    EXPECT_EQ(a.timesCited, "0");
    EXPECT_EQ(a.record.organizations, "A大学,B研究所");
    EXPECT_EQ(a.record.journals, "化学学报");
    EXPECT_EQ(a.record.authors, "张三,李四");
    EXPECT_EQ(a.record.funds, "基金甲,基金乙");
    EXPECT_EQ(a.record.slot, 4);
    const TRecordRow& b = page->rows[1];
    EXPECT_EQ(b.record.title, "题名");
    EXPECT_EQ(b.timesCited, "12");
    EXPECT_EQ(b.year, "");
    EXPECT_EQ(b.record.organizations, "C") << "FIRSTORG comes first; the part after a blank is dropped";
    EXPECT_EQ(b.record.funds, "");
}

TEST(StatsRecordPage, PageCountsAndMissingRoot) {
    struct Case {
        const char* hits;
        long long total, pages;
    } cases[] = {{"51", 51, 3}, {"50", 50, 2}, {"0", 0, 0}, {"1", 1, 1}, {"x", 0, 0}, {"", 0, 0}};
    for (const Case& c : cases) {
        // 50 hits give 2 pages and 0 hits give none, and a hitsCount that is not a number counts
        // as 0.
        const auto page = ReadRecordPage(Xml(std::string("<R><hitsCount>") + c.hits + "</hitsCount></R>"), 0);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->total, c.total) << c.hits;
        EXPECT_EQ(page->pages, c.pages) << c.hits;
        EXPECT_TRUE(page->rows.empty());
    }
    // Only an answer without an XML root yields no page.
    EXPECT_FALSE(ReadRecordPage("", 0));
    EXPECT_FALSE(ReadRecordPage("Service Unavailable", 0));
}

TEST_F(StatsWire, GroupNodeRequestsNothing) {
    TSelectedNode group;
    group.kind = TSelectedNode::Kind::Group, group.group = 2;
    // A group node narrows nothing, so no page is requested.
    EXPECT_FALSE(RequestRecordPage(layer, 0, "k2.1.1", "Q", group, {}, 0));
    EXPECT_EQ(service.requestCount(), 0u);
}

TEST_F(StatsWire, FacetValuesKeepFiftyThenOther) {
    std::string items;
    for (int i = 0; i < 120; ++i)
        items += "<Item><Name>机构" + std::to_string(i) + "</Name><Count>" + std::to_string(500 - i) +
                 "</Count></Item>";
    service.always(TReply::Ok(Xml("<Facets><FIRSTORG>" + items + "</FIRSTORG></Facets>")));
    // Slot 7 asks the FIRSTORG facet of group 1 from the index named in the body, with size 3000.
    const auto values = RequestFacetValues(layer, 7, "k2.1.1", "AU:\"x\"", 1);
    EXPECT_EQ(sent()[0].query, "cmd=GetEsFacets");
    EXPECT_EQ(sent()[0].body,
              "indexName=ov%5Fmds%5Fen%5Fqikan&queryString=AU%3A%22x%22&facets=FIRSTORG&size=3000"
              "&fm=%40XML&");
    // Of 120 items, the first 50 are kept in answer order and a 51st, 其它, follows. Its caption
    // drops the count, while the others show name(count).
    ASSERT_EQ(values.size(), 51u);
    EXPECT_EQ(values[0].name, "机构0");
    EXPECT_EQ(values[0].count, "500");
    EXPECT_EQ(values[49].name, "机构49");
    EXPECT_EQ(values[50].name, "其它");
    EXPECT_EQ(values[50].count, "1");
    EXPECT_EQ(FacetValueCaption(values[0]), "机构0(500)");
    EXPECT_EQ(FacetValueCaption(values[50]), "其它");
}

TEST_F(StatsWire, FacetsOfAPersonsThesesAskBySupervisor) {
    service.always(TReply::Ok(Xml("<Facets><FJOUCN><Item><N>学报</N><C>3</C></Item></FJOUCN></Facets>")));
    const auto values = RequestFacetValues(layer, 1, "p2.1.1", "AU:\"张三\"", 2);
    // Slot 1 with p2.1.1 swaps AU for TEA in the facet query too, and group 2 asks for FJOUCN.
    // Items whose children are N and C still read as name and count, so children are read by
    // position.
    EXPECT_EQ(Field(DecodeForm(sent()[0].body), "queryString"), "TEA:\"张三\"");
    EXPECT_EQ(Field(DecodeForm(sent()[0].body), "facets"), "FJOUCN");
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].name, "学报");
    EXPECT_EQ(values[0].count, "3");
}

TEST(StatsFacets, WithoutAnswerOnlyOther) {
    // Whatever goes wrong, 其它 remains: an empty or non-XML answer, an empty Facets element, or
    // only a facet other than the one asked for.
    for (const std::string answer : {"", "<html", "<?xml version=\"1.0\"?><Facets/>",
                                     "<Facets><FORGC><Item><Name>甲</Name></Item></FORGC></Facets>"}) {
        const auto values = ReadFacetValues(answer, "FUND");
        ASSERT_EQ(values.size(), 1u) << answer;
        EXPECT_EQ(values[0].name, "其它");
    }
}

TEST(StatsRules, NormalizeValueList) {
    // Values are split at %, each is cut at its first blank or tab, empties are dropped, and the
    // rest are joined by commas. A value holding a comma or quote is wrapped in quotes, with inner
    // quotes doubled.
    const std::pair<const char*, const char*> cases[] = {
        {"北京大学 物理学院%清华大学", "北京大学,清华大学"},
        {"A大学 化学系%B研究所", "A大学,B研究所"},
        {"%%甲%", "甲"},
        {" 甲 %\t乙 丙", "甲,乙"},
        {"a,b%c\"d", "\"a,b\",\"c\"\"d\""},
        {"", ""},
        {"单个", "单个"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(NormalizeValueList(in), out) << in;
}

TEST(StatsRules, OtherValuesClause) {
    const std::vector<std::string> values{"甲", "乙", "其它"};
    // Every value but 其它 is excluded. Group 1 puts two blanks before each term and groups 2 to 4
    // put one, and a second argument of 8 switches group 1 to FIRSTORG.
    EXPECT_EQ(OtherValuesClause(1, 0, values), "  -FORGC:\"甲\"  -FORGC:\"乙\"");
    EXPECT_EQ(OtherValuesClause(1, 8, values), "  -FIRSTORG:\"甲\"  -FIRSTORG:\"乙\"");
    EXPECT_EQ(OtherValuesClause(2, 0, values), " -FJOUCN:\"甲\" -FJOUCN:\"乙\"");
    EXPECT_EQ(OtherValuesClause(3, 0, values), " -AU:\"甲\" -AU:\"乙\"");
    EXPECT_EQ(OtherValuesClause(4, 7, values), " -FUND:\"甲\" -FUND:\"乙\"");
    // Nothing to exclude gives an empty clause.
    EXPECT_EQ(OtherValuesClause(1, 0, {"其它"}), "");
    EXPECT_EQ(OtherValuesClause(1, 0, {}), "");
}

TEST(StatsRules, ExcludedValuesAndRecords) {
    TListedRecord record;
    record.organizations = "北京大学,清华大学";
    record.journals = "计算机学报";
    record.authors = "张三";
    record.funds = "国家自然科学基金";
    // Nodes that are still ticked exclude nothing here.
    const std::vector<TValueNode> none{{1, "北京大学", true}, {2, "计算机学报", true}};
    EXPECT_FALSE(HasExcludedValue(record, none));
    struct Case {
        TValueNode cleared;
        bool hit;
    } cases[] = {
        {{1, "北京大学", false}, true},   {{1, "北京", false}, true}, {{1, "计算机学报", false}, false},
        {{2, "计算机学报", false}, true}, {{3, "张三", false}, true}, {{3, "李四", false}, false},
        {{4, "自然科学", false}, true},   {{1, "", false}, false},    {{1, "其它", false}, false},
    };
    // A cleared node hits when its name occurs within the record's field for its group (1
    // organizations, 2 journals, 3 authors, 4 funds), so 北京 matches 北京大学. An empty name or 其它 does
    // not hit this record.
    for (const Case& c : cases) {
        std::vector<TValueNode> nodes = none;
        nodes.push_back(c.cleared);
        EXPECT_EQ(HasExcludedValue(record, nodes), c.hit) << c.cleared.group << " " << c.cleared.name;
    }
    record.organizations = "其它研究所";
    EXPECT_TRUE(HasExcludedValue(record, {{1, "其它", false}})) << "其它 takes part with its name";

    const std::vector<TValueNode> nodes{
        {1, "甲", false}, {1, "乙", true}, {2, "丙", false}, {1, "丁 戊", false}, {1, "其它", false}};
    // ExcludedValues lists the cleared names of one group in node order, quoting any name that
    // holds a blank; 其它 is included.
    EXPECT_EQ(ExcludedValues(1, nodes), "甲,\"丁 戊\",其它");
    EXPECT_EQ(ExcludedValues(2, nodes), "丙");
    EXPECT_EQ(ExcludedValues(3, nodes), "");
}

} // namespace norix::test
