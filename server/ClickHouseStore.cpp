/*
 * Turns parsed search expressions into SQL conditions over record rows and answers the
 * literature-store questions through TClickHouseHits built on them. Year and rn clauses become
 * ranges, key fields become lookups in post_local, and text fields become phrase conditions. A
 * phrase condition narrows by exact token lookups and then checks the phrase as a substring of the
 * token text columns, and organisation or fund names go through link tables. condition() combines
 * clauses recursively. hits() asks m_hitTables for a table for the condition together with the
 * knowledge-base store's generation, while completion, English names and knowledge-base access go
 * to the local TLiveIndex.
 */
#include "ClickHouseStore.h"

#include "ClickHouseHits.h"
#include "ClickHouseText.h"
#include "Expression.h"
#include "TextUtil.h"
#include "Tokenizer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace norix::server {

namespace {

/// Phrases are narrowed by this many of their tokens (the longest first) before the check
/// against the token text; each more costs a lookup and rarely removes much.
constexpr size_t kNarrowingTokens = 3;

/// Expressions whose hits stay on the cluster: a dialog's count, page and facets, a report's
/// chapters, with room for a few users at once.
constexpr size_t kKeptHitTables = 16;

// The numbers are the col values of the token tables and are 1-based positions in
// TTextIndex::columns.
enum TTokenColumn { Title = 1, Keyword = 2, Abstract = 3 };

std::string Number(long long n) {
    return std::to_string(n);
}

/// Where a text's tokens are looked up (the rows before "col IN"), and the columns that hold
/// the token text of each indexed column (col 1, 2, ...).
struct TTextIndex {
    const char* table; ///< the rows with the token text
    const char* tokens;
    std::vector<const char*> columns;
};

// The `tokens` text ends in "WHERE" or "AND", so TokenLookup can append "col IN (...)" directly.
// The organisation and fund tables share kbtok_local and are told apart by kind.
const TTextIndex kDocText{"doc_local", "tok_local WHERE", {"tk_title", "tk_keyword", "tk_abstract"}};
const TTextIndex kOrgText{"org_local", "kbtok_local WHERE kind = 1 AND", {"tk_name", "tk_oldname"}};
const TTextIndex kFundText{"fund_local", "kbtok_local WHERE kind = 2 AND", {"tk_name"}};

/// Rows with a token among `columns` equal to (or, with `prefix`, beginning with) `token`.
std::string TokenLookup(const TTextIndex& index, const std::vector<int>& columns, const std::string& token,
                        bool prefix) {
    // For columns {1,2} and an exact token, the result is "id IN (SELECT doc FROM tok_local WHERE
    // col IN (1,2) AND token = <quoted token>)".
    std::string cols;
    for (int c : columns)
        cols += (cols.empty() ? "" : ",") + Number(c);
    // UTF-8 text never holds the byte 0xFF, so the range from the token up to token + "\xFF" takes
    // every token that begins with it.
    const std::string match =
        prefix ? "token >= " + SqlString(token) + " AND token < " + SqlString(token + "\xFF")
               : "token = " + SqlString(token);
    return "id IN (SELECT doc FROM " + std::string(index.tokens) + " col IN (" + cols + ") AND " + match +
           ")";
}

/// A phrase in any of `columns`, as FTS5 matches it: consecutive tokens inside one column,
/// the last one a prefix when asked for.
std::string PhraseCondition(const TTextIndex& index, const std::vector<int>& columns, const std::string& text,
                            bool prefix) {
    // Text without a word token matches nothing and gives the constant condition "0".
    if (!HasWordToken(text)) return "0";
    std::vector<std::string> tokens;
    Tokenize(text, [&](std::string_view token, int, int) { tokens.emplace_back(token); });
    // The needle follows TokenText's form: tokens a and b give " a b " for an exact phrase. With a
    // prefix the trailing blank is left off, so " a b" also finds " a bc ".
    std::string needle;
    for (const std::string& t : tokens)
        needle += " " + t;
    if (!prefix) needle += " ";
    std::vector<std::string> words;
    // Barrier tokens are skipped in the lookups, and a prefix's last token is skipped too, because
    // it has no exact token of its own.
    for (size_t i = 0; i < tokens.size(); ++i) {
        const bool last = i + 1 == tokens.size();
        if (tokens[i] != kBarrierToken && !(prefix && last)) words.push_back(tokens[i]);
    }
    // Longest first, with ties in text order, so equal words end up adjacent for unique().
    std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    words.erase(std::unique(words.begin(), words.end()), words.end());
    std::vector<std::string> parts;
    for (size_t i = 0; i < words.size() && i < kNarrowingTokens; ++i)
        parts.push_back(TokenLookup(index, columns, words[i], false));
    // When no word is left for an exact lookup, as with a single prefix token, the last token is
    // looked up as a prefix.
    if (parts.empty()) parts.push_back(TokenLookup(index, columns, tokens.back(), true));
    // One token: the lookup is the whole answer.
    if (tokens.size() == 1) return parts.front();
    std::string inText;
    // Columns are 1-based, hence c - 1. The phrase may match in any one column, but never across
    // columns, since each column's text is checked alone.
    for (int c : columns)
        inText += std::string(inText.empty() ? "" : " OR ") + "position(" + index.columns[c - 1] + ", " +
                  SqlString(needle) + ") > 0";
    // The token text is read only for the rows the lookups leave.
    return "id IN (SELECT id FROM " + std::string(index.table) + " PREWHERE " + Join(parts, " AND ") +
           " WHERE " + inText + ")";
}

/// Records linked to a knowledge-base entry whose names hold the phrase.
std::string LinkedCondition(const char* links, const char* key, const char* entries, const TTextIndex& index,
                            const std::vector<int>& columns, const TExprNode& c) {
    // Walks from entries whose names match the phrase, through the link table's key column, to the
    // linked records' ids.
    return "id IN (SELECT doc FROM " + std::string(links) + " WHERE " + key + " IN (SELECT id FROM " +
           entries + " WHERE " +
           PhraseCondition(index, columns, c.text, c.value == TExprNode::Value::Prefix) + "))";
}

// Throws TExprError when the clause's text is not a whole number.
long long ClauseNumber(const TExprNode& c) {
    long long n = 0;
    if (!ParseInt(c.text, n)) throw TExprError("字段 " + c.field + " 需要数字");
    return n;
}

} // namespace

// A missing file means no cluster, and only the file's first line is read.
std::optional<std::vector<std::string>> ClusterOfDataFolder(const std::string& dataDir) {
    std::ifstream in(std::filesystem::path(dataDir) / kClusterFileName);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    return ParseShardList(line);
}

// Text without tokens gives an empty string. Otherwise each token follows a blank and one closing
// blank is added, so tokens a and b give " a b ".
std::string TokenText(std::string_view text) {
    std::string out;
    Tokenize(text, [&](std::string_view token, int, int) {
        out += ' ';
        out += token;
    });
    return out.empty() ? out : out + ' ';
}

// The hit cache holds up to kKeptHitTables tables.
TClickHouseStore::TClickHouseStore(std::vector<std::string> shards, const TLiveIndex& knowledgeBases)
    : m_client(std::move(shards)), m_knowledgeBases(knowledgeBases), m_hitTables(kKeptHitTables) {}

std::unique_ptr<TClickHouseHits> TClickHouseStore::hits(const std::string& condition) const {
    // The generation of the data folder's store file: an import into the cluster commits there.
    return std::make_unique<TClickHouseHits>(
        m_client, m_hitTables.hits(m_client, condition, m_knowledgeBases->generation()));
}

std::string TClickHouseStore::clauseCondition(const TExprNode& c) {
    // Called for its checks alone: a bad field or value form throws here, before any SQL is built,
    // and its result is unused.
    TranslateClause(TTarget::Docs, c); // the embedded store's checks of field and value form
    const bool prefix = c.value == TExprNode::Value::Prefix;
    if (c.field == "YEAR" || c.field == "RN") {
        // A single value becomes a one-value range, and the lower end is clamped at 0. An empty
        // range matches nothing, while rows with year 0 are excluded for rn as well: YEAR=2019
        // gives "(year BETWEEN 2019 AND 2019 AND year != 0)".
        long long from = c.from, to = c.to;
        if (c.value != TExprNode::Value::Range) from = to = ClauseNumber(c);
        from = std::max(from, 0LL);
        if (from > to) return "0";
        return "(" + std::string(c.field == "YEAR" ? "year" : "rn") + " BETWEEN " + Number(from) + " AND " +
               Number(to) + " AND year != 0)";
    }
    // A field-less clause matches the phrase within title or keyword, or within the abstract.
    if (c.field.empty())
        return "(" + PhraseCondition(kDocText, {Title, Keyword}, c.text, prefix) + " OR " +
               PhraseCondition(kDocText, {Abstract}, c.text, prefix) + ")";
    if (c.field == "TITLE") return PhraseCondition(kDocText, {Title}, c.text, prefix);
    if (c.field == "KEYWORD") return PhraseCondition(kDocText, {Keyword}, c.text, prefix);
    if (c.field == "ABSTRACT") return PhraseCondition(kDocText, {Abstract}, c.text, prefix);
    // Columns 1 and 2 of kOrgText are tk_name and tk_oldname, so either the current or the old
    // name can match.
    if (c.field == "ORG_ANYNAME")
        return LinkedCondition("doc_org_local", "org", "org_local", kOrgText, {1, 2}, c);
    if (c.field == "FUND_ANYNAME")
        return LinkedCondition("doc_fund_local", "fund", "fund_local", kFundText, {1}, c);
    // Any other field must name a key field, and these are matched on their whole value, or on its
    // beginning for a prefix.
    const auto key = KeyFieldOfName(c.field);
    if (!key) throw TNotServed("字段 " + c.field + " 在集群上尚不支持检索");
    const std::string field = Number(static_cast<int>(*key));
    const std::string match =
        prefix ? "value >= " + SqlString(c.text) + " AND value < " + SqlString(c.text + "\xFF")
               : "value = " + SqlString(c.text);
    return "id IN (SELECT doc FROM post_local WHERE field = " + field + " AND " + match + ")";
}

// Recurses over the tree and parenthesises each group. Minus keeps the first child's hits without
// the second's, so A minus B becomes "(A AND NOT B)". A kind not handled in the switch gives "0".
std::string TClickHouseStore::condition(const TExprNode& node) {
    switch (node.kind) {
    case TExprNode::Kind::All:
        return "1";
    case TExprNode::Kind::Clause:
        return clauseCondition(node);
    case TExprNode::Kind::Minus:
        return "(" + condition(*node.children[0]) + " AND NOT " + condition(*node.children[1]) + ")";
    case TExprNode::Kind::And:
    case TExprNode::Kind::Or: {
        std::vector<std::string> parts;
        for (const auto& child : node.children)
            parts.push_back(condition(*child));
        return "(" + Join(parts, node.kind == TExprNode::Kind::And ? " AND " : " OR ") + ")";
    }
    }
    return "0";
}

std::string TClickHouseStore::condition(const std::string& expression) {
    return condition(*ParseExpression(expression, &IsDocField));
}

std::unique_ptr<TStoreHits> TClickHouseStore::select(const std::string& expression) const {
    return hits(condition(expression));
}

std::unique_ptr<TStoreHits> TClickHouseStore::select(const TExprNode& expression) const {
    return hits(condition(expression));
}

std::array<uint32_t, kDatabaseCount> TClickHouseStore::countByDatabase(const std::string& expression) const {
    return select(expression)->countByDatabase();
}

// Sums the per-database counts of the one grouped query.
uint32_t TClickHouseStore::count(const std::string& expression) const {
    const auto counts = countByDatabase(expression);
    uint32_t total = 0;
    for (uint32_t n : counts)
        total += n;
    return total;
}

std::vector<TDocRow> TClickHouseStore::page(const std::string& expression, uint32_t dbMask, TSortKey key,
                                            bool descending, long long pageNo, long long perPage,
                                            uint32_t& total) const {
    return select(expression)->page(dbMask, key, descending, pageNo, perPage, total);
}

std::vector<std::pair<std::string, uint32_t>>
TClickHouseStore::facet(const std::string& expression, uint32_t dbMask, TKeyField field, size_t size) const {
    return select(expression)->facet(dbMask, field, size);
}

std::vector<std::vector<std::pair<std::string, uint32_t>>>
TClickHouseStore::facets(const std::string& expression, uint32_t dbMask, const std::vector<TKeyField>& fields,
                         size_t size) const {
    // Uses hits() and not select(), because facets() exists on TClickHouseHits and not on the
    // TStoreHits that select() returns.
    return hits(condition(expression))->facets(dbMask, fields, size);
}

bool TClickHouseStore::hasDisciplineCodes() const {
    // True when any posting of the ZCID field exists, and the query stops at the first one found.
    return !m_client
                .select("SELECT 1 FROM post WHERE field = " + Number(static_cast<int>(TKeyField::ZCID)) +
                        " LIMIT 1")
                .empty();
}

std::vector<std::string> TClickHouseStore::complete(int kind, const std::string& prefix, size_t size) const {
    return m_knowledgeBases->complete(kind, prefix, size);
}

void TClickHouseStore::databaseTotals(std::array<uint32_t, kDatabaseCount>& all,
                                      std::array<uint32_t, kDatabaseCount>& latestYear) const {
    // The latest year is read first, because the grouped query below counts each database's
    // records of that year beside its total.
    const auto latest = m_client.select("SELECT max(year) FROM doc");
    if (latest.empty() || latest[0].empty()) throw std::runtime_error("ClickHouse: no latest year");
    long long year = 0;
    ParseInt(latest[0][0], year);
    // Both arrays are zeroed first, so databases absent from the answer, or rows with an
    // unparsable or out-of-range db, leave 0.
    all = {};
    latestYear = {};
    for (const auto& row :
         m_client.select("SELECT db, count(), countIf(year = " + Number(year) + ") FROM doc GROUP BY db")) {
        long long db = 0, n = 0, recent = 0;
        if (row.size() == 3 && ParseInt(row[0], db) && ParseInt(row[1], n) && ParseInt(row[2], recent) &&
            db >= 0 && db < kDatabaseCount) {
            all[static_cast<size_t>(db)] = static_cast<uint32_t>(n);
            latestYear[static_cast<size_t>(db)] = static_cast<uint32_t>(recent);
        }
    }
}

std::string TClickHouseStore::english(const std::string& zh) const {
    return m_knowledgeBases->english(zh);
}

const TSearchIndex& TClickHouseStore::knowledgeBases() const {
    return *m_knowledgeBases;
}

} // namespace norix::server
