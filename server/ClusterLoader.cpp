#include "ClusterLoader.h"

#include "ClickHouseStore.h"
#include "ClickHouseText.h"
#include "Database.h"
#include "TextUtil.h"
#include "Tokenizer.h"

#include <algorithm>
#include <future>
#include <set>
#include <unordered_map>

namespace norix::server {

namespace {

/// ClickHouse wants inserts of at least some hundred thousand rows; bytes bound the memory.
constexpr size_t kBlockRows = 1'000'000;
constexpr size_t kBlockBytes = 64 << 20;

struct TTable {
    const char* name;
    const char* columns; ///< after the batch, which every table has first
    const char* order;
    const char* shardKey; ///< empty: the same rows on every node, read on the first
};

/// Every table is partitioned by the batch that brought its rows (0: the first load, then one
/// per imported file), so that a file's rows appear, or vanish, as one partition per table.
constexpr TTable kTables[] = {
    {"doc",
     "id UInt32, db UInt8, year UInt16, rn UInt32, ident String, title String, keywords String, abstract "
     "String, "
     "authors String, teachers String, orgs String, journal String, funds String, tk_title String, "
     "tk_keyword String, tk_abstract String",
     "id SETTINGS index_granularity = 1024", "id"},
    {"post", "field UInt8, value String, doc UInt32", "(field, value, doc)", "doc"},
    {"tok", "col UInt8, token String, doc UInt32", "(col, token, doc)", "doc"},
    {"org", "id UInt32, tk_name String, tk_oldname String", "id", ""},
    {"fund", "id UInt32, tk_name String", "id", ""},
    {"kbtok", "kind UInt8, col UInt8, token String, doc UInt32", "(kind, col, token, doc)", ""},
    {"doc_org", "org UInt32, doc UInt32", "(org, doc)", "doc"},
    {"doc_fund", "fund UInt32, doc UInt32", "(fund, doc)", "doc"},
};

/// Rows bound for one table on every shard, sent whenever a shard's block is full. A full block
/// is sent while the next one fills, one block in flight per shard: each node parses and sorts
/// its block on its own core while this process reads and tokenizes.
class TBlocks {
public:
    /// `table`: the whole name on each node (doc_local, ...).
    TBlocks(const TClickHouseClient& client, std::string table)
        : m_client(client), m_table(std::move(table)), m_rows(client.shardCount()),
          m_text(client.shardCount()), m_sending(client.shardCount()) {}

    /// The caller appends one row (fields, tabs and the newline) to the returned text.
    std::string& row(size_t shard) {
        if (++m_rows[shard] > kBlockRows || m_text[shard].size() > kBlockBytes) flush(shard);
        return m_text[shard];
    }
    /// Sends `rows` (whole rows) to one shard as a block of their own.
    void send(size_t shard, std::string rows) {
        settle(shard);
        m_sending[shard] = std::async(std::launch::async, [this, shard, rows = std::move(rows)] {
            m_client.insert(shard, m_table, rows);
        });
    }
    /// Sends every block and waits until each node has taken it; throws what an insert threw.
    void flushAll() {
        for (size_t s = 0; s < m_text.size(); ++s)
            flush(s);
        for (size_t s = 0; s < m_text.size(); ++s)
            settle(s);
    }

private:
    void flush(size_t shard) {
        m_rows[shard] = 1;
        if (m_text[shard].empty()) return;
        send(shard, std::move(m_text[shard]));
        m_text[shard] = std::string();
    }
    void settle(size_t shard) {
        if (m_sending[shard].valid()) m_sending[shard].get();
    }

    const TClickHouseClient& m_client;
    std::string m_table;
    std::vector<size_t> m_rows;
    std::vector<std::string> m_text;
    std::vector<std::future<void>> m_sending;
};

/// The distinct word tokens of a text, copied: a token may point into the tokenizer's own buffer.
std::set<std::string> DistinctTokens(std::string_view text) {
    std::set<std::string> seen;
    Tokenize(text, [&](std::string_view token, int, int) {
        if (token != kBarrierToken) seen.emplace(token);
    });
    return seen;
}

/// Rows of a table ordered by (a small number, a text, a record), sent in blocks that are
/// already in that order: a node then stores a block as it comes. Sorting the rows was most of
/// a node's work of an import (measured: a block of 2.2 million token rows took 5.5 s unsorted,
/// 1.0 s sorted).
class TOrderedRows {
public:
    /// `blocks` of the table; every row gets `batch`.
    TOrderedRows(TBlocks& blocks, size_t shards, std::string batch)
        : m_blocks(blocks), m_batch(std::move(batch)), m_shards(shards), m_rows(shards) {}

    void add(size_t shard, int number, std::string_view text, uint32_t id) {
        // The key's first byte is the number: keys in byte order are rows in table order.
        std::string key(1, static_cast<char>(number));
        key += text;
        m_shards[shard][key].push_back(id);
        if (++m_rows[shard] >= kBlockRows) flush(shard);
    }
    /// The distinct word tokens of a text, each a row.
    void addTokens(size_t shard, int col, std::string_view text, uint32_t id) {
        for (const std::string& token : DistinctTokens(text))
            add(shard, col, token, id);
    }
    void flushAll() {
        for (size_t shard = 0; shard < m_shards.size(); ++shard)
            flush(shard);
    }

private:
    void flush(size_t shard) {
        auto& rows = m_shards[shard];
        if (rows.empty()) return;
        std::vector<std::pair<const std::string, std::vector<uint32_t>>*> keys;
        for (auto& entry : rows)
            keys.push_back(&entry);
        std::sort(keys.begin(), keys.end(), [](auto* a, auto* b) { return a->first < b->first; });
        std::string text;
        text.reserve(m_rows[shard] * 20);
        for (auto* entry : keys) {
            std::string lead =
                m_batch + '\t' + std::to_string(static_cast<unsigned char>(entry->first[0])) + '\t';
            AppendTsvField(lead, std::string_view(entry->first).substr(1));
            lead += '\t';
            // Mostly in order already (records come by id): then sorting costs one look each.
            std::sort(entry->second.begin(), entry->second.end());
            for (uint32_t id : entry->second) {
                text += lead;
                text += std::to_string(id);
                text += '\n';
            }
        }
        rows.clear();
        m_rows[shard] = 0;
        m_blocks.send(shard, std::move(text));
    }

    TBlocks& m_blocks;
    std::string m_batch;
    std::vector<std::unordered_map<std::string, std::vector<uint32_t>>> m_shards;
    std::vector<size_t> m_rows;
};

void AddFields(std::string& out, std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (std::string_view f : fields) {
        if (!first) out += '\t';
        AppendTsvField(out, f);
        first = false;
    }
    out += '\n';
}

/// One row per distinct word token of `text`: the leading fields, the token, then `id`.
void AddTokens(std::string& out, std::initializer_list<std::string_view> leading, std::string_view text,
               const std::string& id) {
    for (const std::string& token : DistinctTokens(text)) {
        for (std::string_view field : leading) {
            AppendTsvField(out, field);
            out += '\t';
        }
        AppendTsvField(out, token);
        out += '\t';
        AppendTsvField(out, id);
        out += '\n';
    }
}

/// The names the full-text index saw: the list's "%" replaced by the barrier "；", after `first`.
std::string NameText(const std::string& first, const std::string& joined) {
    const std::string rest = ReplaceAll(joined, "%", "；");
    if (first.empty()) return rest;
    return rest.empty() ? first : first + "；" + rest;
}

} // namespace

void TClusterLoader::createTables() const {
    for (size_t shard = 0; shard < m_client.shardCount(); ++shard) {
        for (const TTable& t : kTables) {
            const std::string name = t.name;
            m_client.execute(shard, "CREATE TABLE IF NOT EXISTS " + name + "_local (batch UInt32, " +
                                        t.columns + ") ENGINE = MergeTree PARTITION BY batch ORDER BY " +
                                        t.order);
            if (*t.shardKey)
                m_client.execute(shard, "CREATE TABLE IF NOT EXISTS " + name + " AS " + name +
                                            "_local ENGINE = Distributed(norix, currentDatabase(), " + name +
                                            "_local, " + t.shardKey + ")");
        }
    }
    const auto held = m_client.select("SELECT count() FROM doc");
    if (held.empty() || held[0].empty() || held[0][0] != "0")
        throw std::runtime_error("the cluster holds records already");
}

long long TClusterLoader::copyStore(const std::string& path,
                                    const std::function<void(long long)>& progress) const {
    TDatabase db(path, false, true);
    return copyRows(db, TCopyScope{}, progress);
}

long long TClusterLoader::copyRows(TDatabase& db, const TCopyScope& scope,
                                   const std::function<void(long long)>& progress) const {
    const size_t shards = m_client.shardCount();
    const std::string batch = std::to_string(scope.batch);
    const auto blocks = [&](const char* table) { return TBlocks(m_client, table + scope.suffix); };
    TBlocks docs = blocks("doc"), tokens = blocks("tok"), posts = blocks("post");
    TOrderedRows tokenRows(tokens, shards, batch), postRows(posts, shards, batch);
    long long sent = 0;
    {
        auto st =
            db.prepare("SELECT id, db, year, rn, ident, title, keywords, abstract, authors, teachers, orgs, "
                       "journal, funds FROM doc ORDER BY id");
        while (st.step()) {
            const long long id = st.intAt(0);
            const size_t shard = static_cast<size_t>(id) % shards;
            std::string f[13];
            for (int i = 0; i < 13; ++i)
                f[i] = st.textAt(i);
            // The full-text index saw the keywords joined by "；", a barrier between two of them.
            const std::string keywordText = ReplaceAll(f[6], "%", "；");
            const std::string tk[3] = {TokenText(f[5]), TokenText(keywordText), TokenText(f[7])};
            AddFields(docs.row(shard), {batch, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9],
                                        f[10], f[11], f[12], tk[0], tk[1], tk[2]});
            const std::string_view texts[3] = {f[5], keywordText, f[7]};
            for (int col = 0; col < 3; ++col)
                tokenRows.addTokens(shard, col + 1, texts[col], static_cast<uint32_t>(id));
            if (++sent % 100000 == 0 && progress) progress(sent);
        }
    }
    {
        auto st = db.prepare("SELECT v.field, v.value, p.doc FROM post p JOIN val v ON v.id = p.val");
        while (st.step())
            postRows.add(static_cast<size_t>(st.intAt(2)) % shards, static_cast<int>(st.intAt(0)),
                         st.textAt(1), static_cast<uint32_t>(st.intAt(2)));
    }
    TBlocks orgLinks = blocks("doc_org"), fundLinks = blocks("doc_fund");
    for (const auto& [sql, links] : {std::pair{"SELECT org, doc FROM doc_org", &orgLinks},
                                     std::pair{"SELECT fund, doc FROM doc_fund", &fundLinks}}) {
        auto st = db.prepare(sql);
        while (st.step())
            AddFields(links->row(static_cast<size_t>(st.intAt(1)) % shards),
                      {batch, st.textAt(0), st.textAt(1)});
    }
    tokenRows.flushAll();
    postRows.flushAll();
    for (TBlocks* b : {&docs, &tokens, &posts, &orgLinks, &fundLinks})
        b->flushAll();
    // The knowledge-base names that searches in records match are small: every node holds
    // them whole.
    std::string orgs, funds, kbTokens;
    {
        auto st = db.prepare("SELECT id, name, variants, oldnames FROM org WHERE id > ?1");
        st.bind(1, scope.orgsAfter);
        while (st.step()) {
            const std::string id = st.textAt(0);
            const std::string name = NameText(st.textAt(1), st.textAt(2)),
                              oldName = NameText("", st.textAt(3));
            AddFields(orgs, {batch, id, TokenText(name), TokenText(oldName)});
            AddTokens(kbTokens, {batch, "1", "1"}, name, id);
            AddTokens(kbTokens, {batch, "1", "2"}, oldName, id);
        }
    }
    {
        auto st = db.prepare("SELECT id, name, variants FROM fund WHERE id > ?1");
        st.bind(1, scope.fundsAfter);
        while (st.step()) {
            const std::string id = st.textAt(0);
            const std::string name = NameText(st.textAt(1), st.textAt(2));
            AddFields(funds, {batch, id, TokenText(name)});
            AddTokens(kbTokens, {batch, "2", "1"}, name, id);
        }
    }
    for (size_t shard = 0; shard < shards; ++shard)
        for (const auto& [table, rows] :
             {std::pair{"org", &orgs}, std::pair{"fund", &funds}, std::pair{"kbtok", &kbTokens}})
            if (!rows->empty()) m_client.insert(shard, table + scope.suffix, *rows);
    if (progress) progress(sent);
    return sent;
}

std::vector<std::string> ClusterTables() {
    std::vector<std::string> names;
    for (const TTable& t : kTables)
        names.emplace_back(t.name);
    return names;
}

void DropRecordRows(TDatabase& db) {
    // The full-text tables keep no text of their own: only their delete-all empties them.
    db.exec("DELETE FROM doc; DELETE FROM post; DELETE FROM doc_org; DELETE FROM doc_fund; "
            "INSERT INTO ft_tk(ft_tk) VALUES('delete-all'); INSERT INTO ft_ab(ft_ab) VALUES('delete-all');");
}

void KeepKnowledgeBasesOnly(const std::string& path) {
    TDatabase db(path, false);
    {
        TTransaction tx(db);
        DropRecordRows(db);
        db.exec("DELETE FROM val");
        tx.commit();
    }
    db.exec("VACUUM");
}

} // namespace norix::server
