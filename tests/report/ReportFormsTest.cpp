// The generate button against the real report run and a scripted service: input
// checks, default names, what each form puts into the request, the dialogs it
// opens in order, the fund checks and the topic fan-out into a batch.
#include <filesystem>

#include "RecordingFileDialogs.h"
#include "ReportFixture.h"
#include "ReportFormsFakeDialogs.h"
#include "base/CodePage.h"
#include "report/ReportForms.h"
#include "report/ReportInputPage.h"
#include "report/ReportNames.h"
#include "report/ReportRun.h"
#include "report/ReportTemplates.h"

using namespace norix;
using namespace norix::test;
using F = TFormField;

namespace {

// Builds a std::tm with only the date set and every other field zeroed; tm_year counts from 1900
// and tm_mon from 0, so Day(2024, 1, 5) gives tm_year 124, tm_mon 0 and tm_mday 5.
std::tm Day(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    return t;
}

// Wires a real TReportRun and TReportForms to the fixture's scripted service, a recording file
// dialog and TScriptedFormDialogs, so each test drives the generate button end to end and then
// reads what each dialog and the service were asked.
class FormsTest : public ReportFixture {
protected:
    FormsTest() {
        // The run and the forms read the same fixed day, which is why every expected default name
        // and batch file name ends in 2024-01-05.
        run.setToday([] { return Day(2024, 1, 5); });
        forms.setToday([] { return Day(2024, 1, 5); });
        forms.setDialogs(dialogs);
        // Counts each call; the busy test expects one per generateReport, including a call that is
        // then refused.
        forms.clearPendingSuggestion = [this] { ++pendingCleared; };
        users.user().uid = 5;
        // The Get_NorixDir query answers a catalogue of the two keys k1 and k2; every other query
        // to this endpoint gets "0".
        service.on("NorixDataInterface.ashx", [this](const TRecordedRequest& r) {
            if (r.query == "cmd=Get_NorixDir") return TReply::Ok(Catalogue({{"k1"}, {"k2"}}));
            return TReply::Ok("0");
        });
        // Echoes each row's key back as a paragraph, so a report shows which keys it was built
        // from; only the key held in stalledKey is held back, with a 1500 stall, to keep a run
        // busy.
        service.on("DataFactory.ashx", [this](const TRecordedRequest& r) {
            const std::string key = Field(DecodeForm(r.body), "key");
            if (key == stalledKey) return TReply::StallFor(1500, "<w:p><w:r><w:t>late</w:t></w:r></w:p>");
            return TReply::Ok("<w:p><w:r><w:t>" + key + "</w:t></w:r></w:p>");
        });
        service.on("UserFactory.ashx", [](const TRecordedRequest&) { return TReply::Ok("1"); });
        // Writes a template for report types 1 to 6 in both variants: the recommended one holds k1
        // and the plain one k2, which is how the recommendation test tells which template a run
        // used.
        for (int type = 1; type <= 6; ++type)
            for (bool recommended : {true, false})
                dir.write("Template/" + TemplateFileName(type, recommended),
                          Template({recommended ? "k1" : "k2"}));
    }

    void choose(int tab) {
        // Setting the tab and then resetting the forms is the pair a type change performs;
        // resetForms empties the fields of every tab.
        page.setTab(tab);
        page.resetForms();
    }
    void type(F f, const std::string& text) {
        // Entering the field first lets the hint give way before the text is typed, as a user's
        // click would.
        page.fieldEntered(f);
        page.typed(f, text);
    }
    bool waitForRun() {
        // Done alone is not enough: the run must also have left busy, or the next generateReport
        // in the same test would be refused; gives up after 20000.
        return loop.runUntilFor([&] { return run.RunState() == rsDone && !run.busy(); }, 20000);
    }
    /// The fields of the catalogue requests the run sent.
    std::vector<TPairs> catalogueRequests() const {
        // Decodes the body of each Get_NorixDir request in the order sent, so tests can read the
        // field values that actually reached the service.
        std::vector<TPairs> out;
        for (const TRecordedRequest& r : requestsFor("Get_NorixDir"))
            out.push_back(DecodeForm(r.body));
        return out;
    }
    /// The one report a single run wrote, or "".
    std::string written() const { return run.lastReportPath(); }

    // Members are built in declaration order, so page, run and files exist before forms, which is
    // handed them here; dialogs is attached in the constructor body.
    TReportRun run{dir.path(), settings, layer, data, users, notifier, errors, log, loop, pool};
    // The page's year sets the end of its fund year list, 2005 to 2026, and the default end year
    // the fund tests expect.
    TReportInputPage page{2026};
    TRecordingFileDialogs files;
    TScriptedFormDialogs dialogs;
    TReportForms forms{page, run, notifier, files, log};
    int pendingCleared = 0;
    // A key no template holds, so no row stalls unless a test sets a real key.
    std::string stalledKey = "none";
};

// Each form's subject field is tried in three unfilled states (hint shown, entered but empty,
// blanks only); each one fails checkInput with that form's own message, so three identical
// messages collect before " x" passes without adding a fourth.
TEST_F(FormsTest, CheckInputNamesTheMissingSubject) {
    struct TCase {
        int tab;
        F field;
        std::string message;
    };
    const TCase cases[] = {
        {ftOrganization, F::JgName1, "请输入机构名称！"}, {ftPerson, F::RwName2, "请输入人物名称！"},
        {ftTopic, F::ZtName3, "请输入主题名称！"},        {ftFund, F::JjName4, "请输入基金名称！"},
        {ftDiscipline, F::XkName5, "请输入学科名称！"},   {ftCombined, F::JgName6, "请输入组可查询内容！"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.message);
        choose(c.tab);
        // Cleared per case so the count of three belongs to this form alone.
        notifier.clear();
        EXPECT_FALSE(forms.checkInput()); // the hint text
        page.fieldEntered(c.field);
        EXPECT_FALSE(forms.checkInput()); // empty
        page.typed(c.field, " \t ");
        EXPECT_FALSE(forms.checkInput()); // blanks only
        EXPECT_EQ(notifier.texts("message"), std::vector<std::string>(3, c.message));
        page.typed(c.field, " x");
        EXPECT_TRUE(forms.checkInput());
        EXPECT_EQ(notifier.texts("message").size(), 3u);
    }
    // The combined form also passes with only its RwName6 or ZtName6 filled, not just the JgName6
    // field named in its message.
    for (F f : {F::RwName6, F::ZtName6}) {
        choose(ftCombined);
        type(f, "风电");
        EXPECT_TRUE(forms.checkInput()) << FieldInfo(f).name;
    }
}

// A default name is subject, form word and date joined by underscores; the typed "a" shows as "A"
// because typing upper-cases Latin letters, while the combined form's name carries no subject at
// all.
TEST_F(FormsTest, DefaultFileNamesPerForm) {
    const std::pair<int, F> subjects[] = {{ftOrganization, F::JgName1},
                                          {ftPerson, F::RwName2},
                                          {ftTopic, F::ZtName3},
                                          {ftFund, F::JjName4},
                                          {ftDiscipline, F::XkName5}};
    const char* names[] = {"A_机构报告_2024-01-05", "A_人物报告_2024-01-05", "A_主题报告_2024-01-05",
                           "A_基金报告_2024-01-05", "A_学科报告_2024-01-05"};
    for (size_t i = 0; i < 5; ++i) {
        choose(subjects[i].first);
        type(subjects[i].second, "a");
        EXPECT_EQ(forms.GetFileName(), names[i]);
    }
    choose(ftCombined);
    type(F::JgName6, "某大学");
    EXPECT_EQ(forms.GetFileName(), "组合报告_2024-01-05");
}

// ShortenName measures in GB18030 bytes and cuts only between whole characters: 125 two-byte
// characters make 250 bytes, cut to 200, which is 100 characters or 300 bytes in UTF-8.
TEST_F(FormsTest, ShortenNameKeeps200BytesOfWholeCharacters) {
    const std::string twoByte = "机";                // two bytes in GB18030
    const std::string fourByte = "\xF0\x9F\x98\x80"; // four bytes in GB18030
    std::string subject;
    for (int i = 0; i < 125; ++i)
        subject += twoByte; // 250 bytes
    EXPECT_EQ(Utf8ToGb18030(ShortenName(subject)).size(), 200u);
    EXPECT_EQ(ShortenName(subject), subject.substr(0, 100 * twoByte.size()));

    const std::string ascii199(199, 'a');
    // 199 bytes plus a two-byte character would be 201, so the whole character goes.
    EXPECT_EQ(ShortenName(ascii199 + twoByte), ascii199);
    EXPECT_EQ(ShortenName(ascii199 + "b" + twoByte), ascii199 + "b");
    // 197 plus four is 201 and the character goes; 196 plus four is exactly 200 and it stays.
    EXPECT_EQ(ShortenName(std::string(197, 'a') + fourByte), std::string(197, 'a'));
    EXPECT_EQ(ShortenName(std::string(196, 'a') + fourByte), std::string(196, 'a') + fourByte);
    EXPECT_EQ(ShortenName("短"), "短");

    choose(ftOrganization);
    page.setText(F::JgName1, subject);
    // The subject in the default name is the shortened one: 100 characters, which are the first
    // 300 UTF-8 bytes.
    EXPECT_EQ(forms.GetFileName(), subject.substr(0, 300) + "_机构报告_2024-01-05");
}

TEST_F(FormsTest, OrganizationReportAsTypedWhenNamesAreNotWidened) {
    choose(ftOrganization);
    type(F::JgName1, "清华大学");
    // ZtName1 is a secondary field, reached only once the form is expanded.
    page.toggleExpanded(ftOrganization);
    type(F::ZtName1, "machine learning");
    // With the asserts below, core option 3 yields "4", journal option 0 "SC", conference option 0
    // "CP" and keyword option 1 "KEYWORD".
    page.setOption(orCore, 3, true);
    page.setOption(orJournal, 0, true);
    page.setOption(orConference, 0, true);
    page.setOption(orKeyword, 1, true);
    dialogs.cancelled = true; // left over from an earlier closing
    dialogs.statistics = [](const TStatisticsRequest& r) {
        TStatisticsResult result;
        result.accepted = true;
        result.expression = r.subject;
        result.excludedIds = "id1,id2";
        result.excludedOrgs = "某学院";
        result.excludedJournals = "某刊";
        result.excludedPersons = "李四";
        result.excludedFunds = "某基金";
        result.toChinese = 1;
        result.toEnglish = 0;
        return result;
    };
    files.answer(dir.file("out.doc"));

    forms.generateReport();

    // The pending suggestion is cleared once at the start of generateReport.
    EXPECT_EQ(pendingCleared, 1);
    ASSERT_EQ(files.asked().size(), 1u);
    EXPECT_EQ(files.asked()[0].kind, "save");
    EXPECT_EQ(files.asked()[0].start, "清华大学_机构报告_2024-01-05");
    // clearCancel comes before extendOrgs, so the flag left set cannot stop this run; widenedOrgs
    // is empty, so the typed name goes on to the statistics dialog unchanged.
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"clearCancel", "extendOrgs", "statistics"}));
    EXPECT_EQ(dialogs.extendOrgsAsked, std::vector<std::string>{"清华大学"});
    const TStatisticsRequest& asked = dialogs.statisticsAsked.at(0);
    EXPECT_EQ(asked.subject, "清华大学");
    EXPECT_EQ(asked.secondSubject, "");
    EXPECT_EQ(asked.chapterKey, "o2.1.1");
    // The topic restriction reaches the dialog upper-cased, as typed into the page.
    EXPECT_EQ(asked.topicRestriction, "MACHINE LEARNING");
    EXPECT_EQ(asked.discipline, "");
    EXPECT_EQ(asked.searchFields, "KEYWORD");
    EXPECT_EQ(asked.coreLists, "4");
    EXPECT_EQ(asked.journalCodes, "SC");
    EXPECT_EQ(asked.conferenceCodes, "CP");

    const TBatchModal& q = forms.currentRequest();
    // JgName is the dialog's expression, here equal to the subject; the excluded lists and
    // language flags are copied from the dialog's answer.
    EXPECT_EQ(q.ReportType, 1);
    EXPECT_EQ(q.JgName, "清华大学");
    EXPECT_EQ(q.ZtName, "MACHINE LEARNING");
    EXPECT_EQ(q.XkName, "");
    EXPECT_EQ(q.UserFixedField, "KEYWORD");
    EXPECT_EQ(q.HxkField, "4");
    EXPECT_EQ(q.QkField, "SC");
    EXPECT_EQ(q.HyField, "CP");
    EXPECT_EQ(q.ExcludedIds, "id1,id2");
    EXPECT_EQ(q.ExcludedFunds, "某基金");
    EXPECT_EQ(q.ToChinese, 1);
    EXPECT_EQ(q.ToEnglish, 0);
    // A single report carries no SubjectName; the topic batch sets one on each entry.
    EXPECT_EQ(q.SubjectName, "");

    // The run sends one catalogue request carrying the request's fields and writes the report at
    // the path chosen in the save dialog.
    ASSERT_TRUE(waitForRun());
    const auto sent = catalogueRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Field(sent[0], "JgName"), "清华大学");
    EXPECT_EQ(Field(sent[0], "ZtName"), "MACHINE LEARNING");
    EXPECT_EQ(written(), dir.file("out.doc"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("out.doc")));
}

// A non-empty widening replaces the typed name as the statistics subject, and the dialog's
// expression, here parenthesised, becomes JgName and is what the service receives.
TEST_F(FormsTest, OrganizationWidenedNamesGoToTheStatisticsDialog) {
    choose(ftOrganization);
    type(F::JgName1, "清华大学");
    dialogs.widenedOrgs = "清华大学 OR 清华大学物理系";
    dialogs.statistics = [](const TStatisticsRequest& r) {
        TStatisticsResult result;
        result.accepted = true;
        result.expression = "(" + r.subject + ")";
        return result;
    };
    files.answer(dir.file("w.doc"));
    forms.generateReport();
    EXPECT_EQ(dialogs.statisticsAsked.at(0).subject, "清华大学 OR 清华大学物理系");
    EXPECT_EQ(forms.currentRequest().JgName, "(清华大学 OR 清华大学物理系)");
    ASSERT_TRUE(waitForRun());
    EXPECT_EQ(Field(catalogueRequests().at(0), "JgName"), "(清华大学 OR 清华大学物理系)");
}

// Each case ends the button press at a different step, shown by how far the recorded calls get;
// none shows a message or changes the typed name.
TEST_F(FormsTest, StopsSilentlyWhereTheUserSaysNo) {
    struct TCase {
        const char* name;
        std::function<void()> script;
        std::vector<std::string> calls;
    };
    const TCase cases[] = {
        {"save dialog cancelled", [] {}, {}},
        {"similar organizations closed",
         [this] {
             files.answer(dir.file("x.doc"));
             dialogs.closeSimilar = true;
         },
         {"clearCancel", "extendOrgs"}},
        {"statistics cancelled",
         [this] {
             files.answer(dir.file("x.doc"));
             // A default TStatisticsResult counts as not accepted.
             dialogs.statistics = [](const TStatisticsRequest&) { return TStatisticsResult{}; };
         },
         {"clearCancel", "extendOrgs", "statistics"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning a fresh value resets every script and record in place, inside the same object
        // the fixture attached to forms.
        dialogs = TScriptedFormDialogs{};
        c.script();
        choose(ftOrganization);
        type(F::JgName1, "清华大学");
        forms.generateReport();
        EXPECT_EQ(dialogs.calls, c.calls);
        EXPECT_TRUE(notifier.boxes().empty());
        EXPECT_EQ(page.text(F::JgName1), "清华大学");
    }
    // Drains the loop so a run started by mistake would have sent its catalogue request before the
    // check.
    loop.drain();
    EXPECT_TRUE(requestsFor("Get_NorixDir").empty());
}

// The person form hands its typed organization to extendPersonOrgs; a non-empty offer replaces it,
// with & escaped as &amp;, and the result becomes both the second statistics subject and JgName;
// an empty offer keeps the typed text.
TEST_F(FormsTest, PersonReportTakesTheOfferedOrganizationsEscaped) {
    struct TCase {
        std::string typedOrg, offered, expected;
    };
    const TCase cases[] = {{"", "", ""}, {"", "A&B OR C", "A&amp;B OR C"}, {"某大学", "", "某大学"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.offered);
        dialogs = TScriptedFormDialogs{};
        dialogs.personOrgs = c.offered;
        dialogs.statistics = [](const TStatisticsRequest&) {
            TStatisticsResult r;
            r.accepted = true;
            r.expression = "(张三) AND (某处)";
            r.toEnglish = -1;
            return r;
        };
        choose(ftPerson);
        type(F::RwName2, "张三");
        if (!c.typedOrg.empty()) {
            // JgName2 is a secondary field, so the form is expanded before typing into it.
            page.toggleExpanded(ftPerson);
            type(F::JgName2, c.typedOrg);
        }
        files.answer(dir.file("p.doc"));
        forms.generateReport();
        ASSERT_EQ(dialogs.extendPersonAsked.size(), 1u);
        EXPECT_EQ(dialogs.extendPersonAsked[0], std::make_pair(std::string("张三"), c.typedOrg));
        const TStatisticsRequest& asked = dialogs.statisticsAsked.at(0);
        EXPECT_EQ(asked.subject, "张三");
        EXPECT_EQ(asked.secondSubject, c.expected);
        EXPECT_EQ(asked.chapterKey, "p2.1.1");
        const TBatchModal& q = forms.currentRequest();
        EXPECT_EQ(q.ReportType, 2);
        EXPECT_EQ(q.RwName, "张三"); // the dialog's expression is not taken
        EXPECT_EQ(q.JgName, c.expected);
        // -1 passes from the dialog into the request unchanged.
        EXPECT_EQ(q.ToEnglish, -1);
        ASSERT_TRUE(waitForRun());
        EXPECT_EQ(files.asked().back().start, "张三_人物报告_2024-01-05");
    }
}

// The journal and conference boxes are ticked before the type change, which keeps them, yet the
// combined and discipline requests below still leave QkField and HyField empty.
TEST_F(FormsTest, CombinedAndDisciplineTakeTheirOwnFields) {
    page.setOption(orJournal, 1, true);
    page.setOption(orConference, 0, true);

    choose(ftCombined);
    page.setOption(orCore, 0, true);
    page.setOption(orKeyword, 0, true);
    type(F::RwName6, "张三");
    type(F::ZtName6, "风电");
    dialogs.personOrgs = "甲&乙";
    files.answer(dir.file("c.doc"));
    // The combined form opens no statistics dialog; with no organization typed it asks
    // extendPersonOrgs with an empty organization and takes the escaped offer as JgName.
    forms.generateReport();
    EXPECT_EQ(dialogs.extendPersonAsked.at(0), std::make_pair(std::string("张三"), std::string()));
    EXPECT_TRUE(dialogs.statisticsAsked.empty());
    TBatchModal q = forms.currentRequest();
    EXPECT_EQ(q.ReportType, 6);
    EXPECT_EQ(q.RwName, "张三");
    EXPECT_EQ(q.JgName, "甲&amp;乙");
    EXPECT_EQ(q.ZtName, "风电");
    // Core option 0 yields "1" and keyword option 0 "TITLE".
    EXPECT_EQ(q.HxkField, "1");
    EXPECT_EQ(q.UserFixedField, "TITLE");
    EXPECT_EQ(q.QkField, "");
    EXPECT_EQ(q.HyField, "");
    EXPECT_EQ(q.ToChinese, 0);
    ASSERT_TRUE(waitForRun());

    // An organization is widened as organization, person or not.
    dialogs = TScriptedFormDialogs{};
    dialogs.closeSimilar = true; // plays no part here
    choose(ftCombined);
    type(F::JgName6, "某大学");
    type(F::RwName6, "张三");
    files.answer(dir.file("c2.doc"));
    forms.generateReport();
    // With an organization typed, only extendOrgNames is asked, even with a person filled in; its
    // empty answer keeps the typed name, and the set closeSimilar does not stop the run.
    EXPECT_EQ(dialogs.extendOrgsAsked, std::vector<std::string>{"某大学"});
    EXPECT_TRUE(dialogs.extendPersonAsked.empty());
    EXPECT_EQ(forms.currentRequest().JgName, "某大学");
    ASSERT_TRUE(waitForRun());

    choose(ftDiscipline);
    page.setOption(orCore, 4, true);
    // Typed lowercase, the class number reaches the request, the save dialog's start name and the
    // service as "TP3".
    type(F::XkName5, "tp3");
    files.answer(dir.file("d.doc"));
    forms.generateReport();
    q = forms.currentRequest();
    EXPECT_EQ(q.ReportType, 5);
    EXPECT_EQ(q.XkName, "TP3");
    // Core option 4 yields "5", while keyword and journal codes stay empty for this form.
    EXPECT_EQ(q.HxkField, "5");
    EXPECT_EQ(q.UserFixedField, "");
    EXPECT_EQ(q.QkField, "");
    EXPECT_EQ(files.asked().back().start, "TP3_学科报告_2024-01-05");
    ASSERT_TRUE(waitForRun());
    EXPECT_EQ(Field(catalogueRequests().back(), "XkName"), "TP3");
    EXPECT_EQ(written(), dir.file("d.doc"));
}

// Every fund check runs before the save dialog, which is never shown; a failed check gives exactly
// one message, and an accepted form goes whole to makeFundWorkbook rather than to a report run.
TEST_F(FormsTest, FundChecksThenTheWorkbook) {
    struct TCase {
        const char* name;
        int begin, end;
        bool trend;
        std::string words;
        std::string message; ///< empty: accepted
    };
    const TCase cases[] = {
        {"years reversed", 2014, 2012, false, "", "结束时间必须大于开始时间！"},
        {"same year", 2013, 2013, false, "", ""},
        {"trend without words", 2012, 2014, true, "", "趋势分析内容不能为空！"},
        {"trend with blank words", 2012, 2014, true, "  ", "趋势分析内容不能为空！"},
        {"trend with words", 2012, 2014, true, "风电,光伏;太阳能", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs = TScriptedFormDialogs{};
        notifier.clear();
        choose(ftFund);
        type(F::JjName4, "国家自然科学基金");
        page.setBeginYear(c.begin);
        page.setEndYear(c.end);
        page.setItemCount(120);
        page.setTrendAnalysis(c.trend);
        // The "without words" case leaves the trend field showing its hint; the "  " case types
        // blanks, and both count as empty.
        if (!c.words.empty()) type(F::QsfxName4, c.words);
        forms.generateReport();
        EXPECT_TRUE(files.asked().empty());
        if (!c.message.empty()) {
            EXPECT_EQ(notifier.texts("message"), std::vector<std::string>{c.message});
            EXPECT_TRUE(dialogs.fundRequests.empty());
            continue;
        }
        EXPECT_TRUE(notifier.boxes().empty());
        ASSERT_EQ(dialogs.fundRequests.size(), 1u);
        const TBatchModal& q = dialogs.fundRequests[0];
        EXPECT_EQ(q.ReportType, 4);
        EXPECT_EQ(q.JjName, "国家自然科学基金");
        EXPECT_EQ(q.BeginYear, c.begin);
        EXPECT_EQ(q.EndYear, c.end);
        EXPECT_EQ(q.ItemCount, 120);
        EXPECT_EQ(q.TrendAnalysis, c.trend);
        EXPECT_EQ(q.TrendWords, c.words);
        EXPECT_EQ(q.JgName, "");
        // No organization was typed, so no widening is asked.
        EXPECT_TRUE(dialogs.extendOrgsAsked.empty());
    }
    loop.drain();
    EXPECT_TRUE(requestsFor("Get_NorixDir").empty());
}

// The widened organization goes into the fund request even though closing the similar step sets
// the cancel flag; begin year 2024, end year 2026 and 50 items are the page's defaults.
TEST_F(FormsTest, FundOrganizationIsWidenedWhateverTheCancelFlag) {
    choose(ftFund);
    type(F::JjName4, "863计划");
    page.toggleExpanded(ftFund);
    type(F::JgName4, "某大学");
    type(F::ZtName4, "风电");
    type(F::XkName4, "tk");
    dialogs.widenedOrgs = "某大学 OR 某学院";
    dialogs.closeSimilar = true;
    forms.generateReport();
    // The same clearCancel, extendOrgs order as the organization form, but here the cancel flag is
    // not consulted before makeFundWorkbook.
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"clearCancel", "extendOrgs", "fund"}));
    const TBatchModal& q = dialogs.fundRequests.at(0);
    EXPECT_EQ(q.JgName, "某大学 OR 某学院");
    EXPECT_EQ(q.ZtName, "风电");
    EXPECT_EQ(q.XkName, "TK");
    EXPECT_EQ(q.BeginYear, 2024);
    EXPECT_EQ(q.EndYear, 2026);
    EXPECT_EQ(q.ItemCount, 50);
    EXPECT_FALSE(q.TrendAnalysis);
}

// The default push answer leaves the chosen expression as one report; the topic form skips the
// cancel and widening steps and opens the statistics dialog before the save dialog, whose start
// name is built from the expression.
TEST_F(FormsTest, TopicWithoutPushedWordsIsOneReportOnTheChosenExpression) {
    choose(ftTopic);
    type(F::ZtName3, "风电");
    page.toggleExpanded(ftTopic);
    type(F::XkName3, "tm");
    page.setOption(orJournal, 2, true);
    dialogs.statistics = [](const TStatisticsRequest&) {
        TStatisticsResult r;
        r.accepted = true;
        r.expression = "风电 OR 风力发电";
        r.excludedIds = "d9";
        r.toEnglish = 1;
        return r;
    };
    files.answer(dir.file("t.doc"));
    forms.generateReport();
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"statistics", "push"}));
    const TStatisticsRequest& asked = dialogs.statisticsAsked.at(0);
    EXPECT_EQ(asked.subject, "风电");
    // The topic form's XkName3 becomes the dialog's discipline and leaves topicRestriction empty;
    // "tm" arrives as "TM".
    EXPECT_EQ(asked.chapterKey, "k2.1.1");
    EXPECT_EQ(asked.topicRestriction, "");
    EXPECT_EQ(asked.discipline, "TM");
    EXPECT_EQ(files.asked().at(0).start, "风电 OR 风力发电_主题报告_2024-01-05");
    EXPECT_EQ(dialogs.pushAsked, std::vector<std::string>{"风电 OR 风力发电"});
    // The chosen expression is also written back into the topic field.
    EXPECT_EQ(page.text(F::ZtName3), "风电 OR 风力发电");
    const TBatchModal& q = forms.currentRequest();
    EXPECT_EQ(q.ReportType, 3);
    EXPECT_EQ(q.ZtName, "风电 OR 风力发电");
    EXPECT_EQ(q.XkName, "TM");
    // Journal option 2 yields "ME".
    EXPECT_EQ(q.QkField, "ME");
    EXPECT_EQ(q.ExcludedIds, "d9");
    EXPECT_EQ(q.ToEnglish, 1);
    ASSERT_TRUE(waitForRun());
    EXPECT_EQ(written(), dir.file("t.doc"));
}

// The main report is the one shaped in the statistics dialog (its expression, its
// strikes) under the name the user chose; the pushed words' reports go beside it.
TEST_F(FormsTest, TopicFansOutIntoABatchBesideTheChosenReport) {
    // With combine set, each pushed word is joined as "(word) AND (chosen)"; without it the word
    // stands alone; the chosen expression is always the last entry.
    struct TCase {
        bool combine;
        std::vector<std::string> topics;
    };
    const std::string chosen = "风电 OR 风力发电";
    const TCase cases[] = {
        {true, {"(A) AND (" + chosen + ")", "(B) AND (" + chosen + ")", chosen}},
        {false, {"A", "B", chosen}},
    };
    int round = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.combine);
        // A fresh folder per round keeps the two rounds' files apart, so each folder check sees
        // only its own batch.
        const std::string folder = dir.file("out" + std::to_string(++round));
        std::filesystem::create_directories(folder);
        dialogs = TScriptedFormDialogs{};
        dialogs.statistics = [&](const TStatisticsRequest&) {
            TStatisticsResult r;
            r.accepted = true;
            r.expression = chosen;
            r.excludedIds = "d9";
            r.excludedOrgs = "某大学";
            return r;
        };
        // The push answer holds the words as one comma-separated text plus the combine flag.
        dialogs.push = {"A,B", c.combine};
        choose(ftTopic);
        type(F::ZtName3, "风电 风力发电");
        page.setOption(orKeyword, 2, true);
        files.answer(folder + "/我的报告.doc");
        forms.generateReport();

        const auto& batch = forms.batchRequests();
        ASSERT_EQ(batch.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(batch[i]->ReportType, 3);
            EXPECT_EQ(batch[i]->ZtName, c.topics[i]);
            // Keyword option 2 yields "ABSTRACT", copied to every entry of the batch.
            EXPECT_EQ(batch[i]->UserFixedField, "ABSTRACT");
            EXPECT_EQ(batch[i]->XkName, "");
        }
        EXPECT_EQ(batch[0]->SubjectName, c.topics[0]);
        // Only the last, chosen entry keeps the statistics dialog's exclusions; the pushed entries
        // carry none.
        EXPECT_EQ(batch[0]->ExcludedIds, "");
        EXPECT_EQ(batch[2]->SubjectName, chosen);
        EXPECT_EQ(batch[2]->ExcludedIds, "d9");
        EXPECT_EQ(batch[2]->ExcludedOrgs, "某大学");
        EXPECT_EQ(page.text(F::ZtName3), chosen);
        ASSERT_TRUE(loop.runUntilFor([&] { return run.BatchState() == bsDone; }, 20000));
        std::vector<std::string> names;
        for (const std::string& path : run.batchPaths()) {
            // Every batch file lands in the folder of the chosen save path.
            EXPECT_EQ(FolderOf(path), folder + "/");
            EXPECT_TRUE(std::filesystem::exists(path)) << path;
            names.push_back(FileNameOf(path));
        }
        const std::string first = c.combine ? "(A) AND (" + chosen + ")" : "A";
        // Pushed entries get the name "<topic>_Norix_<form word>_<date>.doc", while the chosen
        // entry keeps the user's file name.
        EXPECT_EQ(names.at(0), first + "_Norix_主题报告_2024-01-05.doc");
        EXPECT_EQ(names.at(2), "我的报告.doc");
    }
}

TEST_F(FormsTest, RefusedWhileAReportIsBeingGenerated) {
    // With k2 stalled and the discipline template below holding k1 and k2, the first run stays
    // busy long enough for the second press.
    stalledKey = "k2";
    choose(ftDiscipline);
    type(F::XkName5, "TP3");
    files.answer(dir.file("busy.doc"));
    // Overwrites the k1-only template the fixture wrote for type 5.
    dir.write("Template/" + TemplateFileName(5, true), Template({"k1", "k2"}));
    forms.generateReport();
    ASSERT_TRUE(loop.runUntilFor([&] { return run.busy(); }, 10000));

    type(F::XkName5, "TP4");
    // Refused with a notice before the save dialog, which stays at one question; the suggestion is
    // still cleared, so that happens before the busy check.
    forms.generateReport();
    EXPECT_EQ(notifier.texts("notice"), std::vector<std::string>{"报告生成未结束，请结束后在重新生成！"});
    EXPECT_EQ(files.asked().size(), 1u);
    EXPECT_EQ(pendingCleared, 2);
    ASSERT_TRUE(waitForRun());
}

// setRecommended changes both the page's box and the run's template choice; a later type change
// leaves the box alone.
TEST_F(FormsTest, RecommendationBoxChoosesTheTemplate) {
    EXPECT_TRUE(run.templates().recommended());
    forms.setRecommended(false);
    EXPECT_FALSE(page.recommended());
    EXPECT_FALSE(run.templates().recommended());
    choose(ftDiscipline); // a type change leaves the box as it is
    EXPECT_FALSE(page.recommended());
    type(F::XkName5, "TP3");
    files.answer(dir.file("plain"));
    forms.generateReport();
    ASSERT_TRUE(waitForRun());
    // Only k2 is in the template without recommendations; the name takes the default extension.
    ASSERT_EQ(run.rows().size(), 1u);
    EXPECT_EQ(run.rows()[0].KeyName, "k2");
    // A save path without an extension gets ".doc" added.
    EXPECT_EQ(written(), dir.file("plain.doc"));
}

// A TReportForms with no dialogs attached does nothing on the button: no save dialog and no
// message.
TEST_F(FormsTest, WithoutDialogsNothingStarts) {
    TReportForms bare(page, run, notifier, files, log);
    choose(ftOrganization);
    type(F::JgName1, "清华大学");
    files.answer(dir.file("never.doc"));
    bare.generateReport();
    EXPECT_TRUE(files.asked().empty());
    EXPECT_TRUE(notifier.boxes().empty());
}

} // namespace
