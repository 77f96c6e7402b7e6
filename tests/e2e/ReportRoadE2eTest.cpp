// The whole road of a report against norix-server over a small demo store: the
// report forms with the dialogs around them made of their real logic, driven as a
// user would (the statistics dialog's timer, labels, record pages and facet tree,
// the keyword push, the similar-organization choice, the navigation dialog), down
// to the documents written.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "E2eSupport.h"
#include "RecordingFileDialogs.h"
#include "RecordingNotifier.h"
#include "TempDir.h"
#include "analysis/KeyWordPushLogic.h"
#include "analysis/WordCountLogic.h"
#include "base/BlockingRunner.h"
#include "base/MainLoop.h"
#include "navigation/NavigationLogic.h"
#include "navigation/SimilarOrgsLogic.h"
#include "report/FormDialogs.h"
#include "report/ReportForms.h"
#include "report/ReportInputPage.h"
#include "report/ReportRun.h"
#include "service/AppContext.h"

namespace norix::test {

namespace {

namespace fs = std::filesystem;
using F = TFormField;
using Node = TTreeNodeRef;

TE2eServer* g_server = nullptr;
const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(g_server = new TE2eServer(2000, 3));

const char* const kTopic = "数据挖掘";

/// The similar-organization dialog: the scripted user looks at the filled choice and closes it.
class TUserSimilarDialog : public TSimilarDialog {
public:
    /// By default the user confirms what the dialog ticked.
    std::function<void(TSimilarOrgsChoice&)> user = [](TSimilarOrgsChoice& choice) { choice.confirm(); };
    /// Each showing's mode and the entries it offered.
    std::vector<std::pair<TSimilarMode, std::vector<std::string>>> shown;

    void show(TSimilarOrgsChoice& choice) override {
        std::vector<std::string> names;
        for (const auto& entry : choice.entries())
            names.push_back(entry.name);
        shown.emplace_back(choice.mode(), names);
        user(choice);
    }
};

/// The dialogs around the report forms, each made of its real logic on the
/// application's context; a scripted user acts in them where a person would.
class TUserFormDialogs : public TFormDialogs {
public:
    TUserFormDialogs(TAppContext& ctx, TQueueLoop& loop, const TReportInputPage& page)
        : m_ctx(ctx), m_loop(loop), m_page(page),
          m_similar(ctx.settings(), ctx.layer(), ctx.notifier(), ctx.runner(), &similarDialog) {}

    /// Acts in the statistics dialog once its counts are shown.
    std::function<void(TWordCountLogic&)> statisticsUser;
    /// Whether the user closes the statistics dialog with its confirm button.
    bool acceptStatistics = true;
    /// Ticks rows of the keyword push's suggestion page; "combine" is ticked when `pushCombine`.
    std::function<void(TKeyWordPushLogic&)> pushUser;
    bool pushCombine = true;
    /// Ticks candidates of the navigation dialog (kinds 0 to 3) or nodes of its tree (kind 4).
    std::function<std::vector<bool>(const std::vector<std::string>&)> namesUser;
    std::function<std::vector<TTick>(const std::vector<std::string>&)> disciplinesUser;
    TUserSimilarDialog similarDialog;

    std::vector<TStatisticsRequest> statisticsAsked;
    std::vector<TStatisticsResult> statisticsGiven;
    std::vector<std::string> pushAsked;
    std::vector<std::string> navigationCandidates;

    TStatisticsResult showStatisticsDialog(const TStatisticsRequest& request) override {
        statisticsAsked.push_back(request);
        auto now = std::chrono::steady_clock::now();
        TWordCountLogic logic(m_ctx, request, [&now] { return now; });
        bool counted = false;
        logic.onChanged = [&](unsigned what) { counted |= (what & TWordCountLogic::Counts) != 0; };
        logic.open();
        logic.countTick();
        EXPECT_TRUE(logic.countTimerRunning()) << "counted before the quiet time was over";
        now += std::chrono::milliseconds(4 * TWordCountLogic::kCountTickMs);
        logic.countTick();
        EXPECT_FALSE(logic.countTimerRunning());
        EXPECT_TRUE(m_loop.runUntilFor([&] { return counted && !logic.finalExpression().empty(); }, 60000));
        EXPECT_FALSE(logic.countFailed()) << logic.logText();
        if (statisticsUser) statisticsUser(logic);
        statisticsGiven.push_back(logic.result(acceptStatistics));
        return statisticsGiven.back();
    }

    TKeywordPushResult showKeywordPush(const std::string& topicExpression) override {
        pushAsked.push_back(topicExpression);
        if (!KeywordPushWizardEnabled(m_ctx.settings())) return {};
        TKeyWordPushLogic logic(m_ctx, topicExpression,
                                {m_page.UserFixedOptions(), m_page.value(F::XkName3), m_page.HxkOptions()});
        logic.getMore();
        if (pushUser) pushUser(logic);
        return logic.finish(pushCombine);
    }

    std::string extendOrgNames(const std::string& orgNames) override {
        m_similar.setUid(m_ctx.users().user().uid);
        return m_similar.ExtendOrgNames(orgNames);
    }
    std::string extendPersonOrgs(const std::string& person, const std::string& orgNames) override {
        m_similar.setUid(m_ctx.users().user().uid);
        return m_similar.ExtendPersonOrgs(person, orgNames);
    }
    bool similarCancelled() const override { return m_similar.cancelled(); }
    void clearSimilarCancel() override { m_similar.clearCancel(); }

    bool navigate(int kind, const std::string& startText, std::string& fieldText) override {
        TNavigationLogic logic(m_ctx, kind, startText, m_page.tab() == ftFund);
        std::optional<std::string> text;
        if (logic.disciplines()) {
            logic.loadCategories();
            text = logic.addDisciplines(disciplinesUser(logic.categoryList()), false, fieldText);
        } else {
            if (logic.navigatesOnShow()) logic.navigate(startText);
            navigationCandidates = logic.candidates();
            text = logic.addNames(namesUser(logic.candidates()), false, fieldText);
        }
        if (!text || *text == fieldText) return false;
        fieldText = *text;
        return true;
    }

    void makeFundWorkbook(const TBatchModal&) override { ADD_FAILURE() << "no fund form is used here"; }

private:
    TAppContext& m_ctx;
    TQueueLoop& m_loop;
    const TReportInputPage& m_page;
    TSimilarOrgsLogic m_similar;
};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

/// The document's first table with a column headed `header`; empty when there is none.
std::string TableHeaded(const std::string& document, const std::string& header) {
    const size_t at = document.find("<w:t>" + header + "</w:t>");
    if (at == std::string::npos) return {};
    const size_t begin = document.rfind("<w:tbl>", at), end = document.find("</w:tbl>", at);
    return begin == std::string::npos || end == std::string::npos ? std::string()
                                                                  : document.substr(begin, end - begin);
}

/// Where `part` first occurs in `text`, with some text either side.
std::string Around(const std::string& text, const std::string& part) {
    const size_t at = text.find(part);
    if (at == std::string::npos) return part + " does not occur";
    const size_t from = at > 600 ? at - 600 : 0;
    return text.substr(from, part.size() + 1200);
}

/// The report page on a fresh application folder, signed in to the server.
class ReportRoad : public ::testing::Test {
protected:
    ReportRoad() {
        const fs::path resources = fs::path(NORIX_SOURCE_DIR) / "resources";
        fs::create_directories(dir.file("Resources"));
        fs::create_directories(dir.file("out"));
        fs::copy(resources / "Template", dir.file("Template"), fs::copy_options::recursive);
        for (const char* file : {"czlym.htm", "CategoryResource.xml"})
            fs::copy_file(resources / "Resources" / file, dir.file(std::string("Resources/") + file));
        forms.setDialogs(dialogs);
    }

    void SetUp() override { ASSERT_EQ(ctx.users().signIn("demo", "geheim"), TSignIn::SignedIn); }

    void fill(int tab, const std::vector<std::pair<F, std::string>>& fields) {
        page.setTab(tab);
        page.resetForms();
        for (const auto& [field, text] : fields) {
            page.fieldEntered(field);
            page.setText(field, text);
        }
    }

    /// Presses the generate button with the report saved as `name`.
    void press(const std::string& name) {
        files.answer(dir.file("out/" + name));
        forms.generateReport();
    }

    /// Presses the generate button and waits for the single report; returns the document.
    std::string generate(const std::string& name) {
        press(name);
        EXPECT_EQ(run.RunState(), rsRunning) << "no chapter was started";
        EXPECT_TRUE(loop.runUntilFor([&] { return run.RunState() == rsDone && !run.busy(); }, 240000));
        EXPECT_EQ(run.lastReportPath(), dir.file("out/" + name));
        for (const TProgressRow& row : run.rows())
            EXPECT_EQ(row.Status, TRowStatus::Finished) << row.KeyName;
        return ReadWholeFile(dir.file("out/" + name));
    }

    void setOrgExtension(int autoOrgExt) { ctx.settings().writeInt("IsShow", "autoOrgExt", autoOrgExt); }

    TTempDir dir;
    TRecordingNotifier notifier;
    TRecordingFileDialogs files;
    TQueueLoop loop;
    TAppContext ctx{dir.path(), 0, g_server->base, notifier, files, loop, InlineRunner()};
    TReportRun run{dir.path(),     ctx.settings(), ctx.layer(), ctx.data(), ctx.users(),
                   ctx.notifier(), ctx.errors(),   ctx.log(),   loop,       ctx.pool()};
    TReportInputPage page{2026};
    TUserFormDialogs dialogs{ctx, loop, page};
    TReportForms forms{page, run, notifier, files, ctx.log()};
};

/// What the user saw on the first record page (sorted by times cited) and in the
/// organization group of the facet tree.
struct TSeen {
    std::vector<TRecordRow> rows;
    std::vector<std::string> orgs;
    /// How often each title occurs among all the listed records.
    std::map<std::string, int> titles;
};

void OpenJournalsByCitations(TWordCountLogic& logic) {
    logic.clickCount(0);
    ASSERT_TRUE(logic.filterPageShown());
    logic.clickColumn(3);
    ASSERT_FALSE(logic.rows().empty());
    logic.expandGroup(1);
    ASSERT_TRUE(logic.group(1).loaded);
}

TEST_F(ReportRoad, StrikingARecordAndAnOrganizationKeepsThemOutOfTheReport) {
    const std::string org = TopFacetValue(ctx.layer(), "ov_mds_chn_qikan", "FORGC");
    ASSERT_FALSE(org.empty());
    TSeen seen;
    dialogs.statisticsUser = [&](TWordCountLogic& logic) {
        OpenJournalsByCitations(logic);
        for (const auto& row : logic.rows())
            seen.rows.push_back(row.row);
        for (const TFacetValue& value : logic.group(1).values)
            seen.orgs.push_back(value.name);
        // Titles repeat in the demo store: only a title of one record can vanish with it.
        for (long long page = 0; page < logic.pageCount(); logic.nextPage(), ++page) {
            ASSERT_EQ(logic.currentPage(), page);
            for (const auto& row : logic.rows())
                ++seen.titles[row.row.record.title];
        }
    };
    fill(ftOrganization, {{F::JgName1, org}});
    const std::string plain = generate("plain.doc");
    ExpectWholeDocument(plain, org);
    ASSERT_EQ(dialogs.statisticsAsked.size(), 1u);
    EXPECT_EQ(dialogs.statisticsAsked[0].chapterKey, "o2.1.1");
    EXPECT_EQ(dialogs.statisticsAsked[0].subject, org);

    // A co-operating organization the plain report names, not part of another name.
    std::string other;
    for (const std::string& name : seen.orgs) {
        const bool distinct = !Contains(name, org) && !Contains(org, name) && name != "其它" &&
                              std::none_of(seen.orgs.begin(), seen.orgs.end(), [&](const std::string& o) {
                                  return o != name && Contains(o, name);
                              });
        if (distinct && Contains(plain, name)) {
            other = name;
            break;
        }
    }
    ASSERT_FALSE(other.empty()) << "the plain report names none of the listed organizations";
    // A record the plain report's most cited list shows that the struck organization
    // does not take along. Other databases hold records of the same titles, which the
    // report lists elsewhere: only that list tells this record's title from theirs.
    const std::string plainCited = TableHeaded(plain, "被引");
    ASSERT_FALSE(plainCited.empty()) << "the report has no most cited list";
    const auto record = std::find_if(seen.rows.begin(), seen.rows.end(), [&](const TRecordRow& r) {
        return !r.record.title.empty() && seen.titles[r.record.title] == 1 &&
               Contains(plainCited, r.record.title) && !Contains(r.record.organizations, other);
    });
    ASSERT_NE(record, seen.rows.end()) << "the most cited list shows none of the most cited records";

    dialogs.statisticsUser = [&](TWordCountLogic& logic) {
        OpenJournalsByCitations(logic);
        const auto& orgs = logic.group(1).values;
        const auto at =
            std::find_if(orgs.begin(), orgs.end(), [&](const TFacetValue& v) { return v.name == other; });
        ASSERT_NE(at, orgs.end());
        logic.setNodeChecked({Node::Kind::Value, 1, int(at - orgs.begin())}, false);
        const auto& rows = logic.rows();
        const auto row =
            std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.row.id == record->id; });
        ASSERT_NE(row, rows.end()) << "the record left the first page";
        ASSERT_TRUE(row->checked);
        const long long before = std::stoll(logic.countLabel(0));
        logic.setRowChecked(size_t(row - rows.begin()), false);
        EXPECT_EQ(std::stoll(logic.countLabel(0)), before - 1);
    };
    const std::string struck = generate("struck.doc");
    ExpectWholeDocument(struck, org);
    ASSERT_EQ(dialogs.statisticsGiven.size(), 2u);
    EXPECT_EQ(dialogs.statisticsGiven[1].excludedIds, record->id);
    EXPECT_EQ(dialogs.statisticsGiven[1].excludedOrgs, other);
    EXPECT_EQ(forms.currentRequest().ExcludedIds, record->id);
    EXPECT_EQ(forms.currentRequest().ExcludedOrgs, other);
    const std::string struckCited = TableHeaded(struck, "被引");
    ASSERT_FALSE(struckCited.empty());
    EXPECT_FALSE(Contains(struckCited, record->record.title))
        << Around(struckCited, record->record.title);
    EXPECT_FALSE(Contains(struck, other)) << Around(struck, other);
    EXPECT_TRUE(notifier.texts("error").empty());
}

TEST_F(ReportRoad, TopicWithTwoPushedWordsRunsABatchOfThreeReports) {
    std::vector<std::string> words;
    dialogs.pushUser = [&](TKeyWordPushLogic& push) {
        ASSERT_EQ(push.page(), TKeyWordPushLogic::Page::Suggestions);
        ASSERT_GE(push.rows().size(), 2u);
        // The user ticks the two words after the topic itself.
        for (size_t row = 0; row < push.rows().size() && words.size() < 2; ++row) {
            if (push.rows()[row].word == kTopic) continue;
            push.setTicked(row, true);
            words.push_back(push.rows()[row].word);
        }
    };
    fill(ftTopic, {{F::ZtName3, kTopic}});
    press("topic.doc");
    ASSERT_EQ(dialogs.pushAsked, std::vector<std::string>{kTopic});
    ASSERT_EQ(words.size(), 2u);
    EXPECT_TRUE(loop.runUntilFor([&] { return run.BatchState() == bsDone && !run.busy(); }, 400000));

    ASSERT_EQ(dialogs.statisticsGiven.size(), 1u);
    const std::string chosen = dialogs.statisticsGiven[0].expression;
    const std::vector<std::string> subjects{"(" + words[0] + ") AND (" + chosen + ")",
                                            "(" + words[1] + ") AND (" + chosen + ")", chosen};
    ASSERT_EQ(forms.batchRequests().size(), 3u);
    ASSERT_EQ(run.batchPaths().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(subjects[i]);
        EXPECT_EQ(forms.batchRequests()[i]->ZtName, subjects[i]);
        EXPECT_EQ(run.batchMarks().at(i), 14);
        const fs::path path = run.batchPaths()[i];
        EXPECT_EQ(path.parent_path(), fs::path(dir.file("out")));
        ASSERT_TRUE(fs::exists(path)) << path;
        const std::string document = ReadWholeFile(path);
        ExpectWholeDocument(document, kTopic);
        if (i < 2) {
            EXPECT_TRUE(Contains(document, words[i])) << path;
        }
    }
    EXPECT_EQ(fs::path(run.batchPaths()[2]), fs::path(dir.file("out/topic.doc")))
        << "the main report keeps the chosen name";
    EXPECT_TRUE(notifier.texts("error").empty());
}

/// The typed organization and how each `autoOrgExt` mode widens it before the
/// statistics dialog opens: no dialog and the name alone (2), the user's choice in
/// the dialog (1), every variant silently (0).
TEST_F(ReportRoad, OrganizationNamesWidenAsTheSettingSays) {
    const std::string org = TopFacetValue(ctx.layer(), "ov_mds_chn_qikan", "FORGC");
    std::vector<std::string> offered;
    dialogs.similarDialog.user = [&](TSimilarOrgsChoice& choice) {
        offered.clear();
        for (const auto& entry : choice.entries())
            offered.push_back(entry.name);
        ASSERT_GE(offered.size(), 3u);
        ASSERT_TRUE(choice.selectAll());
        for (size_t i = 1; i + 1 < offered.size(); ++i)
            choice.setTicked(i, false);
        ASSERT_TRUE(choice.confirm());
    };
    dialogs.acceptStatistics = false; // the user looks at the counts and closes the dialog
    std::vector<std::string> counted;
    dialogs.statisticsUser = [&](TWordCountLogic& logic) { counted.push_back(logic.finalExpression()); };
    fill(ftOrganization, {{F::JgName1, org}});

    setOrgExtension(2);
    press("2.doc");
    setOrgExtension(1);
    press("1.doc");
    ASSERT_EQ(dialogs.similarDialog.shown.size(), 1u);
    EXPECT_EQ(dialogs.similarDialog.shown[0].first, TSimilarMode::Similar);
    setOrgExtension(0);
    press("0.doc");
    EXPECT_EQ(dialogs.similarDialog.shown.size(), 1u) << "mode 0 never shows the dialog";

    ASSERT_EQ(dialogs.statisticsAsked.size(), 3u);
    ASSERT_FALSE(offered.empty());
    EXPECT_NE(std::find(offered.begin(), offered.end(), org), offered.end());
    std::string all;
    for (const std::string& name : offered)
        all += (all.empty() ? "" : " OR ") + name;
    EXPECT_EQ(dialogs.statisticsAsked[0].subject, org);
    EXPECT_EQ(dialogs.statisticsAsked[1].subject, offered.front() + " OR " + offered.back());
    EXPECT_EQ(dialogs.statisticsAsked[2].subject, all);
    // The count request asks for the variants the user kept.
    ASSERT_EQ(counted.size(), 3u);
    EXPECT_FALSE(Contains(counted[0], offered.back()));
    EXPECT_TRUE(Contains(counted[1], offered.back()));
    EXPECT_FALSE(Contains(counted[1], offered[1]));
    EXPECT_TRUE(Contains(counted[2], offered[1]));
    EXPECT_EQ(run.RunState(), rsIdle) << "a closed statistics dialog starts no report";

    // The dialog's close button cancels the report before the statistics dialog.
    setOrgExtension(1);
    dialogs.similarDialog.user = [](TSimilarOrgsChoice& choice) { choice.cancel(); };
    press("cancelled.doc");
    EXPECT_EQ(dialogs.similarDialog.shown.size(), 2u);
    EXPECT_EQ(dialogs.statisticsAsked.size(), 3u);
}

TEST_F(ReportRoad, PersonReportIsOfferedTheAuthorsOrganizations) {
    const std::string person = TopFacetValue(ctx.layer(), "ov_mds_chn_qikan", "AU");
    ASSERT_FALSE(person.empty());
    setOrgExtension(2);

    // Without the setting nothing is offered and the person stands alone.
    ctx.settings().writeInt("IsShow", "autoRwOrgExt", 0);
    dialogs.acceptStatistics = false;
    fill(ftPerson, {{F::RwName2, person}});
    press("alone.doc");
    EXPECT_TRUE(dialogs.similarDialog.shown.empty());
    ASSERT_EQ(dialogs.statisticsAsked.size(), 1u);
    EXPECT_EQ(dialogs.statisticsAsked[0].secondSubject, "");

    ctx.settings().writeInt("IsShow", "autoRwOrgExt", 1);
    dialogs.acceptStatistics = true;
    std::string chosen;
    dialogs.similarDialog.user = [&](TSimilarOrgsChoice& choice) {
        ASSERT_FALSE(choice.entries().empty());
        for (size_t i = 1; i < choice.entries().size(); ++i)
            choice.setTicked(i, false);
        chosen = choice.entries()[0].name;
        ASSERT_TRUE(choice.confirm());
    };
    long long withOrg = 0;
    dialogs.statisticsUser = [&](TWordCountLogic& logic) { withOrg = std::stoll(logic.countLabel(0)); };
    const std::string document = generate("person.doc");
    ASSERT_EQ(dialogs.similarDialog.shown.size(), 1u);
    EXPECT_EQ(dialogs.similarDialog.shown[0].first, TSimilarMode::AuthorOrgs);
    ASSERT_EQ(dialogs.statisticsAsked.size(), 2u);
    const TStatisticsRequest& asked = dialogs.statisticsAsked[1];
    EXPECT_EQ(asked.chapterKey, "p2.1.1");
    EXPECT_EQ(asked.subject, person);
    EXPECT_EQ(asked.secondSubject, chosen);
    EXPECT_EQ(forms.currentRequest().RwName, person);
    EXPECT_EQ(forms.currentRequest().JgName, chosen);
    ExpectWholeDocument(document, person);
    EXPECT_TRUE(Contains(document, chosen));
    EXPECT_GT(withOrg, 0) << "the person has no records at the chosen organization";
}

/// One navigation of the kind: the field's text, what the user ticks, the field afterwards.
struct TNavigationCase {
    int tab;
    F field;
    int kind;
    std::string typed;
    size_t ticks;
    /// The field's new text from the typed text and the ticked names.
    std::function<std::string(const std::string&, const std::string&)> expected;
};

TEST_F(ReportRoad, NavigationAddsTheTickedNamesToTheField) {
    const auto inParentheses = [](const std::string& old, const std::string& picked) {
        return "(" + old + " OR " + picked + ")";
    };
    const TNavigationCase cases[] = {
        {ftOrganization, F::JgName1, nkOrganization, "大学", 2, inParentheses},
        {ftPerson, F::RwName2, nkPerson, "李", 1, inParentheses},
        {ftTopic, F::ZtName3, nkTopic, "学习", 2, inParentheses},
        {ftFund, F::JjName4, nkFund, "基金", 2,
         [](const std::string& old, const std::string& picked) { return old + " OR " + picked; }},
    };
    for (const TNavigationCase& c : cases) {
        SCOPED_TRACE(c.typed);
        fill(c.tab, {{c.field, c.typed}});
        std::string picked;
        dialogs.namesUser = [&](const std::vector<std::string>& candidates) {
            std::vector<bool> ticks(candidates.size(), false);
            for (size_t i = 0; i < c.ticks && i < candidates.size(); ++i) {
                ticks[i] = true;
                picked += (picked.empty() ? "" : " OR ") + candidates[i];
            }
            return ticks;
        };
        ASSERT_TRUE(page.OpenNavigation(c.field, c.kind, dialogs));
        const auto& found = dialogs.navigationCandidates;
        ASSERT_GE(found.size(), c.ticks);
        for (const std::string& name : found)
            EXPECT_NE(name, c.typed) << "the start text is left out";
        EXPECT_EQ(page.text(c.field), c.expected(c.typed, picked));
    }

    // Disciplines: the user ticks all of "O" and, under a partly ticked "T", only "TP".
    fill(ftDiscipline, {});
    dialogs.disciplinesUser = [](const std::vector<std::string>& lines) {
        std::vector<TTick> ticks(lines.size(), TTick::Unticked);
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string code = lines[i].substr(0, lines[i].find('='));
            if (code == "T") ticks[i] = TTick::Partly;
            if (code == "TP" || code.starts_with("O")) ticks[i] = TTick::Ticked;
        }
        return ticks;
    };
    ASSERT_TRUE(page.OpenNavigation(F::XkName5, nkDiscipline, dialogs));
    EXPECT_EQ(page.text(F::XkName5), "O OR TP");
}

} // namespace

} // namespace norix::test
