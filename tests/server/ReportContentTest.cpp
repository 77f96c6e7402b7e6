// Reports from the service's side: catalogues per report type, the templates made from the
// same chapter table, chapter data that honours the client's exclusions and agrees with the
// record pages, and the embedded trend chart.

#include "ServerFixture.h"

#include "Expression.h"
#include "LineChart.h"
#include "ReportCatalogue.h"
#include "SearchIndex.h"
#include "TextUtil.h"
#include "report/ChapterCatalogue.h"
#include "report/DataFactoryThread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace norix::server::test {
namespace {

using norix::TFieldList;

// Reads the whole file as bytes; a file that cannot be opened yields an empty text, which then
// fails the comparison with the generated document.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Collects the keys of paragraphs that consist of a single run holding just {#key}; for example,
// "<w:p><w:r><w:t>{#k2.1.1}</w:t></w:r></w:p>" gives "k2.1.1". A placeholder split over runs or
// sharing a paragraph is not counted. The regex is static, so it is compiled once.
std::set<std::string> Placeholders(const std::string& text) {
    static const std::regex placeholder(R"(<w:p><w:r><w:t>\{#([^}]*)\}</w:t></w:r></w:p>)");
    std::set<std::string> keys;
    for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it)
        keys.insert((*it)[1]);
    return keys;
}

// A failed call is a non-fatal failure, so the answer, which may be the service's error document,
// is still returned to the caller.
std::string Call(const TRunningServer& s, const std::string& cmd, const TFieldList& fields) {
    const auto r = LayerFor(s).dataInterfaceCall(cmd, fields);
    EXPECT_TRUE(r.ok) << cmd << ": " << r.error << " " << r.answer;
    return r.answer;
}

// Always sends DirType followed by all twelve named fields in a fixed order, leaving unnamed ones
// empty, so every request carries the full field set whatever the test gives.
TFieldList CatalogueFields(int type, const std::map<std::string, std::string>& given) {
    TFieldList fields{{"DirType", std::to_string(type)}};
    for (const char* name : {"JgName", "ZtName", "XkName", "RwName", "JjName", "UserFixedField", "HxkField",
                             "ToChinese", "ToEnglish", "JgName2", "QkField", "HyField"}) {
        const auto it = given.find(name);
        fields.push_back({name, it == given.end() ? std::string() : it->second});
    }
    return fields;
}

// Fetches the catalogue for a report type and parses it with "20" and the given exclusions; the
// default exclusions are all empty.
norix::TDirList Catalogue(int type, const std::map<std::string, std::string>& given,
                          const norix::TExclusions& exclusions = {}) {
    return norix::ParseCatalogue(Call(DemoStore(), "Get_NorixDir", CatalogueFields(type, given)), "20",
                                 &exclusions);
}

// Returns a copy of the first chapter with that key; the exception makes a missing key fail the
// test with the key in its message.
norix::TDirModal ChapterOf(const norix::TDirList& list, const std::string& key) {
    for (const auto& d : list)
        if (d->KeyName == key) return *d;
    throw std::runtime_error("no chapter " + key);
}

/// Fetches a chapter the way the client does for its ResultType.
std::string Fetch(const norix::TDirModal& c, int rows = 20) {
    // @Word chapters are fetched as a Data factory request with a page number and page size, while
    // the other forms go through the DataFactory call carrying the chapter's own fields.
    auto layer = LayerFor(DemoStore());
    if (c.ResultType == "@Word") {
        const auto r =
            layer.factoryRequest(norix::TFactory::Data, {{"type", "1"},
                                                         {"dbType", c.dbType},
                                                         {"fmtType", c.fmtType},
                                                         {"qstr", ReplaceAll(c.PingString, "+", "~^~")},
                                                         {"pageno", "0"},
                                                         {"pagerecno", std::to_string(rows)},
                                                         {"CacheState", "1"},
                                                         {"showup", c.KeyName == "k3.1.8" ? "qkrn" : "true"},
                                                         {"filename", "1.doc"},
                                                         {"key", c.KeyName},
                                                         {"uid", "1"}});
        EXPECT_TRUE(r.ok) << r.error << " " << r.answer;
        return r.answer;
    }
    return Call(DemoStore(), "DataFactory",
                {{"dbType", c.dbType},
                 {"fmtType", c.fmtType},
                 {"pagerecno", std::to_string(rows)},
                 {"CacheState", c.CacheState},
                 {"ResultType", c.ResultType},
                 {"DataType", c.DataType},
                 {"qstr", c.PingString},
                 {"KeyName", c.KeyName},
                 {"ClusterName", c.ClusterName},
                 {"ecFieldName", c.ecFieldName},
                 {"OtherParam", c.OtherParam}});
}

/// The chapter wrapped in a document that declares the template's namespaces.
pugi::xml_document AsDocument(const std::string& chapter) {
    // A chapter is a sequence of sibling elements with prefixed names, and the count tag is
    // removed first; wrapping them in one w:body root lets them parse as a single document.
    return ParseXml(
        "<w:body xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\" "
        "xmlns:wx=\"http://schemas.microsoft.com/office/word/2003/auxHint\" "
        "xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\">" +
        norix::RemoveCountTag(chapter) + "</w:body>");
}

/// Rows of the first table: cell texts per row, header row first.
std::vector<std::vector<std::string>> TableRows(const pugi::xml_document& doc) {
    // Only the first w:tbl directly under the root is read. Each cell gives the text of the first
    // run of its first paragraph, so text in later runs is not seen.
    std::vector<std::vector<std::string>> rows;
    for (const auto& tr : doc.document_element().child("w:tbl").children("w:tr")) {
        std::vector<std::string> cells;
        for (const auto& tc : tr.children("w:tc"))
            cells.push_back(tc.child("w:p").child("w:r").child_value("w:t"));
        rows.push_back(cells);
    }
    return rows;
}

// Page size 1 and the single field Id keep the answer small; hitsCount is the total number of
// hits, independent of the page.
long long HitsCount(const std::string& query, const std::string& index) {
    const auto doc = ParseXml(Call(DemoStore(), "GetEsSearch",
                                   {{"pageNumber", "0"},
                                    {"pagePerNo", "1"},
                                    {"indexName", index},
                                    {"queryString", query},
                                    {"sortField", "YEAR.D"},
                                    {"fields", "Id"},
                                    {"facets", ""},
                                    {"fm", "@XML"}}));
    return std::stoll(doc.document_element().child_value("hitsCount"));
}

TEST(ReportTemplates, CommittedFilesAreTheGeneratedOnesWithExactlyTheirCataloguesKeys) {
    const std::filesystem::path dir = std::filesystem::path(NORIX_SOURCE_DIR) / "resources" / "Template";
    for (const TTemplateFile& file : TemplateFiles()) {
        SCOPED_TRACE(file.fileName);
        const std::string text = ReadFile(dir / file.fileName);
        EXPECT_EQ(text, TemplateDocument(file)) << "run: norix-server templates --out resources/Template";
        std::set<std::string> expected{"0.1", "0.2", "0.3"};
        for (const TChapterDef& c : ReportChapters(file.reportType))
            if (file.recommended || !c.recommended) expected.insert(c.key);
        EXPECT_EQ(Placeholders(text), expected);
        const auto doc = ParseXml(text);
        const auto root = doc.document_element();
        EXPECT_STREQ(root.name(), "w:wordDocument");
        // The templates' styles must include the style a6.
        EXPECT_TRUE(root.child("w:styles").find_child_by_attribute("w:style", "w:styleId", "a6"));
        EXPECT_TRUE(root.child("w:body"));
    }
}

TEST(ReportTemplates, ServedWithTheirVersion) {
    const auto& s = DemoStore();
    EXPECT_EQ(Call(s, "Get_ServerTemplateVer", {{"DirType", "3"}}), kBuiltinTemplateVersion);
    const std::string target = s.dir + "/downloaded.doc";
    const auto got = LayerFor(s).download("docs/htmlmodelKey1.doc", target);
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(ReadFile(target), TemplateDocument(*FindTemplate("htmlmodelKey1.doc")));
    // An unknown template name must give 404, not an empty file.
    EXPECT_EQ(LayerFor(s).download("docs/htmlmodelNone.doc", s.dir + "/none.doc").status, 404);
}

struct TSubjectCase {
    int type;
    std::map<std::string, std::string> fields;
    std::string expression;
};

TEST(ReportCatalogue, SubjectExpressionFromTheFieldsOfEachType) {
    // For each type, the fields its expression uses. A person becomes an AU or TEA term, an OR
    // list of organizations is split into ORG_ANYNAME terms, a subject code becomes a ZCID prefix,
    // HxkField "1,2" becomes CORE terms, and the field each case sets to "不用" is left out.
    const TSubjectCase cases[] = {
        {1,
         {{"JgName", "清华大学"}, {"ZtName", "数据挖掘"}, {"UserFixedField", "TITLE"}},
         "(ORG_ANYNAME:\"清华大学\") AND (TITLE:\"数据挖掘\")"},
        {2,
         {{"RwName", "张三"}, {"JgName", "清华大学 OR 北京大学"}},
         "((AU:\"张三\" OR TEA:\"张三\")) AND (ORG_ANYNAME:\"清华大学\" OR ORG_ANYNAME:\"北京大学\")"},
        {3, {{"ZtName", "风电 AND 光伏"}, {"XkName", "TM"}}, "(\"风电\" AND \"光伏\") AND (ZCID:TM*)"},
        {4, {{"JjName", "国家自然科学基金"}, {"RwName", "不用"}}, "FUND_ANYNAME:\"国家自然科学基金\""},
        {5,
         {{"XkName", "TP3"}, {"HxkField", "1,2"}, {"ZtName", "不用"}},
         "(ZCID:TP3*) AND (CORE:\"1\" OR CORE:\"2\")"},
        {6,
         {{"RwName", "张三"}, {"ZtName", "风电"}, {"XkName", "TM"}},
         "((AU:\"张三\" OR TEA:\"张三\")) AND (\"风电\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(ReportExpression(c.type, c.fields), c.expression);
        const auto list = Catalogue(c.type, c.fields);
        // The catalogue has one entry per chapter defined for the type.
        ASSERT_EQ(list.size(), ReportChapters(c.type).size());
        std::set<std::string> forms;
        for (const auto& d : list) {
            // Every chapter's query is the subject expression wrapped in parentheses.
            EXPECT_EQ(d->PingString, "(" + c.expression + ")");
            forms.insert(d->ResultType);
        }
        // Across a type's chapters, the result forms are exactly these three.
        EXPECT_EQ(forms, (std::set<std::string>{"@Word", "@Grid", "@Chart"}));
    }
}

TEST(ReportCatalogue, FixedKeysAndRefusals) {
    EXPECT_EQ(ChapterOf(Catalogue(1, {{"JgName", "清华大学"}}), "o2.1.1").DataType, "stats");
    EXPECT_EQ(ChapterOf(Catalogue(2, {{"RwName", "张三"}}), "p2.1.1").DataType, "stats");
    const auto& cited = ChapterOf(Catalogue(3, {{"ZtName", "数据挖掘"}}), "k3.1.8");
    EXPECT_EQ(cited.ResultType, "@Word");
    EXPECT_EQ(cited.dbType, "CHNQK");
    // The codes SC and ME in QkField are sent on as OtherParam "SCI,Medline".
    EXPECT_EQ(ChapterOf(Catalogue(3, {{"ZtName", "数据"}, {"QkField", "SC,ME"}}), "k2.3.2").OtherParam,
              "SCI,Medline");

    auto layer = LayerFor(DemoStore());
    // Type 7, type 1 with no fields and an unbalanced parenthesis must all be refused.
    EXPECT_FALSE(layer.dataInterfaceCall("Get_NorixDir", CatalogueFields(7, {{"ZtName", "x"}})).ok);
    EXPECT_FALSE(layer.dataInterfaceCall("Get_NorixDir", CatalogueFields(1, {})).ok);
    const auto bad = layer.dataInterfaceCall("Get_NorixDir", CatalogueFields(3, {{"ZtName", "(风电"}}));
    // The client reads the refusal as an error carrying the service's message, not as an empty catalogue.
    try {
        norix::ParseCatalogue(bad.answer, "20", nullptr);
        ADD_FAILURE() << "a syntax error document is no catalogue";
    } catch (const std::runtime_error& e) {
        // The parser must throw with the service's syntax message about the missing right
        // parenthesis.
        EXPECT_NE(std::string(e.what()).find("缺少右括号"), std::string::npos) << e.what();
    }
}

TEST(ReportChapters, OutputStatisticsAgreeWithTheRecordPages) {
    const norix::TExclusions exclusions{"", "", "", "", ""};
    const auto list = Catalogue(3, {{"ZtName", "数据"}}, exclusions);
    const auto& stats = ChapterOf(list, "k2.1.1");
    const auto rows = TableRows(AsDocument(Fetch(stats)));
    // Each database row must equal that database's hit count for the same query, and the last row
    // must equal their sum.
    ASSERT_EQ(rows.size(), 12u); // header, ten databases, total
    long long sum = 0;
    for (size_t db = 0; db < kDatabases.size(); ++db) {
        SCOPED_TRACE(kDatabases[db].indexName);
        EXPECT_EQ(rows[db + 1][0], kDatabases[db].caption);
        EXPECT_EQ(std::stoll(rows[db + 1][1]),
                  HitsCount(stats.PingString, std::string(kDatabases[db].indexName)));
        sum += std::stoll(rows[db + 1][1]);
    }
    EXPECT_GT(sum, 0);
    EXPECT_EQ(std::stoll(rows.back()[1]), sum);
}

TEST(ReportChapters, StruckOutValuesAndRecordsAreMissing) {
    const std::map<std::string, std::string> subject{{"ZtName", "数据"}};
    const auto plain = Catalogue(3, subject);
    // The leading organization, author, journal and the newest record, before exclusion.
    const auto top = [&](const norix::TDirList& list, const char* key, size_t column) {
        const auto rows = TableRows(AsDocument(Fetch(ChapterOf(list, key))));
        return rows.size() > 1 ? rows[1][column] : std::string();
    };
    const std::string org = top(plain, "k2.2.1", 1), author = top(plain, "k2.2.2", 1),
                      journal = top(plain, "k2.2.3", 1);
    ASSERT_FALSE(org.empty());
    ASSERT_FALSE(author.empty());
    ASSERT_FALSE(journal.empty());
    // The top hit by RN.D for the k3.1.8 query in ov_mds_chn_qikan, taken as the record to strike
    // out.
    const auto newest = ParseXml(Call(DemoStore(), "GetEsSearch",
                                      {{"pageNumber", "0"},
                                       {"pagePerNo", "1"},
                                       {"indexName", "ov_mds_chn_qikan"},
                                       {"queryString", ChapterOf(plain, "k3.1.8").PingString},
                                       {"sortField", "RN.D"},
                                       {"fields", "Id,TI"},
                                       {"facets", ""},
                                       {"fm", "@XML"}}));
    const std::string id =
        newest.document_element().child("HitStatus").child("hits").child("hit").child_value("id");
    const std::string title = newest.document_element()
                                  .child("HitStatus")
                                  .child("hits")
                                  .child("hit")
                                  .child("Fields")
                                  .child_value("TI");
    EXPECT_NE(Fetch(ChapterOf(plain, "k3.1.8")).find(XmlEscape(title)), std::string::npos);

    // TExclusions is filled by position: record id, organization, journal, author and an empty
    // fifth value.
    const auto struck = Catalogue(3, subject, {id, org, journal, author, ""});
    // Asking for 100 rows ensures a struck value is truly gone, not just pushed off a shorter
    // page.
    const std::string orgs = Fetch(ChapterOf(struck, "k2.2.1"), 100);
    const std::string authors = Fetch(ChapterOf(struck, "k2.2.2"), 100);
    const std::string journals = Fetch(ChapterOf(struck, "k2.2.3"), 100);
    EXPECT_EQ(orgs.find("<w:t>" + org + "</w:t>"), std::string::npos);
    EXPECT_EQ(authors.find("<w:t>" + author + "</w:t>"), std::string::npos);
    EXPECT_EQ(journals.find("<w:t>" + journal + "</w:t>"), std::string::npos);
    // The table must still hold data rows, so the values above are not missing merely because the
    // table is empty.
    EXPECT_FALSE(TableRows(AsDocument(orgs)).size() <= 1);
    const std::string cited = Fetch(ChapterOf(struck, "k3.1.8"));
    EXPECT_EQ(cited.find(XmlEscape(title)), std::string::npos);
    // The statistics shrink by exactly what the record pages say the exclusions removed.
    const auto statsRows = TableRows(AsDocument(Fetch(ChapterOf(struck, "k2.1.1"))));
    // The exclusions travel inside the chapter's query, so the record page with the same query
    // must give the same first-database count.
    EXPECT_EQ(std::stoll(statsRows[1][1]),
              HitsCount(ChapterOf(struck, "k2.1.1").PingString, "ov_mds_chn_qikan"));
    EXPECT_LT(std::stoll(statsRows.back()[1]),
              std::stoll(TableRows(AsDocument(Fetch(ChapterOf(plain, "k2.1.1")))).back()[1]));
}

TEST(ReportChapters, LongTopicAndManyStruckOutRecordsReachEveryChapter) {
    std::string topic;
    for (int i = 0; i < 170; ++i)
        topic += (i ? " OR " : "") + std::string("数据挖掘") + std::to_string(i);
    norix::TExclusions exclusions;
    char id[32];
    // snprintf's %08d pads the number to eight digits, so the ids run from CHNQK00000001 to
    // CHNQK00000700.
    for (int i = 0; i < 700; ++i) {
        std::snprintf(id, sizeof id, "CHNQK%08d", i + 1);
        exclusions.ids += (i ? "," : "") + std::string(id);
    }
    const auto list = Catalogue(3, {{"ZtName", topic}}, exclusions);
    ASSERT_FALSE(list.empty());
    // Far beyond the 8 KiB that form bodies were once cut at, even before form encoding.
    ASSERT_GT(list.front()->PingString.size(), 16u << 10);
    // Every chapter of the oversized query must be fetched without an Error element.
    for (const auto& chapter : list)
        EXPECT_EQ(Fetch(*chapter).find("<Error"), std::string::npos) << chapter->KeyName;
}

TEST(ReportChapters, StruckOutValuesMayHoldBlanks) {
    // The client appends struck-out values unquoted; foreign journals and authors have blanks.
    const std::pair<const char*, const char*> cases[] = {
        {"(\"a\")    -FJOUCN:Journal of Physics -AU:Liu P",
         "(MINUS (MINUS \"a\" FJOUCN:\"Journal of Physics\") AU:\"Liu P\")"},
        {"(\"a\")    -AU:Liu P AND \"b\"", "(AND (MINUS \"a\" AU:\"Liu P\") \"b\")"},
        {"\"a\" -AU:x", "(MINUS \"a\" AU:\"x\")"},
        {"\"a\" -AU:x)", ""},
    };
    // An empty described text marks an expression that must not parse, such as the unmatched ")"
    // of the last case.
    for (const auto& [expression, described] : cases) {
        SCOPED_TRACE(expression);
        if (!*described) {
            EXPECT_THROW(ParseExpression(expression, IsDocField), TExprError);
            continue;
        }
        EXPECT_EQ(DescribeExpression(*ParseExpression(expression, IsDocField)), described);
    }
}

TEST(ReportChapters, TrendEmbedsAPngChartNamedAfterItsChapter) {
    const auto& trend = ChapterOf(Catalogue(1, {{"JgName", "大学"}}), "o2.1.2");
    const auto doc = AsDocument(Fetch(trend));
    // The image's binData and the shape's imagedata must carry the same wordml name, which joins
    // the picture to its data.
    const auto bin = doc.document_element().select_node("//w:pict/w:binData").node();
    ASSERT_TRUE(bin);
    EXPECT_STREQ(bin.attribute("w:name").value(), "wordml://o2.1.2.png");
    EXPECT_STREQ(
        doc.document_element().select_node("//w:pict/v:shape/v:imagedata").node().attribute("src").value(),
        "wordml://o2.1.2.png");
    // Six bytes encode to exactly eight Base64 characters, so the first eight characters depend
    // only on the first six bytes of the PNG signature and must match those of the embedded file.
    EXPECT_EQ(std::string(bin.child_value()).substr(0, 8), Base64("\x89PNG\r\n\x1a\n").substr(0, 8));
    const auto rows = TableRows(doc);
    ASSERT_GT(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "年份");
    // The data rows run from an earlier year to a later one.
    EXPECT_LT(std::stoi(rows[1][0]), std::stoi(rows.back()[0]));
}

TEST(ReportChapters, Base64OfKnownTexts) {
    // These cover the padding cases: one byte gives two characters and "==", two bytes give three
    // and "=", and "\xff\xfe" shows that high bytes are encoded as unsigned values.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Base64(in), out);
}

TEST(ReportChapters, WordFormNamesItsCountAndRefusesUnknownChapters) {
    const auto& newest = ChapterOf(Catalogue(3, {{"ZtName", "数据"}}), "k3.1.1");
    const std::string answer = Fetch(newest, 5);
    const std::string count =
        std::to_string(HitsCount(newest.PingString, "ov_mds_chn_qikan,ov_mds_chn_xuewei,"
                                                    "ov_mds_chn_huiyi,ov_mds_chn_cstad,ov_mds_chn_zhuanli,"
                                                    "ov_mds_en_zhuanli,ov_mds_chn_biaozhun,ov_mds_chn_claw,"
                                                    "ov_mds_en_qikan,ov_mds_en_huiyi"));
    // rfind at position 0 checks that the answer begins with the meta tag, whose count must equal
    // the total hits over all ten indexes.
    EXPECT_EQ(answer.rfind("<meta name=\"DbnameCount\" content=\"" + count + "\">", 0), 0u);
    // A header row plus the 5 rows asked for.
    EXPECT_EQ(TableRows(AsDocument(answer)).size(), 6u);
    const auto [status, body] =
        RawPost(DemoStore(), "DataFactory.ashx", "type=1&dbType=CHNQK&qstr=%22x%22&pagerecno=5&key=x9.9.9");
    EXPECT_EQ(status, 400);
    EXPECT_NE(body.find("unknown-chapter"), std::string::npos);
}

} // namespace
} // namespace norix::server::test
