// The web pages of the module address list: every address answers a page, the academic
// search page finds what the record pages find, novelty search and record pages tell the
// store's contents, and request text never reaches a page unescaped. The help file, the
// help page and the notice page answer under the base address, and the guide's two forms agree.

#include "ServerFixture.h"
#include "TextUtil.h"
#include "UserGuide.h"
#include "report/BatchList.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <set>

namespace norix::server::test {
namespace {

// A status of 0 means no response at all: Get returns a default TPage when the client gets no
// result, leaving the content type and body empty.
struct TPage {
    int status = 0;
    std::string contentType, body;
};

TPage Get(const std::string& url) {
    const size_t slash = url.find('/', 7);
    httplib::Client client(url.substr(0, slash));
    // The query strings in the cases are already percent-encoded, so automatic encoding is turned
    // off to send them as written rather than encoded a second time.
    client.set_url_encode(false);
    auto res = client.Get(url.substr(slash).c_str());
    // A failed connection yields status 0, which RequestTextNeverReachesAPageUnescaped uses to
    // tell "no page" apart from an error page.
    if (!res) return {};
    return {res->status, res->get_header_value("Content-Type"), res->body};
}

TPage Page(const std::string& pathAndQuery) {
    // The base address ends in a slash, so "search?q=x" becomes base + "pages/search?q=x".
    return Get(HandStore().base() + "pages/" + pathAndQuery);
}

std::vector<std::string> LinkedRecords(const std::string& html) {
    std::vector<std::string> ids;
    // Takes the text between each 10-character "record?id=" marker and the next double quote,
    // which is the id inside an href value; `href="record?id=H1"` gives "H1". Ids keep page order
    // and duplicates, so the sort tests can compare whole vectors.
    for (size_t at = html.find("record?id="); at != std::string::npos; at = html.find("record?id=", at + 1))
        ids.push_back(html.substr(at + 10, html.find('"', at) - at - 10));
    return ids;
}

/// Ids of every record the record pages give for an expression, in all databases.
std::set<std::string> RecordsOf(const std::string& expression) {
    std::string indexes;
    // Joins the index name of every database with commas and no leading comma: the first name is
    // preceded by "", each later one by ",".
    for (const auto& db : kDatabases)
        indexes += (indexes.empty() ? "" : ",") + std::string(db.indexName);
    // Queries the data interface directly for page 0 with 100 hits per page and only the Id field,
    // giving an answer that does not depend on the web pages.
    const auto r = LayerFor(HandStore())
                       .dataInterfaceCall("GetEsSearch", {{"pageNumber", "0"},
                                                          {"pagePerNo", "100"},
                                                          {"indexName", indexes},
                                                          {"queryString", expression},
                                                          {"sortField", "YEAR.D"},
                                                          {"fields", "Id"},
                                                          {"facets", ""},
                                                          {"fm", "@XML"}});
    std::set<std::string> ids;
    const auto page = ParseXml(r.answer); // the nodes below live only as long as their document
    // Each hit's id is taken from root/HitStatus/hits/hit. A set drops order and duplicates,
    // because the web page sorts its results on its own.
    for (const auto& hit : page.document_element().child("HitStatus").child("hits").children("hit"))
        ids.insert(hit.child_value("id"));
    return ids;
}

// The addresses come from the server's own module URL list. The Video URL is used as given, while
// URL2 of FreeResources has a record id appended directly, which opens that record's page.
TEST(ServerWebPages, EveryModuleAddressAnswersAPage) {
    const auto r = LayerFor(HandStore()).dataInterfaceCall("Get_ModuleUrlInfo", {});
    const auto doc = ParseXml(r.answer);
    const auto root = doc.document_element();
    // The main window appends "?UserId=" and the user's id to its web pages.
    const std::pair<std::string, std::string> cases[] = {
        {root.child("News").child_value("URL") + std::string("?UserId=1"), "前沿科技"},
        {root.child("AcademicSearch").child_value("URL") + std::string("?UserId=1"), "学术搜索"},
        {root.child("CheckNew").child_value("URL") + std::string("?UserId=1"), "辅助查新"},
        {root.child("Video").child_value("URL"), "入门介绍"},
        {root.child("FreeResources").child_value("URL2") + std::string("H1"), "基于数据挖掘的客户流失预测"},
    };
    for (const auto& [url, title] : cases) {
        const TPage page = Get(url);
        EXPECT_EQ(page.status, 200) << url;
        EXPECT_EQ(page.contentType, "text/html; charset=utf-8") << url;
        // Each page must name its module in an h1, which shows that the address reached the
        // intended page and not just any HTML.
        EXPECT_NE(page.body.find("<h1>" + title + "</h1>"), std::string::npos) << url;
    }
}

TEST(ServerWebPages, AcademicSearchFindsWhatTheRecordPagesFind) {
    const std::pair<std::string, std::string> cases[] = {
        {"%E6%95%B0%E6%8D%AE%E6%8C%96%E6%8E%98", "\"数据挖掘\""},               // 数据挖掘
        {"%E5%8F%91%E7%94%B5+AND+%E9%A3%8E", "\"发电\" AND \"风\""},            // 发电 AND 风
        {"%E5%8F%91%E7%94%B5+NOT+%E5%85%89%E4%BC%8F", "\"发电\" NOT \"光伏\""}, // 发电 NOT 光伏
        {"deep+learning", "\"deep learning\""},
    };
    for (const auto& [q, expression] : cases) {
        const auto expected = RecordsOf(expression);
        // Requiring at least one hit keeps an empty page from passing against an empty expected
        // set.
        ASSERT_FALSE(expected.empty()) << expression;
        const TPage page = Page("search?q=" + q);
        EXPECT_EQ(page.status, 200) << q;
        const auto linked = LinkedRecords(page.body);
        // The comparison is between sets, because the search page lists newest first while
        // RecordsOf has no order.
        EXPECT_EQ(std::set<std::string>(linked.begin(), linked.end()), expected) << q;
        // The count shown must equal the number of records found; with 3 hits the page reads "检索到
        // <b>3</b> 篇".
        EXPECT_NE(page.body.find("检索到 <b>" + std::to_string(expected.size()) + "</b> 篇"),
                  std::string::npos)
            << q;
    }
}

TEST(ServerWebPages, SearchResultsSortNewestOrMostCited) {
    // 数据挖掘: H1 (2015, cited 10), H6 (2012, 7), H8 (2019, 2).
    EXPECT_EQ(LinkedRecords(Page("search?q=%E6%95%B0%E6%8D%AE%E6%8C%96%E6%8E%98").body),
              (std::vector<std::string>{"H8", "H1", "H6"}));
    EXPECT_EQ(LinkedRecords(Page("search?q=%E6%95%B0%E6%8D%AE%E6%8C%96%E6%8E%98&sort=cited").body),
              (std::vector<std::string>{"H1", "H6", "H8"}));
}

TEST(ServerWebPages, NoveltySearchSeparatesFullAndPartialMatches) {
    // 数据挖掘 and 客户流失 together: only H1; either: H1, H6, H8.
    const TPage both =
        Page("checknew?q=%E6%95%B0%E6%8D%AE%E6%8C%96%E6%8E%98%2C%E5%AE%A2%E6%88%B7%E6%B5%81%E5%A4%B1");
    EXPECT_EQ(both.status, 200);
    EXPECT_NE(both.body.find("检出 <b>1</b> 篇同时涉及全部查新点的文献"), std::string::npos);
    EXPECT_NE(both.body.find("涉及部分查新点的文献共 3 篇"), std::string::npos);
    // Only full matches are linked. The three partial matches appear as a count in the text, not
    // as record links.
    EXPECT_EQ(LinkedRecords(both.body), (std::vector<std::string>{"H1"}));
    const TPage none =
        Page("checknew?q=%E6%95%B0%E6%8D%AE%E6%8C%96%E6%8E%98+%E9%A3%8E%E5%8A%9B%E5%8F%91%E7%94%B5");
    EXPECT_NE(none.body.find("未检出同时涉及全部查新点的文献"), std::string::npos);
    // When no record matches every point, the page states so and links no records at all.
    EXPECT_TRUE(LinkedRecords(none.body).empty());
}

TEST(ServerWebPages, RecordPageShowsTheStoredRecord) {
    const TPage page = Page("record?id=H4");
    EXPECT_EQ(page.status, 200);
    for (const char* text : {"风力发电机组故障诊断", "张伟", "浙江大学", "国家重点研发计划", "2010"})
        EXPECT_NE(page.body.find(text), std::string::npos) << text;
    // Both an unknown id and a missing id parameter give 404, not an empty record page.
    EXPECT_EQ(Page("record?id=H999").status, 404);
    EXPECT_EQ(Page("record").status, 404);
}

TEST(ServerWebPages, RequestTextNeverReachesAPageUnescaped) {
    const std::string script = "%3Cscript%3Ealert(1)%3C%2Fscript%3E"; // <script>alert(1)</script>
    // Each path carries markup in a different parameter. The attention keyword keeps the "5_" form
    // used in BadAddressesGetErrorPages, so the markup is read where a real keyword would be.
    for (const std::string& path : {"search?q=" + script, "checknew?q=" + script, "record?id=" + script,
                                    "attention?keyword=5_" + script + "&uid=1&type=5&ExpandStr=",
                                    std::string("search?q=%22%3E%3Cb%3E") /* "><b> */}) {
        const TPage page = Page(path);
        // Any status passes here, error pages included; the only requirements are that some page
        // came back and that it holds the text escaped.
        EXPECT_NE(page.status, 0) << path;
        EXPECT_EQ(page.body.find("<script>"), std::string::npos) << path;
        // A raw quote followed by a tag would end an attribute value early, so that sequence must
        // not appear anywhere in the page either.
        EXPECT_EQ(page.body.find("\"><b>"), std::string::npos) << path;
    }
}

TEST(ServerWebPages, BadAddressesGetErrorPages) {
    ASSERT_EQ(SignIn(HandStore(), "alice", "correct horse"),
              1); // a follows page is shown where its user signed in
    // A non-numeric uid or a missing keyword gives 400, an unknown keyword 404, and an unbalanced
    // expression 400. A negative or overflowing page number is not rejected: the page still
    // answers 200.
    const std::pair<std::string, int> cases[] = {
        {"nosuch", 404},
        {"attention?keyword=5_x&uid=abc&type=5&ExpandStr=", 400},
        {"attention?uid=1", 400},
        {"attention?keyword=5_%E6%B2%A1%E6%9C%89&uid=1&type=5&ExpandStr=", 404},
        {"search?q=%28%22a", 400},
        {"search?q=a&page=-3", 200},
        {"search?q=a&page=99999999999999999999", 200},
    };
    for (const auto& [path, status] : cases) {
        const TPage page = Page(path);
        EXPECT_EQ(page.status, status) << path;
        // Error pages must also be UTF-8 HTML, not plain text.
        EXPECT_EQ(page.contentType, "text/html; charset=utf-8") << path;
    }
}

/// The texts of every element that an XPath query selects, in document order.
std::vector<std::string> Texts(const pugi::xml_document& doc, const char* xpath) {
    // Each selected element becomes one string made of all its descendant text nodes joined in
    // order, so Word runs or inline HTML tags merge into one line, and an element without text
    // gives "".
    std::vector<std::string> texts;
    for (const auto& node : doc.select_nodes(xpath)) {
        std::string text;
        for (const auto& piece : node.node().select_nodes(".//text()"))
            text += piece.node().value();
        texts.push_back(text);
    }
    return texts;
}

TEST(ServerSitePages, EachAddressTheClientFormsAnswers) {
    // The menu appends "/help/help.doc" to the base address, which ends in a slash itself.
    const struct {
        std::string url, contentType, marker;
    } cases[] = {
        {HandStore().base() + "help/help.doc", "application/msword", "<w:wordDocument"},
        {HandStore().base() + "/help/help.doc", "application/msword", "<w:wordDocument"},
        {HandStore().base() + "help/", "text/html; charset=utf-8", "<h1>Norix 用户指南</h1>"},
        {HandStore().base() + "help/index.html", "text/html; charset=utf-8", "<h1>Norix 用户指南</h1>"},
        {HandStore().base() + "ad/index.html", "text/html; charset=utf-8", "<h1>Norix 新功能</h1>"},
    };
    for (const auto& c : cases) {
        const TPage page = Get(c.url);
        EXPECT_EQ(page.status, 200) << c.url;
        EXPECT_EQ(page.contentType, c.contentType) << c.url;
        EXPECT_NE(page.body.find(c.marker), std::string::npos) << c.url;
    }
    // A folder without its index file, "help" without its trailing slash, and an unknown help page
    // must all give 404.
    for (const char* path : {"help/nosuch.html", "ad/", "help"}) {
        const TPage page = Get(HandStore().base() + path);
        EXPECT_EQ(page.status, 404) << path;
    }
}

/// A relative link of a page below the base address, as a path below it.
std::string Resolve(const std::string& page, std::string href) {
    // The folder is the page path up to and including its last slash. Each leading "../" then
    // removes one folder level; searching from size()-2 skips the folder's own trailing slash. For
    // "help/index.html" with "../ad/index.html", "help/" loses its whole name because no earlier
    // slash exists, and the result is "ad/index.html".
    std::string folder = page.substr(0, page.rfind('/') + 1);
    for (; href.rfind("../", 0) == 0; href.erase(0, 3))
        folder.erase(folder.rfind('/', folder.size() - 2) + 1);
    return folder + href;
}

TEST(ServerSitePages, PagesAreWellFormedAndTheirLinksLeadSomewhere) {
    for (const std::string path : {"help/", "ad/index.html", "pages/video"}) {
        pugi::xml_document doc;
        // The pages must parse as XML, which lets the same XPath queries check their links.
        ASSERT_TRUE(doc.load_string(Get(HandStore().base() + path).body.c_str())) << path;
        EXPECT_STREQ(doc.document_element().name(), "html") << path;
        for (const auto& link : doc.select_nodes("//a/@href")) {
            const std::string href = link.attribute().value();
            // A fragment link must name an element id on the same page. Any other link is resolved
            // against the page's folder and must load with status 200.
            if (href.front() == '#')
                EXPECT_TRUE(doc.select_node(("//*[@id='" + href.substr(1) + "']").c_str())) << path << href;
            else
                EXPECT_EQ(Get(HandStore().base() + Resolve(path, href)).status, 200) << path << " → " << href;
        }
    }
}

TEST(ServerSitePages, HelpFileIsAWord2003DocumentWithTheGuide) {
    const TPage page = Get(HandStore().base() + "help/help.doc");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(page.body.c_str()));
    const auto root = doc.document_element();
    EXPECT_STREQ(root.name(), "w:wordDocument");
    // The file is WordprocessingML 2003 XML, so it can be parsed as plain XML and its namespace
    // checked.
    EXPECT_STREQ(root.attribute("xmlns:w").value(), "http://schemas.microsoft.com/office/word/2003/wordml");
    // Without styles LibreOffice drops the paragraph and run formatting.
    EXPECT_TRUE(root.child("w:styles").child("w:style"));
    // Every paragraph style that is used must be defined in w:styles under the same styleId.
    for (const auto& used : doc.select_nodes("//w:pStyle/@w:val"))
        EXPECT_TRUE(doc.select_node(
            ("/w:wordDocument/w:styles/w:style[@w:styleId='" + std::string(used.attribute().value()) + "']")
                .c_str()))
            << used.attribute().value();
    // The Heading1 paragraphs are read through Texts, so a heading split into several runs still
    // compares as one string.
    const auto headings = Texts(doc, "//w:p[w:pPr/w:pStyle/@w:val='Heading1']");
    for (const char* topic : {"登录", "主窗口", "生成报告", "批量生成报告", "设置", "代理服务器"})
        EXPECT_NE(std::find(headings.begin(), headings.end(), topic), headings.end()) << topic;
    // Every table row has as many cells as its grid has columns.
    for (const auto& table : doc.select_nodes("//w:tbl")) {
        const size_t columns = table.node().select_nodes("w:tblGrid/w:gridCol").size();
        for (const auto& row : table.node().select_nodes("w:tr"))
            EXPECT_EQ(row.node().select_nodes("w:tc").size(), columns);
    }
}

TEST(ServerSitePages, HelpFileAndHelpPageTellTheSameGuide) {
    pugi::xml_document word, html;
    ASSERT_TRUE(word.load_string(Get(HandStore().base() + "help/help.doc").body.c_str()));
    ASSERT_TRUE(html.load_string(Get(HandStore().base() + "help/").body.c_str()));
    // The Word headings must equal the HTML h2 texts, in the same order.
    EXPECT_EQ(Texts(word, "//w:p[w:pPr/w:pStyle/@w:val='Heading1']"), Texts(html, "//h2"));
    // Each non-empty line of an HTML pre block must match one Example paragraph in Word, because
    // Word holds one paragraph per example line.
    EXPECT_EQ(Texts(word, "//w:p[w:pPr/w:pStyle/@w:val='Example']"), [&] {
        std::vector<std::string> lines;
        for (const std::string& block : Texts(html, "//pre"))
            for (const std::string& line : Split(block, "\n"))
                if (!line.empty()) lines.push_back(line);
        return lines;
    }());
    EXPECT_EQ(Texts(word, "//w:tbl").size(), Texts(html, "//table").size());
    // Table counts must match, and Word cells must equal HTML th and td cells counted together.
    EXPECT_EQ(Texts(word, "//w:tc").size(), Texts(html, "//th|//td").size());
}

TEST(ServerSitePages, BatchListExamplesReadAsTheProgramReadsThem) {
    // The guide's sample lines, saved as a list file, give one row per report line.
    std::string file;
    size_t reports = 0;
    const TUserGuide guide;
    for (const TGuideSection& section : guide.sections())
        for (const TGuideBlock& block : section.blocks)
            if (block.kind == TGuideBlock::Kind::Example) {
                // Each example block gives its first text as one line of the list file, ended by
                // CRLF.
                file += block.texts.front() + "\r\n";
                // Lines starting with '*' are kept in the file but are not counted as reports.
                if (block.texts.front().front() != '*') ++reports;
            }
    // A UTF-8 byte-order mark is put first so the reader meets the file as a saved list file would
    // begin.
    const TBatchListRead read = ReadBatchList("\xEF\xBB\xBF" + file);
    EXPECT_EQ(read.error, "");
    ASSERT_EQ(read.rows.size(), reports);
    ASSERT_EQ(reports, 5u);
    // Row i must have ReportType i+1, so the guide's examples run through report types 1 to 5 in
    // order.
    for (size_t i = 0; i < reports; ++i)
        EXPECT_EQ(read.rows[i].request->ReportType, static_cast<int>(i) + 1);
    // The third example is the one with a subject expression and a fixed field list, and both must
    // read back unchanged.
    EXPECT_EQ(read.rows[2].request->ZtName, "数据挖掘 OR 机器学习");
    EXPECT_EQ(read.rows[2].request->UserFixedField, "TITLE,KEYWORD");
}

} // namespace
} // namespace norix::server::test
