#pragma once
// norix-cli commands that generate reports: `batch` runs a batch list (and can
// watch the messaging service), `report` runs one report.

#include <string>
#include <vector>

#include "CliContext.h"

namespace norix::cli {

/// batch [--list FILE] --out DIR [--watch] [--user U --password P]
int CmdBatch(TCliContext& ctx, std::vector<std::string> args);
/// report --type N [subject and limit options] --out FILE [--user U --password P]
int CmdReport(TCliContext& ctx, std::vector<std::string> args);

} // namespace norix::cli
