/*
 * Answers questions about a set of hits with SQL sent through TClickHouseClient::select, and each
 * query filters m_rows by m_condition. since() and narrowed() build new hits with a longer
 * condition. They share the same client and hit table, so the table is kept while any of them
 * lives. A page takes two steps: records() first fetches only the page's ids in the wanted order,
 * then the full rows by an id list, and page() runs this beside the count query. Answers arrive as
 * TabSeparated fields parsed with ParseInt, and malformed counts or record rows throw
 * std::runtime_error.
 */
#include "ClickHouseHits.h"

#include "ClickHouseStore.h"
#include "TextUtil.h"

#include <algorithm>
#include <future>
#include <unordered_map>

namespace norix::server {

namespace {

std::string Number(long long n) {
    return std::to_string(n);
}

// Joins the set bits below kDatabaseCount as decimal numbers, so mask 0b101 gives "0,2" when
// kDatabaseCount exceeds 2. With no such bit set it returns "255", which keeps the IN list from
// being empty.
std::string DbList(uint32_t mask) {
    std::string out;
    for (int db = 0; db < kDatabaseCount; ++db)
        if (mask & (1u << db)) out += (out.empty() ? "" : ",") + Number(db);
    return out.empty() ? "255" : out;
}

/// A database number of an answer, none when it names no database.
std::optional<size_t> DatabaseAt(const std::string& field) {
    long long db = 0;
    if (!ParseInt(field, db) || db < 0 || db >= kDatabaseCount) return std::nullopt;
    return static_cast<size_t>(db);
}

// Throws on text that is not a number or is negative, so a bad count stops the answer rather than
// showing as zero.
uint32_t CountAt(const std::string& field) {
    long long n = 0;
    if (!ParseInt(field, n) || n < 0) throw std::runtime_error("ClickHouse: malformed count " + field);
    return static_cast<uint32_t>(n);
}

// The 13 fields come in the column order of the SELECT in records(). Numeric fields that fail to
// parse become 0, and the text columns are taken as they stand.
TDocRow RecordOfRow(const std::vector<std::string>& f) {
    if (f.size() != 13) throw std::runtime_error("ClickHouse: malformed record row");
    TDocRow r;
    long long v = 0;
    ParseInt(f[0], r.id);
    r.db = ParseInt(f[1], v) ? static_cast<int>(v) : 0;
    r.year = ParseInt(f[2], v) ? static_cast<int>(v) : 0;
    r.rn = ParseInt(f[3], v) ? static_cast<int>(v) : 0;
    r.ident = f[4];
    r.title = f[5];
    r.keywords = f[6];
    r.abstract = f[7];
    r.authors = f[8];
    r.teachers = f[9];
    r.orgs = f[10];
    r.journal = f[11];
    r.funds = f[12];
    return r;
}

} // namespace

TClickHouseHits::TClickHouseHits(const TClickHouseClient& client,
                                 std::shared_ptr<const TClusterHitTable> table, std::string rows,
                                 std::string localRows, std::string condition)
    : m_client(client), m_table(std::move(table)), m_rows(std::move(rows)), m_localRows(std::move(localRows)),
      m_condition(std::move(condition)) {}

// Condition "1" admits every row of the table. The rows are read through its Distributed name and,
// in subqueries, through its local name.
TClickHouseHits::TClickHouseHits(const TClickHouseClient& client,
                                 std::shared_ptr<const TClusterHitTable> table)
    : TClickHouseHits(client, table, table->all(), table->local(), "1") {}

// The mask clause comes first, so mask 0b11 over the initial hits gives "db IN (0,1) AND 1".
std::string TClickHouseHits::within(uint32_t dbMask) const {
    return "db IN (" + DbList(dbMask) + ") AND " + m_condition;
}

// An empty answer, an empty row or a non-numeric first field throws, and the message carries the
// first 40 characters of the query.
long long TClickHouseHits::single(const std::string& sql) const {
    const auto rows = m_client.select(sql);
    long long n = 0;
    if (rows.empty() || rows[0].empty() || !ParseInt(rows[0][0], n))
        throw std::runtime_error("ClickHouse: no answer to " + sql.substr(0, 40));
    return n;
}

std::array<uint32_t, kDatabaseCount> TClickHouseHits::countByDatabase() const {
    std::array<uint32_t, kDatabaseCount> counts{};
    // Databases with no rows keep the zero from value initialisation, and rows whose db is out of
    // range are skipped.
    for (const auto& row :
         m_client.select("SELECT db, count() FROM " + m_rows + " WHERE " + m_condition + " GROUP BY db"))
        if (row.size() == 2)
            if (const auto db = DatabaseAt(row[0])) counts[*db] = CountAt(row[1]);
    return counts;
}

std::map<int, std::array<uint32_t, kDatabaseCount>> TClickHouseHits::countByYear(uint32_t dbMask) const {
    std::map<int, std::array<uint32_t, kDatabaseCount>> perYear;
    // operator[] creates a zeroed array for each new year, so a year with hits in only some
    // databases shows 0 for the others.
    for (const auto& row : m_client.select("SELECT year, db, count() FROM " + m_rows + " WHERE " +
                                           within(dbMask) + " GROUP BY year, db")) {
        long long year = 0;
        if (row.size() != 3 || !ParseInt(row[0], year)) continue;
        if (const auto db = DatabaseAt(row[1])) perYear[static_cast<int>(year)][*db] = CountAt(row[2]);
    }
    return perYear;
}

int TClickHouseHits::latestYear() const {
    return static_cast<int>(single("SELECT max(year) FROM " + m_rows + " WHERE " + m_condition));
}

std::unique_ptr<TStoreHits> TClickHouseHits::since(int fromYear) const {
    // The year floor is clamped at 0, and the old condition is parenthesised so an OR inside it
    // cannot bind across the new AND: condition "1" and fromYear 2015 give "(1 AND year >= 2015)".
    return std::unique_ptr<TStoreHits>(
        new TClickHouseHits(m_client, m_table, m_rows, m_localRows,
                            "(" + m_condition + " AND year >= " + Number(std::max(fromYear, 0)) + ")"));
}

std::unique_ptr<TStoreHits> TClickHouseHits::narrowed(const TExprNode& expression) const {
    // The expression's clauses need the records' tokens and postings: over the records, with
    // the kept hits as one more condition.
    const std::string kept = m_rows != "doc"
                                 ? "id IN (SELECT id FROM " + m_localRows + " WHERE " + m_condition + ")"
                                 : m_condition;
    return std::unique_ptr<TStoreHits>(
        new TClickHouseHits(m_client, m_table, "doc", "doc_local",
                            "(" + kept + " AND " + TClickHouseStore::condition(expression) + ")"));
}

std::vector<std::pair<std::string, uint32_t>> TClickHouseHits::facet(uint32_t dbMask, TKeyField field,
                                                                     size_t size) const {
    // facets() sizes its result to the field count even when size is 0, so front() always has a
    // list.
    return facets(dbMask, {field}, size).front();
}

std::vector<std::vector<std::pair<std::string, uint32_t>>>
TClickHouseHits::facets(uint32_t dbMask, const std::vector<TKeyField>& fields, size_t size) const {
    std::vector<std::vector<std::pair<std::string, uint32_t>>> lists(fields.size());
    // Nothing is queried when no rows or fields are asked for, and the lists stay empty.
    if (size == 0 || fields.empty()) return lists;
    std::string wanted;
    // Fields are sent as their enum numbers, for example "3,7", and the answer names the field by
    // the same number.
    for (TKeyField field : fields)
        wanted += (wanted.empty() ? "" : ",") + Number(static_cast<int>(field));
    // The postings and the records of one id share a shard: each shard joins its own rows, and
    // one query serves every group, so that the expression is evaluated once.
    const std::string sql = "SELECT field, value, count() AS n FROM post PREWHERE doc IN (SELECT id FROM " +
                            m_localRows + " WHERE " + within(dbMask) + ") WHERE field IN (" + wanted +
                            ") GROUP BY field, value ORDER BY field, n DESC, value ASC LIMIT " +
                            Number(static_cast<long long>(size)) + " BY field";
    // LIMIT n BY field keeps the top `size` values per field, with equal counts ordered by value.
    // Fields absent from the answer get an empty list through operator[], and a field asked for
    // twice gets the same list twice.
    std::map<long long, std::vector<std::pair<std::string, uint32_t>>> byField;
    for (const auto& row : m_client.select(sql)) {
        long long field = 0;
        if (row.size() == 3 && ParseInt(row[0], field)) byField[field].emplace_back(row[1], CountAt(row[2]));
    }
    for (size_t i = 0; i < fields.size(); ++i)
        lists[i] = byField[static_cast<int>(fields[i])];
    return lists;
}

std::vector<TDocRow> TClickHouseHits::records(const std::string& order, unsigned long long first,
                                              unsigned long long count, uint32_t dbMask) const {
    // The page's ids first: sorting whole rows would read every text column of every match.
    // The rows are then asked for by a list of ids, which the shards find by their primary key
    // (a GLOBAL IN of the same subquery reads every row's texts instead).
    std::vector<std::string> ids;
    for (const auto& row :
         m_client.select("SELECT id FROM " + m_rows + " WHERE " + within(dbMask) + " ORDER BY " + order +
                         " LIMIT " + std::to_string(first) + ", " + std::to_string(count)))
        if (!row.empty()) ids.push_back(row[0]);
    // An empty page skips the second query, whose id list would otherwise be empty.
    if (ids.empty()) return {};
    std::unordered_map<std::string, TDocRow> found;
    // Rows are keyed by the id text, so they match the first query's ids only when both answers
    // print ids the same way. A duplicate id keeps its first row.
    for (const auto& f :
         m_client.select("SELECT id, db, year, rn, ident, title, keywords, abstract, authors, "
                         "teachers, orgs, journal, funds FROM doc WHERE id IN (" +
                         Join(ids, ",") + ")"))
        found.emplace(f.empty() ? std::string() : f[0], RecordOfRow(f));
    std::vector<TDocRow> rows;
    // Rows are emitted in the id order of the first query, which carries the sort, and not in the
    // order of the second answer.
    for (const std::string& id : ids) {
        const auto it = found.find(id);
        // A record that vanished between the two queries would make a wrong page.
        if (it == found.end()) throw TStoreUnavailable("record " + id + " not found on its shard");
        rows.push_back(std::move(it->second));
    }
    return rows;
}

std::vector<TDocRow> TClickHouseHits::page(uint32_t dbMask, TSortKey key, bool descending, long long pageNo,
                                           long long perPage, uint32_t& total) const {
    // "id DESC" ends every order with a unique column, as records() requires, so pages do not
    // overlap on equal years or rn.
    const std::string order =
        std::string(key == TSortKey::Year ? "year" : "rn") + (descending ? " DESC" : " ASC") + ", id DESC";
    const bool wanted = pageNo >= 0 && perPage > 0;
    // A negative page or a non-positive page size asks only for the total, and no rows are
    // fetched.
    const unsigned long long first =
        wanted ? static_cast<unsigned long long>(pageNo) * static_cast<unsigned long long>(perPage) : 0;
    // The count and the page's rows are two queries; asked together, they cost the time of one.
    std::future<std::vector<TDocRow>> rows;
    if (wanted)
        rows = std::async(std::launch::async, [&] {
            return records(order, first, static_cast<unsigned long long>(perPage), dbMask);
        });
    const long long n = single("SELECT count() FROM " + m_rows + " WHERE " + within(dbMask));
    total = static_cast<uint32_t>(n);
    if (!wanted) return {};
    std::vector<TDocRow> page = rows.get();
    // A page starting past the total is empty: pageNo 3 with 20 per page and a total of 50 gives
    // first = 60, and the fetched rows are dropped.
    if (pageNo >= n || first >= static_cast<unsigned long long>(n)) return {};
    return page;
}

// "id" is the unique order column that records() needs, and a zero count asks nothing of the
// cluster.
std::vector<TDocRow> TClickHouseHits::inIdOrder(uint32_t dbMask, size_t first, size_t count) const {
    if (count == 0) return {};
    return records("id", first, count, dbMask);
}

} // namespace norix::server
