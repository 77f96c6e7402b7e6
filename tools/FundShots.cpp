// The fund trend workbook's chart page, drawn by the web engine from a trend
// workbook written against the demo service: the top hot words of the demo
// store's largest fund, followed over seven years.

#include <QTemporaryDir>
#include <QUrl>
#include <iostream>

#ifdef NORIX_HAVE_WEBENGINE
#include <QWebEngineView>
#endif

#include "report/BatchModal.h"
#include "report/FundQuery.h"
#include "report/FundTrend.h"
#include "report/FundWorkbook.h"
#include "service/AppContext.h"
#include "tools/Shots.h"

using namespace norix;

namespace {

/// The request of the picture: the demo's fund and the words that lead its span.
TBatchModal TrendRequest(TAppContext& ctx) {
    TBatchModal request;
    request.ReportType = rkFund;
    request.JjName = "国家自然科学基金";
    request.BeginYear = 2016;
    request.EndYear = 2022;
    request.ItemCount = 4;
    request.TrendAnalysis = true;
    const std::string query = FundQuery(request) + YearClause(request.BeginYear, request.EndYear);
    for (const THotWord& word :
         ReadHotWords(ctx.data().KeysTool(query, "CKEY", 4, "ov_mds_chn_qikan").answer))
        request.TrendWords += (request.TrendWords.empty() ? "" : "，") + word.key;
    return request;
}

void ShootChartPage(TShotEnv& env) {
#ifdef NORIX_HAVE_WEBENGINE
    QTemporaryDir folder;
    const TBatchModal request = TrendRequest(env.ctx);
    TFundWorkbook workbook(env.ctx.appDir(), false, env.ctx.data(), env.ctx.users(), env.ctx.notifier(),
                           env.ctx.runner());
    const TFundOutcome outcome = workbook.write(request, folder.filePath("trend.xlsx").toStdString());
    if (outcome.chartPage.empty()) {
        std::cerr << "norix-screenshots: no chart page for " << request.TrendWords << ": " << outcome.error
                  << "\n";
        return;
    }
    QWebEngineView view;
    view.resize(1000, 640);
    bool loaded = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool) { loaded = true; });
    view.load(QUrl::fromLocalFile(QString::fromStdString(outcome.chartPage)));
    view.show();
    Wait([&] { return loaded; }, 15000);
    // The canvas is drawn after the load; give the software renderer a moment.
    Wait([] { return false; }, 1500);
    Save(view, "49-fund-chart-page");
#else
    (void)env;
#endif
}

const bool registered = RegisterShots("49-fund", ShootChartPage);

} // namespace
