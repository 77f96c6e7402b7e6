// Input suggestions: the term, the list's place, the replacement rule, the busy
// and pending rules, answers overtaken by newer keystrokes, the requests on the
// wire and where error boxes appear.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "AppFixture.h"
#include "analysis/Suggestions.h"
#include "base/MainLoop.h"
#include "base/Text.h"

namespace norix::test {

namespace {

/// The window as the suggestions see it: fields by number, the page and busy
/// states the test sets, and a field change that runs the change handler again.
class TFakeHost : public TSuggestionHost {
public:
    bool reportPageShown() const override { return pageShown; }
    bool generating() const override { return busy; }
    std::string fieldText(int field) const override { return fields.at(field).text; }
    void setFieldText(int field, const std::string& text) override {
        fields[field].text = text;
        if (suggestions) suggestions->fieldChanged(fields[field]);
    }
    void listChanged() override { ++changes; }

    TSuggestionField& add(int id, int kind, std::string hint = "请输入") {
        TSuggestionField& f = fields[id];
        f.id = id;
        f.kind = kind;
        f.hint = std::move(hint);
        f.text = f.hint;
        f.box = {100, 40 * id, 250, 24};
        return f;
    }
    /// The user types `text` into field `id`.
    void type(int id, const std::string& text) { setFieldText(id, text); }

    bool pageShown = true;
    bool busy = false;
    int changes = 0;
    std::map<int, TSuggestionField> fields;
    TSuggestions* suggestions = nullptr;
};

/// A request the test answers when it chooses.
struct TOutstanding {
    int kind;
    std::string term;
    TGetHintListThread::ResultCallback onResult;
    TGetHintListThread::ErrorCallback onError;
    void answer(const std::vector<std::string>& entries) const { onResult(nullptr, HintLines(entries)); }
};

class SuggestionsTest : public ::testing::Test, public TAppFixture {
protected:
    SuggestionsTest() {
        host.suggestions = &suggestions;
        host.add(1, skKeyword);
        host.add(2, skOrganization);
        host.add(3, skFund);
    }
    /// Requests are held for the test to answer in any order.
    void holdRequests() {
        suggestions.setStarter([this](int kind, const std::string& term, auto onResult, auto onError) {
            held.push_back({kind, term, std::move(onResult), std::move(onError)});
        });
    }
    /// Runs what the workers posted to the main thread.
    void deliver() { loop.drain(); }

    TFakeHost host;
    TSuggestions suggestions{host, loop, ctx->pool(), ctx->errors(), ctx->data()};
    std::vector<TOutstanding> held;
};

std::string AutoCompleteAnswer(const std::vector<std::string>& items) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?><AutoComplete>";
    for (const std::string& item : items)
        out += "<Item>" + item + "</Item>";
    return out + "</AutoComplete>";
}

} // namespace

TEST(SuggestionRulesTest, TermIsTheLastWordOfTheTrimmedText) {
    const std::pair<std::string, std::string> cases[] = {
        {"deep lear", "lear"},
        {"  deep  lear  ", "lear"},
        {"清华", "清华"},
        {"a\tb", "a\tb"},
        {"   ", ""},
        {"x ", "x"},
        {"", ""},
        {"一 二 三", "三"},
    };
    for (const auto& [text, term] : cases)
        EXPECT_EQ(SuggestionTerm(text), term) << "[" << text << "]";
}

TEST(SuggestionRulesTest, EntryReplacesTheLastWordAfterTwoBlanks) {
    struct Case {
        std::string text, entry, result;
    } const cases[] = {
        {"deep lear", "learning", "deep  learning"},
        {"lear", "learning", "learning"},
        {"  a b c ", "cat", "a b  cat"},
        {"", "x", "x"},
        {"deep  learning", "learning", "deep   learning"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceWithEntry(c.text, c.entry), c.result) << c.text;
}

TEST(SuggestionRulesTest, ListSitsUnderTheField) {
    EXPECT_EQ(SuggestionListBox({100, 40, 250, 24}, 300), (TBox{113, 64, 250, 300}));
    EXPECT_EQ(SuggestionListBox({0, 0, 80, 20}, 0), (TBox{13, 20, 80, 0}));
}

TEST(SuggestionRulesTest, AnswersBecomeEntries) {
    EXPECT_EQ(ReadHintEntries("?" + AutoCompleteAnswer({"深度学习", "深度<b>神经</b>网络"})),
              (std::vector<std::string>{"深度学习", "深度神经网络"}));
    EXPECT_EQ(ReadHintEntries("<R><I><K>a</K><V>3</V></I><![CDATA[x&y]]></R>"),
              (std::vector<std::string>{"a3", "x&y"}));
    EXPECT_TRUE(ReadHintEntries("<R/>").empty());
    EXPECT_TRUE(ReadHintEntries("not xml").empty());
    EXPECT_EQ(HintLines({"a", "b"}), "a\r\nb\r\n");
    EXPECT_EQ(SplitHintLines("a\r\nb\r\n"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(SplitHintLines("").empty());
}

TEST_F(SuggestionsTest, HintTextAndBlankTermsAskNothing) {
    holdRequests();
    host.type(1, "请输入");
    host.type(1, "   ");
    EXPECT_TRUE(held.empty());
    EXPECT_TRUE(suggestions.pending());
    EXPECT_TRUE(suggestions.created());
    host.type(1, "deep lear");
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].kind, skKeyword);
    EXPECT_EQ(held[0].term, "lear");
    EXPECT_EQ(suggestions.box(), (TBox{113, 64, 250, 0}));
}

TEST_F(SuggestionsTest, AnswerOpensTheListOnceAndFillsIt) {
    holdRequests();
    host.type(2, "清华");
    held[0].answer({"清华大学", "清华大学医学院"});
    EXPECT_FALSE(suggestions.shown()); // only once the main thread runs it
    deliver();
    EXPECT_TRUE(suggestions.shown());
    EXPECT_FALSE(suggestions.pending());
    EXPECT_EQ(suggestions.entries(), (std::vector<std::string>{"清华大学", "清华大学医学院"}));
    EXPECT_EQ(suggestions.box(), (TBox{113, 104, 250, 300}));
    suggestions.hide();
    EXPECT_FALSE(suggestions.shown());
    EXPECT_EQ(suggestions.box().height, 0);
}

TEST_F(SuggestionsTest, OpeningRules) {
    struct Case {
        const char* what;
        bool pageShown, busy, clearPending, listOpenBefore;
        std::vector<std::string> entries;
        bool opens;
    } const cases[] = {
        {"plain", true, false, false, false, {"a"}, true},
        {"while a report is generated", true, true, false, false, {"a"}, false},
        {"other page showing", false, false, false, false, {"a"}, false},
        {"after the generate button", true, false, true, false, {"a"}, false},
        {"no entries, closed list", true, false, false, false, {}, false},
        {"no entries, open list", true, false, false, true, {}, true},
    };
    for (const Case& c : cases) {
        held.clear();
        holdRequests();
        suggestions.hide();
        if (c.listOpenBefore) {
            host.type(1, "open");
            held.back().answer({"opened"});
            deliver();
        }
        host.pageShown = c.pageShown;
        host.busy = c.busy;
        host.type(1, std::string("word ") + c.what);
        if (c.clearPending) suggestions.clearPending();
        held.back().answer(c.entries);
        deliver();
        EXPECT_EQ(suggestions.shown(), c.opens) << c.what;
        // The entries are always taken, shown or not.
        EXPECT_EQ(suggestions.entries(), c.entries) << c.what;
        host.pageShown = true;
        host.busy = false;
    }
}

TEST_F(SuggestionsTest, AnswerOfAnOlderKeystrokeIsDropped) {
    holdRequests();
    host.type(1, "d");
    host.type(1, "de");
    host.type(1, "dee");
    ASSERT_EQ(held.size(), 3u);
    // The oldest arrives first, after newer ones were asked for: dropped.
    held[0].answer({"d-old"});
    deliver();
    EXPECT_FALSE(suggestions.shown());
    EXPECT_TRUE(suggestions.entries().empty());
    // The newest arrives, then the middle one: only the newest counts.
    held[2].answer({"deep"});
    held[1].answer({"de-old"});
    deliver();
    EXPECT_TRUE(suggestions.shown());
    EXPECT_EQ(suggestions.entries(), std::vector<std::string>{"deep"});
    // A keystroke that asks nothing (blank text) still makes answers out stale.
    host.type(1, "deep l");
    host.type(1, " ");
    held.back().answer({"late"});
    deliver();
    EXPECT_EQ(suggestions.entries(), std::vector<std::string>{"deep"});
}

TEST_F(SuggestionsTest, ChoosingAnEntryReplacesTheWordAndNeverReopensForIt) {
    holdRequests();
    host.type(1, "deep lear");
    held[0].answer({"learned", "learning"});
    deliver();
    // One more keystroke is out when the user picks from the list still showing.
    host.type(1, "deep learn");
    ASSERT_EQ(held.size(), 2u);
    suggestions.listClicked(1);
    EXPECT_EQ(host.fields[1].text, "deep  learning");
    EXPECT_FALSE(suggestions.shown());
    // Putting the entry in place asks nothing, and the late answer opens nothing.
    EXPECT_EQ(held.size(), 2u);
    held[1].answer({"learning rate"});
    deliver();
    EXPECT_FALSE(suggestions.shown());
    // Typing on asks again as usual.
    host.type(1, "deep  learning r");
    ASSERT_EQ(held.size(), 3u);
    EXPECT_EQ(held[2].term, "r");
    held[2].answer({"rate"});
    deliver();
    EXPECT_TRUE(suggestions.shown());
    // No entry selected: only hides.
    suggestions.listClicked(-1);
    EXPECT_FALSE(suggestions.shown());
    EXPECT_EQ(host.fields[1].text, "deep  learning r");
    EXPECT_EQ(held.size(), 3u);
}

TEST_F(SuggestionsTest, SingleWordIsReplacedWhole) {
    holdRequests();
    host.type(3, "国家自然");
    held[0].answer({"国家自然科学基金"});
    deliver();
    suggestions.listClicked(0);
    EXPECT_EQ(host.fields[3].text, "国家自然科学基金");
}

TEST_F(SuggestionsTest, FieldOfAnotherKindHidesTheListUnlessItKeepsIt) {
    holdRequests();
    host.type(1, "deep");
    held.back().answer({"deep learning"});
    deliver();
    ASSERT_TRUE(suggestions.shown());
    host.fields[2].hidesOnOtherKind = false;
    host.type(2, "清");
    EXPECT_TRUE(suggestions.shown());
    EXPECT_EQ(suggestions.kind(), skOrganization);
    host.type(1, "deep l"); // kind 0 after kind 1: hides
    EXPECT_FALSE(suggestions.shown());
    EXPECT_EQ(suggestions.kind(), skKeyword);
}

TEST_F(SuggestionsTest, EachKindAsksItsCommandOnTheWire) {
    service.on("NorixDataInterface.ashx", [](const TRecordedRequest& r) {
        return TReply::Ok(r.query == "cmd=KeyWordPush"
                              ? "<?xml version=\"1.0\"?><P><Item><Key>k</Key><Value>9</Value></Item></P>"
                              : "?" + AutoCompleteAnswer({"one", "two"}));
    });
    host.add(4, skKeywordPush);
    const std::pair<int, std::string> fields[] = {
        {1, "cmd=KeyWordAutoComplete query=deep&size=20&"},
        {2, "cmd=OrgAutoComplete size=20&query=%E6%B8%85%E5%8D%8E&"},
        {3, "cmd=FundAutoComplete size=20&query=%E5%9F%BA%E9%87%91&"},
        {4, "cmd=KeyWordPush size=20&query=AI&"},
    };
    const char* const texts[] = {"", "x deep", "北京 清华", "基金", "AI"};
    for (const auto& [id, wire] : fields) {
        service.clearRequests();
        suggestions.hide();
        host.type(id, texts[id]);
        ASSERT_TRUE(loop.runUntilFor([&] { return suggestions.shown(); }, 5000)) << wire;
        const auto requests = service.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].query + " " + requests[0].body, wire);
        const std::vector<std::string> expected =
            id == 4 ? std::vector<std::string>{"k9"} : std::vector<std::string>{"one", "two"};
        EXPECT_EQ(suggestions.entries(), expected);
    }
}

TEST_F(SuggestionsTest, DelayedAnswersOutOfOrderLeaveTheNewestShowing) {
    // The first keystroke's answer comes late, after the second's.
    service.on("NorixDataInterface.ashx", [](const TRecordedRequest& r) {
        if (r.body.find("query=dee&") != std::string::npos)
            return TReply::StallFor(400, AutoCompleteAnswer({"deer"}));
        return TReply::Ok(AutoCompleteAnswer({"deep", "deeper"}));
    });
    host.type(1, "dee");
    host.type(1, "deep");
    ASSERT_TRUE(loop.runUntilFor([&] { return suggestions.shown(); }, 5000));
    EXPECT_EQ(suggestions.entries(), (std::vector<std::string>{"deep", "deeper"}));
    ASSERT_TRUE(service.waitForRequests(2, 5000));
    // Wait for the late answer to be handled; it must change nothing.
    const int before = host.changes;
    loop.runUntilFor([] { return false; }, 900);
    EXPECT_EQ(suggestions.entries(), (std::vector<std::string>{"deep", "deeper"}));
    EXPECT_EQ(host.changes, before);
}

TEST_F(SuggestionsTest, EmptyAnswerCallsNothingBack) {
    service.always(TReply::Ok(""));
    host.type(1, "deep");
    ASSERT_TRUE(service.waitForRequests(1, 5000));
    loop.runUntilFor([] { return false; }, 300);
    EXPECT_TRUE(suggestions.entries().empty());
    EXPECT_FALSE(suggestions.shown());
    EXPECT_TRUE(notifier.boxes().empty());
}

/// Records on which thread each error box was shown.
class TThreadNotifier : public TRecordingNotifier {
public:
    void error(const std::string& text) override {
        threads.push_back(std::this_thread::get_id());
        TRecordingNotifier::error(text);
    }
    std::vector<std::thread::id> threads;
};

TEST_F(SuggestionsTest, ErrorBoxesAppearOnTheMainThreadOnly) {
    ctx->layer().setReadTimeoutsMs(300, 300, 300);
    service.always(TReply::Status(500, "down"));
    TThreadNotifier boxes;
    const TDiagLog noLog("", 0);
    TErrorReporter errors(boxes, noLog);
    TSuggestions own(host, loop, ctx->pool(), errors, ctx->data());
    own.start(host.fields[2] = {2, skOrganization, "清华", "", {}, true});
    // The wrapper gives up after its attempts; nothing is shown until the main thread runs.
    ASSERT_TRUE(loop.runUntilFor([&] { return !boxes.texts("error").empty(); }, 20000));
    EXPECT_EQ(boxes.threads, std::vector<std::thread::id>{std::this_thread::get_id()});
    EXPECT_TRUE(boxes.texts("error")[0].starts_with("OrgAutoComplete方法出错！\n"));
    // While a batch runs the wrappers keep quiet.
    errors.setQuiet(true);
    own.setStarter([](int, const std::string&, auto, auto onError) {
        onError(TError{TErrorCode::Failed, "OrgAutoComplete方法出错！", {}});
    });
    own.start(host.fields[2]);
    EXPECT_EQ(loop.drain(), 1);
    EXPECT_EQ(boxes.texts("error").size(), 1u);
}

TEST_F(SuggestionsTest, AnswerAfterTheReceiverIsGoneIsDropped) {
    std::vector<TOutstanding> out;
    {
        TSuggestions gone(host, loop, ctx->pool(), ctx->errors(), ctx->data());
        gone.setStarter([&](int kind, const std::string& term, auto onResult, auto onError) {
            out.push_back({kind, term, std::move(onResult), std::move(onError)});
        });
        gone.start(host.fields[1] = {1, skKeyword, "deep", "", {}, true});
    }
    ASSERT_EQ(out.size(), 1u);
    const int before = host.changes;
    out[0].answer({"deep"});
    out[0].onError(TError{TErrorCode::Failed, "KeyWordAutoComplete方法出错！", {}});
    EXPECT_EQ(loop.drain(), 0) << "a gone receiver's answers are not even posted";
    EXPECT_TRUE(notifier.boxes().empty());
    EXPECT_EQ(host.changes, before);
}

} // namespace norix::test

namespace norix::test {

namespace {

/// Releases the held answer when it goes: declared last in a fixture, it lets the
/// worker finish while the rest of the fixture, the loop included, is torn down.
struct TReleaseOnTeardown {
    std::promise<void> release;
    ~TReleaseOnTeardown() { release.set_value(); }
};

/// Suggestions on the real worker, with the service's answer held back.
struct THeldBackFixture : TAppFixture {
    THeldBackFixture() {
        host.suggestions = &suggestions;
        host.add(1, skKeyword);
        service.on("NorixDataInterface.ashx",
                   [held = teardown.release.get_future().share()](const TRecordedRequest&) {
                       held.wait();
                       return TReply::Ok("?" + AutoCompleteAnswer({"deep"}));
                   });
    }
    TFakeHost host;
    TSuggestions suggestions{host, loop, ctx->pool(), ctx->errors(), ctx->data()};
    TReleaseOnTeardown teardown;
};

} // namespace

TEST(WorkerLifetimeTest, SuggestionWorkerFinishingDuringTeardownPostsIntoNothing) {
    std::weak_ptr<TPostGate> gate;
    {
        THeldBackFixture fixture;
        gate = fixture.loop.gate();
        fixture.host.type(1, "deep");
        // Wait until the worker's request has reached the service, then tear everything down.
        for (int i = 0; i < 500 && fixture.service.requests().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(fixture.service.requests().size(), 1u);
    }
    // The worker holds the gate until it has finished; it must find it closed and post nothing.
    for (int i = 0; i < 1000 && !gate.expired(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(gate.expired()) << "the suggestion worker never finished";
}

TEST(PostGateTest, PostsUntilClosedThenDropsQuietly) {
    std::shared_ptr<TPostGate> gate;
    int ran = 0;
    {
        TQueueLoop loop;
        gate = loop.gate();
        EXPECT_TRUE(gate->open());
        EXPECT_TRUE(gate->post([&] { ++ran; }));
        EXPECT_EQ(loop.drain(), 1);
    }
    EXPECT_FALSE(gate->open());
    EXPECT_FALSE(gate->post([&] { ++ran; }));
    EXPECT_EQ(ran, 1);
}

TEST(PostGateTest, WorkersPostingWhileTheLoopGoesNeverTouchIt) {
    for (int round = 0; round < 20; ++round) {
        auto loop = std::make_unique<TQueueLoop>();
        const std::shared_ptr<TPostGate> gate = loop->gate();
        std::atomic<int> posted = 0;
        std::vector<std::thread> workers;
        for (int w = 0; w < 3; ++w)
            workers.emplace_back([gate, &posted] {
                for (int i = 0; i < 200 && gate->post([] {}); ++i)
                    ++posted;
            });
        // The loop goes while the workers are still posting.
        while (posted < 3)
            std::this_thread::yield();
        loop.reset();
        for (std::thread& t : workers)
            t.join();
        EXPECT_FALSE(gate->open());
        EXPECT_FALSE(gate->post([] {}));
    }
}

} // namespace norix::test
