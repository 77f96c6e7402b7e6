// The chapter catalogue and template refresh, against the loopback service.
#include "ReportFixture.h"
#include "base/ConvertError.h"
#include "report/BatchModal.h"
#include "report/ChapterCatalogue.h"
#include "report/ReportTemplates.h"

using namespace norix;
using namespace norix::test;

namespace {

class CatalogueTest : public ReportFixture {
protected:
    // The members are built in declaration order, so templates exists before catalogue receives
    // it; keep templates declared above catalogue or the catalogue would get an unconstructed
    // object.
    CatalogueTest() : templates(dir.path(), settings, data), catalogue(data, templates, settings, errors) {}

    // Fills every field of the request, so each report type's case shows which fields it passes on
    // and which it drops or overrides.
    TBatchModal FullRequest(int type) {
        TBatchModal q;
        q.ReportType = type;
        // The commas chain plain assignments; each statement sets several fields in one line.
        q.RwName = "张三", q.JgName = "甲大学", q.ZtName = "风电", q.XkName = "TP3", q.JjName = "基金";
        q.UserFixedField = "TITLE,KEYWORD", q.HxkField = "1,4", q.QkField = "SC,EI", q.HyField = "CP";
        q.ToChinese = 1, q.ToEnglish = 0, q.JgName2 = "系";
        q.ExcludedIds = "a,b", q.ExcludedOrgs = "甲,乙", q.ExcludedJournals = "J", q.ExcludedPersons = "c";
        q.ExcludedFunds = "F";
        return q;
    }

    TReportTemplates templates;
    TChapterCatalogue catalogue;
};

// For each report type, and for batch runs of types 1 and 3, one Get_NorixDir form is sent with
// the same 13 fields in a fixed order, and only the fields that type uses are filled. In the
// table, RwName is filled only for types 2 and 6, JjName only for 4, and JgName2 only for 2.
// QkField and HyField are filled only for types 1 to 3. ToChinese and ToEnglish keep the request's
// 1 and 0 only for non-batch types 1 and 3; everywhere else both are "-1".
TEST_F(CatalogueTest, RequestFieldsPerReportType) {
    // The stub answers the catalogue query with one chapter, k1, and any other query with "0".
    service.on("NorixDataInterface.ashx", [](const TRecordedRequest& r) {
        return TReply::Ok(r.query == "cmd=Get_NorixDir" ? Catalogue({{"k1"}}) : "0");
    });
    const std::vector<std::string> names = {"DirType", "JgName",         "ZtName",   "XkName",    "RwName",
                                            "JjName",  "UserFixedField", "HxkField", "ToChinese", "ToEnglish",
                                            "JgName2", "QkField",        "HyField"};
    const struct {
        int type;
        bool batch;
        std::vector<std::string> values;
    } cases[] = {
        {1,
         false,
         {"1", "甲大学", "风电", "TP3", "", "", "TITLE,KEYWORD", "1,4", "1", "0", "", "SC,EI", "CP"}},
        {2,
         false,
         {"2", "甲大学", "风电", "TP3", "张三", "", "TITLE,KEYWORD", "1,4", "-1", "-1", "系", "SC,EI", "CP"}},
        {3, false, {"3", "", "风电", "TP3", "", "", "TITLE,KEYWORD", "1,4", "1", "0", "", "SC,EI", "CP"}},
        {4, false, {"4", "", "风电", "TP3", "", "基金", "TITLE,KEYWORD", "1,4", "-1", "-1", "", "", ""}},
        {5, false, {"5", "", "", "TP3", "", "", "", "1,4", "-1", "-1", "", "", ""}},
        {6, false, {"6", "甲大学", "风电", "", "张三", "", "TITLE,KEYWORD", "1,4", "-1", "-1", "", "", ""}},
        {1,
         true,
         {"1", "甲大学", "风电", "TP3", "", "", "TITLE,KEYWORD", "1,4", "-1", "-1", "", "SC,EI", "CP"}},
        {3, true, {"3", "", "风电", "TP3", "", "", "TITLE,KEYWORD", "1,4", "-1", "-1", "", "SC,EI", "CP"}},
    };
    // Requests are cleared each round, so exactly one Get_NorixDir belongs to the case being
    // checked.
    for (const auto& c : cases) {
        service.clearRequests();
        const auto list = catalogue.ForRequest(FullRequest(c.type), c.batch);
        ASSERT_TRUE(list) << c.type;
        const auto sent = requestsFor("Get_NorixDir");
        ASSERT_EQ(sent.size(), 1u);
        TPairs expected;
        for (size_t i = 0; i < names.size(); ++i)
            expected.emplace_back(names[i], c.values[i]);
        EXPECT_EQ(DecodeForm(sent[0].body), expected) << "type " << c.type << (c.batch ? " batch" : "");
        // The exclusions are appended to the chapter query only outside a batch and only for types
        // 1 to 3. Everywhere else the query stays the bare "Q" from the catalogue.
        const bool exclusions = !c.batch && c.type <= 3;
        // The groups come in the order ids, orgs, journals, persons, funds. Each group is preceded
        // by four spaces, and its items are separated by one space, each with its own negated
        // prefix.
        EXPECT_EQ((*list)[0]->PingString,
                  exclusions ? "Q    -_id:a -_id:b    -FORGC:甲 -FORGC:乙    -FJOUCN:J    -AU:c    -FUND:F"
                             : "Q")
            << c.type;
    }
    // Type 6 in a batch yields an empty list, not a failure, and sends no request at all.
    service.clearRequests();
    const auto combined = catalogue.ForRequest(FullRequest(6), true);
    ASSERT_TRUE(combined);
    EXPECT_TRUE(combined->empty());
    EXPECT_EQ(service.requestCount(), 0u) << "a combined request is never run in a batch";
}

// Only non-empty exclusion fields add a group. Here ids and persons give two groups, and after the
// reset orgs alone gives one.
TEST_F(CatalogueTest, ParsesEntriesWithDisplayNumAndExclusions) {
    TExclusions ex;
    ex.ids = "a,b";
    ex.persons = "c";
    EXPECT_EQ(AppendExclusions("X", ex), "X    -_id:a -_id:b    -AU:c");
    ex = {};
    ex.orgs = "甲,乙";
    EXPECT_EQ(AppendExclusions("X", ex), "X    -FORGC:甲 -FORGC:乙");

    // The display number passed in ("50") is stamped on every entry. The entry with an empty
    // KeyName is still parsed, and Index follows the entry's position from zero.
    const TDirList list =
        ParseCatalogue(Catalogue({{"k1", "@Grid", "P1"}, {"", "@Word", "P2"}, {"k3"}}), "50", nullptr);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->KeyName, "k1");
    EXPECT_EQ(list[0]->ResultType, "@Grid");
    EXPECT_EQ(list[0]->DisplayNum, "50");
    EXPECT_EQ(list[0]->ClusterName, "cl");
    EXPECT_EQ(list[0]->OtherParam, "op");
    EXPECT_EQ(list[0]->ecFieldName, "ec");
    EXPECT_EQ(list[0]->DataType, "dt");
    EXPECT_EQ(list[1]->Index, 1);
    EXPECT_EQ(list[2]->Index, 2);
    // Only two of the three parsed entries are counted.
    EXPECT_EQ(CatalogueCount(list), 2u);
    // Two entries are marked finished, yet FinishedCount reports one.
    list[2]->Finished = 1;
    list[1]->Finished = 1;
    EXPECT_EQ(FinishedCount(list), 1u);

    // Empty, blank, non-catalogue or root-only input gives an empty list rather than an error.
    for (const char* bad : {"", " \r\n", "<a>", "<root/>", "<?xml version=\"1.0\"?>"})
        EXPECT_TRUE(ParseCatalogue(bad, "20", nullptr).empty()) << bad;
    // 5000 entries, each with all eleven child elements, however empty, must all come back.
    std::string thousands = "<r>";
    for (int i = 0; i < 5000; ++i)
        thousands += "<e><KeyName>k" + std::to_string(i) +
                     "</KeyName><Name/><dbType/><fmtType/><CacheState/><ResultType/><DataType/><PingString/>"
                     "<ClusterName/><OtherParam/><ecFieldName/></e>";
    EXPECT_EQ(ParseCatalogue(thousands + "</r>", "20", nullptr).size(), 5000u);
    // An entry missing its other child elements throws, unlike an empty document. The error test
    // below feeds this same body to get a syntax-error box.
    EXPECT_THROW(ParseCatalogue("<r><e><KeyName>k</KeyName></e></r>", "20", nullptr), std::runtime_error);
}

// DisplayNum is read from IsShow/DisplayNum on each call, so a setting written between calls shows
// in the next list. The fixture's default gives "20".
TEST_F(CatalogueTest, DisplayNumComesFromTheSettings) {
    service.on("NorixDataInterface.ashx", [](const TRecordedRequest& r) {
        return TReply::Ok(r.query == "cmd=Get_NorixDir" ? Catalogue({{"k1"}}) : "0");
    });
    auto list = catalogue.GetXkList("TP3", "");
    ASSERT_TRUE(list);
    EXPECT_EQ((*list)[0]->DisplayNum, "20");
    settings.write("IsShow", "DisplayNum", "50");
    list = catalogue.GetXkList("TP3", "");
    EXPECT_EQ((*list)[0]->DisplayNum, "50");
}

// With the shown reporter, an unparsable catalogue returns an empty result and one error box whose
// text starts with the syntax prompt and a newline.
TEST_F(CatalogueTest, ErrorsShowOrGoToTheLog) {
    service.on("NorixDataInterface.ashx", [](const TRecordedRequest& r) {
        return TReply::Ok(r.query == "cmd=Get_NorixDir" ? "<r><e><KeyName>k</KeyName></e></r>" : "0");
    });
    EXPECT_FALSE(catalogue.GetZtList("x", "", "", "", "", "", {}, 0, 0));
    ASSERT_EQ(notifier.boxes().size(), 1u);
    EXPECT_EQ(notifier.boxes()[0].kind, "error");
    EXPECT_EQ(notifier.boxes()[0].text.rfind("语法错误，请修改检索式！\n", 0), 0u);

    // A quiet reporter over its own diagnostic log adds no box; instead the method name GetJjList
    // lands in log.txt.
    TDiagLog diag(dir.path(), 1);
    TErrorReporter quiet(notifier, diag);
    quiet.setQuiet(true);
    TChapterCatalogue batch(data, templates, settings, quiet);
    EXPECT_FALSE(batch.GetJjList("x", "", "", "", ""));
    EXPECT_EQ(notifier.boxes().size(), 1u) << "no box while a batch runs";
    EXPECT_NE(dir.read("log.txt").find("GetJjList"), std::string::npos);

    // A well-formed catalogue with no entries returns an empty list, which is a success and adds
    // no box.
    service.on("NorixDataInterface.ashx", [](const TRecordedRequest& r) {
        return TReply::Ok(r.query == "cmd=Get_NorixDir" ? "<r/>" : "0");
    });
    const auto empty = catalogue.GetZtList("x", "", "", "", "", "", {}, 0, 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(notifier.boxes().size(), 1u) << "a catalogue without chapters is no error";
}

// A plain-text reply loses its leading UTF-8 byte order mark and trailing CRLF. The reason then
// follows the syntax prompt after a newline, and lastError keeps only the bare reason.
TEST_F(CatalogueTest, APlainTextRefusalIsShownNotDropped) {
    service.on("NorixDataInterface.ashx", [](const TRecordedRequest& r) {
        return TReply::Ok(r.query == "cmd=Get_NorixDir" ? "\xEF\xBB\xBF检索式语法错误：缺少右括号\r\n" : "0");
    });
    EXPECT_FALSE(catalogue.GetZtList("(a", "", "", "", "", "", {}, 0, 0));
    ASSERT_EQ(notifier.boxes().size(), 1u);
    EXPECT_EQ(notifier.boxes()[0].kind, "error");
    EXPECT_EQ(notifier.boxes()[0].text, "语法错误，请修改检索式！\n检索式语法错误：缺少右括号");
    EXPECT_EQ(catalogue.lastError(), "检索式语法错误：缺少右括号");
}

// Port 1 on loopback refuses the connection, so the data interface fails before any reply. None of
// the boxes may speak of syntax or carry the network library's wording; the last box and lastError
// both give the connection message.
TEST_F(CatalogueTest, AServiceThatCannotBeReachedIsNoSyntaxError) {
    layer.setBaseAddress("http://127.0.0.1:1/mds/"); // nothing listens there
    TDiagLog diag(dir.path(), 1);
    TDataInterface logged(layer, diag);
    TReportTemplates localTemplates(dir.path(), settings, logged);
    TErrorReporter shown(notifier, diag);
    TChapterCatalogue unreachable(logged, localTemplates, settings, shown);
    EXPECT_FALSE(unreachable.GetZtList("风电", "", "", "", "", "", {}, 0, 0));
    ASSERT_FALSE(notifier.boxes().empty());
    for (const auto& box : notifier.boxes()) {
        EXPECT_EQ(box.text.find("语法错误"), std::string::npos) << box.text;
        EXPECT_EQ(box.text.find("connect"), std::string::npos) << "the network library's words: " << box.text;
    }
    EXPECT_EQ(notifier.boxes().back().text, "无法连接到服务器，请检查网络连接和服务地址。");
    EXPECT_EQ(unreachable.lastError(), "无法连接到服务器，请检查网络连接和服务地址。");
    // The detail is for whoever reads the log.
    EXPECT_NE(dir.read("log.txt").find("Get_NorixDir:Couldn't connect to server"), std::string::npos)
        << dir.read("log.txt");
}

// An Error document counts as a refusal whether it arrives with status 200 or 400, and its text
// reaches both the box and lastError.
TEST_F(CatalogueTest, TheServicesOwnMessageReachesTheUser) {
    const std::string refusal = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                "<Error code=\"syntax\">检索式语法错误：缺少右括号</Error>";
    for (const int status : {200, 400}) {
        service.on("NorixDataInterface.ashx", [&](const TRecordedRequest& r) {
            return r.query == "cmd=Get_NorixDir" ? TReply::Status(status, refusal) : TReply::Ok("0");
        });
        // Each round must add exactly one box to those already shown.
        const size_t before = notifier.boxes().size();
        EXPECT_FALSE(catalogue.GetZtList("(a", "", "", "", "", "", {}, 0, 0)) << status;
        ASSERT_EQ(notifier.boxes().size(), before + 1) << status;
        EXPECT_NE(notifier.boxes().back().text.find("检索式语法错误：缺少右括号"), std::string::npos)
            << notifier.boxes().back().text;
        EXPECT_NE(catalogue.lastError().find("检索式语法错误：缺少右括号"), std::string::npos) << status;
    }
    // A catalogue that parses returns true and empties lastError.
    service.on("NorixDataInterface.ashx", [](const TRecordedRequest& r) {
        return TReply::Ok(r.query == "cmd=Get_NorixDir" ? Catalogue({{"k1"}}) : "0");
    });
    EXPECT_TRUE(catalogue.GetZtList("a", "", "", "", "", "", {}, 0, 0));
    EXPECT_EQ(catalogue.lastError(), "") << "a catalogue that came clears the last error";
}

// The local version lives in option/Template3 ("3"). A higher service version ("3.5") downloads
// the type 3 template, overwrites it, returns 1 and stores the new version. The version query's
// form is just DirType=3.
TEST_F(CatalogueTest, TemplateRefreshFollowsTheServiceVersion) {
    std::string version = "3.5";
    int gets = 0;
    TReply download = TReply::Ok("<new/>");
    service.on("NorixDataInterface.ashx", [&](const TRecordedRequest&) { return TReply::Ok(version); });
    service.on("htmlmodelKey.doc", [&](const TRecordedRequest&) {
        ++gets;
        return download;
    });
    service.on("htmlmodelOrg1.doc", [&](const TRecordedRequest&) {
        ++gets;
        return TReply::Ok("<org1/>");
    });
    dir.write("Template/htmlmodelKey.doc", "<old/>");
    settings.write("option", "Template3", "3");

    EXPECT_EQ(templates.check(3).value(), 1);
    EXPECT_EQ(gets, 1);
    EXPECT_EQ(dir.read("Template/htmlmodelKey.doc"), "<new/>");
    EXPECT_EQ(settings.read("option", "Template3"), "3.5");
    EXPECT_EQ(DecodeForm(service.requests()[0].body), (TPairs{{"DirType", "3"}}));

    // A lower service version still returns 1, yet fetches nothing.
    version = "3";
    EXPECT_EQ(templates.check(3).value(), 1);
    EXPECT_EQ(gets, 1) << "an older service copy is not fetched";

    // Version "0" returns 0 and leaves the stored version alone.
    version = "0";
    EXPECT_EQ(templates.check(3).value(), 0);
    EXPECT_EQ(settings.read("option", "Template3"), "3.5");

    // A newer version whose download fails, by 404 or a closed connection, returns 0 and keeps
    // both the old file and the stored version.
    version = "9";
    download = TReply::Status(404, "missing");
    EXPECT_EQ(templates.check(3).value(), 0);
    EXPECT_EQ(dir.read("Template/htmlmodelKey.doc"), "<new/>") << "a failed download keeps the template";
    EXPECT_EQ(settings.read("option", "Template3"), "3.5");
    download = TReply::CloseConnection();
    EXPECT_EQ(templates.check(3).value(), 0);
    EXPECT_EQ(dir.read("Template/htmlmodelKey.doc"), "<new/>");

    // A version that is not a number throws TConvertError. This holds for the service's version
    // ("abc") and for the stored one ("x1") alike, and no file is touched.
    version = "abc";
    EXPECT_THROW(templates.check(3), TConvertError);
    settings.write("option", "Template3", "x1");
    version = "4";
    EXPECT_THROW(templates.check(3), TConvertError);
    EXPECT_EQ(dir.read("Template/htmlmodelKey.doc"), "<new/>");

    // Without the recommended set, type 1 fetches htmlmodelOrg1.doc and never writes
    // htmlmodelOrg.doc. With no Template1 entry stored, version "2" counts as newer and is saved.
    templates.setRecommended(false);
    version = "2";
    EXPECT_EQ(templates.check(1).value(), 1);
    EXPECT_EQ(dir.read("Template/htmlmodelOrg1.doc"), "<org1/>");
    EXPECT_FALSE(std::filesystem::exists(dir.file("Template/htmlmodelOrg.doc")));
    EXPECT_EQ(settings.read("option", "Template1"), "2");

    // The stub still answers every query with the version string, so the catalogue call fails. The
    // test checks only that a quiet, batch-time catalogue never sends the version query.
    service.clearRequests();
    errors.setQuiet(true);
    TChapterCatalogue batch(data, templates, settings, errors);
    EXPECT_FALSE(batch.GetZtList("x", "", "", "", "", "", {}, 0, 0));
    ASSERT_GT(service.requestCount(), 0u);
    for (const auto& r : service.requests())
        EXPECT_NE(r.query, "cmd=Get_ServerTemplateVer") << "a batch never asks for the version";

    // A 500 reply to the version query gives an error result whose text starts with the
    // template-info failure message and a newline.
    service.on("NorixDataInterface.ashx", [](const TRecordedRequest&) { return TReply::Status(500); });
    const TResult<int> failed = templates.check(3);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text.rfind("获取服务器模板信息失败！\n", 0), 0u);
}

// Types 2, 4 and 6 use one file whatever the option. Types 1, 3 and 5 add "1" to the name when the
// recommended set is off. Types outside 1 to 6 give an empty name.
TEST(TemplateNames, FilesByTypeAndOption) {
    const char* names[6][2] = {
        {"htmlmodelOrg.doc", "htmlmodelOrg1.doc"},         {"htmlmodelPerson.doc", "htmlmodelPerson.doc"},
        {"htmlmodelKey.doc", "htmlmodelKey1.doc"},         {"htmlmodelProject.doc", "htmlmodelProject.doc"},
        {"htmlmodelSubject.doc", "htmlmodelSubject1.doc"}, {"htmlmodelGroup.doc", "htmlmodelGroup.doc"}};
    for (int t = 1; t <= 6; ++t) {
        EXPECT_EQ(TemplateFileName(t, true), names[t - 1][0]);
        EXPECT_EQ(TemplateFileName(t, false), names[t - 1][1]);
    }
    EXPECT_EQ(TemplateFileName(0, true), "");
    EXPECT_EQ(TemplateFileName(7, false), "");
}

// ReadTemplate with true requires the UTF-8 mark and strips it, so a file without the mark reads
// as empty. With false it returns the bytes as stored. A missing file reads as empty.
TEST(TemplateFiles, ReadAndWriteWithOrWithoutMark) {
    TTempDir dir;
    const std::string bom = "\xEF\xBB\xBF";
    dir.write("a.doc", bom + "<x/>");
    dir.write("b.doc", "<y/>");
    EXPECT_EQ(ReadTemplate(dir.file("a.doc"), true), "<x/>");
    EXPECT_EQ(ReadTemplate(dir.file("a.doc"), false), bom + "<x/>");
    EXPECT_EQ(ReadTemplate(dir.file("b.doc"), true), "");
    EXPECT_EQ(ReadTemplate(dir.file("b.doc"), false), "<y/>");
    EXPECT_EQ(ReadTemplate(dir.file("none.doc"), false), "");

    // The written report starts with the mark.
    ASSERT_TRUE(WriteReport(dir.file("r.doc"), "文", true));
    EXPECT_EQ(dir.read("r.doc"), bom + "文");
    // Writing empty text succeeds but leaves the earlier file unchanged.
    ASSERT_TRUE(WriteReport(dir.file("r.doc"), "", false));
    EXPECT_EQ(dir.read("r.doc"), bom + "文") << "empty text writes nothing";
    std::string error;
    // A path in a folder that does not exist fails and fills the error text.
    EXPECT_FALSE(WriteReport(dir.file("no/such/r.doc"), "x", false, &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
