// Request records, comma text, batch lines, the batch list file, messaging lists and names.
#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"
#include "base/CommaText.h"
#include "base/ConvertError.h"
#include "base/Text.h"
#include "messaging/WeiXinData.h"
#include "report/BatchList.h"
#include "report/BatchModal.h"
#include "report/ReportNames.h"

using namespace norix;

namespace {

using Items = std::vector<std::string>;

// Checks, through expected values, how comma text is split and joined, how a batch line of each
// report type fills a TBatchModal, is rejected or throws, and how the batch list file is written
// in the GB18030 code page and read back into rows with summaries. It also checks how a WeiXin XML
// answer becomes records and then rows, and how report file names are cleaned, shortened, numbered
// and checked for a writable folder. Tests that touch files use a TTempDir, so what
// EnsureBatchList or BatchReportPath sees on disk is set up by the test itself.
TEST(CommaText, SplitsLikeTheListFormat) {
    const struct {
        const char* text;
        Items items;
    } cases[] = {
        {"a,b", {"a", "b"}},
        {"a b\tc", {"a", "b", "c"}},
        {"  a ,  b  ", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"a, ,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"\"x y\",z", {"x y", "z"}},
        {"\"TITLE,KEYWORD\"", {"TITLE,KEYWORD"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"open quote, runs on", {"open quote, runs on"}},
        {"\"\",x", {"", "x"}},
        {"", {}},
        {"   ", {}},
        {"风力发电 OR 发电", {"风力发电", "OR", "发电"}},
    };
    // Blanks and tabs separate items just as commas do, an empty or blank text gives no items
    // while "a," gives a trailing empty item, and an unclosed quote runs to the end of the text.
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommaText(c.text), c.items) << c.text;
}

TEST(CommaText, JoinRoundTripsThroughSplit) {
    // Items holding a blank or a comma come back quoted and plain ones stay bare, so {"a","b
    // c","d,e"} joins to a,"b c","d,e".
    EXPECT_EQ(JoinCommaText({"a", "b c", "d,e"}), "a,\"b c\",\"d,e\"");
    // Splitting an empty text gives no items, so joining {""} must not give an empty text; these
    // cases hold a lone empty item, two empties and an empty first item, and {} must join to text
    // that splits back to nothing.
    const Items cases[] = {
        {"plain", "two words", "a,b", "q\"uote", "", "甲"},
        {""}, // a lone empty item, as a quoted "" option gives it
        {"", ""},
        {"", "x"},
        {},
    };
    for (const Items& items : cases)
        EXPECT_EQ(SplitCommaText(JoinCommaText(items)), items) << JoinCommaText(items);
}

TEST(BatchLine, FillsTheFieldsOfEachType) {
    // The leading number picks the report type; for type 1 the single name fills both JgName and
    // SubjectName and every other field stays empty.
    auto org = TBatchModal::FromBatchLine("1,清华大学");
    ASSERT_TRUE(org);
    EXPECT_EQ(org->ReportType, 1);
    EXPECT_EQ(org->JgName, "清华大学");
    EXPECT_EQ(org->SubjectName, "清华大学");
    EXPECT_TRUE(org->ZtName.empty() && org->XkName.empty() && org->UserFixedField.empty() &&
                org->FileNameUnit.empty() && org->RwName.empty());

    // Unquoted blanks split the phrase into three items, which fill ZtName, XkName and
    // UserFixedField in that order; quoting keeps the whole phrase in ZtName.
    auto split = TBatchModal::FromBatchLine("3,风力发电 OR 发电");
    ASSERT_TRUE(split);
    EXPECT_EQ(split->ZtName, "风力发电");
    EXPECT_EQ(split->XkName, "OR");
    EXPECT_EQ(split->UserFixedField, "发电");
    auto quoted = TBatchModal::FromBatchLine("3,\"风力发电 OR 发电\"");
    EXPECT_EQ(quoted->ZtName, "风力发电 OR 发电");

    // Type 2 fields go by position: RwName, JgName, ZtName, XkName, UserFixedField, FileNameUnit,
    // JgName2, so the empty items between commas keep TP3 in the fourth place, XkName.
    auto person = TBatchModal::FromBatchLine("2,张三,,,TP3");
    ASSERT_TRUE(person);
    EXPECT_EQ(person->RwName, "张三");
    EXPECT_TRUE(person->JgName.empty() && person->ZtName.empty());
    EXPECT_EQ(person->XkName, "TP3");

    // The seventh field is optional: without it JgName2 stays empty, and the quoted fifth field
    // keeps its comma inside UserFixedField.
    auto seven = TBatchModal::FromBatchLine("2,p,o,t,x,f,u");
    auto eight = TBatchModal::FromBatchLine("2,p,o,t,x,\"TITLE,KEYWORD\",u,系");
    EXPECT_EQ(seven->FileNameUnit, "u");
    EXPECT_TRUE(seven->JgName2.empty());
    EXPECT_EQ(eight->UserFixedField, "TITLE,KEYWORD");
    EXPECT_EQ(eight->JgName2, "系");

    // Type 4 takes JjName and ZtName first and FileNameUnit fifth; the trailing "extra" item does
    // not stop the parse.
    auto fund = TBatchModal::FromBatchLine("4,基金,主题,TP,TITLE,单位,extra");
    EXPECT_EQ(fund->JjName, "基金");
    EXPECT_EQ(fund->ZtName, "主题");
    EXPECT_EQ(fund->FileNameUnit, "单位");
    // Type 5 takes XkName first and FileNameUnit second.
    auto discipline = TBatchModal::FromBatchLine("5,TP3,所");
    EXPECT_EQ(discipline->XkName, "TP3");
    EXPECT_EQ(discipline->FileNameUnit, "所");
}

TEST(BatchLine, RejectsOrFailsAsTheFormatSays) {
    // An unsupported type number, a negative one, or a line without a non-empty name gives an
    // empty result rather than an error.
    for (const char* rejected : {"6,某机构", "0,x", "9,x", "1,", "1", "-1,x"})
        EXPECT_FALSE(TBatchModal::FromBatchLine(rejected)) << rejected;
    // A first item that is not a whole number throws TConvertError instead; a leading comma makes
    // that item empty, which also throws.
    for (const char* broken : {"abc,x", "*1,x", "1.5,x", ",1,x"})
        EXPECT_THROW(TBatchModal::FromBatchLine(broken), TConvertError) << broken;
}

TEST(BatchListFile, TemplateIsWrittenInTheCodePageAndReadsAsThreeTopics) {
    test::TTempDir dir;
    const std::string path = dir.file("BatchList.txt");
    // The file is absent here, so EnsureBatchList writes the template.
    ASSERT_TRUE(EnsureBatchList(path));
    const std::string bytes = dir.read("BatchList.txt");
    // Decoding the bytes on disk gives the UTF-8 template, and the bytes differ from it because
    // the template holds Chinese text.
    EXPECT_EQ(Gb18030ToUtf8(bytes), BatchListTemplate());
    EXPECT_NE(bytes, BatchListTemplate()) << "the file is kept in the code page";
    const std::string text = BatchListTemplate();
    // The template has 15 line ends, uses CRLF, and opens with an asterisk and 63 equals signs: 1
    // + 63 + 2 = 66 bytes.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 15);
    EXPECT_EQ(text.substr(0, 66), "*" + std::string(63, '=') + "\r\n");
    EXPECT_NE(text.find("\r\n*      单个词时可以不加引号，加上也没关系。\r\n"), std::string::npos);

    // Reading the written bytes back shows that the template's own example lines parse, giving
    // three rows with no error.
    const TBatchListRead read = ReadBatchList(bytes);
    EXPECT_TRUE(read.error.empty());
    ASSERT_EQ(read.rows.size(), 3u);
    EXPECT_EQ(read.rows[0].request->ZtName, "风力发电");
    EXPECT_EQ(read.rows[0].request->UserFixedField, "TITLE,KEYWORD");
    EXPECT_EQ(read.rows[0].kind, "主题报告");
    // The first three fields are quoted, even when empty, and the line ends with an empty bare
    // field after the last comma.
    EXPECT_EQ(read.rows[0].summary, "\"风力发电\",\"\",\"TITLE,KEYWORD\",");
    EXPECT_EQ(read.rows[1].request->ZtName, "发电");
    EXPECT_EQ(read.rows[2].request->ZtName, "三联供");

    // A one-line file is written over the template, and EnsureBatchList must keep it byte for
    // byte.
    dir.write("BatchList.txt", "3,x\r\n");
    ASSERT_TRUE(EnsureBatchList(path));
    EXPECT_EQ(dir.read("BatchList.txt"), "3,x\r\n") << "an existing list is left alone";
}

TEST(BatchListFile, ReadsOddFilesWithoutLosingRows) {
    const struct {
        std::string bytes;
        size_t rows;
        std::string firstSubject;
        bool stopped;
    } cases[] = {
        {"\xEF\xBB\xBF"
         "1,清华大学\r\n3,x",
         2, "清华大学", false},                                        // UTF-8 with mark
        {"1,清华大学\r\n3,x", 2, "清华大学", false},                   // UTF-8 without mark
        {Utf8ToGb18030("1,北京大学\r3,y\r3,z"), 3, "北京大学", false}, // CR-only ends
        {Utf8ToGb18030("1,甲\n\n   \n*3,comment\n2,乙"), 2, "甲", false},
        {"1,a\n  *3,x\n3,b", 1, "a", true}, // blanks before "*" make no comment
        {"1,a\n9,x\n1,\n3,\"open quote\n3,b", 3, "a", false},
        {"3," + std::string(3 << 20, 'w') + "\n3,b", 2, std::string(3 << 20, 'w'), false},
    };
    // Files in UTF-8 with or without a byte order mark and files in GB18030 all read, and lines
    // may end in CR, LF or CRLF. Blank lines and lines starting with "*" are skipped. Rejected
    // lines such as "9,x" or "1," are dropped without stopping, and an unclosed quote only takes
    // its own line, so that case gives 1,a, the open quote and 3,b: three rows. A 3 MiB field (3
    // << 20 bytes) is read whole.
    for (const auto& c : cases) {
        const TBatchListRead read = ReadBatchList(c.bytes);
        ASSERT_EQ(read.rows.size(), c.rows) << c.bytes.substr(0, 40);
        EXPECT_EQ(read.rows[0].request->SubjectName, c.firstSubject);
        EXPECT_EQ(!read.error.empty(), c.stopped) << read.error;
    }
    // With a blank before it, "*3" is read as a type that is not a number, so reading stops on
    // that line; errorLine counts from 1, and the row before it is kept.
    const TBatchListRead stopped = ReadBatchList("1,a\n  *3,x\n3,b");
    EXPECT_EQ(stopped.errorLine, 2u);
}

TEST(BatchListFile, SummariesPerType) {
    // Leading fields are quoted even when empty, while the last one (types 1, 4, 5) or two (type
    // 2) fields stay bare.
    EXPECT_EQ(BatchSummary(*TBatchModal::FromBatchLine("1,清华大学,,,,信息学院")),
              "\"清华大学\",\"\",\"\",\"\",信息学院");
    EXPECT_EQ(BatchSummary(*TBatchModal::FromBatchLine("2,p,o,t,x,f,u,d")),
              "\"p\",\"o\",\"t\",\"x\",\"f\",u,d");
    EXPECT_EQ(BatchSummary(*TBatchModal::FromBatchLine("4,j,t,x,f,u")), "\"j\",\"t\",\"x\",\"f\",u");
    EXPECT_EQ(BatchSummary(*TBatchModal::FromBatchLine("5,TP3")), "\"TP3\",");
}

TEST(WeiXinList, ReadsRecordsAndTurnsThemIntoRows) {
    const std::string answer =
        "<?xml version=\"1.0\"?><list>"
        "<r><id>7</id><stype>3</stype><search>风电</search><builds>0</builds></r>"
        "<r><id>8</id><stype>2</stype><search>张三</search><builds>1</builds>"
        "<jgname>某大学</jgname></r>"
        "<r><id>9</id><stype>2</stype><search>李四</search><builds>1</builds></r>"
        "<r><id>10</id><stype>4</stype><search>基金</search><builds>0</builds></r>"
        "<r><id>11</id><stype>1</stype><search>某所</search><builds>0</builds></r></list>";
    // Record fields come back as text, so stype is "4" rather than a number.
    const auto list = ReadWeiXinList(answer);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 5u);
    EXPECT_EQ((*list)[1].jgname, "某大学");
    EXPECT_EQ((*list)[3].stype, "4");

    // RowsFromWeiXin drops the type-4 record and places search by stype: 3 fills ZtName, 2 fills
    // RwName with jgname as JgName, and 1 fills JgName. The record id becomes RequestId and, as
    // text, SubjectName.
    const auto rows = RowsFromWeiXin(*list);
    ASSERT_EQ(rows.size(), 4u) << "type 4 is read but not generated";
    EXPECT_EQ(rows[0].request->ReportType, 3);
    EXPECT_EQ(rows[0].request->ZtName, "风电");
    EXPECT_EQ(rows[0].request->RequestId, 7);
    EXPECT_EQ(rows[0].request->SubjectName, "7");
    // These summaries have three quoted fields and no bare tail.
    EXPECT_EQ(rows[0].summary, "\"风电\",\"\",\"\"");
    EXPECT_EQ(rows[1].request->RwName, "张三");
    EXPECT_EQ(rows[1].request->JgName, "某大学");
    EXPECT_EQ(rows[1].kind, "人物报告");
    EXPECT_TRUE(rows[2].request->JgName.empty());
    EXPECT_EQ(rows[3].request->JgName, "某所");
    EXPECT_EQ(rows[3].summary, "\"某所\",\"\",\"\"");
}

TEST(WeiXinList, BadAnswers) {
    EXPECT_FALSE(ReadWeiXinList("not xml"));
    EXPECT_FALSE(ReadWeiXinList(""));
    // Text that is not well-formed XML gives an empty optional, while a well-formed list without
    // records gives an empty vector.
    EXPECT_FALSE(ReadWeiXinList("<a><b><id>1</id>")) << "a broken document is no document";
    const auto empty = ReadWeiXinList("<list/>");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    // A record whose id or builds is not a whole number, or that has no builds, throws
    // TConvertError rather than being skipped.
    EXPECT_THROW(ReadWeiXinList("<l><r><id>x</id><builds>1</builds></r></l>"), TConvertError);
    EXPECT_THROW(ReadWeiXinList("<l><r><id>1</id><builds>1.5</builds></r></l>"), TConvertError);
    EXPECT_THROW(ReadWeiXinList("<l><r><id>1</id></r></l>"), TConvertError) << "builds missing";
}

TEST(ReportNames, SingleAndBatch) {
    // Each character in that punctuation set becomes one underscore, 25 in all (underscore stays
    // underscore); the folder and extension are kept.
    EXPECT_EQ(SingleReportPath("/out/a+b#c.doc"), "/out/a_b_c.doc");
    EXPECT_EQ(CleanTargetFileName("!@#$%^&*\\[]<>{}=_+?,;':|\".doc"), std::string(25, '_') + ".doc");
    EXPECT_EQ(SingleReportPath("r.doc"), "r.doc");

    TBatchModal q;
    q.ReportType = 3;
    q.SubjectName = "水/电:网";
    q.FileNameUnit = "某大学";
    // PrepareBatchSubject drops "/" and ":" without replacing them, then appends "_" and
    // FileNameUnit.
    PrepareBatchSubject(q);
    EXPECT_EQ(q.SubjectName, "水电网_某大学");
    std::tm day{};
    day.tm_year = 124, day.tm_mon = 0, day.tm_mday = 5;
    // The name is subject, the fixed Norix tag, the type's report kind and the date: tm_year 124 +
    // 1900 = 2024 and tm_mon 0 + 1 = 01. A folder without a trailing slash gets one.
    EXPECT_EQ(BatchReportPath("/out/", q, day), "/out/水电网_某大学_Norix_主题报告_2024-01-05.doc");
    EXPECT_EQ(BatchReportPath("/out", q, day), "/out/水电网_某大学_Norix_主题报告_2024-01-05.doc");

    TBatchModal steer;
    steer.ReportType = 1;
    steer.SubjectName = "../../etc/x";
    steer.FileNameUnit = "../y\\z";
    PrepareBatchSubject(steer);
    // Slashes and backslashes in the subject or unit cannot add a folder: the only slash allowed
    // is inside "/out/", so a search from index 5 finds none.
    EXPECT_EQ(BatchReportPath("/out/", steer, day).find('/', 5), std::string::npos)
        << "no part of a line adds a folder";
}

TEST(ReportNames, LongNamesAreCutWithoutCuttingACharacter) {
    std::tm day{};
    day.tm_year = 124, day.tm_mon = 0, day.tm_mday = 5;
    const std::string tail = "_Norix_主题报告_2024-01-05.doc";
    std::string chinese;
    for (int i = 0; i < 100; ++i)
        chinese += "电";
    TBatchModal q;
    q.ReportType = 3;
    // The cut falls on a character boundary with 201 ASCII bytes first, inside one with 200 and 199.
    for (const size_t ascii : {size_t{201}, size_t{200}, size_t{199}}) {
        q.SubjectName = std::string(ascii, 'x') + chinese;
        // No file can exist in that folder, so no number is added and only the cut is measured.
        const std::string name = FileNameOf(BatchReportPath("/nonexistent/", q, day));
        // 244 bytes: the atomic write adds ".tmp-XXXXXX" while it writes, and 255 is the limit.
        EXPECT_EQ(name, q.SubjectName.substr(0, ascii + (244 - tail.size() - ascii) / 3 * 3) + tail);
        EXPECT_TRUE(IsValidUtf8(name)) << name;
    }
    // Single report names keep 80 three-byte characters before .doc, 240 + 4 = 244 bytes, but only
    // 79 before .docx, since 240 + 5 = 245 would pass the limit.
    EXPECT_EQ(FileNameOf(SingleReportPath("/out/" + chinese + ".doc")), chinese.substr(0, 80 * 3) + ".doc");
    EXPECT_EQ(FileNameOf(SingleReportPath("/out/" + chinese + ".docx")), chinese.substr(0, 79 * 3) + ".docx");
    EXPECT_EQ(SingleReportPath("/out/short.doc"), "/out/short.doc");
}

TEST(ReportNames, ASecondReportOfTheSameSubjectGetsANumber) {
    test::TTempDir dir;
    std::tm day{};
    day.tm_year = 124, day.tm_mon = 0, day.tm_mday = 5;
    TBatchModal q;
    q.ReportType = 1;
    q.SubjectName = "甲大学";
    // The number depends on files already in the folder: none gives the plain name, the plain name
    // gives " (2)", and both give " (3)".
    const std::string first = BatchReportPath(dir.path(), q, day);
    EXPECT_EQ(FileNameOf(first), "甲大学_Norix_机构报告_2024-01-05.doc");
    dir.write(FileNameOf(first), "x");
    const std::string second = BatchReportPath(dir.path(), q, day);
    EXPECT_EQ(FileNameOf(second), "甲大学_Norix_机构报告_2024-01-05 (2).doc");
    dir.write(FileNameOf(second), "x");
    EXPECT_EQ(FileNameOf(BatchReportPath(dir.path(), q, day)), "甲大学_Norix_机构报告_2024-01-05 (3).doc");
}

TEST(ReportNames, FolderWritability) {
    test::TTempDir dir;
    std::string error;
    // The probe must succeed in an empty temp folder and remove what it made, and a missing folder
    // fails with its path in the error.
    EXPECT_TRUE(ReportFolderWritable(dir.path(), &error)) << error;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "the probe leaves nothing behind";
    EXPECT_FALSE(ReportFolderWritable(dir.file("missing"), &error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    EXPECT_FALSE(ReportFolderWritable("/proc", &error)) << "not even root writes there";
}

} // namespace
