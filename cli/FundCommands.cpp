/*
 * Adds and runs the `fund` subcommand. The parsed options become a fund report request, and that
 * request is checked first. The output folder is confirmed next, and the user is signed in only
 * after both checks pass. Then the workbook is written. AddFundCommand must have filled the
 * options before CmdFund reads them. CmdFund prints each written path to standard output and maps
 * the outcome to an exit code.
 */
#include "FundCommands.h"

#include <CLI/CLI.hpp>

#include <iostream>

#include "base/BlockingRunner.h"
#include "base/FileUtil.h"
#include "report/BatchModal.h"
#include "report/FundWorkbook.h"
#include "report/ReportNames.h"

namespace norix::cli {

namespace {

// Copies the options field by field into a fund request. An absent --trend turns trend analysis
// off and leaves the trend words empty. A --trend given with an empty value still turns trend
// analysis on, because only has_value is tested.
TBatchModal FundRequest(const TFundOptions& o) {
    TBatchModal q;
    q.ReportType = rkFund;
    q.JjName = o.fund;
    q.ZtName = o.topic;
    q.JgName = o.org;
    q.XkName = o.discipline;
    q.TrendAnalysis = o.trend.has_value();
    q.TrendWords = o.trend.value_or("");
    q.BeginYear = o.from;
    q.EndYear = o.to;
    q.ItemCount = o.items;
    return q;
}

} // namespace

CLI::App* AddFundCommand(CLI::App& app, TFundOptions& o) {
    CLI::App* c = app.add_subcommand(
        "fund",
        "write a fund's hot-word workbook (.xlsx), or with --trend its trend workbook and chart page; "
        "prints the paths written");
    c->add_option("--fund", o.fund, "fund name(s), an expression such as \"A OR B\"")->type_name("TEXT");
    c->add_option("--topic", o.topic, "topic keywords")->type_name("TEXT");
    c->add_option("--org", o.org, "organization name(s)")->type_name("TEXT");
    c->add_option("--discipline", o.discipline, "discipline code(s), such as TP3")->type_name("CODE");
    c->add_option("--from", o.from, "first year")->required()->type_name("YEAR");
    c->add_option("--to", o.to, "last year (may equal --from)")->required()->type_name("YEAR");
    c->add_option("--items", o.items, "hot words per list (default 50)")
        ->type_name("N")
        ->check(CLI::Range(1, 400).description("1 to 400"));
    c->add_option("--trend", o.trend,
                  "the words whose recommendation index to follow year by year; writes the trend workbook "
                  "and, beside it, data.html, chart.min.js, data.xml and data.js")
        ->type_name("WORDS");
    c->add_option("--out", o.out, "the workbook to write; an existing file is never replaced")
        ->required()
        ->type_name("FILE.xlsx");
    AddSignInOptions(*c, o.signIn);
    return c;
}

int CmdFund(TCliContext& ctx, const TFundOptions& o) {
    const TBatchModal request = FundRequest(o);
    if (const std::string problem = FundRequestProblem(request); !problem.empty()) {
        std::cerr << "norix-cli: " << problem << "\n";
        return ExitUsage;
    }
    // A bare file name such as report.xlsx has no folder part, so the current folder is checked
    // instead.
    const std::string folder = FolderOf(o.out).empty() ? "." : FolderOf(o.out);
    if (!DirectoryExists(folder)) {
        std::cerr << "norix-cli: no such folder: " << folder << "\n";
        return ExitFailure;
    }
    int code = ExitOk;
    // Signing in comes only after the request and folder checks, so a usage mistake never reaches
    // the service. When SignIn fails it sets `code`, which is returned as is.
    if (!SignIn(ctx, o.signIn, code)) return code;

    TFundWorkbook workbook(ctx.session.appDir(), ctx.session.diagnostic(), ctx.session.data(),
                           ctx.session.users(), ctx.notifier, InlineRunner());
    const TFundOutcome outcome = workbook.write(request, o.out);
    // The paths are printed before the error check, so whatever was written is still listed when
    // the run ended with an error.
    if (!outcome.workbook.empty()) std::cout << outcome.workbook << "\n";
    for (const std::string& file : outcome.chartFiles)
        std::cout << file << "\n";
    if (!outcome.error.empty()) return ExitFailure;
    // No error but no workbook path means the run finished without writing anything. The message
    // puts this down to missing trend data, and it exits ExitIncomplete rather than ExitFailure.
    if (outcome.workbook.empty()) {
        std::cerr << "norix-cli: nothing written: the service gave no trend data for these words\n";
        return ExitIncomplete;
    }
    return ExitOk;
}

} // namespace norix::cli
