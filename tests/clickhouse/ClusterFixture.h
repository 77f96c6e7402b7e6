#pragma once
// A two-shard ClickHouse cluster started once per test run with scripts/cluster, and two data
// folders built by norix-server init from the same demo seed: one embedded, one on the cluster.

#include "Service.h"

#include <memory>
#include <string>

namespace norix::server::test {

/// Why the cluster tests cannot run here, empty when they can.
std::string MissingClickHouse();

struct TDemoPair {
    std::string dir;    ///< holds cluster/, embedded/ and clickhouse/
    std::string shards; ///< the line scripts/cluster printed, without "shards="
    std::unique_ptr<TService> embedded, cluster;
    ~TDemoPair();
};

/// The pair, built on first use (3000 records, seed 7).
TDemoPair& DemoPair();

/// Stops node `k` (from 1) of the pair's cluster and waits until it is gone.
void StopNode(const TDemoPair& pair, int k);
/// Starts node `k` again from its configuration and waits until it answers.
void StartNode(const TDemoPair& pair, int k);

/// `text` as one word of a shell command line.
std::string Quoted(const std::string& text);
/// Runs a command through the shell; its standard output, and its exit status in `status`.
std::string RunCommand(const std::string& command, int& status);

} // namespace norix::server::test
