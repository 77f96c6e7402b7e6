#pragma once
// norix-cli commands around the report fields: `similar-orgs` and `person-orgs`
// show what organization widening would offer, `suggest` what the input
// suggestion list would show for a field's text.

#include <optional>
#include <string>

#include "CliContext.h"
#include "ReportCommands.h"

namespace CLI {
class App;
}

namespace norix::cli {

struct TSelectOptions {
    std::string names;  ///< similar-orgs: organization names, "+" between names
    std::string person; ///< person-orgs: the person's name
    int kind = 0;       ///< suggest: 0 keywords, 1 organizations, 2 funds, 3 keyword push
    std::string text;   ///< suggest: the field's text
    TSignInOptions signIn;
};

/// The three commands, to tell which one was given.
struct TSelectCommands {
    CLI::App *similar = nullptr, *person = nullptr, *suggest = nullptr;
};

/// Adds `similar-orgs`, `person-orgs` and `suggest` to `app`, filling `options` when parsed.
TSelectCommands AddSelectCommands(CLI::App& app, TSelectOptions& options);
/// Runs the one of them that was given; nothing when none was.
std::optional<int> CmdSelect(TCliContext& ctx, const TSelectCommands& commands,
                             const TSelectOptions& options);

} // namespace norix::cli
