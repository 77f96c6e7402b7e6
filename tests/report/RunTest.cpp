// The report run end to end: catalogue, filter, one worker per chapter, results on
// the main loop, assembly and naming, single and batch.
#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "ReportFixture.h"
#include "base/Text.h"
#include "report/DataFactoryThread.h"
#include "report/ReportRun.h"

using namespace norix;
using namespace norix::test;

namespace {

// Counts and records every progress callback so tests can check how often rows were added, which
// batch items got which mark, and which paths were written, sent or finished.
class RecordingProgress : public TReportProgress {
public:
    void rowAdded(size_t, const TProgressRow&) override { ++added; }
    void batchRowMarked(size_t index, int mark) override { marks.emplace_back(index, mark); }
    void reportWritten(const TBatchModal&, const std::string& path, bool) override {
        written.push_back(path);
    }
    void reportSent(const TBatchModal&, const std::string& path) override { sent.push_back(path); }
    void batchFinished() override { ++finished; }
    int added = 0, finished = 0;
    std::vector<std::string> sent;
    std::vector<std::pair<size_t, int>> marks;
    std::vector<std::string> written;
};

class RunTest : public ReportFixture {
protected:
    // Every test starts with one run wired to the fixture's loop and pool, with this recorder as
    // its progress sink.
    RunTest() {
        run = std::make_unique<TReportRun>(dir.path(), settings, layer, data, users, notifier, errors, log,
                                           loop, pool, &progress);
        // Pins the run's notion of today so generated file names and dates in documents do not
        // depend on the clock; tm_year counts from 1900 and tm_mon from zero.
        run->setToday([] {
            std::tm t{};
            t.tm_year = 124, t.tm_mon = 0, t.tm_mday = 5;
            return t;
        });
        users.user().uid = 77;
        // The catalogue query answers with whatever the test put in catalogue, a grid or chart
        // fetch echoes its KeyName inside a grid element, and every other command answers "0".
        service.on("NorixDataInterface.ashx", [this](const TRecordedRequest& r) {
            if (r.query == "cmd=Get_NorixDir") return TReply::Ok(catalogue);
            if (r.query == "cmd=DataFactory")
                return TReply::Ok("<grid>" + Field(DecodeForm(r.body), "KeyName") + "</grid>");
            return TReply::Ok("0");
        });
        // Word-form chapter fetches fail by closing the connection when the key starts with "bad";
        // otherwise they return a count meta tag followed by a paragraph holding the key, so tests
        // can see both the tag removal and which chapter filled which place.
        service.on("DataFactory.ashx", [this](const TRecordedRequest& r) {
            const std::string key = Field(DecodeForm(r.body), "key");
            if (key.rfind("bad", 0) == 0) return TReply::CloseConnection();
            return TReply::Ok("<meta name=\"DbnameCount\" content=\"12\"><w:p><w:r><w:t>" + key +
                              "</w:t></w:r></w:p>");
        });
        // Only the report-log open ("slc") gets an id, 31; the close and anything else get an
        // empty answer.
        service.on("UserFactory.ashx", [](const TRecordedRequest& r) {
            return TReply::Ok(Field(DecodeForm(r.body), "type") == "slc" ? "31" : "");
        });
    }

    // Writes a template for the given report type whose placeholders are the given keys; keys with
    // no catalogue entry, such as "0.1", are left out of the run.
    void useTemplate(int type, const std::vector<std::string>& keys, bool recommended = true) {
        dir.write("Template/" + TemplateFileName(type, recommended), Template(keys));
    }
    // Pumps the main loop until the run leaves state 1, giving up after 20 seconds; returns false
    // on timeout.
    bool waitForRun() {
        return loop.runUntilFor([&] { return run->RunState() != 1; }, 20000);
    }
    bool waitForBatch() {
        return loop.runUntilFor([&] { return run->BatchState() == 2; }, 20000);
    }
    // Builds a single-report request of type 3 for the named topic, the type that useTemplate(3,
    // ...) serves.
    TBatchModal Topic(const std::string& topic) {
        TBatchModal q;
        q.ReportType = 3;
        q.ZtName = topic;
        return q;
    }

    std::string catalogue;
    RecordingProgress progress;
    std::unique_ptr<TReportRun> run;
};

// When the document cannot be opened, the test expects the open attempt and a single message that
// names the file's path.
TEST_F(RunTest, ReportNoProgramOpensIsShownWithItsPath) {
    catalogue = Catalogue({{"k1"}});
    useTemplate(3, {"0.1", "k1"});
    notifier.opens = false;
    run->RunReport(Topic("风电"), dir.file("out.doc"));
    ASSERT_TRUE(waitForRun());
    EXPECT_EQ(notifier.texts("open"), std::vector<std::string>{dir.file("out.doc")});
    ASSERT_EQ(notifier.texts("message").size(), 1u);
    EXPECT_NE(notifier.texts("message")[0].find(dir.file("out.doc")), std::string::npos);
}

// Catalogue keys match template placeholders without regard to case, so K3 is kept for k3; the
// chapter with an empty key stays among the chapters but gets no row.
TEST_F(RunTest, PlaceholderFilterKeepsOnlyTemplateChapters) {
    catalogue = Catalogue({{"k1"}, {"k2"}, {""}, {"K3"}, {"k4"}, {"k5"}});
    useTemplate(3, {"0.1", "k1", "k3", "k5"});
    run->RunReport(Topic("风电"), dir.file("out.doc"));
    // RunReport returns with the run in state 1 and the rows already built and waiting; the
    // fetches finish later on the main loop.
    EXPECT_EQ(run->RunState(), 1);
    EXPECT_EQ(run->totalParts(), 3u);
    EXPECT_EQ(run->chapters().size(), 4u) << "the chapter without key stays in the list";
    ASSERT_EQ(run->rows().size(), 3u);
    EXPECT_EQ(run->rows()[1].KeyName, "K3");
    EXPECT_EQ(run->rows()[1].Status, TRowStatus::Waiting);
    ASSERT_TRUE(waitForRun());
    EXPECT_EQ(run->RunState(), 2);
    EXPECT_EQ(requestsFor("1").size(), 3u) << "one Word-form request per kept chapter";
    for (const auto& row : run->rows()) {
        EXPECT_EQ(row.Status, TRowStatus::Finished);
        EXPECT_EQ(row.Icon, 1);
        EXPECT_EQ(row.Seconds, "0");
    }
    const std::string doc = dir.read("out.doc");
    EXPECT_NE(doc.find("<w:p><w:r><w:t>K3</w:t></w:r></w:p>"), std::string::npos);
    // The count meta tag from each chapter answer is removed before assembly, and the pinned date
    // is written into the document.
    EXPECT_EQ(doc.find("DbnameCount"), std::string::npos);
    EXPECT_NE(doc.find("2024-01-05"), std::string::npos);
    const auto boxes = notifier.boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().kind, "open");
    EXPECT_EQ(boxes.back().text, dir.file("out.doc"));
    EXPECT_FALSE(run->busy());

    // Each run opens one report log entry ("slc") and closes one ("slu"); the close must carry the
    // id the open returned, 31 from the fake service.
    const auto slc = requestsFor("slc");
    const auto slu = requestsFor("slu");
    ASSERT_EQ(slc.size(), 1u);
    ASSERT_EQ(slu.size(), 1u);
    EXPECT_EQ(Field(DecodeForm(slc[0].body), "sconf"), "Q");
    EXPECT_EQ(Field(DecodeForm(slu[0].body), "sid"), "31");
}

// Word chapters go to the Word-form endpoint, grid and chart chapters to the DataFactory command,
// and chapters with an empty or other result type send no request.
TEST_F(RunTest, ChapterRequestsByResultType) {
    catalogue = Catalogue({{"k3.1.8", "@Word", "A+B"},
                           {"K3.1.8", "@Word", "x"},
                           {"g", "@Grid", "A+B"},
                           {"c", "@Chart", "y"},
                           {"n", "", "z"},
                           {"o", "@Other", "z"}});
    // DisplayNum from the settings becomes pagerecno in both kinds of request.
    settings.write("IsShow", "DisplayNum", "50");
    useTemplate(3, {"k3.1.8", "K3.1.8", "g", "c", "n", "o"});
    run->RunReport(Topic("t"), dir.file("r.doc"));
    ASSERT_TRUE(waitForRun());

    std::vector<TPairs> words;
    for (const auto& r : requestsFor("1"))
        words.push_back(DecodeForm(r.body));
    ASSERT_EQ(words.size(), 2u);
    // Worker order is not fixed, so requests are sorted by key; "K3.1.8" sorts before "k3.1.8",
    // putting the lower-case key at index 1.
    std::sort(words.begin(), words.end(), [](auto& a, auto& b) { return Field(a, "key") < Field(b, "key"); });
    // The "+" in the catalogue's query becomes "~^~" in Word requests; grid requests instead send
    // it percent-encoded as %2B.
    EXPECT_EQ(words[1], (TPairs{{"type", "1"},
                                {"dbType", "204"},
                                {"fmtType", "fmt"},
                                {"qstr", "A~^~B"},
                                {"pageno", "0"},
                                {"pagerecno", "50"},
                                {"CacheState", "1"},
                                {"showup", "qkrn"},
                                {"filename", "1.doc"},
                                {"key", "k3.1.8"},
                                {"uid", "77"}}));
    // The lower-case key is expected to send showup "qkrn" and the capitalised one "true".
    EXPECT_EQ(Field(words[0], "showup"), "true") << "K3.1.8 in capitals";

    const auto grids = requestsFor("DataFactory");
    ASSERT_EQ(grids.size(), 2u);
    bool sawPlus = false;
    for (const auto& g : grids) {
        const TPairs f = DecodeForm(g.body);
        EXPECT_EQ(Field(f, "pagerecno"), "50");
        EXPECT_EQ(Field(f, "ResultType") == "@Grid" || Field(f, "ResultType") == "@Chart", true);
        if (Field(f, "KeyName") == "g") {
            sawPlus = true;
            EXPECT_NE(g.body.find("qstr=A%2BB"), std::string::npos) << g.body;
        }
    }
    EXPECT_TRUE(sawPlus);
    for (const auto& row : run->rows())
        EXPECT_EQ(row.Status, TRowStatus::Finished) << row.KeyName;
    const std::string doc = dir.read("r.doc");
    EXPECT_NE(doc.find("<grid>g</grid>"), std::string::npos);
    EXPECT_NE(doc.find("<grid>c</grid>"), std::string::npos);
}

// Closed connections and a fifth catalogue field that is not a number make every chapter fail, yet
// the report file is still written and offered for opening.
TEST_F(RunTest, FailedChaptersAreMarkedAndTheReportIsStillWritten) {
    catalogue = Catalogue({{"bad1"}, {"bad2"}, {"g", "@Grid", "q", "n", "notanumber"}});
    useTemplate(3, {"bad1", "bad2", "g"});
    // A diagnostic log at level 1 is what makes failed rows carry their error text; this run has
    // no progress sink.
    TDiagLog diag(dir.path(), 1);
    TReportRun verbose(dir.path(), settings, layer, data, users, notifier, errors, diag, loop, pool);
    verbose.RunReport(Topic("t"), dir.file("fail.doc"));
    ASSERT_TRUE(loop.runUntilFor([&] { return verbose.RunState() == 2; }, 20000));
    for (const auto& row : verbose.rows()) {
        EXPECT_EQ(row.Status, TRowStatus::Failed) << row.KeyName;
        EXPECT_EQ(row.Icon, 2);
        EXPECT_FALSE(row.ErrorText.empty()) << "diagnostic mode shows the error";
        // The test expects PingString "q" for the grid chapter, from its catalogue entry, and "Q"
        // for the two Word chapters.
        EXPECT_EQ(row.PingString, row.KeyName == "g" ? "q" : "Q");
    }
    EXPECT_NE(verbose.chapters()[2]->ErrorText.find("notanumber"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.file("fail.doc")));
    EXPECT_EQ(notifier.boxes().back().kind, "open");
}

// With the same key twice, the result fills the first matching row only, yet both placeholders in
// the document are filled and the report is written once.
TEST_F(RunTest, SameKeyTwiceFillsTheFirstRowAndCompletesOnce) {
    catalogue = Catalogue({{"k1"}, {"k1"}});
    useTemplate(3, {"k1", "k1"});
    run->RunReport(Topic("t"), dir.file("twice.doc"));
    ASSERT_TRUE(waitForRun());
    // Drains anything still queued so a late second completion would show up in the counts.
    loop.drain();
    ASSERT_EQ(run->rows().size(), 2u);
    EXPECT_EQ(run->rows()[0].Status, TRowStatus::Finished);
    EXPECT_EQ(run->rows()[1].Status, TRowStatus::Waiting);
    EXPECT_EQ(progress.written.size(), 1u);
    const std::string doc = dir.read("twice.doc");
    EXPECT_EQ(doc.find("{#"), std::string::npos) << "both paragraphs are filled";
}

// A template whose keys match nothing leaves the run idle and shows nothing to the user.
TEST_F(RunTest, BusyRulesAndNothingToRun) {
    catalogue = Catalogue({{"k1"}});
    useTemplate(3, {"other"});
    run->RunReport(Topic("t"), dir.file("none.doc"));
    EXPECT_EQ(run->RunState(), 0) << "no chapter left: nothing starts";
    EXPECT_TRUE(notifier.boxes().empty());

    useTemplate(3, {"k1"});
    // The file name holds "+" and "#", which the run turns into underscores, as the expected path
    // below shows.
    run->RunReport(Topic("t"), dir.file("a+b#c.doc"));
    ASSERT_EQ(run->RunState(), 1);
    // A second report while one is running only shows the busy message, and a batch is refused
    // outright.
    run->RunReport(Topic("t"), dir.file("x.doc"));
    run->RunBatch(dir.path(), {std::make_shared<TBatchModal>(Topic("x"))});
    EXPECT_EQ(run->BatchState(), 0) << "a batch is ignored while a run goes on";
    ASSERT_TRUE(waitForRun());
    const auto boxes = notifier.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].kind, "message");
    // The first box must be the busy message, and the second the open of the renamed file.
    EXPECT_EQ(boxes[0].text, "报告执行中！");
    EXPECT_EQ(boxes[1].text, dir.file("a_b_c.doc"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("a_b_c.doc")));
}

// Each batch item gets its own mark and a file named from its subject, organisation and the pinned
// date; the type-1 item's template has no catalogue key in it, so no file is expected for it.
TEST_F(RunTest, BatchRunsEveryItemAndNamesItsFiles) {
    catalogue = Catalogue({{"k1"}});
    useTemplate(3, {"k1", "0.3"});
    useTemplate(1, {"unrelated"});
    // FromBatchLine parses a comma-separated batch line; separators such as "/" and ":" are
    // dropped from the subject, and the organisation field is appended with "_".
    auto topic = std::make_shared<TBatchModal>(*TBatchModal::FromBatchLine("3,\"水/电:网\",,,某大学"));
    auto org = std::make_shared<TBatchModal>(*TBatchModal::FromBatchLine("1,甲所"));
    auto second = std::make_shared<TBatchModal>(*TBatchModal::FromBatchLine("3,发电"));
    // Exclusions and the language flag set on this item must not reach any request, as the checks
    // at the end show.
    second->ExcludedIds = "x";
    second->ToChinese = 1;
    std::filesystem::create_directories(dir.file("out"));
    run->RunBatch(dir.file("out"), {topic, org, second});
    ASSERT_TRUE(waitForBatch());
    // The test expects mark 14 for both topic items and 13 for the organisation item, recorded
    // both on the run and through the progress sink.
    EXPECT_EQ(run->batchMarks(), (std::vector<int>{14, 13, 14}));
    EXPECT_EQ(progress.marks, (std::vector<std::pair<size_t, int>>{{0, 14}, {1, 13}, {2, 14}}));
    EXPECT_EQ(progress.finished, 1);
    EXPECT_FALSE(run->BatchMode());
    // After the batch ends, batch mode is off and the error sink is no longer quiet.
    EXPECT_FALSE(errors.quiet());
    const std::string first = dir.file("out/水电网_某大学_Norix_主题报告_2024-01-05.doc");
    EXPECT_EQ(run->batchPaths()[0], first);
    EXPECT_EQ(topic->SubjectName, "水电网_某大学");
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::exists(dir.file("out/发电_Norix_主题报告_2024-01-05.doc")));
    // Every catalogue query in batch mode sends -1 for both language flags, whatever the item
    // asked for.
    for (const auto& r : requestsFor("Get_NorixDir")) {
        const TPairs f = DecodeForm(r.body);
        EXPECT_EQ(Field(f, "ToChinese"), "-1");
        EXPECT_EQ(Field(f, "ToEnglish"), "-1");
    }
    EXPECT_TRUE(requestsFor("Get_ServerTemplateVer").empty()) << "no template check in batch mode";
    for (const auto& r : requestsFor("1"))
        EXPECT_EQ(Field(DecodeForm(r.body), "qstr"), "Q") << "no exclusions";
    for (const auto& b : notifier.boxes())
        EXPECT_NE(b.kind, "open") << "batch files are not opened";
}

// While the messaging service is watched, each report a batch writes goes out once, and only those
// the sender took are reported sent; a single report never goes, nor anything once the watch ends.
TEST_F(RunTest, AWatchedBatchSendsItsWrittenReports) {
    // The watcher returns whether it took the report; it refuses the second subject, so only the
    // first path is reported sent.
    catalogue = Catalogue({{"k1"}});
    useTemplate(3, {"k1"});
    std::vector<std::pair<std::string, std::string>> offered;
    run->watchMessaging([&](const TBatchModal& request, const std::string& path) {
        offered.emplace_back(request.SubjectName, path);
        return request.SubjectName != "发电"; // the service refuses the second one
    });
    run->RunReport(Topic("single"), dir.file("single.doc"));
    ASSERT_TRUE(waitForRun());
    ASSERT_EQ(progress.written.size(), 1u);
    EXPECT_TRUE(offered.empty()) << "a single report is not a watched batch's";

    auto wind = std::make_shared<TBatchModal>(*TBatchModal::FromBatchLine("3,风电"));
    auto power = std::make_shared<TBatchModal>(*TBatchModal::FromBatchLine("3,发电"));
    auto none =
        std::make_shared<TBatchModal>(*TBatchModal::FromBatchLine("1,甲所")); // no template: nothing written
    // The organisation item writes nothing, so only the two topic items are offered, at batch
    // indexes 0 and 2.
    run->RunBatch(dir.path(), {wind, none, power});
    ASSERT_TRUE(waitForBatch());
    const std::vector<std::pair<std::string, std::string>> expected = {{"风电", run->batchPaths()[0]},
                                                                       {"发电", run->batchPaths()[2]}};
    EXPECT_EQ(offered, expected);
    EXPECT_EQ(progress.sent, std::vector<std::string>{run->batchPaths()[0]});

    // Clearing the watcher stops all offers; the wait includes the second batchFinished so the
    // check below is not made early.
    run->watchMessaging(nullptr);
    run->RunBatch(dir.path(), {wind});
    ASSERT_TRUE(
        loop.runUntilFor([&] { return run->BatchState() == bsDone && progress.finished == 2; }, 20000));
    EXPECT_EQ(offered.size(), 2u) << "the watch has ended";
}

// A catalogue answer that is not XML ends the batch inside RunBatch, with every item marked 13.
TEST_F(RunTest, BatchWithoutAnyCatalogueEndsAtOnce) {
    catalogue = "not xml";
    run->RunBatch(dir.path(),
                  {std::make_shared<TBatchModal>(Topic("a")), std::make_shared<TBatchModal>(Topic("b"))});
    EXPECT_EQ(run->BatchState(), 2);
    EXPECT_EQ(run->batchMarks(), (std::vector<int>{13, 13}));
}

// Stalled chapter replies arrive only after the run object is destroyed; none of them may queue
// work on the loop or write the file.
TEST_F(RunTest, ResultsAfterTheRunHasGoneAreDropped) {
    catalogue = Catalogue({{"k1"}, {"k2"}});
    useTemplate(3, {"k1", "k2"});
    service.on("DataFactory.ashx", [](const TRecordedRequest&) { return TReply::StallFor(300, "<late/>"); });
    run->RunReport(Topic("t"), dir.file("gone.doc"));
    ASSERT_EQ(run->RunState(), 1);
    // Template version, catalogue, report log open and close, and both chapters.
    ASSERT_TRUE(service.waitForRequests(6, 5000));
    run.reset();
    // Let the workers finish and try to hand over their results.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(loop.drain(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("gone.doc")));
}

/// A catalogue and template of `count` chapters "c100", "c101", …, in that order.
std::vector<std::string> ManyChapters(int count, std::string& catalogue) {
    std::vector<std::string> keys;
    std::vector<TEntry> entries;
    for (int i = 0; i < count; ++i) {
        keys.push_back("c" + std::to_string(100 + i));
        entries.push_back({keys.back()});
    }
    catalogue = Catalogue(entries);
    return keys;
}

TEST_F(RunTest, ChaptersAreFetchedAFewAtATimeInCatalogueOrder) {
    const std::vector<std::string> keys = ManyChapters(24, catalogue);
    useTemplate(3, keys);
    // The setting limits how many chapter fetches may run at once; 3 is below the number of
    // chapters, so the limit must be reached and held.
    settings.writeInt("IsShow", "ChapterFetches", 3);
    // Each fetch holds a connection of its own for its one request.
    std::atomic<int> open = 0, peak = 0;
    service.on("DataFactory.ashx", [&](const TRecordedRequest&) {
        const int now = ++open;
        // Raises peak to now unless another thread already stored a larger value; on failure
        // compare_exchange_weak reloads p, so the loop ends as soon as peak is at least now.
        for (int p = peak; now > p && !peak.compare_exchange_weak(p, now);)
            ;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        --open;
        return TReply::Ok("<w:p/>");
    });
    run->RunReport(Topic("风电"), dir.file("many.doc"));
    ASSERT_TRUE(waitForRun());
    EXPECT_EQ(peak, 3) << "more connections than allowed, or the allowance unused";
    std::vector<std::string> asked;
    for (const TRecordedRequest& r : requestsFor("1"))
        asked.push_back(Field(DecodeForm(r.body), "key"));
    ASSERT_EQ(asked.size(), keys.size());
    // A chapter is asked for only once the one three places before it has started.
    for (size_t i = 0; i + 3 < keys.size(); ++i)
        EXPECT_LT(std::find(asked.begin(), asked.end(), keys[i]) - asked.begin(),
                  std::find(asked.begin(), asked.end(), keys[i + 3]) - asked.begin());
    EXPECT_TRUE(std::filesystem::exists(dir.file("many.doc")));
}

TEST_F(RunTest, FetchLimitComesFromTheSettingsWithinItsBounds) {
    // Empty or non-numeric text falls back to 8, and numbers are clamped to between 1 and 64.
    const std::vector<std::pair<std::string, size_t>> cases = {{"", 8},   {"5", 5},     {"0", 1},
                                                               {"-3", 1}, {"1000", 64}, {"x", 8}};
    for (const auto& [text, limit] : cases) {
        settings.write("IsShow", "ChapterFetches", text);
        EXPECT_EQ(ChapterFetchLimit(settings), limit) << '"' << text << '"';
    }
}

// With two fetches allowed and each taking 200 ms, cancel is expected to block until both have
// answered and to start no further fetch.
TEST_F(RunTest, CancelWaitsForTheFetchesOutAndAsksForNoMore) {
    const std::vector<std::string> keys = ManyChapters(10, catalogue);
    useTemplate(3, keys);
    settings.writeInt("IsShow", "ChapterFetches", 2);
    std::atomic<int> answered = 0;
    service.on("DataFactory.ashx", [&](const TRecordedRequest&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ++answered;
        return TReply::Ok("<w:p/>");
    });
    run->RunReport(Topic("风电"), dir.file("left.doc"));
    ASSERT_TRUE(run->busy());
    run->cancel();
    EXPECT_FALSE(run->busy());
    EXPECT_EQ(answered, 2) << "cancel returned before the fetches out had ended";
    // Waits past another reply period so any fetch started after cancel would show up in the
    // request count.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(requestsFor("1").size(), 2u) << "chapters were asked for after the cancel";
    EXPECT_EQ(loop.drain(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("left.doc")));
    ASSERT_EQ(run->rows().size(), keys.size());
    // Every row, the two answered ones included, must read Cancelled, since no result is delivered
    // after cancel.
    for (const auto& row : run->rows())
        EXPECT_EQ(row.Status, TRowStatus::Cancelled) << row.KeyName << ": nothing came back for the user";
    // The run takes the next report as usual.
    service.on("DataFactory.ashx", [](const TRecordedRequest&) { return TReply::Ok("<w:p/>"); });
    run->RunReport(Topic("风电"), dir.file("next.doc"));
    ASSERT_TRUE(waitForRun());
    EXPECT_TRUE(std::filesystem::exists(dir.file("next.doc")));
}

// Everything up to the end of the count meta tag goes, leading text included; a later `">` is
// kept, and text with no such tag is returned as it is.
TEST(ChapterWorker, RemovesTheCountTagOnly) {
    EXPECT_EQ(RemoveCountTag("<meta name=\"DbnameCount\" content=\"12\"><w:p/>"), "<w:p/>");
    EXPECT_EQ(RemoveCountTag("junk<meta name=\"DbnameCount\" content=\"12\"><w:p/>\">"), "<w:p/>\">");
    EXPECT_EQ(RemoveCountTag("<w:p/>\"> later"), "<w:p/>\"> later");
    EXPECT_EQ(RemoveCountTag(""), "");
}

// A result type the worker does not know sends no request: run() calls the callback once, on the
// same thread, with zero seconds, empty error and result, and the chapter marked finished.
TEST(ChapterWorker, UnknownResultTypeFinishesAtOnceAndReportsOnce) {
    TDirModal chapter;
    chapter.KeyName = "k";
    chapter.ResultType = "@Nothing";
    auto context = std::make_shared<TFetchContext>();
    context->layer = std::make_shared<TRequestLayer>();
    int calls = 0;
    auto worker = std::make_shared<TDataFactoryThread>(
        chapter, 4, context,
        [&](const std::shared_ptr<TDataFactoryThread>& w, const std::string& key, double seconds,
            const std::string&, const std::string& error, const std::string& result) {
            ++calls;
            EXPECT_EQ(w->slot(), 4u);
            EXPECT_EQ(key, "k");
            EXPECT_EQ(seconds, 0.0);
            EXPECT_TRUE(error.empty());
            EXPECT_TRUE(result.empty());
            EXPECT_EQ(w->chapter().Finished, 1);
        });
    worker->run();
    EXPECT_EQ(calls, 1);
}

} // namespace
