/*
 * Tests the search vocabulary helpers: lookups from index names and format names to service codes,
 * readers that take the hit count, record text and %-separated name lists out of service answers,
 * and FetchSearchSet, which pages through search results. The fetch tests point a TRequestLayer at
 * a scripted TTestService, then compare the exact form bodies it recorded and the wrapped record
 * text returned. The last test feeds every prefix of sample and random answers to the readers,
 * checking that they end and only return text taken from their input.
 */
#include "query/SearchVocabulary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TestService.h"
#include "base/Text.h"
#include "service/RequestLayer.h"

namespace norix {
namespace {

using test::TRecordedRequest;
using test::TReply;
using test::TTestService;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// An input name and the code expected for it; an empty code means the name has no mapping.
struct TCodeCase {
    std::string name;
    std::string code;
};

// Prints a row as "name" -> "code" in failure messages.
void PrintTo(const TCodeCase& c, std::ostream* os) {
    *os << '"' << c.name << "\" -> \"" << c.code << '"';
}

class DatabaseCodeTest : public testing::TestWithParam<TCodeCase> {};

TEST_P(DatabaseCodeTest, MapsIndexName) {
    EXPECT_EQ(DatabaseCode(GetParam().name), GetParam().code);
}

// Matching ignores case, as MDS_ORG and mds_org both giving 10 show, and several names share one
// code.
INSTANTIATE_TEST_SUITE_P(Rows, DatabaseCodeTest,
                         testing::Values(TCodeCase{"mds_enps_huiyi", "111"},
                                         TCodeCase{"MDS_ENPS_QIKAN", "110"}, TCodeCase{"ov_mds_qikan", "204"},
                                         TCodeCase{"mds_xuewei", "102"}, TCodeCase{"mds_huiyi", "103"},
                                         TCodeCase{"mds_cstad", "104"}, TCodeCase{"mds_zhuanli_en", "105"},
                                         TCodeCase{"mds_biaozhun", "106"}, TCodeCase{"mds_claw", "107"},
                                         TCodeCase{"mds_meeting", "108"}, TCodeCase{"mds_enpsqk", "110"},
                                         TCodeCase{"mds_enpshy", "111"}, TCodeCase{"mds_rss", "312"},
                                         TCodeCase{"MDS_ORG", "10"}, TCodeCase{"mds_org", "10"},
                                         TCodeCase{"ov_mds_org", "10"}, TCodeCase{"mds_cecdb", "11"},
                                         TCodeCase{"mds_experts", "12"}, TCodeCase{"mds_fund", "13"},
                                         TCodeCase{"mds_zhongtufenlei", "14"}, TCodeCase{"proc_cecdb", "113"},
                                         TCodeCase{"mds_dict", "16"}, TCodeCase{"mds_authinfo", "19"}));

// The first two rows need the whole name; the others are tried in order.
INSTANTIATE_TEST_SUITE_P(Order, DatabaseCodeTest,
                         testing::Values(TCodeCase{"x_mds_enps_huiyi", ""}, TCodeCase{"mds_enps_qikan_1", ""},
                                         TCodeCase{"mds_qikan_huiyi", "204"}, TCodeCase{"mds_org_fund", "10"},
                                         TCodeCase{"mds_enpsqk_mds_rss", "110"}, TCodeCase{"", ""},
                                         TCodeCase{"ov_mds_en_qikan", ""}, TCodeCase{"unknown", ""}));

class FormatCodeTest : public testing::TestWithParam<TCodeCase> {};

TEST_P(FormatCodeTest, MapsFormatName) {
    EXPECT_EQ(FormatCode(GetParam().name), GetParam().code);
}

// Only the exact text 0 maps to 0, not 00. Case is ignored, @-kypj2 gets 4 while @-KYPJ gets 1,
// and x@-xml giving 0 shows a match need not start the name.
INSTANTIATE_TEST_SUITE_P(Rows, FormatCodeTest,
                         testing::Values(TCodeCase{"0", "0"}, TCodeCase{"00", ""}, TCodeCase{"@-ZZJG", "2"},
                                         TCodeCase{"@-kypj2", "4"}, TCodeCase{"@-KYPJ", "1"},
                                         TCodeCase{"x@-xml", "0"}, TCodeCase{"@-JGEXT", "7"},
                                         TCodeCase{"@-jg", "3"}, TCodeCase{"@-kjcx", "5"},
                                         TCodeCase{"@Grid", ""}, TCodeCase{"", ""}));

// The count is the digits in the content attribute of the TotalHitRec meta, up to its closing
// quote and bracket. A missing close, non-digit or empty content, no meta at all, or another tag's
// quote-and-bracket coming before the meta all give 0.
TEST(SearchSetAnswer, ReadsTotalHits) {
    const std::string meta = R"(<meta name="TotalHitRec" content=")";
    EXPECT_EQ(SearchSetTotalHits(meta + "345\">\n<Record/>"), 345);
    EXPECT_EQ(SearchSetTotalHits("<Record/>"), 0);
    EXPECT_EQ(SearchSetTotalHits(meta + "345"), 0);
    EXPECT_EQ(SearchSetTotalHits("<a b=\"1\">" + meta + "345\">"), 0); // the close comes first
    EXPECT_EQ(SearchSetTotalHits(meta + "many\">"), 0);
    EXPECT_EQ(SearchSetTotalHits(meta + "\">"), 0);
    EXPECT_EQ(SearchSetTotalHits(""), 0);
}

// The records are the text after the meta lines, with blanks and line ends (including the final CR
// LF) trimmed from both ends. Only metas, or a meta cut off inside its attribute, give an empty
// string.
TEST(SearchSetAnswer, CutsToRecords) {
    const std::string metas = "<meta name=\"TotalHitRec\" content=\"3\">\n"
                              "<meta name=\"DbnameCount\" content=\"mds_org:3,\">\n";
    EXPECT_EQ(SearchSetRecords(metas + "<R>1</R>\n<R>2</R>\r\n"), "<R>1</R>\n<R>2</R>");
    EXPECT_EQ(SearchSetRecords("  <R>1</R> \n"), "<R>1</R>");
    EXPECT_EQ(SearchSetRecords(metas), "");
    EXPECT_EQ(SearchSetRecords("<meta name=\"DbnameCount\" content=\""), "");
}

// A page of the scripted service: the metas the client reads, then one record per requested page.
std::string PageAnswer(long long total, const std::string& page) {
    // For example PageAnswer(201, "2") states 201 hits in both metas and holds the record <R>page
    // 2</R>.
    return "<meta name=\"TotalHitRec\" content=\"" + std::to_string(total) +
           "\">\n<meta name=\"DbnameCount\" content=\"mds_org:" + std::to_string(total) + ",\">\n<R>page " +
           page + "</R>\n";
}

// Returns the raw, still form-encoded value of a field in an &-separated body, or an empty string
// if absent. Matching on the name plus = keeps pageno from matching a longer field name that
// starts with it.
std::string FieldValue(const std::string& body, const std::string& name) {
    for (const std::string& field : Split(body, "&")) {
        if (field.starts_with(name + "=")) return field.substr(name.size() + 1);
    }
    return {};
}

// Members are built in declaration order and destroyed in reverse, so m_service outlives m_layer.
class SearchSetFetchTest : public testing::Test {
protected:
    // Every FetchSearchSet call in these tests reaches m_service through this base address.
    void SetUp() override { m_layer.setBaseAddress(m_service.baseUrl()); }

    // Answers every page request with `total` hits.
    void serveTotal(long long total) {
        // The record echoes the page number from the request, so the joined output shows which
        // pages were fetched and in what order.
        m_service.on("DataFactory.ashx", [total](const TRecordedRequest& r) {
            return TReply::Ok(PageAnswer(total, FieldValue(r.body, "pageno")));
        });
    }

    // The recorded request bodies, in the order the service received them.
    std::vector<std::string> bodies() const {
        std::vector<std::string> result;
        for (const TRecordedRequest& r : m_service.requests())
            result.push_back(r.body);
        return result;
    }

    // The body expected for one page: 200 records per page, uid 42 and a trailing &. qstr must
    // already be form-encoded. dbType 10 and fmtType 7 are the codes the tables above give mds_org
    // and @-JGEXT.
    static std::string Body(const std::string& qstr, int page, const std::string& showup = "false") {
        return "type=2&dbType=10&qstr=" + qstr + "&pagerecno=200&pageno=" + std::to_string(page) +
               "&fmtType=7&showup=" + showup + "&uid=42&";
    }

    // The joined records placed between the XML declaration and the two outer elements that
    // FetchSearchSet puts around them.
    static std::string Wrapped(const std::string& records) {
        return R"(<?xml version="1.0" encoding="gb2312"?><Kestrelsoft><Searchset>)" + records +
               "</Searchset></Kestrelsoft>";
    }

    TTestService m_service;
    TRequestLayer m_layer;
};

// A hit total and the page numbers expected to be requested, in order.
struct TPagingCase {
    long long total;
    std::vector<int> pages;
};

void PrintTo(const TPagingCase& c, std::ostream* os) {
    *os << c.total << " hits";
}

class SearchSetPagingTest : public SearchSetFetchTest, public testing::WithParamInterface<TPagingCase> {};

// Page 0 is fetched first to learn the total, then pages 2 up to ceil(total / 200); page 1 is
// never asked for. For 401 hits, ceil(401 / 200) = 3, giving pages 0, 2 and 3. The query NAME:北大
// goes out as UTF-8 percent-encoding with the colon as %3A.
TEST_P(SearchSetPagingTest, AsksForPageZeroThenTwoToLast) {
    serveTotal(GetParam().total);
    const std::string result = FetchSearchSet(m_layer, 42, "NAME:北大", "mds_org", "@-JGEXT", false);

    std::vector<std::string> expectedBodies;
    std::string expectedRecords;
    for (int page : GetParam().pages) {
        expectedBodies.push_back(Body("NAME%3A%E5%8C%97%E5%A4%A7", page));
        expectedRecords += "<R>page " + std::to_string(page) + "</R>";
    }
    EXPECT_THAT(bodies(), ElementsAreArray(expectedBodies));
    EXPECT_EQ(result, Wrapped(expectedRecords));
}

// The totals sit on both sides of the 200 and 400 page boundaries.
INSTANTIATE_TEST_SUITE_P(Totals, SearchSetPagingTest,
                         testing::Values(TPagingCase{1, {0}}, TPagingCase{200, {0}}, TPagingCase{201, {0, 2}},
                                         TPagingCase{400, {0, 2}}, TPagingCase{401, {0, 2, 3}}));

// Both plus signs, the one inside the quotes and the one outside, become ~^~ before encoding. The
// last argument, true, is sent as showup=true.
TEST_F(SearchSetFetchTest, CarriesPlusAsTildeCaretTilde) {
    serveTotal(1);
    FetchSearchSet(m_layer, 42, "NAME:\"a+b c\"+x", "mds_org", "@-JGEXT", true);
    // "~^~" is form-encoded like any other text; the blank still goes out as "+".
    EXPECT_THAT(bodies(), ElementsAre(Body("NAME%3A%22a%7E%5E%7Eb+c%22%7E%5E%7Ex", 0, "true")));
}

// A total of 0 ends the fetch after one request, and the result is empty text, not an empty
// wrapper.
TEST_F(SearchSetFetchTest, NothingFoundGivesEmptyText) {
    m_service.on("DataFactory.ashx", [](const TRecordedRequest&) {
        return TReply::Ok("<meta name=\"TotalHitRec\" content=\"0\">\n"
                          "<meta name=\"DbnameCount\" content=\"mds_org:0,\">\n");
    });
    EXPECT_EQ(FetchSearchSet(m_layer, 42, "NAME:x", "mds_org", "@-JGEXT", false), "");
    EXPECT_EQ(m_service.requestCount(), 1u);
}

// Every request fails with status 500, so the total is never read.
TEST_F(SearchSetFetchTest, FailedFirstPageGivesEmptyText) {
    m_service.always(TReply::Status(500));
    EXPECT_EQ(FetchSearchSet(m_layer, 42, "NAME:x", "mds_org", "@-JGEXT", false), "");
}

// With 450 hits, pages 0, 2 and 3 are requested. Page 2 fails with status 500 and simply adds no
// records, and page 3 is still fetched.
TEST_F(SearchSetFetchTest, FailedLaterPageCountsAsEmpty) {
    m_service.on("DataFactory.ashx", [](const TRecordedRequest& r) {
        const std::string page = FieldValue(r.body, "pageno");
        return page == "2" ? TReply::Status(500) : TReply::Ok(PageAnswer(450, page));
    });
    EXPECT_EQ(FetchSearchSet(m_layer, 42, "NAME:x", "mds_org", "@-JGEXT", false),
              Wrapped("<R>page 0</R><R>page 3</R>"));
}

// Names are the %-separated pieces between CDATA[ and ]], trimmed. Empty and blank-only pieces are
// dropped, and repeats are dropped without regard to case, so abc after Abc and def after DEF
// vanish. A section without its closing ]], and text without CDATA[, give nothing.
TEST(NavigationNames, ReadsEveryCdataSection) {
    EXPECT_THAT(ReadNavigationNames("<a><![CDATA[甲%乙%%甲]]></a>"), ElementsAre("甲", "乙"));
    EXPECT_THAT(ReadNavigationNames("<a>CDATA[ Abc % abc%DEF ]]</a><b>CDATA[def%g]]</b>"),
                ElementsAre("Abc", "DEF", "g"));
    EXPECT_THAT(ReadNavigationNames("<a>甲%乙</a>"), IsEmpty());
    EXPECT_THAT(ReadNavigationNames(""), IsEmpty());
    EXPECT_THAT(ReadNavigationNames("CDATA[甲]]CDATA[乙"), ElementsAre("甲"));
    EXPECT_THAT(ReadNavigationNames("CDATA[ % \t% ]]"), IsEmpty());
}

// This reader needs the full <![CDATA[ and ]]> markers. The section is trimmed as a whole but its
// pieces are not, so " 乙 " keeps its blanks. A repeat in a later section, such as 丙, is dropped.
TEST(SearchSetNames, KeepsPiecesUntrimmed) {
    EXPECT_THAT(ReadSearchSetNames("<r><![CDATA[ 甲%乙%%甲 ]]></r>"), ElementsAre("甲", "乙"));
    EXPECT_THAT(ReadSearchSetNames("<r><![CDATA[甲% 乙 %丙]]></r><r><![CDATA[丙%JIA]]></r>"),
                ElementsAre("甲", " 乙 ", "丙", "JIA"));
    EXPECT_THAT(ReadSearchSetNames("<r>CDATA[甲]]></r>"), IsEmpty());
    EXPECT_THAT(ReadSearchSetNames("<r><![CDATA[甲]]</r>"), IsEmpty());
}

TEST(SearchSetNames, ReadsThousandCharactersAfterEachSeparator) {
    // After the first "%" the next 1000 characters hold 998 "b", the second "%" and "c".
    const std::string b998(998, 'b');
    EXPECT_EQ(ReadSearchSetNames("<![CDATA[a%" + b998 + "%c]]>"), (std::vector<std::string>{"a", b998, "c"}));
    // With one more b, the 1000 characters after the first % hold 999 b and the second %, so the
    // piece ends there and c is never read.
    EXPECT_EQ(ReadSearchSetNames("<![CDATA[a%" + b998 + "b%c]]>"),
              (std::vector<std::string>{"a", b998 + "b"}));
    // Characters, not bytes, are counted.
    std::string wide;
    // Each 中 is three UTF-8 bytes, so 998 of them fill 2994 bytes while still counting as 998
    // characters.
    for (int i = 0; i < 998; ++i)
        wide += "中";
    EXPECT_EQ(ReadSearchSetNames("<![CDATA[a%" + wide + "%c]]>"), (std::vector<std::string>{"a", wide, "c"}));
    EXPECT_EQ(ReadSearchSetNames("<![CDATA[a%" + wide + "中%c]]>"),
              (std::vector<std::string>{"a", wide + "中"}));
}

// Only a closed 单位名称 element is read. Its last %-piece is split at @, empty parts are dropped and
// each part is trimmed. Split parts are not checked against earlier names, so 北京大学 appears twice.
// When the last piece repeats an earlier one, as in 甲@乙%甲@乙, only the first copy is kept, unsplit.
TEST(AuthorOrganizations, SplitsTheLastPieceAtAtSigns) {
    const std::string open = "<单位名称><![CDATA[", close = "]]></单位名称>";
    EXPECT_THAT(ReadAuthorOrganizations(open + "甲%乙%北京大学@@物理@清华大学@ 北京大学 " + close),
                ElementsAre("甲", "乙", "北京大学", "物理", "清华大学", "北京大学"));
    EXPECT_THAT(ReadAuthorOrganizations(open + "北京大学@清华大学" + close),
                ElementsAre("北京大学", "清华大学"));
    EXPECT_THAT(ReadAuthorOrganizations(open + "甲@乙%甲@乙" + close), ElementsAre("甲@乙"));
    EXPECT_THAT(ReadAuthorOrganizations(open + "甲%" + close), ElementsAre("甲"));
    EXPECT_THAT(ReadAuthorOrganizations("<其他><![CDATA[甲]]></其他>"), IsEmpty());
    EXPECT_THAT(ReadAuthorOrganizations(open + "甲"), IsEmpty());
}

// Every cut of a well-formed answer and random bytes: the readers end, and
// every name they give is text of the answer.
TEST(ValueLists, SurviveTruncatedAndRandomAnswers) {
    // Seed 7 for mt19937 makes the 200 noise strings the same on every run.
    std::vector<std::string> answers = {
        "<a><![CDATA[甲%乙%%甲]]></a><b>CDATA[丙]]</b>",
        "<单位名称><![CDATA[甲%乙%北京大学@@物理@清华大学]]></单位名称>",
        "<meta name=\"TotalHitRec\" content=\"5\">\n<meta name=\"DbnameCount\" content=\"x:5,\">\n<r/>",
    };
    // The alphabet is a char array of UTF-8 bytes, so noise holds single bytes of the multi-byte
    // characters and often partial markers. Using sizeof - 1 leaves out the terminating NUL.
    static constexpr char kAlphabet[] = "<![CDATA[]>%@单位名称 \"x";
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
        std::string noise(static_cast<size_t>(random() % 64), '\0');
        for (char& c : noise)
            c = kAlphabet[random() % (sizeof kAlphabet - 1)];
        answers.push_back(noise);
    }
    for (const std::string& answer : answers) {
        // cut runs up to answer.size() inclusive, so the empty prefix and the whole answer are
        // both checked.
        for (size_t cut = 0; cut <= answer.size(); ++cut) {
            const std::string text = answer.substr(0, cut);
            for (const auto& names :
                 {ReadNavigationNames(text), ReadSearchSetNames(text), ReadAuthorOrganizations(text)}) {
                for (const std::string& name : names) {
                    EXPECT_FALSE(name.empty());
                    EXPECT_NE(text.find(name), std::string::npos) << name;
                }
            }
            // Only text without the marker must give 0; a prefix that holds it may yield a number.
            if (text.find("TotalHitRec") == std::string::npos) {
                EXPECT_EQ(SearchSetTotalHits(text), 0);
            }
            // An empty result passes, since find of an empty string returns 0.
            EXPECT_NE(text.find(SearchSetRecords(text)), std::string::npos);
        }
    }
}

} // namespace
} // namespace norix
