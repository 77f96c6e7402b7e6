#include "ClusterLoader.h"

#include "ClickHouseStore.h"
#include "ClickHouseText.h"
#include "Database.h"
#include "TextUtil.h"
#include "Tokenizer.h"

#include <set>

namespace norix::server {

namespace {

/// ClickHouse wants inserts of at least some hundred thousand rows; bytes bound the memory.
constexpr size_t kBlockRows = 200'000;
constexpr size_t kBlockBytes = 64 << 20;

struct TTable {
    const char* name;
    const char* columns;
    const char* order;
    const char* shardKey; ///< empty: the same rows on every node, read on the first
};

constexpr TTable kTables[] = {
    {"doc",
     "id UInt32, db UInt8, year UInt16, rn UInt32, ident String, title String, keywords String, abstract "
     "String, "
     "authors String, teachers String, orgs String, journal String, funds String, tk_title String, "
     "tk_keyword String, tk_abstract String",
     "id SETTINGS index_granularity = 1024", "id"},
    {"post", "field UInt8, value String, doc UInt32", "(field, value, doc)", "doc"},
    {"tok", "col UInt8, token String, doc UInt32", "(col, token, doc)", "doc"},
    {"word", "kind UInt8, word String, fold String, freq Int64", "(kind, fold, word)", ""},
    {"translation", "zh String, en String", "zh", ""},
    {"org", "id UInt32, tk_name String, tk_oldname String", "id", ""},
    {"fund", "id UInt32, tk_name String", "id", ""},
    {"kbtok", "kind UInt8, col UInt8, token String, doc UInt32", "(kind, col, token, doc)", ""},
    {"doc_org", "org UInt32, doc UInt32", "(org, doc)", "doc"},
    {"doc_fund", "fund UInt32, doc UInt32", "(fund, doc)", "doc"},
};

/// Rows bound for one table on every shard, sent whenever a shard's block is full.
class TBlocks {
public:
    TBlocks(const TClickHouseClient& client, std::string table)
        : m_client(client), m_table(std::move(table)), m_rows(client.shardCount()),
          m_text(client.shardCount()) {}

    /// The caller appends one row (fields, tabs and the newline) to the returned text.
    std::string& row(size_t shard) {
        if (++m_rows[shard] > kBlockRows || m_text[shard].size() > kBlockBytes) flush(shard);
        return m_text[shard];
    }
    void flush(size_t shard) {
        if (!m_text[shard].empty()) m_client.insert(shard, m_table + "_local", m_text[shard]);
        m_text[shard].clear();
        m_rows[shard] = 1;
    }
    void flushAll() {
        for (size_t s = 0; s < m_text.size(); ++s)
            flush(s);
    }

private:
    const TClickHouseClient& m_client;
    std::string m_table;
    std::vector<size_t> m_rows;
    std::vector<std::string> m_text;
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
    std::set<std::string> seen;
    Tokenize(text, [&](std::string_view token, int, int) {
        if (token != kBarrierToken) seen.emplace(token);
    });
    for (const std::string& token : seen) {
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
            m_client.execute(shard, "CREATE TABLE IF NOT EXISTS " + name + "_local (" + t.columns +
                                        ") ENGINE = MergeTree ORDER BY " + t.order);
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
    const size_t shards = m_client.shardCount();
    TBlocks docs(m_client, "doc"), tokens(m_client, "tok"), posts(m_client, "post");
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
            AddFields(docs.row(shard), {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10],
                                        f[11], f[12], tk[0], tk[1], tk[2]});
            const std::string_view texts[3] = {f[5], keywordText, f[7]};
            for (int col = 0; col < 3; ++col)
                AddTokens(tokens.row(shard), {std::to_string(col + 1)}, texts[col], f[0]);
            if (++sent % 100000 == 0 && progress) progress(sent);
        }
    }
    {
        auto st = db.prepare("SELECT v.field, v.value, p.doc FROM post p JOIN val v ON v.id = p.val");
        while (st.step())
            AddFields(posts.row(static_cast<size_t>(st.intAt(2)) % shards),
                      {st.textAt(0), st.textAt(1), st.textAt(2)});
    }
    TBlocks orgLinks(m_client, "doc_org"), fundLinks(m_client, "doc_fund");
    for (const auto& [sql, blocks] : {std::pair{"SELECT org, doc FROM doc_org", &orgLinks},
                                      std::pair{"SELECT fund, doc FROM doc_fund", &fundLinks}}) {
        auto st = db.prepare(sql);
        while (st.step())
            AddFields(blocks->row(static_cast<size_t>(st.intAt(1)) % shards), {st.textAt(0), st.textAt(1)});
    }
    for (TBlocks* blocks : {&docs, &tokens, &posts, &orgLinks, &fundLinks})
        blocks->flushAll();
    // The knowledge bases, completion words and translations are small: every node holds them
    // whole.
    std::string orgs, funds, kbTokens, words, translations;
    {
        auto st = db.prepare("SELECT id, name, variants, oldnames FROM org");
        while (st.step()) {
            const std::string id = st.textAt(0);
            const std::string name = NameText(st.textAt(1), st.textAt(2)),
                              oldName = NameText("", st.textAt(3));
            AddFields(orgs, {id, TokenText(name), TokenText(oldName)});
            AddTokens(kbTokens, {"1", "1"}, name, id);
            AddTokens(kbTokens, {"1", "2"}, oldName, id);
        }
    }
    {
        auto st = db.prepare("SELECT id, name, variants FROM fund");
        while (st.step()) {
            const std::string id = st.textAt(0);
            const std::string name = NameText(st.textAt(1), st.textAt(2));
            AddFields(funds, {id, TokenText(name)});
            AddTokens(kbTokens, {"2", "1"}, name, id);
        }
    }
    {
        auto st = db.prepare("SELECT kind, word, freq FROM word");
        while (st.step())
            AddFields(words, {st.textAt(0), st.textAt(1), FoldText(st.textAt(1)), st.textAt(2)});
    }
    {
        auto st = db.prepare("SELECT zh, en FROM translation");
        while (st.step())
            AddFields(translations, {st.textAt(0), st.textAt(1)});
    }
    for (size_t shard = 0; shard < shards; ++shard) {
        for (const auto& [table, rows] :
             {std::pair{"word_local", &words}, std::pair{"translation_local", &translations},
              std::pair{"org_local", &orgs}, std::pair{"fund_local", &funds},
              std::pair{"kbtok_local", &kbTokens}})
            if (!rows->empty()) m_client.insert(shard, table, *rows);
    }
    if (progress) progress(sent);
    return sent;
}

void KeepKnowledgeBasesOnly(const std::string& path) {
    TDatabase db(path, false);
    {
        TTransaction tx(db);
        // The full-text tables keep no text of their own: only their delete-all empties them.
        db.exec(
            "DELETE FROM doc; DELETE FROM val; DELETE FROM post; DELETE FROM doc_org; DELETE FROM doc_fund; "
            "DELETE FROM import_key; INSERT INTO ft_tk(ft_tk) VALUES('delete-all'); "
            "INSERT INTO ft_ab(ft_ab) VALUES('delete-all');");
        tx.commit();
    }
    db.exec("VACUUM");
}

} // namespace norix::server
