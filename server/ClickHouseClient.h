#pragma once
// ClickHouse's HTTP interface over libcurl: queries to a cluster of shards, each named by its
// base address. Queries go to the first shard, whose Distributed tables reach the others.

#include <string>
#include <vector>

namespace norix::server {

class TClickHouseClient {
public:
    /// `shards`: base addresses ("http://127.0.0.1:8123/"), at least one.
    explicit TClickHouseClient(std::vector<std::string> shards);

    size_t shardCount() const { return m_shards.size(); }
    const std::vector<std::string>& shards() const { return m_shards; }

    /// Runs a SELECT on the first shard; the rows of its TabSeparated answer.
    /// Throws TStoreUnavailable when a shard cannot be reached, std::runtime_error otherwise.
    std::vector<std::vector<std::string>> select(const std::string& sql) const;
    /// Runs a SELECT on one shard (its own tables and system tables).
    std::vector<std::vector<std::string>> selectOn(size_t shard, const std::string& sql) const;
    /// Runs a statement (DDL) on one shard.
    void execute(size_t shard, const std::string& sql) const;
    /// Inserts TabSeparated rows into `table` of one shard, in one block.
    void insert(size_t shard, const std::string& table, const std::string& rows) const;

private:
    std::string post(size_t shard, const std::string& query, const std::string& body) const;

    std::vector<std::string> m_shards;
    std::string m_settings; ///< URL parameters every request carries
};

/// The shard list as the command line and the data folder write it: addresses joined by ",".
std::vector<std::string> ParseShardList(const std::string& text);

} // namespace norix::server
