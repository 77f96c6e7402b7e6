// A served store that an import changed: the index built from the serving one and what the
// import logged answers exactly as an index loaded from the whole store.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DemoCorpus.h"
#include "ImportCommand.h"
#include "LiveIndex.h"
#include "SearchIndex.h"
#include "StoreImporter.h"
#include "TempDir.h"

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

namespace norix::server {

namespace {

// Builds one RIS record from its field lines, opened by "TY  - JOUR" and closed by "ER  - " plus a
// blank line, so several calls can be concatenated into one import file.
std::string Ris(const std::string& fields) {
    return "TY  - JOUR\n" + fields + "ER  - \n\n";
}

// Turns a bit set into its ids in the order forEach visits them, so two hit sets can be compared
// with EXPECT_EQ and printed on a mismatch.
std::vector<uint32_t> Ids(const TBitset& hits) {
    std::vector<uint32_t> ids;
    hits.forEach([&](uint32_t id) { ids.push_back(id); });
    return ids;
}

/// Every answer of an index that a request can see, to one text per question.
std::vector<std::string> Answers(const TSearchIndex& index,
                                 const std::vector<std::pair<TTarget, std::string>>& queries,
                                 const std::vector<std::string>& prefixes) {
    // Each answer becomes one string "label: item item …", and the loops fix the order of out, so
    // two calls with the same queries and prefixes line up entry by entry and a mismatch names the
    // exact question.
    std::vector<std::string> out;
    const auto add = [&](const std::string& what, const auto& items) {
        std::ostringstream s;
        s << what << ':';
        for (const auto& item : items)
            s << ' ' << item;
        out.push_back(s.str());
    };
    // One bit per database; for example, with three databases this would be 0b111.
    const uint32_t everyDb = (1u << kDatabaseCount) - 1;
    for (const auto& [target, expression] : queries) {
        const TBitset hits = index.evaluate(target, expression);
        add(expression + " ids", Ids(hits));
        // Only document queries also get per-database counts, pages, facets and rows; the
        // knowledge-base targets are compared by their ids alone.
        if (target != TTarget::Docs) continue;
        add(expression + " per db", index.countByDatabase(hits));
        // There are 2 keys × 2 orders × 2 masks × 3 pages, giving 24 pages per document query.
        // With 4 records a page, pages 0 to 2 cover the first 12 hits of each ordering, and the
        // mask 1u << 8 keeps database 8 alone.
        for (const TSortKey key : {TSortKey::Year, TSortKey::Cited})
            for (const bool descending : {true, false})
                for (const uint32_t mask : {everyDb, 1u << 8})
                    for (long long pageNo = 0; pageNo < 3; ++pageNo) {
                        uint32_t total = 0;
                        // page reports the hit count through total, which is recorded on its own
                        // line so that differing counts show even when the pages themselves are
                        // empty or equal.
                        const auto ids = index.page(hits, mask, key, descending, pageNo, 4, total);
                        add(expression + " page", ids);
                        out.push_back("total " + std::to_string(total));
                    }
        for (const TKeyField field : {TKeyField::AU, TKeyField::TEA, TKeyField::FORGC, TKeyField::FIRSTORG,
                                      TKeyField::FJOUCN, TKeyField::FUND, TKeyField::CKEY}) {
            std::vector<std::string> facet;
            for (const auto& [value, count] : index.facet(hits, everyDb, field, 15))
                facet.push_back(value + "=" + std::to_string(count));
            add(expression + " facet", facet);
        }
        std::vector<std::string> rows;
        // Rows of every hit compare rn, abstract and orgs, the fields that the duplicates in b.ris
        // bring to records already held.
        for (const TDocRow& r : index.fetchDocs(Ids(hits)))
            rows.push_back(std::to_string(r.rn) + "|" + r.abstract + "|" + r.orgs);
        add(expression + " rows", rows);
    }
    // Each prefix is completed for kinds 0, 1 and 2, with up to 10 answers per kind, then searched
    // inside words.
    for (const std::string& prefix : prefixes) {
        for (int kind = 0; kind < 3; ++kind)
            add(prefix + " completes", index.complete(kind, prefix, 10));
        add(prefix + " words", index.wordsContaining(prefix, 10));
    }
    add("sizes", std::vector<uint32_t>{index.docCount(), index.kbCount(TTarget::Orgs),
                                       index.kbCount(TTarget::Experts), index.kbCount(TTarget::Funds)});
    return out;
}

// Each test gets its own temporary directory holding a fresh 1500-record demo store at
// data/store.db, which the imports then change.
class Reload : public ::testing::Test {
protected:
    void SetUp() override {
        TDemoOptions options;
        options.records = 1500;
        // The store's path lies inside data, so the directory must exist before the store is
        // built.
        std::filesystem::create_directories(m_dir.file("data"));
        BuildDemoStore(store(), LoadVocabulary(NORIX_SERVER_VOCAB), options);
    }
    std::string store() const { return m_dir.file("data/store.db"); }
    // Writes the RIS text next to the store and imports it into data. ASSERT_EQ inside a void
    // helper returns only from the helper, so the test goes on after a failed import and fails
    // later on its own checks.
    void import(const std::string& name, const std::string& ris) const {
        m_dir.write(name, ris);
        TImportOptions o;
        o.dataDir = m_dir.file("data");
        o.files = {m_dir.file(name)};
        std::ostringstream out, err;
        ASSERT_EQ(RunImport(o, out, err), kImportOk) << err.str();
    }
    // Gives the first column of the first row as text, or an empty string when the query finds no
    // row.
    std::string sql(const std::string& text) const {
        TDatabase db(store(), false);
        TStatement st = db.prepare(text);
        return st.step() ? st.textAt(0) : std::string();
    }
    norix::test::TTempDir m_dir{};
};

} // namespace

TEST_F(Reload, AnIndexUpdatedWithImportsAnswersAsOneLoadedWhole) {
    // Words of the demo records, so that imported records join lists that already exist.
    const std::string keyword = sql("SELECT word FROM word WHERE kind=0 ORDER BY freq DESC, word LIMIT 1");
    const std::string org = sql("SELECT word FROM word WHERE kind=1 ORDER BY freq DESC, word LIMIT 1");
    // The AU value with the lowest id, so the third record of a.ris shares an author posting list
    // with the demo records.
    const std::string author =
        sql("SELECT value FROM val WHERE field=" + std::to_string(static_cast<int>(TKeyField::AU)) +
            " ORDER BY id LIMIT 1");
    // An empty word would make the KW and AD lines, and the queries built from them, test nothing.
    ASSERT_FALSE(keyword.empty());
    ASSERT_FALSE(org.empty());
    import("a.ris", Ris("TI  - Exascale storage systems\nAU  - Li, Wei\nPY  - 2020\nDO  - 10.1/a\n") +
                        Ris("TI  - Exascale networks\nAU  - Wang, Fang\nPY  - 2021\nDO  - 10.1/b\nTC  - 3\n"
                            "AD  - Dept Physics, Peking University, Beijing\n") +
                        Ris("TI  - 大数据存储\nAU  - " + author + "\nPY  - 2019\nDO  - 10.1/c\nKW  - " +
                            keyword + "\nAD  - " + org + "\n"));
    // Loaded after only the first import, this is the serving index that the later imports change.
    const TSearchIndex base(store());
    ASSERT_EQ(base.generation(), 1);

    // New records, and duplicates that bring an abstract, an affiliation and times cited to
    // records the serving index holds.
    import(
        "b.ris",
        Ris("TI  - Exascale storage systems\nAU  - Li, Wei\nPY  - 2020\nDO  - 10.1/A\nAB  - Filled in "
            "later.\n"
            "AD  - Dept Physics, Peking University, Beijing\nTC  - 9\n") +
            Ris("TI  - 大数据存储\nAU  - " + author + "\nPY  - 2019\nDO  - 10.1/c\nAB  - 数据存储的摘要\n") +
            Ris("TI  - Exascale compilers\nAU  - Li, Wei\nPY  - 2022\nDO  - 10.1/d\nKW  - " + keyword +
                "\nAD  - " + org + "\nAD  - New Institute of Storage, Shanghai\nTC  - 40\n"));
    import("c.ris", Ris("TI  - 存储网络\nAU  - 张伟\nPY  - 2018\nDO  - 10.1/e\nKW  - 存储\nAB  - 网络存储\n"
                        "AD  - " +
                        org + "\n"));

    // Built from base and what the two later imports logged, without rereading the whole store;
    // generation 3 counts one step per import.
    const auto updated = TSearchIndex::updated(base);
    ASSERT_NE(updated, nullptr);
    // Loaded from the store after all three imports, this is the reference every answer is checked
    // against.
    const TSearchIndex whole(store());
    EXPECT_EQ(updated->generation(), 3);
    EXPECT_EQ(updated->docCount(), whole.docCount());
    // Ensures the imports added documents, so equal document counts do not pass merely because
    // nothing changed.
    ASSERT_GT(whole.docCount(), base.docCount());

    const std::vector<std::pair<TTarget, std::string>> queries{
        {TTarget::Docs, R"(TITLE:"exascale")"},
        {TTarget::Docs, R"(ABSTRACT:"filled")"},
        {TTarget::Docs, R"(ABSTRACT:"存储")"},
        {TTarget::Docs, R"("存储")"},
        {TTarget::Docs, R"(TITLE:"exa*")"},
        {TTarget::Docs, R"(FORGC:"Peking University")"},
        {TTarget::Docs, "FORGC:\"" + org + "\""},
        {TTarget::Docs, "FIRSTORG:\"" + org + "\""},
        {TTarget::Docs, "CKEY:\"" + keyword + "\""},
        {TTarget::Docs, "AU:\"" + author + "\" OR AU:\"Li, Wei\""},
        {TTarget::Docs, R"(ORG_ANYNAME:"Peking" OR ORG_ANYNAME:"New Institute")"},
        {TTarget::Docs, "ORG_ANYNAME:\"" + org + "\""},
        {TTarget::Docs, R"(YEAR:[2018 TO 2022])"},
        {TTarget::Docs, R"(RN:[1 TO 100])"},
        {TTarget::Docs, R"(YEAR:[1900 TO 3000] NOT TITLE:"exascale")"},
        {TTarget::Orgs, R"(NAME:"Peking" OR NAME:"Storage")"},
        {TTarget::Experts, R"(NAME:"Li" OR NAME:"张伟")"},
        {TTarget::Funds, R"(NAME:"基金")"},
    };
    // substr takes three bytes, which for a CJK word in UTF-8 is one character.
    const std::vector<std::string> prefixes{"exa",           "peking", "new", "存", keyword.substr(0, 3),
                                            org.substr(0, 3)};
    const auto expected = Answers(whole, queries, prefixes);
    const auto got = Answers(*updated, queries, prefixes);
    // Checking the sizes first keeps the loop from reading past either vector, and the loop
    // reports each differing answer on its own.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], expected[i]);
    // The imports changed what the serving index answers, so the comparison above could fail.
    EXPECT_NE(Answers(base, queries, prefixes), expected);
}

TEST_F(Reload, ImportsWithoutACompleteLogAreLoadedWhole) {
    import("a.ris", Ris("TI  - Exascale one\nPY  - 2020\n"));
    const TSearchIndex base(store());
    import("b.ris", Ris("TI  - Exascale two\nPY  - 2021\n"));
    {
        // An import whose log outgrew its bound, or a writer that logs nothing.
        TDatabase db(store(), true);
        // With the rows of kind 4 gone, updated must return nullptr rather than build an index
        // from part of the changes.
        db.exec("DELETE FROM store_change WHERE kind = 4");
    }
    EXPECT_EQ(TSearchIndex::updated(base), nullptr);

    // The live index checks the store every 20 ms; since the log is incomplete, it can only reach
    // generation 3 by loading the store whole.
    TLiveIndex live(store(), std::chrono::milliseconds(20));
    import("c.ris", Ris("TI  - Exascale three\nPY  - 2022\n"));
    // The 30-second deadline bounds the wait, so a live index that never catches up fails the
    // check below instead of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (live->generation() != 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // All three titles must be found, including the one whose log rows were deleted.
    EXPECT_EQ(live->evaluate(TTarget::Docs, R"(TITLE:"exascale")").count(), 3u);
}

} // namespace norix::server
