#include "ClickHouseStore.h"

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
/// Completions look at this many words of a prefix, as the embedded store does.
constexpr size_t kCompletionWindow = 4096;

enum TTokenColumn { Title = 1, Keyword = 2, Abstract = 3 };

std::string Number(long long n) {
    return std::to_string(n);
}

std::string DbList(uint32_t mask) {
    std::string out;
    for (int db = 0; db < kDatabaseCount; ++db)
        if (mask & (1u << db)) out += (out.empty() ? "" : ",") + Number(db);
    return out.empty() ? "255" : out;
}

/// Where a text's tokens are looked up (the rows before "col IN"), and the columns that hold
/// the token text of each indexed column (col 1, 2, ...).
struct TTextIndex {
    const char* table; ///< the rows with the token text
    const char* tokens;
    std::vector<const char*> columns;
};

const TTextIndex kDocText{"doc_local", "tok_local WHERE", {"tk_title", "tk_keyword", "tk_abstract"}};
const TTextIndex kOrgText{"org_local", "kbtok_local WHERE kind = 1 AND", {"tk_name", "tk_oldname"}};
const TTextIndex kFundText{"fund_local", "kbtok_local WHERE kind = 2 AND", {"tk_name"}};

/// Rows with a token among `columns` equal to (or, with `prefix`, beginning with) `token`.
std::string TokenLookup(const TTextIndex& index, const std::vector<int>& columns, const std::string& token,
                        bool prefix) {
    std::string cols;
    for (int c : columns)
        cols += (cols.empty() ? "" : ",") + Number(c);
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
    if (!HasWordToken(text)) return "0";
    std::vector<std::string> tokens;
    Tokenize(text, [&](std::string_view token, int, int) { tokens.emplace_back(token); });
    std::string needle;
    for (const std::string& t : tokens)
        needle += " " + t;
    if (!prefix) needle += " ";
    std::vector<std::string> words;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const bool last = i + 1 == tokens.size();
        if (tokens[i] != kBarrierToken && !(prefix && last)) words.push_back(tokens[i]);
    }
    std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    words.erase(std::unique(words.begin(), words.end()), words.end());
    std::vector<std::string> parts;
    for (size_t i = 0; i < words.size() && i < kNarrowingTokens; ++i)
        parts.push_back(TokenLookup(index, columns, words[i], false));
    if (parts.empty()) parts.push_back(TokenLookup(index, columns, tokens.back(), true));
    // One token: the lookup is the whole answer.
    if (tokens.size() == 1) return parts.front();
    std::string inText;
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
    return "id IN (SELECT doc FROM " + std::string(links) + " WHERE " + key + " IN (SELECT id FROM " +
           entries + " WHERE " +
           PhraseCondition(index, columns, c.text, c.value == TExprNode::Value::Prefix) + "))";
}

long long ClauseNumber(const TExprNode& c) {
    long long n = 0;
    if (!ParseInt(c.text, n)) throw TExprError("字段 " + c.field + " 需要数字");
    return n;
}

} // namespace

std::optional<std::vector<std::string>> ClusterOfDataFolder(const std::string& dataDir) {
    std::ifstream in(std::filesystem::path(dataDir) / kClusterFileName);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    return ParseShardList(line);
}

std::string TokenText(std::string_view text) {
    std::string out;
    Tokenize(text, [&](std::string_view token, int, int) {
        out += ' ';
        out += token;
    });
    return out.empty() ? out : out + ' ';
}

TClickHouseStore::TClickHouseStore(std::vector<std::string> shards) : m_client(std::move(shards)) {}

std::string TClickHouseStore::clauseCondition(const TExprNode& c) {
    TranslateClause(TTarget::Docs, c); // the embedded store's checks of field and value form
    const bool prefix = c.value == TExprNode::Value::Prefix;
    if (c.field == "YEAR" || c.field == "RN") {
        long long from = c.from, to = c.to;
        if (c.value != TExprNode::Value::Range) from = to = ClauseNumber(c);
        from = std::max(from, 0LL);
        if (from > to) return "0";
        return "(" + std::string(c.field == "YEAR" ? "year" : "rn") + " BETWEEN " + Number(from) + " AND " +
               Number(to) + " AND year != 0)";
    }
    if (c.field.empty())
        return "(" + PhraseCondition(kDocText, {Title, Keyword}, c.text, prefix) + " OR " +
               PhraseCondition(kDocText, {Abstract}, c.text, prefix) + ")";
    if (c.field == "TITLE") return PhraseCondition(kDocText, {Title}, c.text, prefix);
    if (c.field == "KEYWORD") return PhraseCondition(kDocText, {Keyword}, c.text, prefix);
    if (c.field == "ABSTRACT") return PhraseCondition(kDocText, {Abstract}, c.text, prefix);
    if (c.field == "ORG_ANYNAME")
        return LinkedCondition("doc_org_local", "org", "org_local", kOrgText, {1, 2}, c);
    if (c.field == "FUND_ANYNAME")
        return LinkedCondition("doc_fund_local", "fund", "fund_local", kFundText, {1}, c);
    const auto key = KeyFieldOfName(c.field);
    if (!key) throw TNotServed("字段 " + c.field + " 在集群上尚不支持检索");
    const std::string field = Number(static_cast<int>(*key));
    const std::string match =
        prefix ? "value >= " + SqlString(c.text) + " AND value < " + SqlString(c.text + "\xFF")
               : "value = " + SqlString(c.text);
    return "id IN (SELECT doc FROM post_local WHERE field = " + field + " AND " + match + ")";
}

std::string TClickHouseStore::nodeCondition(const TExprNode& node) {
    switch (node.kind) {
    case TExprNode::Kind::All:
        return "1";
    case TExprNode::Kind::Clause:
        return clauseCondition(node);
    case TExprNode::Kind::Minus:
        return "(" + nodeCondition(*node.children[0]) + " AND NOT " + nodeCondition(*node.children[1]) + ")";
    case TExprNode::Kind::And:
    case TExprNode::Kind::Or: {
        std::vector<std::string> parts;
        for (const auto& child : node.children)
            parts.push_back(nodeCondition(*child));
        return "(" + Join(parts, node.kind == TExprNode::Kind::And ? " AND " : " OR ") + ")";
    }
    }
    return "0";
}

std::string TClickHouseStore::condition(const std::string& expression) {
    return nodeCondition(*ParseExpression(expression, &IsDocField));
}

std::array<uint32_t, kDatabaseCount> TClickHouseStore::countByDatabase(const std::string& expression) const {
    std::array<uint32_t, kDatabaseCount> counts{};
    for (const auto& row :
         m_client.select("SELECT db, count() FROM doc WHERE " + condition(expression) + " GROUP BY db")) {
        long long db = 0, n = 0;
        if (row.size() == 2 && ParseInt(row[0], db) && ParseInt(row[1], n) && db >= 0 && db < kDatabaseCount)
            counts[static_cast<size_t>(db)] = static_cast<uint32_t>(n);
    }
    return counts;
}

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
    const std::string where = "db IN (" + DbList(dbMask) + ") AND " + condition(expression);
    long long n = 0;
    const auto counted = m_client.select("SELECT count() FROM doc WHERE " + where);
    if (counted.empty() || counted[0].empty() || !ParseInt(counted[0][0], n))
        throw std::runtime_error("ClickHouse: no count");
    total = static_cast<uint32_t>(n);
    if (pageNo < 0 || perPage <= 0 || pageNo >= n) return {};
    const unsigned long long first =
        static_cast<unsigned long long>(pageNo) * static_cast<unsigned long long>(perPage);
    if (first >= static_cast<unsigned long long>(n)) return {};
    const std::string order =
        std::string(key == TSortKey::Year ? "year" : "rn") + (descending ? " DESC" : " ASC");
    // The page's ids first: sorting whole rows would read every text column of every match.
    std::vector<std::string> ids;
    for (const auto& row :
         m_client.select("SELECT id FROM doc WHERE " + where + " ORDER BY " + order + ", id DESC LIMIT " +
                         Number(static_cast<long long>(first)) + ", " + Number(perPage)))
        if (!row.empty()) ids.push_back(row[0]);
    if (ids.empty()) return {};
    std::unordered_map<std::string, TDocRow> found;
    for (const auto& f :
         m_client.select("SELECT id, db, year, rn, ident, title, keywords, abstract, authors, "
                         "teachers, orgs, journal, funds FROM doc WHERE id IN (" +
                         Join(ids, ",") + ")")) {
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
        found.emplace(f[0], std::move(r));
    }
    std::vector<TDocRow> rows;
    for (const std::string& id : ids) {
        const auto it = found.find(id);
        // A record that vanished between the two queries would make a wrong page.
        if (it == found.end()) throw TStoreUnavailable("record " + id + " not found on its shard");
        rows.push_back(std::move(it->second));
    }
    return rows;
}

std::vector<std::pair<std::string, uint32_t>>
TClickHouseStore::facet(const std::string& expression, uint32_t dbMask, TKeyField field, size_t size) const {
    if (size == 0) return {};
    const std::string sql =
        "SELECT value, count() AS n FROM post WHERE field = " + Number(static_cast<int>(field)) +
        " AND doc IN (SELECT id FROM doc_local WHERE db IN (" + DbList(dbMask) + ") AND " +
        condition(expression) + ") GROUP BY value ORDER BY n DESC, value ASC LIMIT " +
        Number(static_cast<long long>(size));
    std::vector<std::pair<std::string, uint32_t>> out;
    for (const auto& row : m_client.select(sql)) {
        long long n = 0;
        if (row.size() == 2 && ParseInt(row[1], n)) out.emplace_back(row[0], static_cast<uint32_t>(n));
    }
    return out;
}

std::vector<std::string> TClickHouseStore::complete(int kind, const std::string& prefix, size_t size) const {
    if (kind < 0 || kind > 2 || size == 0) return {};
    const std::string key = FoldText(Trim(prefix));
    if (key.empty()) return {};
    const std::string sql =
        "SELECT word FROM (SELECT word, fold, freq FROM word_local WHERE kind = " + Number(kind) +
        " AND fold >= " + SqlString(key) + " AND substring(fold, 1, " +
        Number(static_cast<long long>(key.size())) + ") = " + SqlString(key) + " ORDER BY fold, word LIMIT " +
        Number(kCompletionWindow) + ") ORDER BY freq DESC, fold, word LIMIT " +
        Number(static_cast<long long>(size));
    std::vector<std::string> out;
    for (const auto& row : m_client.select(sql))
        if (!row.empty()) out.push_back(row[0]);
    return out;
}

void TClickHouseStore::databaseTotals(std::array<uint32_t, kDatabaseCount>& all,
                                      std::array<uint32_t, kDatabaseCount>& latestYear) const {
    const auto latest = m_client.select("SELECT max(year) FROM doc");
    if (latest.empty() || latest[0].empty()) throw std::runtime_error("ClickHouse: no latest year");
    long long year = 0;
    ParseInt(latest[0][0], year);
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
    // A ping expression asks for every word of a topic: one fetch of the small table, kept.
    const std::lock_guard lock(m_englishMutex);
    if (!m_english) {
        std::unordered_map<std::string, std::string> all;
        for (auto& row : m_client.select("SELECT zh, en FROM translation_local"))
            if (row.size() == 2) all.emplace(std::move(row[0]), std::move(row[1]));
        m_english = std::move(all);
    }
    const auto it = m_english->find(zh);
    return it == m_english->end() ? std::string() : it->second;
}

const TSearchIndex& TClickHouseStore::index() const {
    throw TNotServed("集群存储尚不提供此项服务");
}

} // namespace norix::server
