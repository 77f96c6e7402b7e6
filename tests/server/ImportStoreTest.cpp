// Imports into a store: duplicates and what they fill in, the knowledge bases, one transaction
// per file, the command's lines and exit codes, hostile files, and a served store that switches
// to the imported records without a restart.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EmbeddedStore.h"
#include "ExportReader.h"
#include "ImportCommand.h"
#include "LiveIndex.h"
#include "ReportContent.h"
#include "SearchIndex.h"
#include "Service.h"
#include "StoreImporter.h"
#include "TempDir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace norix::server {

namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

std::string Ris(const std::string& fields) {
    return "TY  - JOUR\n" + fields + "ER  - \n\n";
}

/// Runs the command on files of a temporary folder; the store is in its "data" folder.
struct TImportRun {
    int exit = -1;
    std::string out, err;
};

class ImportStore : public ::testing::Test {
protected:
    std::string store() const { return m_dir.file("data/store.db"); }
    std::string file(const std::string& name, const std::string& bytes) const {
        m_dir.write(name, bytes);
        return m_dir.file(name);
    }
    TImportRun run(const std::vector<std::string>& files, std::optional<TExportFormat> format = {}) const {
        TImportOptions o;
        o.dataDir = m_dir.file("data");
        o.files = files;
        o.format = format;
        std::ostringstream out, err;
        TImportRun r;
        r.exit = RunImport(o, out, err);
        r.out = out.str();
        r.err = err.str();
        return r;
    }
    long long count(const std::string& sql) const {
        TDatabase db(store(), false);
        TStatement st = db.prepare(sql);
        return st.step() ? st.intAt(0) : -1;
    }
    norix::test::TTempDir m_dir;
};

} // namespace

TEST_F(ImportStore, AgainImportsNothingAndDuplicatesFillWhatTheStoredRecordLacks) {
    const std::string first =
        file("a.ris", Ris("TI  - Exascale storage\nAU  - Li, Wei\nPY  - 2020\nDO  - 10.1/X\n"));
    EXPECT_EQ(run({first}).out, first + "\tformat=ris\tread=1\timported=1\tduplicates=0\trejected=0\n");
    EXPECT_EQ(run({first}).out, first + "\tformat=ris\tread=1\timported=0\tduplicates=1\trejected=0\n");

    // The same paper from another export (the DOI written in capitals), now with an abstract
    // and an affiliation; and one paper known only by title, year and first author.
    const std::string second = file(
        "b.ris", Ris("TI  - Exascale Storage\nAU  - Li, Wei\nPY  - 2020\nDO  - 10.1/x\nAB  - Filled in.\n"
                     "AD  - Dept Physics, Peking University, Beijing\n") +
                     Ris("TI  - Exascale storage.\nAU  - Li, W.\nPY  - 2020\n"));
    const TImportRun r = run({second});
    EXPECT_EQ(r.out, second + "\tformat=ris\tread=2\timported=0\tduplicates=2\trejected=0\n");
    EXPECT_EQ(r.exit, kImportOk);

    // Volumes of one proceedings: same title, year and editor, other identifiers.
    const std::string volumes =
        file("v.ris", Ris("TI  - Proceedings\nAU  - Ed, A\nPY  - 2010\nDO  - 10.1/v1\n") +
                          Ris("TI  - Proceedings\nAU  - Ed, A\nPY  - 2010\nDO  - 10.1/v2\n"));
    EXPECT_THAT(run({volumes}).out, HasSubstr("\timported=2\tduplicates=0\t"));

    TSearchIndex index(store());
    ASSERT_EQ(index.docCount(), 4u); // ids from 1
    const TDocRow doc = index.fetchDocs({1}).at(0);
    EXPECT_EQ(doc.abstract, "Filled in.");
    EXPECT_EQ(doc.orgs, "Peking University");
    EXPECT_EQ(index.evaluate(TTarget::Docs, R"(ABSTRACT:"filled")").count(), 1u);
    EXPECT_EQ(index.evaluate(TTarget::Docs, R"(FORGC:"Peking University")").count(), 1u);
}

TEST_F(ImportStore, AddsOrganizationsExpertsAndFundsThatSearchesAndSuggestionsOffer) {
    const std::string wos =
        file("w.txt", "FN Clarivate Analytics Web of Science\nVR 1.0\n"
                      "PT J\nAF Zhang, Wei\n   Smith, John\nTI Graph mining at scale\n"
                      "SO NATURE\nLA English\nC1 [Zhang, Wei] Tsinghua Univ, Dept Comp Sci, Beijing, "
                      "Peoples R China.\n   [Smith, John] MIT, Cambridge, MA 02139 USA.\n"
                      "FU National Natural Science Foundation of China [61772]\nTC 7\nPY 2019\n"
                      "UT WOS:000000000000001\nER\n\nEF\n");
    ASSERT_EQ(run({wos}).exit, kImportOk);
    TSearchIndex index(store());
    const TDocRow doc = index.fetchDocs({1}).at(0);
    EXPECT_EQ(doc.db, 8); // a foreign journal article
    EXPECT_EQ(doc.rn, 7);
    EXPECT_EQ(doc.ident, "WOS:000000000000001");
    EXPECT_EQ(doc.orgs, "Tsinghua Univ%MIT");
    EXPECT_EQ(index.evaluate(TTarget::Orgs, R"(NAME:"Tsinghua Univ")").count(), 1u);
    EXPECT_EQ(index.evaluate(TTarget::Docs, R"(ORG_ANYNAME:"Tsinghua Univ")").count(), 1u);
    EXPECT_EQ(index.evaluate(TTarget::Docs, R"(FUND_ANYNAME:"National Natural Science Foundation")").count(),
              1u);
    const auto experts = index.expertsNamed("Zhang, Wei");
    ASSERT_EQ(experts.size(), 1u);
    EXPECT_THAT(experts[0].orgs, ElementsAre("Tsinghua Univ"));
    EXPECT_THAT(index.complete(1, "tsing", 5), ElementsAre("Tsinghua Univ"));
    EXPECT_THAT(index.complete(2, "national nat", 5),
                ElementsAre("National Natural Science Foundation of China"));
    EXPECT_THAT(index.complete(0, "", 0), ElementsAre());

    // The same author at the same organization in a later file is not a second expert.
    const std::string more = file("m.ris", Ris("TI  - Another\nAU  - Zhang, Wei\nPY  - 2021\n"
                                               "AD  - Tsinghua Univ, Beijing\n"));
    ASSERT_EQ(run({more}).exit, kImportOk);
    EXPECT_EQ(count("SELECT count(*) FROM expert WHERE name='Zhang, Wei'"), 1);
    EXPECT_EQ(count("SELECT freq FROM word WHERE kind=1 AND word='Tsinghua Univ'"), 2);
}

TEST_F(ImportStore, DisciplineChaptersOverRecordsWithoutCodesSaySo) {
    const char* noCodes = "文献库中的文献没有学科分类代码，无法按学科生成分析。";
    const char* noHits = "中没有符合条件的文献。";
    const auto chapter = [](const std::string& path, const std::string& expression) {
        const TLiveIndex live(path);
        const TEmbeddedStore store(live);
        TChapterQuery q;
        q.kind = TChapterKind::Ranking;
        q.cluster = "FORGC";
        q.expression = expression;
        q.dbMask = (1u << kDatabaseCount) - 1;
        uint32_t hits = 0;
        return RenderChapter(store, q, hits);
    };
    ASSERT_EQ(run({file("a.ris", Ris("TI  - Graph mining\nAU  - Li, Hua\nPY  - 2020\n"))}).exit, kImportOk);
    EXPECT_THAT(chapter(store(), "ZCID:TP3*"), HasSubstr(noCodes));
    EXPECT_THAT(chapter(store(), R"(TITLE:"graph" AND (ZCID:TP3* OR ZCID:TP1*))"), HasSubstr(noCodes));
    // Without a discipline clause an empty chapter says only that nothing matched.
    EXPECT_THAT(chapter(store(), R"(TITLE:"absent words")"), HasSubstr(noHits));
    EXPECT_THAT(chapter(store(), R"(TITLE:"absent words")"), Not(HasSubstr(noCodes)));

    // A store whose records carry codes: a code that matches nothing is just no hits.
    const std::string coded = m_dir.file("coded.db");
    {
        TStoreWriter writer(coded);
        TDocRecord doc;
        doc.ident = "c1";
        doc.title = "Coded record";
        doc.year = 2020;
        doc.zcid = {"TP391"};
        writer.addDoc(doc);
        writer.finish();
    }
    EXPECT_THAT(chapter(coded, "ZCID:R5*"), AllOf(HasSubstr(noHits), Not(HasSubstr(noCodes))));
    EXPECT_THAT(chapter(coded, "ZCID:TP3*"), Not(HasSubstr(noHits)));
}

TEST_F(ImportStore, AFileThatFailsHalfWayLeavesTheStoreAsItWas) {
    ASSERT_EQ(run({file("ok.ris", Ris("TI  - Kept\nPY  - 2001\nAD  - Old Univ\n"))}).exit, kImportOk);
    {
        // Stands for a full disk or a kill: the store refuses the third record.
        TDatabase db(store(), false);
        db.exec("CREATE TRIGGER poison BEFORE INSERT ON doc WHEN new.title = 'Poison' "
                "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    }
    // Records after the refused one fill the reading side's pipe: it must stop, not wait.
    std::string following;
    for (int i = 0; i < 5000; ++i)
        following += Ris("TI  - After " + std::to_string(i) + "\n");
    const std::string bad = file("bad.ris", Ris("TI  - One\nAD  - New Univ\nKW  - alpha\n") +
                                                Ris("TI  - Two\n") + Ris("TI  - Poison\n") + following);
    const TImportRun r = run({bad});
    EXPECT_EQ(r.exit, kImportFileFailed);
    EXPECT_THAT(r.err, HasSubstr("disk full; nothing imported from this file"));
    EXPECT_EQ(r.out, bad + "\tformat=ris\tread=0\timported=0\tduplicates=0\trejected=0\n");
    EXPECT_EQ(count("SELECT count(*) FROM doc"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM org"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM word"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM import_key"), 1);

    // The same importer goes on with the next file as if the failed one had never been read.
    const std::string next = file("next.ris", Ris("TI  - Next\nAD  - New Univ\n"));
    const TImportRun after = run({bad, next});
    EXPECT_EQ(after.exit, kImportFileFailed) << after.err;
    EXPECT_THAT(after.out, HasSubstr(next + "\tformat=ris\tread=1\timported=1\t")) << after.err;
    TSearchIndex index(store());
    EXPECT_EQ(index.docCount(), 3u);
    EXPECT_EQ(index.fetchDocs({2}).at(0).title, "Next");
    EXPECT_EQ(index.evaluate(TTarget::Docs, R"(ORG_ANYNAME:"New Univ")").count(), 1u);
}

TEST_F(ImportStore, ReportsRejectedRecordsWithTheirLinesAndExitsWithThree) {
    const std::string f = file("r.ris", Ris("TI  - Fine\n") + Ris("AU  - No title\n"));
    const TImportRun r = run({f});
    EXPECT_EQ(r.exit, kImportRejected);
    EXPECT_EQ(r.out, f + "\tformat=ris\tread=2\timported=1\tduplicates=0\trejected=1\n");
    EXPECT_THAT(r.err, HasSubstr(f + ":5: rejected: record has no title\n"));
    EXPECT_THAT(r.err, HasSubstr("import: 1 files, 2 records read, 1 imported"));
}

TEST_F(ImportStore, HostileFilesGiveAMessageAndLeaveTheStoreIntact) {
    ASSERT_EQ(run({file("ok.ris", Ris("TI  - Kept\n"))}).exit, kImportOk);
    std::string binary(4096, '\0');
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 7919) & 0xFF);
    struct TCase {
        std::string name, bytes, message;
    } cases[] = {
        {"empty.ris", "", "the file is empty"},
        {"binary.bin", binary, "a binary file, not a text export"},
        {"cut.ris", "TY  - JOUR\nTI  - A record cut off in the mid", "the last record does not end"},
        {"notes.txt", "Dear colleague,\nplease find the papers attached.\n", "unknown format"},
    };
    for (const auto& c : cases) {
        const std::string path = file(c.name, c.bytes);
        const TImportRun r = run({path});
        EXPECT_EQ(r.exit, kImportFileFailed) << c.name;
        EXPECT_THAT(r.err, HasSubstr(path + ": error: " + c.message)) << c.name;
        EXPECT_THAT(r.out, HasSubstr("\tread=0\timported=0\t")) << c.name;
    }
    // A file that was there when the command was given and is gone when it is read.
    const std::string gone = file("gone.ris", Ris("TI  - Gone\n"));
    std::filesystem::remove(gone);
    EXPECT_THAT(run({gone}).err, HasSubstr(gone + ": error: cannot open the file"));
    // A 100 MB field: its record is refused, nothing of it lands.
    const std::string huge = file("huge.ris", Ris("TI  - Huge\nAB  - " + std::string(100 << 20, 'a') + "\n"));
    const TImportRun r = run({huge});
    EXPECT_EQ(r.exit, kImportRejected);
    EXPECT_THAT(r.err, HasSubstr(huge + ":1: rejected: a field is longer than"));
    EXPECT_EQ(count("SELECT count(*) FROM doc"), 1);
}

TEST_F(ImportStore, AServedStoreSwitchesToImportedRecordsWithoutFailingRequests) {
    ASSERT_EQ(run({file("a.ris", Ris("TI  - Exascale one\n"))}).exit, kImportOk);
    TService service(m_dir.file("data"));
    const TServiceRequest count{"NorixDataInterface.ashx", "DataFactory",
                                "KeyName=k&DataType=S1&qstr=TITLE%3A%22exascale%22&dbType=ENQK", "127.0.0.1",
                                "localhost"};
    EXPECT_THAT(service.handle(count).body, HasSubstr("<ENQK>1</ENQK>")); // now in the query cache

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0}, answers{0};
    std::thread client([&] {
        while (!stop) {
            const TServiceAnswer a = service.handle(count);
            if (a.status != 200 || a.body.find("<ENQK>") == std::string::npos) ++failures;
            ++answers;
        }
    });
    ASSERT_EQ(run({file("b.ris", Ris("TI  - Exascale two\n") + Ris("TI  - Exascale three\n"))}).exit,
              kImportOk);
    const auto imported = std::chrono::steady_clock::now();
    std::string body;
    // How soon is the benchmark's matter; a loaded machine may take a while.
    while (std::chrono::steady_clock::now() - imported < std::chrono::seconds(30)) {
        body = service.handle(count).body;
        if (body.find("<ENQK>3</ENQK>") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stop = true;
    client.join();
    EXPECT_THAT(body, HasSubstr("<ENQK>3</ENQK>"));
    EXPECT_EQ(failures, 0);
    EXPECT_GT(answers, 0);
}

} // namespace norix::server
