// Screenshots of the report input tab: each of the six forms collapsed, and the
// organization and fund forms expanded, filled with names the service suggests.

#include <QStackedWidget>
#include <pugixml.hpp>

#include "app/MainShell.h"
#include "app/ui/MainForm.h"
#include "report/ui/ReportInputPageView.h"
#include "service/AppContext.h"
#include "tools/Shots.h"

namespace norix {

namespace {

// The first entry of a completion answer, or `fallback` when there is none.
std::string FirstEntry(const TResult<std::string>& got, const std::string& fallback) {
    std::string answer = got.valueOr(std::string());
    if (!answer.empty() && answer[0] == '?') answer.erase(0, 1);
    pugi::xml_document doc;
    if (!doc.load_string(answer.c_str())) return fallback;
    const std::string text = doc.document_element().first_child().text().as_string();
    return text.empty() ? fallback : text;
}

struct TNames {
    std::string organization, topic, fund;
};

TNames SuggestedNames(TAppContext& ctx) {
    const TDataInterface& data = ctx.data();
    return {FirstEntry(data.OrgAutoComplete(1, "大学"), "清华大学"),
            FirstEntry(data.KeyWordAutoComplete("发电", 1), "风力发电"),
            FirstEntry(data.FundAutoComplete(1, "基金"), "国家自然科学基金")};
}

void Fill(TReportInputPage& page, TFormField f, const std::string& text) {
    page.fieldEntered(f);
    page.typed(f, text);
}

void Shoot(TShotEnv& env) {
    TMainForm& main = env.main;
    TReportInputPageView& input = *main.inputPage();
    TReportInputPage& page = input.logic();
    const TNames names = SuggestedNames(env.ctx);
    using F = TFormField;

    // As the user comes: from "创新报告" through a report icon, which heads the page.
    // The organization and person icons lead to the recommendation page first, so
    // the report page is brought back each time.
    const auto open = [&](int tab) {
        main.navigate(mpReportTypes);
        main.reportIconClicked(tab);
        main.pager()->setCurrentIndex(mpReport);
        main.innerPager()->setCurrentWidget(&input);
    };
    const char* shots[] = {"20-forms-0-organization", "20-forms-1-person",     "20-forms-2-topic",
                           "20-forms-3-fund",         "20-forms-4-discipline", "20-forms-5-combined"};
    for (int tab = 0; tab < kFormTabCount; ++tab) {
        open(tab);
        switch (tab) {
        case ftOrganization:
            Fill(page, F::JgName1, names.organization);
            break;
        case ftPerson:
            Fill(page, F::RwName2, "张伟");
            break;
        case ftTopic:
            Fill(page, F::ZtName3, names.topic);
            break;
        case ftFund:
            Fill(page, F::JjName4, names.fund);
            break;
        case ftDiscipline:
            Fill(page, F::XkName5, "TM6");
            break;
        case ftCombined:
            Fill(page, F::JgName6, names.organization);
            Fill(page, F::ZtName6, names.topic);
            break;
        }
        Save(main, shots[tab]);
    }

    open(ftOrganization);
    Fill(page, F::JgName1, names.organization);
    page.toggleExpanded(ftOrganization);
    Fill(page, F::ZtName1, names.topic);
    page.setOption(orCore, 0, true);
    page.setOption(orCore, 3, true);
    page.setOption(orKeyword, 0, true);
    Save(main, "20-forms-6-organization-expanded");

    open(ftFund);
    Fill(page, F::JjName4, names.fund);
    page.toggleExpanded(ftFund);
    Fill(page, F::JgName4, names.organization);
    page.setTrendAnalysis(true);
    Fill(page, F::QsfxName4, "风电,光伏;太阳能");
    Save(main, "20-forms-7-fund-expanded");

    // The discipline form keeps the panel the expanded organization form showed.
    open(ftOrganization);
    page.toggleExpanded(ftOrganization);
    open(ftDiscipline);
    Fill(page, F::XkName5, "TM6");
    Save(main, "20-forms-8-discipline-after-organization");

    // The next shots start from a fresh page.
    input.selectForm(ftTopic);
}

const bool registered = RegisterShots("20-forms", Shoot);

} // namespace

} // namespace norix
