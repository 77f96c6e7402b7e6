/*
 * Tests TPingString, which turns a user's search expression into query text: each term between the
 * upper-case operators is qualified with every field in a comma- or blank-separated list, put in
 * double quotes when quoteMode is 1, and followed by the suffix. Table rows run through one
 * parameterised test, grouped as documented behaviour, fragments of operator words, replacement
 * inside other text and unbalanced input. Separate tests cover long terms and inputs with
 * thousands of terms or parentheses. A second parameterised test checks BuildTermClause on a
 * single term.
 */
#include "query/PingString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norix {
namespace {

// One row of a table. quoteMode 1 puts each term in double quotes and 0 leaves it bare; when
// quotes and a suffix are both used, the suffix lands inside the quotes, as SuffixInsideQuotes
// shows.
struct TPingCase {
    const char* name;
    std::string expression;
    std::string fields;
    std::string suffix;
    int quoteMode;
    std::string expected;
};

// gtest uses this overload to print a failing row's parameter, so only the case name appears
// instead of the struct's bytes.
void PrintTo(const TPingCase& c, std::ostream* os) {
    *os << c.name;
}

class BuildPingStringTest : public testing::TestWithParam<TPingCase> {};

// Each row gets a freshly constructed TPingString.
TEST_P(BuildPingStringTest, GivesTheServiceExpression) {
    const TPingCase& c = GetParam();
    EXPECT_EQ(TPingString().BuildPingString(c.expression, c.fields, c.suffix, c.quoteMode), c.expected);
}

// Only upper-case AND, OR and NOT act as operators. CR LF pairs and tabs are deleted, while a lone
// LF stays in the term. Quotes, commas and full-width parentheses are copied without escaping, and
// every place a term stands is qualified. LongestTermFirst shows that a shorter term such as 铁 is
// not replaced inside a longer one such as 钢铁, whichever comes first.
const TPingCase kDocumentedCases[] = {
    {"WorkedExample", "数据挖掘 AND (聚类 OR 分类)", "TITLE,KEYWORD", "", 1,
     R"((TITLE:"数据挖掘" OR KEYWORD:"数据挖掘") AND ((TITLE:"聚类" OR KEYWORD:"聚类") OR (TITLE:"分类" OR KEYWORD:"分类")))"},
    {"DisciplineCodes", "TP391 OR TP18", "ZCID", "*", 0, "ZCID:TP391* OR ZCID:TP18*"},
    {"SuffixInsideQuotes", "TP391", "ZCID", "*", 1, R"(ZCID:"TP391*")"},
    {"EmptyExpression", "", "TITLE", "", 1, ""},
    {"OneTerm", "风力发电", "TITLE", "", 1, R"(TITLE:"风力发电")"},
    {"NoFields", "风力发电 OR 光伏", "", "", 1, R"("风力发电" OR "光伏")"},
    {"NoFieldsNoQuotes", "风力发电 OR 光伏", "", "", 0, "风力发电 OR 光伏"},
    {"ThreeFields", "聚类", "TITLE,KEYWORD,ABSTRACT", "", 1,
     R"((TITLE:"聚类" OR KEYWORD:"聚类" OR ABSTRACT:"聚类"))"},
    {"LowerCaseOperatorIsText", "风电 and 光伏", "TITLE", "", 1, R"(TITLE:"风电 and 光伏")"},
    {"OperatorGluedToParenthesis", "风电 AND(光伏 OR 核电)", "TITLE", "", 1,
     R"(风电 AND(光伏 OR TITLE:"核电"))"},
    {"TwoBlanksBeforeOperator", "风电  AND 光伏", "TITLE", "", 1, R"(TITLE:"风电"  AND TITLE:"光伏")"},
    {"RepeatedTermEveryPlace", "风电 OR 光伏 NOT 风电", "TITLE", "", 1,
     R"(TITLE:"风电" OR TITLE:"光伏" NOT TITLE:"风电")"},
    {"DoubledOperator", "风电 AND  AND 光伏", "TITLE", "", 1, R"(TITLE:"风电" AND  AND TITLE:"光伏")"},
    {"FullWidthParenthesesStayInTerm", "（风电） OR 光伏", "TITLE", "", 1,
     R"(TITLE:"（风电）" OR TITLE:"光伏")"},
    {"CrLfDeleted", "风电\r\n光伏 OR 核电", "TITLE", "", 1, R"(TITLE:"风电光伏" OR TITLE:"核电")"},
    {"LoneLfKept", "风电\n光伏 OR 核电", "TITLE", "", 1, "TITLE:\"风电\n光伏\" OR TITLE:\"核电\""},
    {"TabsDeleted", "风电\t OR \t光伏", "TITLE", "", 1, R"(TITLE:"风电" OR TITLE:"光伏")"},
    {"LongestTermFirst", "钢铁 OR 铁", "TITLE", "", 1, R"(TITLE:"钢铁" OR TITLE:"铁")"},
    {"LongestTermFirstWhenLast", "铁 OR 钢铁", "TITLE", "", 1, R"(TITLE:"铁" OR TITLE:"钢铁")"},
    {"QuotesInTermNotEscaped", R"("风电" OR 光伏)", "TITLE", "", 1, R"(TITLE:""风电"" OR TITLE:"光伏")"},
    {"UserCommaSplitsTerms", "风电,光伏", "TITLE", "", 1, R"(TITLE:"风电",TITLE:"光伏")"},
    {"NotOperator", "风电 NOT 海上", "TITLE", "", 1, R"(TITLE:"风电" NOT TITLE:"海上")"},
};
// The lambda names each test after its row, so names within a table must be unique and use only
// letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Documented, BuildPingStringTest, testing::ValuesIn(kDocumentedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Terms that are fragments of operator words or look like placeholders are
// qualified like any other term, at their own places.
const TPingCase kFragmentCases[] = {
    {"LettersOfAnd", "A AND B", "TITLE", "", 1, R"(TITLE:"A" AND TITLE:"B")"},
    {"LetterOfOr", "R OR S", "TITLE", "", 1, R"(TITLE:"R" OR TITLE:"S")"},
    {"OperatorWordsAsTerms", "N OR T OR NOT", "TITLE", "", 1, R"(TITLE:"N" OR TITLE:"T" OR TITLE:"NOT")"},
    {"SingleOperatorWord", "AND", "TITLE", "", 1, R"(TITLE:"AND")"},
    {"DigitTerms", "1 OR 10 OR 100", "TITLE", "", 1, R"(TITLE:"1" OR TITLE:"10" OR TITLE:"100")"},
    {"PlaceholderLookalike", "@1@ OR 1 OR @0@", "TITLE", "", 1, R"(TITLE:"@1@" OR TITLE:"1" OR TITLE:"@0@")"},
    {"AtSignsAndDigitsTwoFields", "@ OR 0", "TITLE,KEYWORD", "", 1,
     R"((TITLE:"@" OR KEYWORD:"@") OR (TITLE:"0" OR KEYWORD:"0"))"},
    {"OperatorWordNextToParenthesisProtected", "D AND(E OR D)", "TITLE", "", 1,
     R"(TITLE:"D" AND(E OR TITLE:"D"))"},
};
// In OperatorWordNextToParenthesisProtected the D inside AND( is left alone although D is a term,
// and E, right after the parenthesis, is not qualified at all.
INSTANTIATE_TEST_SUITE_P(Fragments, BuildPingStringTest, testing::ValuesIn(kFragmentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A term also replaces its text where it stands inside other text of the
// expression, as long as that text is not another term's own place.
const TPingCase kElsewhereCases[] = {
    {"InsideTermBrokenByParentheses", "(风电)场 OR 风电", "TITLE", "", 1,
     R"((TITLE:"风电")场 OR TITLE:"风电")"},
    {"InsideUnqualifiedText", "钢铁 AND(铁矿 OR 铁)", "TITLE", "", 1,
     R"(钢TITLE:"铁" AND(TITLE:"铁"矿 OR TITLE:"铁"))"},
    {"NotInsideLongerTerm", "风电场 OR 风电", "TITLE", "", 1, R"(TITLE:"风电场" OR TITLE:"风电")"},
    {"NotInsideOperatorWord", "A OR AND(B)", "TITLE", "", 1, R"(TITLE:"A" OR AND(B))"},
};
// In InsideUnqualifiedText the text before the glued AND( is not taken as a term. So 铁 replaces
// its text inside 钢铁 and inside 铁矿 as well as at its own place, while NotInsideLongerTerm keeps
// 风电场 whole.
INSTANTIATE_TEST_SUITE_P(Elsewhere, BuildPingStringTest, testing::ValuesIn(kElsewhereCases),
                         [](const auto& info) { return std::string(info.param.name); });

const TPingCase kUnbalancedCases[] = {
    {"OpenParentheses", "((风电 OR 光伏", "TITLE", "", 1, R"(((TITLE:"风电" OR TITLE:"光伏")"},
    {"CloseParentheses", "风电) OR 光伏)))", "TITLE", "", 1, R"x(TITLE:"风电") OR TITLE:"光伏"))))x"},
    {"OpenQuote", R"("风电 OR 光伏)", "TITLE", "", 1, R"(TITLE:""风电" OR TITLE:"光伏")"},
    {"OnlyParentheses", "(()", "TITLE", "", 1, "(()"},
    {"OnlyOperator", " AND ", "TITLE", "", 1, " AND "},
    {"TrailingOperator", "风电 AND ", "TITLE", "", 1, R"(TITLE:"风电" AND )"},
};
// Unbalanced parentheses and quotes are copied as written and nothing is added to balance them. An
// expression holding no term, such as " AND ", comes back unchanged.
INSTANTIATE_TEST_SUITE_P(Unbalanced, BuildPingStringTest, testing::ValuesIn(kUnbalancedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Sixty 风 plus one 电 are 61 three-byte UTF-8 characters, 183 bytes, and the expected output holds
// the term uncut.
TEST(BuildPingString, KeepsTermsLongerThanHundredBytesWhole) {
    std::string term;
    for (int i = 0; i < 60; ++i)
        term += "风";
    term += "电";
    const std::string expression = term + " OR 光伏";
    EXPECT_EQ(TPingString().BuildPingString(expression, "TITLE", "", 1),
              "TITLE:\"" + term + "\" OR TITLE:\"光伏\"");
}

// Expected output for quoted single-field terms: {"a", "b"} with TITLE gives TITLE:"a" OR
// TITLE:"b". The empty check keeps " OR " off the front.
std::string JoinedClauses(const std::vector<std::string>& terms, const std::string& field) {
    std::string s;
    for (const std::string& t : terms)
        s += (s.empty() ? "" : " OR ") + field + ":\"" + t + "\"";
    return s;
}

// The same joining without field or quotes, which rebuilds the input expression.
std::string Joined(const std::vector<std::string>& terms) {
    std::string s;
    for (const std::string& t : terms)
        s += (s.empty() ? "" : " OR ") + t;
    return s;
}

// Terms run from 词0 to 词4999. Because 词1 is contained in 词10 and 词100, this also checks at scale
// that shorter terms are not replaced inside longer ones.
TEST(BuildPingString, QualifiesThousandsOfTerms) {
    std::vector<std::string> terms;
    for (int i = 0; i < 5000; ++i)
        terms.push_back("词" + std::to_string(i));
    EXPECT_EQ(TPingString().BuildPingString(Joined(terms), "TITLE", "", 1), JoinedClauses(terms, "TITLE"));
}

TEST(BuildPingString, QualifiesThousandsOfTermsThatContainEachOther) {
    // Every term is a part of every longer one: the worst case for replacing
    // shorter terms inside longer ones.
    std::vector<std::string> terms;
    // Lengths 1 to 1500 sum to 1500·1501/2 = 1,125,750 letters before the separators.
    for (int i = 1; i <= 1500; ++i)
        terms.push_back(std::string(static_cast<size_t>(i), 'a'));
    EXPECT_EQ(TPingString().BuildPingString(Joined(terms), "TITLE", "", 1), JoinedClauses(terms, "TITLE"));
}

TEST(BuildPingString, CopesWithDeepUnbalancedNesting) {
    // 40000 unmatched opening parentheses in all, and the expected output keeps every one where it
    // was.
    const std::string open(20000, '(');
    const std::string expression = open + "风电 OR " + open + "光伏";
    EXPECT_EQ(TPingString().BuildPingString(expression, "TITLE", "", 1),
              open + "TITLE:\"风电\" OR " + open + "TITLE:\"光伏\"");
}

TEST(BuildPingString, LeavesLongTextOfBrokenTermsAlone) {
    // Parentheses inside every term: no term stands anywhere in the expression
    // as written, so nothing is replaced.
    std::string expression;
    // Terms run from 风(0)电 to 风(2999)电.
    for (int i = 0; i < 3000; ++i)
        expression += (expression.empty() ? "" : " OR ") + std::string("风(") + std::to_string(i) + ")电";
    EXPECT_EQ(TPingString().BuildPingString(expression, "TITLE", "", 1), expression);
}

// Like TPingCase, but holds a single term passed straight to BuildTermClause.
struct TClauseCase {
    const char* name;
    std::string term;
    std::string fields;
    std::string suffix;
    int quoteMode;
    std::string expected;
};

void PrintTo(const TClauseCase& c, std::ostream* os) {
    *os << c.name;
}

class BuildTermClauseTest : public testing::TestWithParam<TClauseCase> {};

TEST_P(BuildTermClauseTest, FormsTheClause) {
    const TClauseCase& c = GetParam();
    EXPECT_EQ(TPingString().BuildTermClause(c.term, c.fields, c.suffix, c.quoteMode), c.expected);
}

// The field list splits at commas and blanks, and empty names are dropped. A double-quoted name
// keeps its blank and comma without the quotes. With no name left, the clause is the term alone;
// two or more names give a parenthesised OR of clauses. Any quoteMode other than 1, such as 2,
// leaves the term bare.
const TClauseCase kClauseCases[] = {
    {"NoFields", "风力发电", "", "", 1, R"("风力发电")"},
    {"NoFieldsBare", "风力发电", "", "*", 0, "风力发电*"},
    {"OneField", "国家自然科学基金", "FUND_ANYNAME", "", 1, R"(FUND_ANYNAME:"国家自然科学基金")"},
    {"PrefixCode", "TP391", "ZCID", "*", 0, "ZCID:TP391*"},
    {"TwoFields", "聚类", "TITLE,KEYWORD", "", 1, R"((TITLE:"聚类" OR KEYWORD:"聚类"))"},
    {"QuoteModeOtherThanOne", "聚类", "TITLE", "", 2, "TITLE:聚类"},
    {"BlanksSeparateNames", "聚类", "TITLE KEYWORD", "", 1, R"((TITLE:"聚类" OR KEYWORD:"聚类"))"},
    {"EmptyNamesDropped", "聚类", ",,TITLE,, ,", "", 1, R"(TITLE:"聚类")"},
    {"OnlySeparators", "聚类", " , ", "", 1, R"("聚类")"},
    {"QuotedNameKeepsBlankAndComma", "x", R"("A B,C",D)", "", 0, "(A B,C:x OR D:x)"},
};
INSTANTIATE_TEST_SUITE_P(Clauses, BuildTermClauseTest, testing::ValuesIn(kClauseCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace norix
