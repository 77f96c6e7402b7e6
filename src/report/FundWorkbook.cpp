/*
 * Turns a fund request into a workbook on disk. MakeFundWorkbook asks for a file name, and write
 * refuses a file that already exists. It then builds the query and takes one of two paths. The
 * trend path makes one service call, parses the answer strictly, builds one sheet and writes the
 * chart page beside it. The hot-word path fetches one list per year plus one for the span, builds
 * two sheets and adds a search log entry. Service calls and file writes go through the blocking
 * runner, and problems go to the notifier as well as into the outcome.
 */
#include "report/FundWorkbook.h"

#include <ctime>

#include "base/BlockingRunner.h"
#include "base/ConvertError.h"
#include "base/FileUtil.h"
#include "base/Text.h"
#include "report/BatchModal.h"
#include "report/FundChartPage.h"
#include "report/FundQuery.h"
#include "report/FundXlsx.h"
#include "report/ReportNames.h"
#include "service/AppContext.h"
#include "service/DataInterface.h"
#include "service/FileDialogs.h"
#include "service/Notifier.h"
#include "service/UserService.h"

namespace norix {

namespace {

std::tm Now() {
    // Local time, used for the default file name and the log times.
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

/// The chosen name with ".xlsx" added when it has no extension.
std::string WithWorkbookExtension(const std::string& path) {
    // Only the file name part is checked, so a dot in a folder name does not count: "report"
    // becomes "report.xlsx", while "a.b" stays as it is.
    return FileNameOf(path).find('.') == std::string::npos ? path + ".xlsx" : path;
}

} // namespace

// Returns the first problem found, checked in this order, or an empty text when the request can go
// ahead.
std::string FundRequestProblem(const TBatchModal& request) {
    if (request.JjName.empty()) return "基金不能为空！";
    if (request.TrendAnalysis && Trim(request.TrendWords).empty()) return "趋势分析内容不能为空！";
    if (request.EndYear < request.BeginYear) return "结束时间必须大于开始时间！";
    return {};
}

TFundWorkbook::TFundWorkbook(std::string appDir, bool diagnostic, const TDataInterface& data,
                             const TUserService& users, TNotifier& notifier, TBlockingRunner& runner)
    : m_appDir(std::move(appDir)), m_diagnostic(diagnostic), m_data(data), m_users(users),
      m_notifier(notifier), m_runner(runner) {}

void MakeFundWorkbook(TAppContext& ctx, const TBatchModal& request) {
    TFundWorkbook(ctx.appDir(), ctx.diagnostic(), ctx.data(), ctx.users(), ctx.notifier(), ctx.runner())
        .MakeFundWorkbook(request, ctx.dialogs());
}

void TFundWorkbook::MakeFundWorkbook(const TBatchModal& request, TFileDialogs& dialogs) {
    const std::optional<std::string> chosen =
        dialogs.saveFile("另存为", FundFileName(request.JjName, Now()), "xlsx (*.xlsx)");
    // A cancelled save dialog ends here without any notice.
    if (!chosen) return;
    const TFundOutcome outcome = write(request, WithWorkbookExtension(*chosen));
    // The spreadsheet stays open for the user, as does the chart in the browser.
    if (!outcome.workbook.empty()) m_notifier.openWritten(outcome.workbook);
    if (!outcome.chartPage.empty()) m_notifier.openWritten(outcome.chartPage);
}

TFundOutcome TFundWorkbook::write(const TBatchModal& request, const std::string& path) {
    TFundOutcome outcome;
    // An existing file is never overwritten; the user has to choose another name.
    if (FileExists(path)) {
        outcome.error = "文件已存在，请更换文件名称！";
        m_notifier.notice(outcome.error);
        return outcome;
    }
    const std::string query = FundQuery(request);
    if (request.TrendAnalysis)
        writeTrend(request, query, path, outcome);
    else
        writeHotWords(request, query, path, outcome);
    return outcome;
}

std::string TFundWorkbook::hotWordList(const std::string& query, int itemCount) const {
    const TRequestResult got = m_data.KeysTool(query, "CKEY", itemCount, "ov_mds_chn_qikan");
    // A failed request counts as an empty list, which leaves that year's table empty instead of
    // stopping the workbook.
    return got.ok ? got.answer : std::string();
}

THotWordAnswers TFundWorkbook::askHotWords(const TBatchModal& request, const std::string& query) {
    THotWordAnswers answers;
    // One wait for all the years, so that the busy cursor does not flicker between them.
    m_runner.run([&] {
        // Year k of the span lands at answers.years[k], the order HotWordSheets reads them in.
        for (int year = request.BeginYear; year <= request.EndYear; ++year)
            answers.years.push_back(hotWordList(query + YearClause(year, year), request.ItemCount));
    });
    const std::string spanQuery = query + YearClause(request.BeginYear, request.EndYear);
    if (m_diagnostic) m_notifier.notice(spanQuery);
    m_runner.run([&] { answers.span = hotWordList(spanQuery, request.ItemCount); });
    return answers;
}

void TFundWorkbook::writeHotWords(const TBatchModal& request, const std::string& query,
                                  const std::string& path, TFundOutcome& outcome) {
    // The start time is taken before the lists are requested, so the logged interval covers both
    // the requests and the save.
    const std::string startTime = FundLogTime(Now());
    const THotWordAnswers answers = askHotWords(request, query);
    if (!save(HotWordSheets(request, answers), path, outcome)) return;
    const std::string logQuery = query + YearClause(request.BeginYear, request.EndYear);
    const std::string endTime = FundLogTime(Now());
    TResult<std::string> logged = std::string();
    // The log entry is written only after the workbook is saved. A log failure is reported through
    // the notifier but leaves the outcome's error empty.
    m_runner.run([&] { logged = m_data.FundSearchLog(m_users.user(), logQuery, startTime, endTime); });
    if (!logged) m_notifier.error(logged.error().text);
}

void TFundWorkbook::writeTrend(const TBatchModal& request, const std::string& query, const std::string& path,
                               TFundOutcome& outcome) {
    if (m_diagnostic) m_notifier.notice(query);
    TResult<std::string> asked = std::string();
    m_runner.run([&] {
        asked = m_data.NewFundReportFactory(m_users.user(), query, request.BeginYear, request.EndYear,
                                            request.TrendWords);
    });
    if (!asked) return m_notifier.error(asked.error().text);
    const std::string& answer = asked.value();
    // A blank answer ends the run with no workbook and no error.
    if (Trim(answer).empty()) return;
    std::vector<TTrendWord> words;
    try {
        // The span has EndYear - BeginYear + 1 years; each word must carry that many indexes, or
        // the parse throws.
        words = ReadTrendAnswer(answer, static_cast<size_t>(request.EndYear - request.BeginYear + 1));
    } catch (const TConvertError& e) {
        return fail(outcome, e.what());
    }
    if (!save({TrendSheet(request, words)}, path, outcome)) return;
    TChartPageResult page;
    m_runner.run([&] {
        page = WriteChartPage(m_appDir + "Html/", FolderOf(path), words, request.BeginYear, request.EndYear);
    });
    // Copied before ok is checked, so on failure the outcome still lists the files that were
    // written.
    outcome.chartFiles = page.written;
    if (!page.ok) return fail(outcome, page.error);
    outcome.chartPage = page.page;
}

bool TFundWorkbook::save(const std::vector<TFundSheet>& sheets, const std::string& path,
                         TFundOutcome& outcome) {
    bool saved = false;
    std::string error;
    m_runner.run([&] { saved = SaveFundWorkbook(sheets, path, &error); });
    if (!saved) {
        fail(outcome, error);
        return false;
    }
    outcome.workbook = path;
    return true;
}

void TFundWorkbook::fail(TFundOutcome& outcome, const std::string& text) {
    outcome.error = text;
    m_notifier.error(text);
}

} // namespace norix
