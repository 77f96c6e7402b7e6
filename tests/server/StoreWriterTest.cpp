// The store writer keeps record links (values, organizations, funds) and completion counts in
// memory until a commit: they must reach the store with their records across batch commits, and
// vanish with a rollback instead of landing on the next record that gets the same id.

#include "StoreWriter.h"
#include "Database.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace norix::server::test {
namespace {

struct TStoreFile {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("norix-writer-" + std::to_string(::getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TStoreFile() {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~TStoreFile() { std::filesystem::remove_all(dir); }
    std::string path() const { return (dir / "store.db").string(); }
};

long long Number(TDatabase& db, const std::string& sql) {
    auto st = db.prepare(sql);
    return st.step() ? st.intAt(0) : -1;
}

TDocRecord Record(long long n, const std::string& author) {
    TDocRecord r;
    r.year = 2000 + static_cast<int>(n % 20);
    r.ident = "D" + std::to_string(n);
    r.title = "题";
    r.authors = {author};
    r.keywords = {"词" + std::to_string(n % 13)};
    return r;
}

TEST(ServerStoreWriter, EveryRecordKeepsItsLinksAcrossBatchCommits) {
    const TStoreFile store;
    constexpr long long kRecords = kBatchWrites + 1000; // more writes than one batch holds
    {
        TStoreWriter writer(store.path());
        const long long org = writer.addOrg("甲大学", {}, {});
        const long long fund = writer.addFund("乙基金", {});
        for (long long n = 0; n < kRecords; ++n) {
            TDocRecord r = Record(n, "作者" + std::to_string(n % 97));
            r.orgs = {"甲大学 物理学院"};
            r.orgIds = {org};
            if (n % 3 == 0) {
                r.funds = {"乙基金"};
                r.fundIds = {fund};
            }
            writer.addDoc(r);
            writer.countWord(0, r.keywords[0], 1);
        }
        writer.finish();
    }
    TDatabase db(store.path(), false);
    const auto linked = [&](const char* field, const char* column) {
        return Number(db, std::string("SELECT count(*) FROM post p JOIN val v ON v.id = p.val JOIN doc d ON "
                                      "d.id = p.doc WHERE v.field = ") +
                              field + " AND v.value = d." + column);
    };
    EXPECT_EQ(Number(db, "SELECT count(*) FROM post p JOIN val v ON v.id = p.val WHERE v.field = 1"),
              kRecords);
    EXPECT_EQ(linked("1", "authors"), kRecords);   // AU
    EXPECT_EQ(linked("12", "keywords"), kRecords); // CKEY
    EXPECT_EQ(linked("11", "ident"), kRecords);    // ID
    EXPECT_EQ(Number(db, "SELECT count(*) FROM post p JOIN val v ON v.id = p.val WHERE v.field = 3 AND "
                         "v.value = '甲大学'"),
              kRecords); // FORGC, without the department
    EXPECT_EQ(Number(db, "SELECT count(*) FROM doc_org"), kRecords);
    EXPECT_EQ(Number(db, "SELECT count(*) FROM doc_fund"), kRecords / 3);
    EXPECT_EQ(
        Number(db, "SELECT count(*) FROM doc_fund f JOIN doc d ON d.id = f.doc WHERE d.funds = '乙基金'"),
        kRecords / 3);
    EXPECT_EQ(Number(db, "SELECT freq FROM word WHERE kind = 0 AND word = '词0'"), (kRecords + 12) / 13);
    EXPECT_EQ(Number(db, "SELECT sum(freq) FROM word WHERE kind = 0"), kRecords);
}

TEST(ServerStoreWriter, RollbackDropsTheLinksAndCountsItBuffered) {
    const TStoreFile store;
    long long kept = 0, dropped = 0, next = 0;
    {
        TStoreWriter writer(store.path(), TCommitMode::Explicit);
        kept = writer.addDoc(Record(1, "甲"));
        writer.countWord(0, "甲词", 1);
        writer.commit();
        TDocRecord more = Record(2, "乙");
        more.authors.insert(more.authors.end(), {"丁", "戊"});
        dropped = writer.addDoc(more);
        writer.countWord(0, "乙词", 1);
        writer.countWord(0, "甲词", 5);
        writer.rollback();
        next = writer.addDoc(Record(3, "丙"));
        writer.commit();
    }
    EXPECT_EQ(next, dropped); // the rolled-back id is handed out again
    TDatabase db(store.path(), false);
    const auto authorsOf = [&](long long doc) {
        auto st = db.prepare("SELECT group_concat(v.value) FROM post p JOIN val v ON v.id = p.val "
                             "WHERE v.field = 1 AND p.doc = ?1");
        st.bind(1, doc);
        return st.step() ? st.textAt(0) : std::string();
    };
    EXPECT_EQ(authorsOf(kept), "甲");
    EXPECT_EQ(authorsOf(next), "丙");
    // Its author, identifier and keyword, and no link that was meant for the rolled-back record.
    EXPECT_EQ(Number(db, "SELECT count(*) FROM post WHERE doc = " + std::to_string(next)), 3);
    EXPECT_EQ(Number(db, "SELECT count(*) FROM val WHERE value = '乙'"), 0);
    EXPECT_EQ(Number(db, "SELECT count(*) FROM word WHERE word = '乙词'"), 0);
    EXPECT_EQ(Number(db, "SELECT freq FROM word WHERE word = '甲词'"), 1);
}

TEST(ServerStoreWriter, AChangeLogIsWrittenWholeAtItsCommitOrNotAtAll) {
    const TStoreFile store;
    {
        TStoreWriter writer(store.path(), TCommitMode::Explicit);
        // Each record brings three links (author, identifier, keyword).
        writer.logChanges(7, 10);
        writer.addDoc(Record(1, "甲"));
        writer.addDoc(Record(2, "乙"));
        writer.commit();
        writer.logChanges(8, 10);
        for (long long n = 3; n < 8; ++n)
            writer.addDoc(Record(n, "丙"));
        writer.commit();
        writer.logChanges(9, 10);
        writer.addDoc(Record(8, "丁"));
        writer.rollback();
        writer.commit();
    }
    TDatabase db(store.path(), false);
    // Six links and the mark that the log is complete.
    EXPECT_EQ(Number(db, "SELECT count(*) FROM store_change WHERE gen = 7 AND kind <> 4"), 6);
    EXPECT_EQ(Number(db, "SELECT count(*) FROM store_change WHERE gen = 7 AND kind = 4"), 1);
    // Fifteen links outgrow the limit of ten: no row at all, so a reader loads the store whole.
    EXPECT_EQ(Number(db, "SELECT count(*) FROM store_change WHERE gen = 8"), 0);
    // A rolled-back generation leaves nothing, not even at a later commit.
    EXPECT_EQ(Number(db, "SELECT count(*) FROM store_change WHERE gen = 9"), 0);
}

} // namespace
} // namespace norix::server::test
