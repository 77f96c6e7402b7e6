#pragma once
// norix-cli commands that generate reports: `batch` runs a batch list (and can
// watch the messaging service), `report` runs one report.

#include <map>
#include <optional>
#include <string>

#include "CliContext.h"
#include "Password.h"

namespace CLI {
class App;
}

namespace norix::cli {

/// Whom the report commands sign in as: --user with a password from one of its
/// sources, else the IP sign-in, else the saved credentials.
struct TSignInOptions {
    std::optional<std::string> user;
    TPasswordSources password;
};

struct TBatchOptions {
    std::string list; ///< empty: BatchList.txt of the application folder
    std::string out;
    bool watch = false;
    TSignInOptions signIn;
};

struct TReportOptions {
    std::string type;                          ///< 1 to 6 (names are turned into numbers)
    std::map<std::string, std::string> values; ///< subject and limit options by name
    std::string recommended = "yes";
    std::string out;
    bool force = false; ///< replace an existing report instead of numbering the new one
    TSignInOptions signIn;
};

/// Adds --user, --password-stdin and --password to a command that signs in.
void AddSignInOptions(CLI::App& command, TSignInOptions& options);
/// Signs in as the options say; false with the exit code in `code` when that failed.
bool SignIn(TCliContext& ctx, const TSignInOptions& options, int& code);

/// Adds `batch` to `app`, filling `options` when parsed.
CLI::App* AddBatchCommand(CLI::App& app, TBatchOptions& options);
/// Adds `report` to `app`, filling `options` when parsed.
CLI::App* AddReportCommand(CLI::App& app, TReportOptions& options);

int CmdBatch(TCliContext& ctx, const TBatchOptions& options);
/// `command` is the parsed `report` command: it tells which options were given.
int CmdReport(TCliContext& ctx, const TReportOptions& options, const CLI::App& command);

} // namespace norix::cli
