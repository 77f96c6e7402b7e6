// The demo corpus and the server's operation: reproducible corpora with skewed values,
// a request log without bodies, and answers that stay right under concurrent requests.

#include "ServerFixture.h"

#include "Database.h"
#include "DemoCorpus.h"
#include "SearchIndex.h"
#include "Vocabulary.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <sstream>
#include <thread>

namespace norix::server::test {
namespace {

// Renders the eleven columns of every doc record, ordered by id, as one text, so that two stores
// can be compared as a whole.
std::string Dump(const std::string& path) {
    TDatabase db(path, false);
    auto st = db.prepare("SELECT id, db, year, rn, ident, title, keywords, authors, orgs, journal, funds "
                         "FROM doc ORDER BY id");
    std::string out;
    while (st.step()) {
        // 11 matches the number of columns in the SELECT.
        for (int i = 0; i < 11; ++i)
            out += st.textAt(i) + "|";
        out += "\n";
    }
    return out;
}

TEST(ServerDemoCorpus, SameSeedSameRecordsAndAFewValuesDominate) {
    const auto dir = std::filesystem::temp_directory_path() / ("norix-demo-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto vocab = LoadVocabulary(NORIX_SERVER_VOCAB);
    // Every store gets the same record count and last year, so only the seed differs between
    // builds.
    const auto build = [&](const std::string& name, uint64_t seed) {
        const std::string path = (dir / name).string();
        TDemoOptions options;
        options.records = 400;
        options.seed = seed;
        options.lastYear = 2024;
        BuildDemoStore(path, vocab, options);
        return path;
    };
    const std::string a = build("a.db", 5), b = build("b.db", 5), c = build("c.db", 6);
    // The same seed must give identical records, and a different seed must change at least one
    // value.
    EXPECT_EQ(Dump(a), Dump(b));
    EXPECT_NE(Dump(a), Dump(c));

    const TSearchIndex index(a);
    TBitset all(index.docCount());
    // Marks every doc id from 1 up. The count check then shows that exactly the 400 built records
    // are present.
    all.setFrom(1);
    EXPECT_EQ(all.count(), 400u);
    std::set<int> years;
    all.forEach([&](uint32_t id) { years.insert(index.yearOf(id)); });
    // Years must fall between 2005 and lastYear, and lastYear itself must occur.
    EXPECT_GE(*years.begin(), 2005);
    EXPECT_EQ(*years.rbegin(), 2024);
    // The mask sets one bit per database and so selects all of them; 1000 caps the number of
    // organizations returned. front() is the most frequent organization, and the test compares it
    // with the middle entry.
    const auto orgs = index.facet(all, (1u << kDatabaseCount) - 1, TKeyField::FORGC, 1000);
    ASSERT_GT(orgs.size(), 10u);
    // Skewed: the most frequent organization has several times the median one's records.
    EXPECT_GT(orgs.front().second, 3 * orgs[orgs.size() / 2].second);
    std::filesystem::remove_all(dir);
}

TEST(ServerOperations, LogsOneLinePerRequestWithoutBodies) {
    std::ostringstream log;
    // The log stream passed to the server receives its request lines.
    THttpServer http(*HandStore().service, &log);
    const int port = http.bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    std::thread thread([&] { http.listen(); });
    while (!http.running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    norix::TRequestLayer layer;
    layer.setBaseAddress("http://127.0.0.1:" + std::to_string(port) + "/mds/");
    // A sign-up call whose user name and password must not reach the log.
    layer.factoryRequest(norix::TFactory::User,
                         {{"type", "snew"}, {"username", "alice"}, {"userpass", "correct horse"}});
    // A refused data-interface call would be repeated by the request layer; one raw POST instead.
    httplib::Client(("http://127.0.0.1:" + std::to_string(port)).c_str())
        .Post("/mds/NorixDataInterface.ashx?cmd=GetEsSearch", "pageNumber=x&userpass=secret",
              "application/x-www-form-urlencoded");
    http.stop();
    thread.join();
    const std::string text = log.str();
    // Exactly two lines, one for each request.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    // A line gives the method, the path, the type or cmd, and the status. The refused data call is
    // logged with 400.
    EXPECT_NE(text.find("POST /mds/UserFactory.ashx type=snew 200 "), std::string::npos) << text;
    EXPECT_NE(text.find("POST /mds/NorixDataInterface.ashx GetEsSearch 400 "), std::string::npos) << text;
    // None of the form values, whether user name or password, may appear in the log.
    EXPECT_EQ(text.find("correct"), std::string::npos);
    EXPECT_EQ(text.find("alice"), std::string::npos);
    EXPECT_EQ(text.find("secret"), std::string::npos);
}

TEST(ServerOperations, ConcurrentRequestsGetTheirOwnAnswers) {
    const auto& s = DemoStore();
    const char* queries[] = {R"("数据挖掘")", R"(ORG_ANYNAME:"清华")", R"(YEAR:[2010 TO 2015])", R"(AU:王*)"};
    const auto count = [&](const char* q) {
        return LayerFor(s)
            .dataInterfaceCall("DataFactory", {{"dbType", "CHNQK,ENQK"}, {"DataType", "S1"}, {"qstr", q}})
            .answer;
    };
    // The expected answers are taken one at a time first, before any concurrency.
    std::vector<std::string> expected;
    for (const char* q : queries)
        expected.push_back(count(q));
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                // (t + i) mod 4 gives each thread a different starting query, so all four queries
                // are in flight at once.
                const size_t k = static_cast<size_t>(t + i) % std::size(queries);
                // The counter is atomic because all six threads increment it.
                if (count(queries[k]) != expected[k]) ++wrong;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace norix::server::test
