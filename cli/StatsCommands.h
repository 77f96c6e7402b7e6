#pragma once
// norix-cli commands of the output statistics: `stats` counts a subject in the
// nine databases, `records` lists one page of a database, `facets` lists a
// facet group's values and `segment` splits free text into words.

#include <optional>
#include <string>

#include "CliContext.h"
#include "ReportCommands.h"

namespace CLI {
class App;
}

namespace norix::cli {

struct TStatsOptions {
    std::string key = "k2.1.1";
    std::string expression;
    std::string second, topicLimit, discipline, fields, core, journals, conferences;
    bool english = false;
    TSignInOptions signIn;
};

struct TRecordsOptions {
    int slot = 0;
    std::string query;
    std::string key = "k2.1.1";
    long long page = 0;
    std::string sort = "YEAR.D";
    std::string value; ///< GROUP=NAME
    int other = 0;     ///< a group whose unlisted values are wanted
    TSignInOptions signIn;
};

struct TFacetsOptions {
    int slot = 0;
    std::string query;
    int group = 1;
    std::string key = "k2.1.1";
    TSignInOptions signIn;
};

struct TSegmentOptions {
    std::string text;
    TSignInOptions signIn;
};

/// The four commands with their options, to tell which one was given.
struct TStatsCommands {
    TStatsOptions stats;
    TRecordsOptions records;
    TFacetsOptions facets;
    TSegmentOptions segment;
    CLI::App *statsCommand = nullptr, *recordsCommand = nullptr, *facetsCommand = nullptr,
             *segmentCommand = nullptr;
};

/// Adds `stats`, `records`, `facets` and `segment` to `app`.
void AddStatsCommands(CLI::App& app, TStatsCommands& commands);
/// Runs the one of them that was given; nothing when another command was.
std::optional<int> RunStatsCommands(TCliContext& ctx, const TStatsCommands& commands);

int CmdStats(TCliContext& ctx, const TStatsOptions& options);
int CmdRecords(TCliContext& ctx, const TRecordsOptions& options);
int CmdFacets(TCliContext& ctx, const TFacetsOptions& options);
int CmdSegment(TCliContext& ctx, const TSegmentOptions& options);

} // namespace norix::cli
