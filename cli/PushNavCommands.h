#pragma once
// norix-cli commands around the report forms: `push` lists the service's hot
// words for a topic as the keyword push wizard asks for them, `navigate` lists
// the names the navigation dialog offers, or the discipline tree.

#include <optional>
#include <string>

#include "CliContext.h"
#include "ReportCommands.h"

namespace CLI {
class App;
}

namespace norix::cli {

struct TPushOptions {
    std::string expression;
    std::string fields;     ///< search fields such as TITLE,KEYWORD; empty for the default
    std::string discipline; ///< the discipline field
    std::string core;       ///< core-journal codes such as 1,3
    bool fund = false;
    bool recent = false;
    TSignInOptions signIn;
};

struct TNavigateOptions {
    int kind = 0;
    std::string text;
    TSignInOptions signIn;
};

struct TPushNavCommands {
    CLI::App* push;
    CLI::App* navigate;
};

/// Adds `push` and `navigate` to `app`, filling the options when parsed.
TPushNavCommands AddPushNavCommands(CLI::App& app, TPushOptions& push, TNavigateOptions& navigate);
/// Runs whichever of the two was given; nothing when neither was.
std::optional<int> RunPushNavCommands(TCliContext& ctx, const TPushNavCommands& commands,
                                      const TPushOptions& push, const TNavigateOptions& navigate);

int CmdPush(TCliContext& ctx, const TPushOptions& options);
int CmdNavigate(TCliContext& ctx, const TNavigateOptions& options);

} // namespace norix::cli
