#pragma once
// The literature on a ClickHouse cluster: records spread over the shards by id, one local table
// per kind on each node and a Distributed table over them. Expressions become conditions over
// the records: key fields are looked up in the value postings, phrases in the token table and
// then checked against the record's token text, so that answers equal the embedded store's.

#include "ClickHouseClient.h"
#include "ClusterHitCache.h"
#include "LiteratureStore.h"
#include "LiveIndex.h"

#include <optional>

namespace norix::server {

struct TExprNode;
class TClickHouseHits;

/// The file of a data folder that names its cluster: the shard list on one line.
inline constexpr const char* kClusterFileName = "clickhouse";
/// The shard list that DIR/clickhouse names, none when the folder keeps its literature itself.
std::optional<std::vector<std::string>> ClusterOfDataFolder(const std::string& dataDir);

/// A text as the token columns (tk_title, tk_name, ...) hold it: its tokens, each with a blank
/// before and after ("数 据 \x01 挖 掘"), so that a phrase is a substring starting at a blank.
std::string TokenText(std::string_view text);

class TClickHouseStore : public TLiteratureStore {
public:
    /// `knowledgeBases`: the data folder's own store, which keeps the knowledge bases and the
    /// topic words beside the accounts (small, and read by look-ups the records do not need);
    /// it must outlive this store.
    TClickHouseStore(std::vector<std::string> shards, const TLiveIndex& knowledgeBases);

    std::array<uint32_t, kDatabaseCount> countByDatabase(const std::string& expression) const override;
    uint32_t count(const std::string& expression) const override;
    std::vector<TDocRow> page(const std::string& expression, uint32_t dbMask, TSortKey key, bool descending,
                              long long pageNo, long long perPage, uint32_t& total) const override;
    std::vector<std::pair<std::string, uint32_t>> facet(const std::string& expression, uint32_t dbMask,
                                                        TKeyField field, size_t size) const override;
    std::vector<std::vector<std::pair<std::string, uint32_t>>> facets(const std::string& expression,
                                                                      uint32_t dbMask,
                                                                      const std::vector<TKeyField>& fields,
                                                                      size_t size) const override;
    std::vector<std::string> complete(int kind, const std::string& prefix, size_t size) const override;
    void databaseTotals(std::array<uint32_t, kDatabaseCount>& all,
                        std::array<uint32_t, kDatabaseCount>& latestYear) const override;
    std::string english(const std::string& zh) const override;
    bool hasDisciplineCodes() const override;
    std::unique_ptr<TStoreHits> select(const std::string& expression) const override;
    std::unique_ptr<TStoreHits> select(const TExprNode& expression) const override;
    const TSearchIndex& knowledgeBases() const override;

    /// The condition over a record row that an expression stands for; throws TExprError.
    static std::string condition(const std::string& expression);
    static std::string condition(const TExprNode& expression);

private:
    static std::string clauseCondition(const TExprNode& clause);
    /// The hits of a condition over the records, evaluated once while it is asked often.
    std::unique_ptr<TClickHouseHits> hits(const std::string& condition) const;

    TClickHouseClient m_client;
    const TLiveIndex& m_knowledgeBases;
    mutable TClusterHitCache m_hitTables; ///< after m_client: its tables are dropped through it
};

} // namespace norix::server
