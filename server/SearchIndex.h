#pragma once
// The query engine over one store: translates parsed expressions clause by clause into
// parameterized SQL, combines the clause results as id sets, and answers counts, record
// pages, facets and completions from compact arrays held in memory.

#include "Bitset.h"
#include "Catalog.h"
#include "Database.h"
#include "Expression.h"
#include "QueryCache.h"
#include "TextIndex.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace norix::server {

/// What an expression searches.
enum class TTarget { Docs, Orgs, Experts, Funds };

/// The SQL of one clause: a constant statement text and the values bound to ?1, ?2, ...
/// The statement yields record ids, or ids that the in-memory posting lists turn into
/// record ids (`expand`). Clauses answered from memory (YEAR, RN) have an empty statement.
struct TClauseSql {
    enum class Expand { None, Values, Orgs, Funds };
    std::string sql;
    std::vector<std::string> params;
    Expand expand = Expand::None;
};

/// Translates one clause; throws TExprError for a field or value form the target lacks.
TClauseSql TranslateClause(TTarget target, const TExprNode& clause);
/// Whether `name` is a field of the target (used while parsing).
bool IsDocField(const std::string& name);
bool IsKbField(const std::string& name);

/// One stored record as the record pages show it.
struct TDocRow {
    long long id = 0;
    int db = 0, year = 0, rn = 0;
    std::string ident, title, keywords, abstract, authors, teachers, orgs, journal, funds;
};

/// A knowledge-base entry (organization, expert or fund).
struct TKbRow {
    long long id = 0;
    std::string name;
    std::vector<std::string> variants; ///< organizations and funds: other current names
    std::vector<std::string> oldNames; ///< organizations: former names
    std::vector<std::string> orgs;     ///< experts: their organizations
};

enum class TSortKey { Year, Cited };

/// Rows one expression may read: enough for a report topic of hundreds of terms, where each
/// term matches a few per cent of the records, not for thousands that each match most of them.
inline constexpr long long kMinEvaluationRows = 1'000'000;
inline constexpr long long kEvaluationRowsPerRecord = 8;

class TSearchIndex {
public:
    /// Opens the store and loads the in-memory arrays; throws TDbError. Without `textInMemory`
    /// phrase clauses go to the full-text tables (the reference the in-memory texts must equal).
    explicit TSearchIndex(std::string path, bool textInMemory = true);

    /// The index of the store as it is now, built from `base` (an index of the same store) and
    /// the changes the imports since base's generation logged, reading none of the records
    /// base holds; null when the logs do not cover those imports (load the store whole then).
    /// Answers exactly as a freshly loaded index of the store would. Throws TDbError.
    static std::unique_ptr<const TSearchIndex> updated(const TSearchIndex& base);

    const std::string& path() const { return m_path; }
    /// The store's import generation this index shows.
    long long generation() const { return m_generation; }
    uint32_t docCount() const { return m_docCount; }

    /// Parses and evaluates; throws TExprError on a syntax error, and when the expression would
    /// read more rows than its budget (kMinEvaluationRows + kEvaluationRowsPerRecord a record).
    TBitset evaluate(TTarget target, const std::string& expression) const;
    TBitset evaluate(TTarget target, const TExprNode& node) const;

    std::array<uint32_t, kDatabaseCount> countByDatabase(const TBitset& hits) const;
    /// Ids of one page (from 0) of the hits inside `dbMask`, sorted; `total` gets all such hits.
    std::vector<uint32_t> page(const TBitset& hits, uint32_t dbMask, TSortKey key, bool descending,
                               long long pageNo, long long perPage, uint32_t& total) const;
    /// The `size` most frequent values of a key field among the hits inside `dbMask`,
    /// most frequent first (ties by value).
    std::vector<std::pair<std::string, uint32_t>> facet(const TBitset& hits, uint32_t dbMask, TKeyField field,
                                                        size_t size) const;
    /// Up to `size` completions (0 keywords, 1 organizations, 2 funds) starting with `prefix`
    /// (case folded), most frequent first.
    std::vector<std::string> complete(int kind, const std::string& prefix, size_t size) const;
    /// Topic words that contain `text` (case folded), most frequent first.
    std::vector<std::string> wordsContaining(const std::string& text, size_t size) const;

    std::vector<TDocRow> fetchDocs(const std::vector<uint32_t>& ids) const;
    std::vector<TKbRow> fetchKb(TTarget target, const std::vector<uint32_t>& ids) const;
    /// Experts of exactly this name.
    std::vector<TKbRow> expertsNamed(const std::string& name) const;
    uint32_t kbCount(TTarget target) const;
    std::string meta(const std::string& key) const;
    /// English form of a Chinese topic word, empty when unknown.
    std::string english(const std::string& zh) const;
    int yearOf(uint32_t id) const { return m_year[id]; }
    int dbOf(uint32_t id) const { return m_db[id]; }
    uint32_t citedOf(uint32_t id) const { return m_rn[id]; }

    /// The calling thread's own connection to the store.
    TDatabase& connection() const;

private:
    struct TFacetArrays {
        std::vector<uint32_t> offsets; ///< per doc id, into values
        std::vector<uint32_t> values;  ///< val ids
    };
    struct TWord {
        std::string fold, word;
        long long freq;
    };

    explicit TSearchIndex(const std::string& path, std::nullptr_t) : m_path(path) {}
    void load(bool textInMemory);
    bool loadChanges(const TSearchIndex& base);
    /// Reads (id, db, year, rn[, title, keywords, abstract]) rows of records.
    void readDocs(TStatement& st);
    /// Reads (id, field, value) rows of the val table into m_values and m_valSlot.
    void readValues(TStatement& st);
    /// The per-database sets and the sort orders, from m_db, m_year and m_rn.
    void buildRecordOrder();
    /// The facet arrays, from the posting lists.
    void buildFacets();
    /// Completion words, translations and knowledge-base sizes: small tables read whole.
    void loadSmallTables(TDatabase& db);
    /// The lists of `base` for keys 0..keys-1 with the sorted (key, record) pairs `added` merged
    /// in; pairs outside the keys or records are left out, as a load leaves them out.
    static TFacetArrays mergeLinks(const TFacetArrays& base,
                                   const std::vector<std::pair<uint32_t, uint32_t>>& added, size_t keys,
                                   uint32_t docCount);
    /// The hits that lie inside `dbMask`.
    TBitset inDatabases(const TBitset& hits, uint32_t dbMask) const;
    TBitset evaluateWithin(TTarget target, const TExprNode& node, long long& budget) const;
    /// Sets in `out` the records with a year whose `values` entry lies in [from, to].
    template <class T>
    void setInRange(const std::vector<T>& values, long long from, long long to, TBitset& out) const;
    void resolveClause(TTarget target, const TExprNode& clause, TBitset& out, long long& budget) const;
    static int facetSlot(TKeyField field);

    std::string m_path;
    long long m_generation = 0;
    uint32_t m_docCount = 0;
    std::vector<uint8_t> m_db;
    std::vector<uint16_t> m_year;
    std::vector<uint32_t> m_rn;
    /// The records of each database, so that counts per database are popcounts.
    std::array<TBitset, kDatabaseCount> m_inDatabase;
    /// Record ids by year and by times cited, largest first, ties newest record first: a page
    /// of many hits is the first hits met in this order.
    std::array<std::vector<uint32_t>, 2> m_descending;
    std::vector<std::string> m_values;                  ///< val id -> value
    std::vector<int8_t> m_valSlot;                      ///< val id -> facet slot (-1: none)
    std::array<TFacetArrays, 7> m_facets;               ///< values numbered within their field
    std::array<std::vector<uint32_t>, 7> m_facetValues; ///< per field: value number -> val id
    /// Posting lists held in memory: value id -> records, organization id -> records,
    /// fund id -> records (CSR form), so that common values cost no SQL row per record.
    TFacetArrays m_valueDocs, m_orgDocs, m_fundDocs;
    /// Titles, keywords and abstracts for phrase clauses; null when they did not fit.
    std::unique_ptr<TTextIndex> m_text;
    std::array<std::vector<TWord>, 3> m_words;
    std::array<uint32_t, 3> m_kbCounts{};
    std::unordered_map<std::string, std::string> m_english;
    mutable TQueryCache m_recent{16};
};

} // namespace norix::server
