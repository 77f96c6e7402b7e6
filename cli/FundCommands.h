#pragma once
// norix-cli fund: the fund trend workbook without windows.

#include <optional>
#include <string>

#include "CliContext.h"
#include "ReportCommands.h"

namespace CLI {
class App;
}

namespace norix::cli {

struct TFundOptions {
    std::string fund, topic, org, discipline;
    int from = 0, to = 0;
    int items = 50;
    /// Given: the trend workbook for these words; absent: the hot-word workbook.
    std::optional<std::string> trend;
    std::string out;
    TSignInOptions signIn;
};

/// Adds `fund` to `app`, filling `options` when parsed.
CLI::App* AddFundCommand(CLI::App& app, TFundOptions& options);
/// Writes the workbook (and the chart page of a trend workbook) and prints the paths written.
int CmdFund(TCliContext& ctx, const TFundOptions& options);

} // namespace norix::cli
