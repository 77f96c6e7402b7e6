// Expressions over HTTP: which records of the hand-made store each form finds, and which
// inputs are refused with a syntax error instead of an answer.

#include "ServerFixture.h"

#include "Expression.h"
#include "SearchIndex.h"

#include <gtest/gtest.h>

#include <set>

namespace norix::server::test {
namespace {

// Runs expressions through GetEsSearch against the hand store and compares the record numbers
// found with fixed sets. Malformed expressions must answer with an Error element whose code is
// "syntax". Values must reach SQL only as bound parameters, and the parser must group operators as
// described. Find is the shared path: it asks for up to 100 hits over the ten indexes listed here
// and turns each hit id such as "H7" into 7.
const char* kAllIndexes =
    "ov_mds_chn_qikan,ov_mds_chn_xuewei,ov_mds_chn_huiyi,ov_mds_chn_cstad,ov_mds_chn_zhuanli,"
    "ov_mds_en_zhuanli,ov_mds_chn_biaozhun,ov_mds_chn_claw,ov_mds_en_qikan,ov_mds_en_huiyi";

/// The record numbers (H1 -> 1) that an expression finds, through GetEsSearch.
std::set<int> Find(const std::string& expression, std::string* rawAnswer = nullptr) {
    // Page 0 with 100 per page holds every answer, since a year range over all years finds just
    // eight records.
    const auto answer = LayerFor(HandStore())
                            .dataInterfaceCall("GetEsSearch", {{"pageNumber", "0"},
                                                               {"pagePerNo", "100"},
                                                               {"indexName", kAllIndexes},
                                                               {"queryString", expression},
                                                               {"sortField", "YEAR.D"},
                                                               {"fields", "Id,TI"},
                                                               {"facets", ""},
                                                               {"fm", "@XML"}});
    EXPECT_TRUE(answer.ok) << answer.error;
    // The raw text is handed back because an Error answer has no HitStatus element and so yields
    // an empty set that alone proves nothing.
    if (rawAnswer) *rawAnswer = answer.answer;
    std::set<int> ids;
    const auto doc = ParseXml(answer.answer);
    for (const auto& hit : doc.document_element().child("HitStatus").child("hits").children("hit"))
        ids.insert(std::stoi(std::string(hit.child_value("id")).substr(1)));
    // hitsCount is compared only when the root is SearchResult; an Error root has no such child.
    if (std::string(doc.document_element().name()) == "SearchResult") {
        EXPECT_EQ(std::to_string(ids.size()), doc.document_element().child_value("hitsCount")) << expression;
    }
    return ids;
}

struct TCase {
    const char* expression;
    std::set<int> expected;
};

TEST(ServerExpression, FindsExactlyTheRecordsOfEachForm) {
    const TCase cases[] = {
        // phrases, also inside longer Chinese text, never across a separator
        {R"(TITLE:"数据挖掘")", {1, 6}},
        {R"(TITLE:"挖掘")", {1, 6}},
        {R"(TITLE:"据挖")", {1, 6}},
        {R"(KEYWORD:"数据挖掘")", {1, 6}},
        {R"(KEYWORD:"数据")", {1, 2, 6}},
        {R"(KEYWORD:"数据；挖掘")", {2}},
        {R"(TITLE:"挖掘数据")", {}},
        {R"("数据挖掘")", {1, 6, 8}},
        {R"(数据挖掘)", {1, 6, 8}},
        {R"(ABSTRACT:"数据挖掘")", {8}},
        {R"(TITLE:"deep learning")", {3}},
        {R"(TITLE:"DEEP  Learning")", {3}},
        {R"(TITLE:"learning deep")", {}},
        {R"(TITLE:"lear"*)", {3}},
        {R"(TITLE:"C")", {7}},
        // exact and prefix values
        {R"(AU:张伟)", {1, 4}},
        {R"(AU:"张伟")", {1, 4}},
        {R"(AU:"张")", {}},
        {R"(AU:张*)", {1, 4}},
        {R"(TEA:"张伟")", {6}},
        {R"(FORGC:"清华大学")", {1}},
        {R"(FORGC:"清华")", {5}},
        {R"(FIRSTORG:"Peking University")", {3}},
        {R"(FJOUCN:"计算机学报")", {}},
        {R"(ZCID:TP*)", {1}},
        {R"(ZCID:TM614)", {4}},
        {R"(CORE:"1")", {1}},
        {R"(PUBLISHER:\"SCI\")", {3}},
        {R"(FUNDSUPPORT:1)", {1, 4}},
        {R"(_id:H7)", {7}},
        {R"(CKEY:"故障诊断")", {4}},
        // any name of an organization or fund, former names included
        {R"(ORG_ANYNAME:"清华学堂")", {1, 5}},
        {R"(ORG_ANYNAME:"Peking")", {2, 3, 6, 8}},
        {R"(ORG_ANYNAME:"求是")", {4, 7}},
        {R"(FUND_ANYNAME:"NSFC")", {1}},
        // ranges and numbers
        {R"(YEAR:[2012 TO 2018])", {1, 2, 6, 7}},
        {R"(YEAR:2010)", {4}},
        {R"(RN:[10 TO 100])", {1, 3}},
        // operators, exclusions, nesting
        {R"(TITLE:"数据挖掘" AND YEAR:[2013 TO 2020])", {1}},
        {R"(TITLE:"数据挖掘" OR TITLE:"风力")", {1, 4, 6}},
        {R"(TITLE:"数据挖掘" NOT AU:"刘洋")", {1}},
        {R"(TITLE:"数据挖掘"  -AU:"刘洋")", {1}},
        {R"(KEYWORD:"数据"  -FORGC:"北京大学"  -FORGC:"清华大学")", {}},
        {R"(-AU:张伟)", {2, 3, 5, 6, 7, 8}},
        {R"((TITLE:"风力" OR TITLE:"光伏") AND (YEAR:[2020 TO 2022] OR AU:张伟))", {4, 5}},
        {R"(((((TITLE:"数据")))))", {1, 2, 6}},
        {R"((TITLE:"数据挖掘" OR KEYWORD:"数据挖掘") AND ((TITLE:"聚类" OR KEYWORD:"聚类") OR (TITLE:"预测")))",
         {1}},
        {R"(TITLE:"数据" TITLE:"平台")", {2}},
        {R"(NOT TITLE:"数据")", {3, 4, 5, 7, 8}},
        // the search-set request carries "+" as "~^~"; GetEsSearch takes it as it is
        {R"(TITLE:"C++")", {7}},
    };
    // Each case is a separate request, and the expression is printed on failure so the broken form
    // is named.
    for (const TCase& c : cases)
        EXPECT_EQ(Find(c.expression), c.expected) << c.expression;
}

// Every form below must give an empty set and an Error root whose code attribute is "syntax",
// whether the fault is an unbalanced quote or parenthesis, a dangling or doubled operator, an
// unknown field, a broken or misplaced range, a non-numeric year, an empty input or a wildcard on
// a number.
TEST(ServerExpression, RefusesMalformedExpressionsWithASyntaxError) {
    const char* bad[] = {
        R"(TITLE:"abc)",
        R"((TITLE:"a")",
        R"(TITLE:"a"))",
        R"(FOO:"x")",
        "AND",
        R"(TITLE:"a" AND)",
        R"(TITLE:"a" AND  AND TITLE:"b")",
        R"(YEAR:[2010 TO])",
        R"(TITLE:[1 TO 2])",
        R"(YEAR:abc)",
        "",
        "()",
        R"(TITLE:)",
        R"(YEAR:20*)",
    };
    for (const char* expression : bad) {
        std::string raw;
        EXPECT_TRUE(Find(expression, &raw).empty()) << expression;
        const auto doc = ParseXml(raw);
        EXPECT_STREQ(doc.document_element().name(), "Error") << expression;
        EXPECT_STREQ(doc.document_element().attribute("code").value(), "syntax") << expression;
    }
    // A valid clause inside 200 nested parentheses must be refused too. Here only the code
    // attribute is looked for in the raw text.
    std::string deep(200, '(');
    deep += R"(TITLE:"a")" + std::string(200, ')');
    std::string raw;
    Find(deep, &raw);
    EXPECT_NE(raw.find("code=\"syntax\""), std::string::npos);
}

// Values holding quotes, SQL keywords or full-text operators must find nothing. Afterwards a range
// over all years must still find all eight records.
TEST(ServerExpression, ValuesOnlyReachSqlAsBoundParameters) {
    const char* attempts[] = {
        R"(TITLE:"x' OR '1'='1")",
        R"(AU:"'; DROP TABLE doc; --")",
        R"(TITLE:"\" OR rowid>0 OR \"")",
        R"(KEYWORD:"不存在\" OR title:\"")",
        R"(FORGC:"a' UNION SELECT id FROM doc --")",
        R"x(TITLE:"* NEAR(a b)")x",
        R"(ORG_ANYNAME:"x') OR 1=1 --")",
    };
    for (const char* expression : attempts)
        EXPECT_TRUE(Find(expression).empty()) << expression;
    EXPECT_EQ(Find(R"(YEAR:[1900 TO 3000])").size(), 8u); // the store is intact

    // The translation itself: the statement is one of the program's constants, the value a parameter.
    TExprNode clause;
    clause.field = "TITLE";
    clause.text = "x' OR 1=1";
    const TClauseSql sql = TranslateClause(TTarget::Docs, clause);
    // The statement is a fixed text with the placeholder ?1. The clause text appears only inside
    // the parameter, quoted and preceded by the column name in braces.
    EXPECT_EQ(sql.sql, "SELECT rowid FROM ft_tk WHERE ft_tk MATCH ?1");
    ASSERT_EQ(sql.params.size(), 1u);
    EXPECT_EQ(sql.params[0], "{title} : \"x' OR 1=1\"");
    clause.field = "AU";
    clause.value = TExprNode::Value::Prefix;
    clause.text = "张";
    const TClauseSql prefix = TranslateClause(TTarget::Docs, clause);
    // A prefix value on AU is also passed only through parameters: "1", the prefix, and the prefix
    // followed by the byte 0xFF.
    EXPECT_EQ(prefix.params, (std::vector<std::string>{"1", "张", "张\xFF"}));
}

TEST(ServerExpression, ParserBuildsTheExpectedTree) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(A:"x")", ""},
        {R"(TITLE:"a" AND TITLE:"b" OR TITLE:"c")", R"((OR (AND TITLE:"a" TITLE:"b") TITLE:"c"))"},
        {R"(TITLE:"a" AND (TITLE:"b" OR TITLE:"c"))", R"((AND TITLE:"a" (OR TITLE:"b" TITLE:"c")))"},
        {R"(TITLE:"a"  -AU:"b"  -AU:"c")", R"((MINUS (MINUS TITLE:"a" AU:"b") AU:"c"))"},
        {R"(ZCID:TP391* OR ZCID:TP18*)", R"((OR ZCID:"TP391"* ZCID:"TP18"*))"},
        {R"(YEAR:[2012 TO 2014])", R"(YEAR:[2012 TO 2014])"},
        {R"(风电 and 光伏)", R"((AND "风电" "and" "光伏"))"},
    };
    for (const auto& [expression, tree] : cases) {
        // An empty tree string marks an expression that ParseExpression must refuse with
        // TExprError when IsDocField is the field check.
        if (*tree == '\0') {
            EXPECT_THROW(ParseExpression(expression, &IsDocField), TExprError) << expression;
            continue;
        }
        // The prefix form shows the groupings asserted: AND binds tighter than OR, repeated minus
        // groups from the left, a trailing star makes a prefix value, and a lower-case "and" stays
        // a plain term joined to its neighbours by AND.
        EXPECT_EQ(DescribeExpression(*ParseExpression(expression, &IsDocField)), tree) << expression;
    }
}

} // namespace
} // namespace norix::server::test
