// Document assembly: placeholder filling, reserved parts, core-elements tables, notices.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "ReportFixture.h"
#include "TempDir.h"
#include "base/Text.h"
#include "report/BatchModal.h"
#include "report/ReportDocument.h"
#include "report/ReportTemplates.h"

using namespace norix;
using norix::test::Template;

namespace {

// Only the date fields are set and the rest stay zero. std::tm counts years from 1900 and months
// from 0, so Day(2024, 1, 5) holds tm_year 124, tm_mon 0 and tm_mday 5. The core-elements tables
// print that date as 2024年01月05日 and the written report as 2024-01-05.
std::tm Day(int y, int m, int d) {
    std::tm t{};
    t.tm_year = y - 1900, t.tm_mon = m - 1, t.tm_mday = d;
    return t;
}

// A chapter carrying only its placeholder key and its generated text; every other field is as a
// default-constructed TDirModal has it. The failure test sets ErrorText on the returned pointer
// afterwards.
std::shared_ptr<TDirModal> Chapter(const std::string& key, const std::string& result) {
    auto d = std::make_shared<TDirModal>();
    d->KeyName = key;
    d->ResultText = result;
    return d;
}

// The table written out from its line listing: (tabs, text) per line.
using Lines = std::vector<std::pair<int, std::string>>;

// The nineteen lines before any row: table properties with every border off, and a two-column grid
// of 1640 and 6414, the same widths each row's cells repeat in tcW. The tab counts are part of the
// expected bytes, so reindenting any entry breaks every table comparison.
const Lines kHead = {
    {0, "<w:tbl>"},
    {5, "<w:tblPr>"},
    {6, "<w:tblStyle w:val=\"a6\"/>"},
    {6, "<w:tblW w:w=\"0\" w:type=\"auto\"/>"},
    {6, "<w:tblInd w:w=\"468\" w:type=\"dxa\"/>"},
    {6, "<w:tblBorders>"},
    {7, "<w:top w:val=\"none\" w:sz=\"0\" wx:bdrwidth=\"0\" w:space=\"0\" w:color=\"auto\"/>"},
    {7, "<w:left w:val=\"none\" w:sz=\"0\" wx:bdrwidth=\"0\" w:space=\"0\" w:color=\"auto\"/>"},
    {7, "<w:bottom w:val=\"none\" w:sz=\"0\" wx:bdrwidth=\"0\" w:space=\"0\" w:color=\"auto\"/>"},
    {7, "<w:right w:val=\"none\" w:sz=\"0\" wx:bdrwidth=\"0\" w:space=\"0\" w:color=\"auto\"/>"},
    {7, "<w:insideH w:val=\"none\" w:sz=\"0\" wx:bdrwidth=\"0\" w:space=\"0\" w:color=\"auto\"/>"},
    {7, "<w:insideV w:val=\"none\" w:sz=\"0\" wx:bdrwidth=\"0\" w:space=\"0\" w:color=\"auto\"/>"},
    {6, "</w:tblBorders>"},
    {6, "<w:tblLook w:val=\"01E0\"/>"},
    {5, "</w:tblPr>"},
    {5, "<w:tblGrid>"},
    {6, "<w:gridCol w:w=\"1640\"/>"},
    {6, "<w:gridCol w:w=\"6414\"/>"},
    {5, "</w:tblGrid>"}};

// The 48 lines of one row: a bold label cell and a value cell. The label goes in as raw text while
// the value is wrapped in CDATA, so callers put the colon into the label themselves.
Lines RowLines(const std::string& labelText, const std::string& value) {
    // The same rFonts element opens every run and paragraph property block in both cells.
    const std::string fonts =
        "<w:rFonts w:ascii=\"Times New Roman\" w:h-ansi=\"Times New Roman\" w:hint=\"fareast\"/>";
    return {{0, "<w:tr>"},
            {6, "<w:tc>"},
            {7, "<w:tcPr>"},
            {8, "<w:tcW w:w=\"1640\" w:type=\"dxa\"/>"},
            {7, "</w:tcPr>"},
            {7, "<w:p>"},
            {8, "<w:pPr>"},
            {9, "<w:spacing w:line=\"240\" w:line-rule=\"auto\"/>"},
            {9, "<w:ind w:first-line-chars=\"1\"/>"},
            {9, "<w:rPr>"},
            {10, fonts},
            {10, "<wx:font wx:val=\"Times New Roman\"/>"},
            {10, "<w:b/>"},
            {9, "</w:rPr>"},
            {8, "</w:pPr>"},
            {8, "<w:r>"},
            {9, "<w:rPr>"},
            {10, fonts},
            {10, "<wx:font wx:val=\"宋体\"/>"},
            {10, "<w:b/>"},
            {9, "</w:rPr>"},
            {9, "<w:t>" + labelText + "</w:t>"},
            {8, "</w:r>"},
            {7, "</w:p>"},
            {6, "</w:tc>"},
            {6, "<w:tc>"},
            {7, "<w:tcPr>"},
            {8, "<w:tcW w:w=\"6414\" w:type=\"dxa\"/>"},
            {7, "</w:tcPr>"},
            {7, "<w:p>"},
            {8, "<w:pPr>"},
            {9, "<w:spacing w:line=\"240\" w:line-rule=\"auto\"/>"},
            {9, "<w:ind w:first-line-chars=\"1\"/>"},
            {9, "<w:rPr>"},
            {10, fonts},
            {10, "<wx:font wx:val=\"Times New Roman\"/>"},
            {9, "</w:rPr>"},
            {8, "</w:pPr>"},
            {8, "<w:r>"},
            {9, "<w:rPr>"},
            {10, fonts},
            {10, "<wx:font wx:val=\"宋体\"/>"},
            {9, "</w:rPr>"},
            {9, "<w:t><![CDATA[" + value + "]]></w:t>"},
            {8, "</w:r>"},
            {7, "</w:p>"},
            {6, "</w:tc>"},
            {5, "</w:tr >"}};
}

// Lines joined by CR LF, the last one (</w:tbl>) without a line end.
std::string Table(const std::vector<std::pair<std::string, std::string>>& rows) {
    // Line 20 stays empty: the head's line end is followed by the first row's own one,
    // or, without rows, by the closing line end.
    Lines lines = kHead;
    lines.push_back({0, ""});
    // Rows follow in the order given, each starting with a zero-tab line.
    for (const auto& [label, value] : rows) {
        const Lines row = RowLines(label, value);
        lines.insert(lines.end(), row.begin(), row.end());
    }
    // Because it is last, the closing tag is the one line the join loop gives no CR LF.
    lines.push_back({0, "</w:tbl>"});
    std::string out;
    // Each line is its count of tabs followed by its text, with CR LF only between lines.
    // Table({}) is 21 lines joined by 20 line ends; one row makes 19 + 1 + 48 + 1 = 69 lines and
    // 68 line ends.
    for (size_t i = 0; i < lines.size(); ++i) {
        out += std::string(lines[i].first, '\t') + lines[i].second;
        if (i + 1 < lines.size()) out += "\r\n";
    }
    return out;
}

// Each pair becomes a table of its own, with a full-width colon appended to the label. The tables
// are concatenated with nothing between them, the shape CoreElements is expected to produce for
// most report types.
std::string Rows(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string out;
    for (const auto& r : rows)
        out += Table({{r.first + "：", r.second}});
    return out;
}

// Types 1 to 6 each pick their own fields, labels and order from the same request. Type 5 uses one
// table padded with full-width spaces, and type 7 yields nothing. Types 4 and 6 add the generation
// date and an empty heading row, so JjName appears only for type 4 and RwName only for types 2 and
// 6.
TEST(CoreElements, TablesByteForByteForEveryType) {
    TBatchModal q;
    q.RwName = "张三+李四";
    q.JgName = "甲大学+乙所";
    q.ZtName = "风电";
    q.XkName = "TP3";
    q.JjName = "国家基金";
    const std::tm day = Day(2024, 1, 5);
    const struct {
        int type;
        std::string expected;
    } cases[] = {
        {1, Rows({{"机构名称", "甲大学+乙所"}, {"主  题", "风电"}, {"学  科", "TP3"}})},
        {2,
         Rows({{"人  物", "张三+李四"}, {"机构名称", "甲大学+乙所"}, {"主  题", "风电"}, {"学  科", "TP3"}})},
        {3, Rows({{"主  题", "风电"}, {"学  科", "TP3"}})},
        {4, Rows({{"报告生成日期", "2024年01月05日"},
                  {"报告核心要素", ""},
                  {"主题词", "风电"},
                  {"基金", "国家基金"}})},
        {5, Table({{"学　　科：", "TP3"}})},
        {6, Rows({{"报告生成日期", "2024年01月05日"},
                  {"报告核心要素", ""},
                  {"机构名称", "甲大学+乙所"},
                  {"人物", "张三+李四"}})},
        {7, ""},
    };
    // The same request is reused and only ReportType changes, so any difference between the tables
    // comes from the type alone.
    for (const auto& c : cases) {
        q.ReportType = c.type;
        EXPECT_EQ(CoreElements(q, day), c.expected) << "type " << c.type;
    }
    // Unlike CoreElementsTable, these per-type tables keep a row whose value is empty. XkName is
    // unset here, yet the 学科 row still appears with an empty CDATA value.
    TBatchModal topic;
    topic.ReportType = 3;
    topic.ZtName = "风电";
    EXPECT_EQ(CoreElements(topic, day), Rows({{"主  题", "风电"}, {"学  科", ""}})) << "empty rows stay";
}

// The arguments come in the order institution, person, topic, subject, fund, but the rows come out
// as institution, person, topic, fund, subject. A '+' turns into 、 only in the institution and
// person rows.
TEST(CoreElements, CombinedTableSkipsEmptyValuesAndShowsPlusAsEnumerationComma) {
    EXPECT_EQ(CoreElementsTable("甲+乙", "张+李", "风电", "TP3", "基金"), Table({{"机构名称：", "甲、乙"},
                                                                                 {"人　　物：", "张、李"},
                                                                                 {"主　　题：", "风电"},
                                                                                 {"基　　金：", "基金"},
                                                                                 {"学　　科：", "TP3"}}));
    // With every value empty the result is still the bare table, head plus closing tag, not an
    // empty string.
    EXPECT_EQ(CoreElementsTable("", "", "", "", ""), Table({}));
    // A '+' in the topic is kept as it is.
    EXPECT_EQ(CoreElementsTable("", "", "a+b", "", ""), Table({{"主　　题：", "a+b"}}));
}

// NoticeText splits the file text at lowercase <br> only, drops empty pieces, removes CR LF pairs
// inside a piece and gives the first paragraph a leading space. Each paragraph is a CDATA run
// ending in CR LF, so "第一段<br><br>第二段<br>" yields two paragraphs and the empty input yields
// nothing.
TEST(Notice, ParagraphsFromTheNoticeFile) {
    const std::string p = "<w:p><w:r><w:t><![CDATA[";
    const std::string e = "]]></w:t></w:r></w:p>\r\n";
    EXPECT_EQ(NoticeText("第一段<br><br>第二段<br>"), p + " 第一段" + e + p + "第二段" + e);
    EXPECT_EQ(NoticeText("<BR>"), p + " <BR>" + e);
    EXPECT_EQ(NoticeText("<br>a\r\nb<br>c"), p + " ab" + e + p + "c" + e);
    EXPECT_EQ(NoticeText("a\rb"), p + " a\rb" + e) << "only CR LF pairs go";
    EXPECT_EQ(NoticeText(""), "");
    // A ]]> in the text closes the first CDATA section after ]] and opens a second one for >.
    EXPECT_EQ(NoticeText("x]]>y"), p + " x]]]]><![CDATA[>y" + e);
}

// Each text is wrapped, parsed with pugixml and read back by joining the values of all children of
// <t>, since a text holding ]]> comes back as several CDATA nodes. Equality shows nothing is lost
// or added, including for the empty text and a lone ]].
TEST(Notice, CDataKeepsEveryTextAndStaysWellFormed) {
    for (const std::string text : {"plain", "]]>", "a]]>b]]>c", "]]]]>>", "", "]]"}) {
        const std::string xml = "<t>" + CData(text) + "</t>";
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
        std::string got;
        for (pugi::xml_node n : doc.child("t").children())
            got += n.value();
        EXPECT_EQ(got, text);
    }
}

// Ten paragraphs and a bare placeholder are separated by '|'. Keys match without regard to case,
// and a match replaces the whole paragraph. Inserted text is not searched again, and each chapter
// fills only the first paragraph still naming its key. An empty result removes its paragraph. 0.1,
// 0.2 and 0.3 each take one reserved part once, in turn. A placeholder outside a paragraph is left
// alone.
TEST(Assembly, FillsPlaceholdersInOnePass) {
    const std::string tmpl = "<w:p><w:r><w:t>{#K3.5.1}</w:t></w:r></w:p>|"
                             "<W:P><W:R><W:T>{#k2}</W:T></W:R></W:P>|"
                             "<w:p><w:r><w:t>{#k2}</w:t></w:r></w:p>|"
                             "<w:p><w:r><w:t>{#k2}</w:t></w:r></w:p>|"
                             "<w:p><w:r><w:t>{#k9}</w:t></w:r></w:p>|"
                             "<w:p><w:r><w:t>{#empty}</w:t></w:r></w:p>|"
                             "<w:p><w:r><w:t>{#0.1}</w:t></w:r></w:p>|"
                             "<w:p><w:r><w:t>{#0.2}</w:t></w:r></w:p>|"
                             "<w:p><w:r><w:t>{#0.3}</w:t></w:r></w:p>|"
                             "<w:p><w:r><w:t>{#0.1}</w:t></w:r></w:p>|{#k2}";
    // The chapter with the empty key and the one keyed absent match no paragraph and appear
    // nowhere. K2 is a second chapter for the same key and takes the second paragraph naming k2,
    // so the third stays untouched.
    const TDirList chapters = {
        Chapter("k3.5.1", "<A/>"), Chapter("k2", "<w:p><w:r><w:t>{#k9}</w:t></w:r></w:p>"),
        Chapter("", "<never/>"),   Chapter("K2", "<C/>"),
        Chapter("empty", ""),      Chapter("absent", "<D/>")};
    std::vector<std::pair<size_t, size_t>> seen;
    const std::string doc =
        AssembleDocument(tmpl, chapters, {"<date/>", "<notice/>", "<core/>"},
                         [&](size_t done, size_t total) { seen.emplace_back(done, total); });
    EXPECT_EQ(doc, "<A/>|<w:p><w:r><w:t>{#k9}</w:t></w:r></w:p>|<C/>|<w:p><w:r><w:t>{#k2}</w:t></w:r></w:p>|"
                   "<w:p><w:r><w:t>{#k9}</w:t></w:r></w:p>||<date/>|<notice/>|<core/>|"
                   "<w:p><w:r><w:t>{#0.1}</w:t></w:r></w:p>|{#k2}");
    // Six chapters give seven progress calls, from (0, 6) to (6, 6), chapters that match nothing
    // included.
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen.front(), std::make_pair(size_t{0}, size_t{6}));
    EXPECT_EQ(seen.back(), std::make_pair(size_t{6}, size_t{6}));
}

// A chapter with ErrorText set replaces its paragraph with a CDATA paragraph holding a fixed
// prefix and the reason, and its partial result is dropped. The ]]> inside the reason is split
// across two CDATA sections.
TEST(Assembly, AFailedChapterSaysSoAndWhy) {
    const std::string tmpl = "<w:p><w:r><w:t>{#k1}</w:t></w:r></w:p>|<w:p><w:r><w:t>{#k2}</w:t></w:r></w:p>|"
                             "<w:p><w:r><w:t>{#k3}</w:t></w:r></w:p>";
    auto failed = Chapter("k2", "<partial/>");
    failed->ErrorText = "connection reset ]]> by peer";
    auto empty = Chapter("k3", "");
    const std::string doc = AssembleDocument(tmpl, {Chapter("k1", "<A/>"), failed, empty}, {});
    EXPECT_EQ(doc, "<A/>|<w:p><w:r><w:t><![CDATA[本章数据未能获取：connection reset ]]]]><![CDATA[> by "
                   "peer]]></w:t></w:r></w:p>|")
        << "a failed chapter is named with its reason; a chapter that merely has no data stays empty";
    pugi::xml_document parsed;
    // Removing the '|' separators and wrapping everything in one root checks that the output,
    // split section included, still parses.
    EXPECT_TRUE(parsed.load_string(("<r>" + ReplaceAll(doc, "|", "") + "</r>").c_str()));
}

// None of these holds a closed placeholder inside a paragraph, so each comes back unchanged. The
// cases are: no braces, an unclosed key, a closed key outside any paragraph, a paragraph whose key
// lacks its closing brace, a run of openings whose first brace pairs with the only closing one,
// and the empty text.
TEST(Assembly, OddTemplatesPassThrough) {
    const TDirList chapters = {Chapter("k1", "<R/>")};
    for (const std::string& tmpl :
         {std::string("no placeholders"), std::string("{#k1"), std::string("}{#k1}{"),
          std::string("<w:p><w:r><w:t>{#k1</w:t></w:r></w:p>"), std::string("{#{#{#<w:p><w:r><w:t>{#{#k1}"),
          std::string()})
        EXPECT_EQ(AssembleDocument(tmpl, chapters, {}), tmpl);
}

// A pair runs from an opening brace to the next closing brace. A closing brace with no opening
// before it is skipped, and a later opening inside a pair does not restart it ("{a{b}c}" gives
// "{a{b}"). A trailing unclosed opening gives nothing.
TEST(BracedTextsTest, FindsEveryBracePair) {
    using V = std::vector<std::string>;
    EXPECT_EQ(BracedTexts("a}b{#k1}c{x}{#k2"), (V{"{#k1}", "{x}"}));
    EXPECT_EQ(BracedTexts("{a{b}c}"), (V{"{a{b}"}));
    EXPECT_EQ(BracedTexts(""), V{});
}

// The whole path: the notice file is stored in GB18030, the template names the three reserved
// parts and two chapters, and the person name contains ]]>. The saved file must parse, hold the
// centred date and the notice's first paragraph, keep the chapter text and leave no placeholder.
TEST(Assembly, WrittenReportIsWellFormedWordXml) {
    test::TTempDir dir;
    dir.write("czlym.htm", Utf8ToGb18030("注意<br>本报告]]>仅供参考"));
    std::string text = Template({"0.1", "0.2", "0.3", "k1", "k2"});
    const TDirList chapters = {Chapter("k1", "<w:p><w:r><w:t><![CDATA[结果]]></w:t></w:r></w:p>"),
                               Chapter("k2", "")};
    TBatchModal q;
    q.ReportType = 2;
    q.RwName = "张]]>三";
    std::string error;
    ASSERT_TRUE(BuildReportDocument(text, chapters, q, dir.file("czlym.htm"), Day(2024, 1, 5),
                                    dir.file("r.doc"), &error))
        << error;
    // BuildReportDocument takes the text by reference and leaves it empty after a successful
    // write.
    EXPECT_TRUE(text.empty());
    const std::string written = dir.read("r.doc");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(written.c_str())) << written;
    EXPECT_NE(
        written.find("<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>2024-01-05</w:t></w:r></w:p>"),
        std::string::npos);
    EXPECT_NE(written.find("<![CDATA[ 注意]]>"), std::string::npos);
    EXPECT_NE(written.find("结果"), std::string::npos);
    EXPECT_EQ(written.find("{#"), std::string::npos);
    EXPECT_NE(doc.select_node("//w:tbl"), nullptr);

    std::string empty;
    // An empty text with no chapters, no notice path and no error pointer still succeeds, but
    // creates no file.
    ASSERT_TRUE(BuildReportDocument(empty, {}, q, "", Day(2024, 1, 5), dir.file("none.doc")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.doc"))) << "an empty text writes nothing";
}

} // namespace
