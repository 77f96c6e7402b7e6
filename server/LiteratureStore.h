#pragma once
// Where the literature and the knowledge bases live, as the request handlers see it: the
// embedded store (SQLite with in-memory arrays) or a ClickHouse cluster. Accounts, follows and
// messaging stay in the data folder's SQLite file either way.

#include "Catalog.h"
#include "SearchIndex.h"
#include "StoreHits.h"

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace norix::server {

/// The store cannot answer now (a shard is down): the request fails as "come back later".
class TStoreUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The store does not answer this kind of request (yet): refused rather than answered wrongly.
class TNotServed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TLiteratureStore {
public:
    virtual ~TLiteratureStore() = default;

    /// Records of each database that the expression matches; throws TExprError on a bad expression.
    virtual std::array<uint32_t, kDatabaseCount> countByDatabase(const std::string& expression) const = 0;
    /// Records matching the expression in all databases.
    virtual uint32_t count(const std::string& expression) const = 0;
    /// One page (from 0) of the matches inside `dbMask`, sorted by `key` (ties: newest id first);
    /// `total` gets all such matches.
    virtual std::vector<TDocRow> page(const std::string& expression, uint32_t dbMask, TSortKey key,
                                      bool descending, long long pageNo, long long perPage,
                                      uint32_t& total) const = 0;
    /// The `size` most frequent values of a key field among the matches inside `dbMask`, most
    /// frequent first, ties by value (byte order).
    virtual std::vector<std::pair<std::string, uint32_t>>
    facet(const std::string& expression, uint32_t dbMask, TKeyField field, size_t size) const = 0;
    /// facet() for several fields at once, one list per field in their order. A store that
    /// pays per question (a cluster) answers them together.
    virtual std::vector<std::vector<std::pair<std::string, uint32_t>>>
    facets(const std::string& expression, uint32_t dbMask, const std::vector<TKeyField>& fields,
           size_t size) const {
        std::vector<std::vector<std::pair<std::string, uint32_t>>> lists;
        for (TKeyField field : fields)
            lists.push_back(facet(expression, dbMask, field, size));
        return lists;
    }
    /// Up to `size` completions (0 keywords, 1 organizations, 2 funds) starting with `prefix`.
    virtual std::vector<std::string> complete(int kind, const std::string& prefix, size_t size) const = 0;
    /// Records of each database (`all`), and of each database in the latest year that any record
    /// has (`latestYear`).
    virtual void databaseTotals(std::array<uint32_t, kDatabaseCount>& all,
                                std::array<uint32_t, kDatabaseCount>& latestYear) const = 0;
    /// English form of a Chinese topic word, empty when unknown.
    virtual std::string english(const std::string& zh) const = 0;
    /// Whether any record carries a discipline code. Imported records often have none: a
    /// discipline chapter over them could only ever show that nothing matched.
    virtual bool hasDisciplineCodes() const = 0;
    /// The records the expression matches, for requests that ask several things of them;
    /// throws TExprError on a bad expression.
    virtual std::unique_ptr<TStoreHits> select(const std::string& expression) const = 0;
    virtual std::unique_ptr<TStoreHits> select(const TExprNode& expression) const = 0;
    /// The knowledge bases (organizations, experts, funds) and the topic words, for look-ups
    /// whose target is not the records; its records are not the store's.
    virtual const TSearchIndex& knowledgeBases() const = 0;
};

} // namespace norix::server
