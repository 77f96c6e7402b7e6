// Phrase and prefix clauses answered from the texts held in memory must find exactly the records
// that the full-text tables find: across punctuation, columns, case, repeated and multi-byte-coded
// tokens, records completed after they were written, and mixed with the other clauses.

#include "TextIndex.h"
#include "DemoCorpus.h"
#include "SearchIndex.h"
#include "StoreWriter.h"
#include "Vocabulary.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <vector>

namespace norix::server::test {
namespace {

std::vector<uint32_t> Ids(const TBitset& hits) {
    std::vector<uint32_t> ids;
    hits.forEach([&](uint32_t id) { ids.push_back(id); });
    return ids;
}

class ServerTextIndex : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = std::filesystem::temp_directory_path() / ("norix-textindex-" + std::to_string(::getpid()));
        std::filesystem::remove_all(s_dir);
        std::filesystem::create_directories(s_dir);
        TDemoOptions options;
        options.records = 3000;
        options.lastYear = 2024;
        options.text = TRecordText::AlsoFullText; // the reference
        BuildDemoStore(path(), LoadVocabulary(NORIX_SERVER_VOCAB), options);
        TStoreWriter writer(path(), TCommitMode::Batches, TRecordText::AlsoFullText);
        const auto add = [&](const std::string& title, std::vector<std::string> keywords,
                             const std::string& abstract) {
            TDocRecord r;
            r.year = 2020;
            r.ident = "T" + std::to_string(s_added++);
            r.title = title;
            r.keywords = std::move(keywords);
            r.abstract = abstract;
            return writer.addDoc(r);
        };
        add("数据；挖掘的方法", {"聚类", "分类"}, "实验结果表明，该方法有效。");
        add("数据挖掘", {"挖掘", "数据"}, "");
        add("关于挖掘", {"数据"}, "数据 挖掘 Data Mining in GRAPHENE");
        add("Deep learning, deep LEARNING", {"Deep Learning%Graphene"}, "learning deep");
        add("的的的的", {}, "的");
        add("乙甲", {"甲乙"}, "丙");
        // Thousands of distinct words, so that token codes of two, three bytes occur.
        for (int i = 0; i < 2600; ++i)
            add("w" + std::to_string(i) + " w" + std::to_string(i + 1) + " 标题",
                {"k" + std::to_string(i % 7)}, "z" + std::to_string(i * 3) + "。w" + std::to_string(i));
        // Written without an abstract, completed later: both columns must see the completion.
        const long long late = add("补全", {}, "");
        TDocRecord more;
        more.abstract = "后来补全的摘要";
        writer.completeDoc(late, more);
        writer.finish();
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(s_dir); }
    static std::string path() { return (s_dir / "store.db").string(); }

    static inline std::filesystem::path s_dir;
    static inline int s_added = 0;
};

TEST_F(ServerTextIndex, PhrasesFindWhatTheFullTextTablesFind) {
    const TSearchIndex memory(path(), true), fullText(path(), false);
    const char* expressions[] = {
        // Punctuation separates, blanks do not; columns never join.
        R"("数据挖掘")",
        R"(TITLE:"数据挖掘")",
        R"(TITLE:"数据；挖掘")",
        R"(TITLE:"数据,挖掘")",
        R"(KEYWORD:"聚类；分类")",
        R"(KEYWORD:"聚类分类")",
        R"(KEYWORD:"挖掘数据")",
        R"("方法聚类")",
        R"(ABSTRACT:"实验结果表明")",
        R"(ABSTRACT:"表明，该")",
        R"(ABSTRACT:"有效。")",
        R"("数据挖掘 data")",
        // Case folding and Latin words.
        R"("data mining")",
        R"(TITLE:"deep learning")",
        R"(KEYWORD:"learning graphene")",
        R"(ABSTRACT:"LEARNING DEEP")",
        R"("graphene")",
        R"("deep deep")",
        // Repeated tokens, order, single tokens, tokens nobody wrote.
        R"(TITLE:"的的的")",
        R"(TITLE:"的的的的的")",
        R"(TITLE:"的")",
        R"(KEYWORD:"的")",
        R"("乙甲")",
        R"(KEYWORD:"乙甲")",
        R"("甲乙丙")",
        R"("从未出现")",
        R"("，。")",
        // Words numbered past one- and two-byte codes.
        R"(TITLE:"w2100 w2101")",
        R"(TITLE:"w2101 w2100")",
        R"("w150 w151 标题")",
        R"(ABSTRACT:"w2599")",
        R"(ABSTRACT:"z6000 w2000")",
        R"("w12")",
        R"(KEYWORD:"k3")",
        // Completed records, and phrases among the other clauses.
        R"(ABSTRACT:"后来补全")",
        R"("补全")",
        R"("研究" AND YEAR:[2015 TO 2020])",
        R"(("数据挖掘" OR "机器学习") NOT TITLE:"的")",
        R"("方法" -KEYWORD:"聚类")",
        // Prefixes: the last token stands for every token it begins.
        R"(TITLE:数据*)",
        R"(TITLE:"deep lea*")",
        R"(TITLE:"deep learning*")",
        R"("learn*")",
        R"(ABSTRACT:"learning d*")",
        R"(KEYWORD:"learning gra*")",
        R"(TITLE:"w21*")",
        R"(TITLE:"w2100 w21*")",
        R"(TITLE:"w2101 w21*")",
        R"(ABSTRACT:"z6*")",
        R"(ABSTRACT:"z60*" AND TITLE:"w20*")",
        R"("w*")",
        R"("t*")",
        R"("xyz*")",
        R"(TITLE:"数据；*")",
        R"(KEYWORD:"聚*")",
        R"(ABSTRACT:"实验结果表*")",
        R"("实验结果表明" AND "方法")",
    };
    for (const char* expression : expressions) {
        const auto a = Ids(memory.evaluate(TTarget::Docs, expression));
        const auto b = Ids(fullText.evaluate(TTarget::Docs, expression));
        EXPECT_EQ(a, b) << expression;
    }
}

TEST(ServerTextIndexCodes, AWordMatchesOnlyItselfWhateverTheLengthOfItsCode) {
    // Words are numbered as they first appear: the keywords of record 1 number t0, t1, ... in
    // order, past the one-, two- and three-byte codes. Every other record holds every word in its
    // abstract, so each is a candidate for each word, and a run of 50 neighbours in its title: a
    // code that could start inside another, or two words with one code, would match a title that
    // lacks the word.
    constexpr int kWords = 70000, kRecords = 40, kRun = 50;
    const auto word = [](int n) { return "t" + std::to_string(n); };
    std::string all;
    for (int n = 0; n <= kWords; ++n)
        all += word(n) + " ";
    std::vector<std::vector<uint32_t>> expected(kWords + 1);
    TTextIndex index(kRecords + 2);
    ASSERT_TRUE(index.add(1, "", all, ""));
    for (uint32_t id = 2; id < kRecords + 2; ++id) {
        std::string title;
        const int first = static_cast<int>(id - 2) * (kWords / kRecords);
        for (int n = first; n < first + kRun; ++n) {
            title += word(n) + " ";
            expected[n].push_back(id);
        }
        ASSERT_TRUE(index.add(id, title, "", all));
    }
    index.finish();
    for (int n = 0; n <= kWords; ++n) {
        TBitset hits(kRecords + 2);
        EXPECT_EQ(index.match(word(n), TTextIndex::kTitle, hits), expected[n].size()) << word(n);
        ASSERT_EQ(Ids(hits), expected[n]) << word(n);
    }
}

TEST_F(ServerTextIndex, PhrasesKeepToTheirColumnsAndSeparators) {
    const TSearchIndex memory(path(), true);
    const auto count = [&](const char* expression) {
        return memory.evaluate(TTarget::Docs, expression).count();
    };
    // The three records above, not the demo corpus, hold these.
    EXPECT_EQ(count(R"(TITLE:"数据；挖掘")"), 1u);
    EXPECT_EQ(count(R"(TITLE:"w2100 w2101")"), 1u);
    EXPECT_EQ(count(R"(TITLE:"w2101 w2100")"), 0u);
    EXPECT_EQ(count(R"(KEYWORD:"乙甲")"), 0u);
    EXPECT_EQ(count(R"(ABSTRACT:"后来补全")"), 1u);
}

// Pages of many hits walk a precomputed sort order, counts per database are popcounts: both
// must give what sorting and counting the hits themselves gives, on every page and database mix.
TEST_F(ServerTextIndex, PagesAndCountsAgreeWithSortingTheHits) {
    const TSearchIndex index(path(), true);
    const char* expressions[] = {R"(TITLE:"标题")", "YEAR:[1990 TO 2024]", R"("数据")", R"(TITLE:"数据挖掘")",
                                 "YEAR:2020"};
    const uint32_t masks[] = {0x3FF, 0x1, 0x100 | 0x2, 0x200};
    for (const char* expression : expressions) {
        const TBitset hits = index.evaluate(TTarget::Docs, expression);
        std::array<uint32_t, kDatabaseCount> counted{};
        hits.forEach([&](uint32_t id) { ++counted[index.dbOf(id)]; });
        EXPECT_EQ(index.countByDatabase(hits), counted) << expression;
        for (const uint32_t mask : masks) {
            for (const TSortKey key : {TSortKey::Year, TSortKey::Cited}) {
                for (const bool descending : {true, false}) {
                    std::vector<uint32_t> sorted;
                    hits.forEach([&](uint32_t id) {
                        if (mask & (1u << index.dbOf(id))) sorted.push_back(id);
                    });
                    const auto value = [&](uint32_t id) {
                        return key == TSortKey::Year ? static_cast<uint32_t>(index.yearOf(id))
                                                     : index.citedOf(id);
                    };
                    std::vector<uint32_t> paged;
                    for (long long pageNo = 0;; ++pageNo) {
                        uint32_t total = 0;
                        const auto ids = index.page(hits, mask, key, descending, pageNo, 7, total);
                        ASSERT_EQ(total, sorted.size()) << expression;
                        if (ids.empty()) break;
                        paged.insert(paged.end(), ids.begin(), ids.end());
                    }
                    ASSERT_EQ(paged.size(), sorted.size()) << expression << " mask " << mask;
                    for (size_t i = 1; i < paged.size(); ++i) {
                        const uint32_t a = value(paged[i - 1]), b = value(paged[i]);
                        ASSERT_TRUE(descending ? a >= b : a <= b) << expression;
                        if (a == b) { // newest first among ties
                            ASSERT_GT(paged[i - 1], paged[i]) << expression;
                        }
                    }
                    std::vector<uint32_t> members = paged;
                    std::sort(members.begin(), members.end());
                    ASSERT_EQ(members, sorted) << expression;
                }
            }
        }
    }
}

TEST(ServerTextIndexStore, AStoreWithoutFullTextTextsIsNotServedFromTheTables) {
    // The full-text tables of such a store lack the records' texts: answering from them would
    // silently find nothing.
    const auto dir = std::filesystem::temp_directory_path() / ("norix-rowtext-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "store.db").string();
    {
        TStoreWriter writer(path);
        TDocRecord r;
        r.ident = "R1";
        r.title = "数据挖掘";
        writer.addDoc(r);
        writer.finish();
    }
    EXPECT_EQ(TSearchIndex(path, true).evaluate(TTarget::Docs, R"(TITLE:"数据挖*")").count(), 1u);
    EXPECT_THROW(TSearchIndex(path, false), TDbError);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace norix::server::test
