#pragma once
// norix-cli commands around follows and topic recommendation: `follows list|add|
// remove|url` works on the signed-in user's follows as the page "我的关注" does, and
// `recommend` prints the names the service recommends for a topic word.

#include <string>
#include <vector>

#include "CliContext.h"
#include "ReportCommands.h"

namespace CLI {
class App;
}

namespace norix::cli {

struct TFollowOptions {
    int tab = -1; ///< add: the report tab, 0 organization … 5 combined
    std::string org, person, topic, discipline, fund, fields, core;
    std::vector<std::string> captions; ///< remove
    std::string caption;               ///< url
    bool yes = false;                  ///< answer the confirmation with OK
    TSignInOptions signIn;
};

struct TRecommendOptions {
    std::string org, person; ///< the topic word, by the kind of names wanted
    TSignInOptions signIn;
};

/// The parsed `follows` command and its four subcommands.
struct TFollowCommands {
    CLI::App* follows = nullptr;
    CLI::App *list = nullptr, *add = nullptr, *remove = nullptr, *url = nullptr;
};

TFollowCommands AddFollowCommands(CLI::App& app, TFollowOptions& options);
CLI::App* AddRecommendCommand(CLI::App& app, TRecommendOptions& options);

int CmdFollows(TCliContext& ctx, const TFollowOptions& options, const TFollowCommands& commands);
int CmdRecommend(TCliContext& ctx, const TRecommendOptions& options);

} // namespace norix::cli
