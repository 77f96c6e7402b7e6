/*
 * Keeps an in-memory search index over a SQLite literature store and answers record and
 * knowledge-base queries from it. load reads, inside one read transaction, the per-record
 * database, year and times-cited arrays, the value/organization/fund to record lists in CSR form,
 * per-record facet arrays and the two descending sort orders. evaluate turns a parsed expression
 * into a bitset of ids, mixing SQL or in-memory full-text lookups with those lists under a row
 * budget. page, facet, complete and the fetch methods then read those bitsets and arrays. updated
 * builds a successor from a base by merging only the changes logged since the base's generation.
 * SQL runs on a per-thread connection for each store path.
 */
#include "SearchIndex.h"

#include "StoreWriter.h"
#include "TextUtil.h"
#include "Tokenizer.h"
#include "import/StoreImporter.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>

namespace norix::server {

namespace {

// A field's position here is its facet slot. m_facets, m_facetValues and the seven-element fill
// array in buildFacets are all indexed by it.
constexpr std::array<TKeyField, 7> kFacetFields{TKeyField::AU,       TKeyField::TEA,    TKeyField::FORGC,
                                                TKeyField::FIRSTORG, TKeyField::FJOUCN, TKeyField::FUND,
                                                TKeyField::CKEY};

/// FTS5 query text for a phrase in the given columns; the phrase is a quoted FTS5 string,
/// so nothing in it is read as FTS5 syntax.
std::string FtsPhrase(std::string_view columns, const std::string& text, bool prefix) {
    // Quotes inside the text are doubled. The phrase a"b in column title gives {title} : "a""b",
    // and a prefix appends " *".
    std::string q = "{" + std::string(columns) + "} : \"" + ReplaceAll(text, "\"", "\"\"") + "\"";
    if (prefix) q += " *";
    return q;
}

/// Upper bound of the values that begin with `prefix` under byte order.
std::string PrefixEnd(const std::string& prefix) {
    // In valid UTF-8 no byte is 0xFF, so every value starting with the prefix, including the
    // prefix itself, sorts below this bound.
    return prefix + "\xFF";
}

/// The columns of the in-memory texts that a phrase or prefix clause searches, one group per
/// full-text query the clause would make; empty when the clause is not such a phrase.
std::vector<unsigned> TextColumnGroups(TTarget target, const TExprNode& c) {
    // The default field gives two groups, title+keyword and abstract, matching the two full-text
    // tables TranslateClause queries for it. Other fields fall back to SQL.
    if (target != TTarget::Docs || c.value == TExprNode::Value::Range) return {};
    if (c.field.empty()) return {TTextIndex::kTitle | TTextIndex::kKeyword, TTextIndex::kAbstract};
    if (c.field == "TITLE") return {TTextIndex::kTitle};
    if (c.field == "KEYWORD") return {TTextIndex::kKeyword};
    if (c.field == "ABSTRACT") return {TTextIndex::kAbstract};
    return {};
}

/// A read transaction: everything read inside it shows the store at one commit.
class TReadSnapshot {
public:
    // BEGIN here and COMMIT in the destructor bracket every read of load or loadChanges. The
    // destructor swallows a failing COMMIT because a destructor must not throw.
    explicit TReadSnapshot(TDatabase& db) : m_db(db) { m_db.exec("BEGIN"); }
    ~TReadSnapshot() {
        try {
            m_db.exec("COMMIT");
        } catch (const TDbError&) {
        }
    }
    TReadSnapshot(const TReadSnapshot&) = delete;
    TReadSnapshot& operator=(const TReadSnapshot&) = delete;

private:
    TDatabase& m_db;
};

uint32_t MaxId(TDatabase& db, const std::string& table) {
    // coalesce yields 0 for an empty table, so the callers' "+ 1" gives a size of 1 with slot 0
    // unused.
    auto st = db.prepare("SELECT coalesce(max(id),0) FROM " + table);
    st.step();
    return static_cast<uint32_t>(st.intAt(0));
}

[[noreturn]] void Unsupported(const TExprNode& c, const char* what) {
    // A clause without a field is named by the default label in the message.
    throw TExprError("字段 " + (c.field.empty() ? std::string("（默认）") : c.field) + " 不支持" + what);
}

} // namespace

bool IsDocField(const std::string& name) {
    // Besides the key fields, record expressions may use the text fields and the numeric YEAR and
    // RN.
    static const char* text[] = {"TITLE", "KEYWORD", "ABSTRACT", "ORG_ANYNAME", "FUND_ANYNAME", "YEAR", "RN"};
    return KeyFieldOfName(name).has_value() ||
           std::any_of(std::begin(text), std::end(text), [&](const char* f) { return name == f; });
}

bool IsKbField(const std::string& name) {
    return name == "NAME" || name == "OLDNAME" || name == "TITLE";
}

// Maps one clause to SQL, its parameters and how the resulting ids expand to records. Fields that
// a target cannot search, ranges outside YEAR and RN, and prefixes on YEAR and RN throw
// TExprError.
TClauseSql TranslateClause(TTarget target, const TExprNode& c) {
    const bool range = c.value == TExprNode::Value::Range;
    const bool prefix = c.value == TExprNode::Value::Prefix;
    if (target != TTarget::Docs) {
        if (range) Unsupported(c, "范围");
        std::string table, columns;
        switch (target) {
        case TTarget::Orgs:
            table = "ft_org";
            // For organizations, OLDNAME and NAME pick one column; every other field searches
            // both.
            columns = c.field == "OLDNAME" ? "oldname" : c.field == "NAME" ? "name" : "name oldname";
            break;
        case TTarget::Experts:
            table = "ft_expert";
            columns = "name";
            break;
        default:
            table = "ft_fund";
            columns = "name";
            break;
        }
        // Old names exist only in the organization table; other knowledge bases reject the field.
        if (c.field == "OLDNAME" && target != TTarget::Orgs) Unsupported(c, "此库");
        return {"SELECT rowid FROM " + table + " WHERE " + table + " MATCH ?1",
                {FtsPhrase(columns, c.text, prefix)}};
    }
    // YEAR and RN return no SQL: resolveClause reads them from the in-memory arrays, which is also
    // where ranges are handled.
    if (c.field == "YEAR" || c.field == "RN") {
        if (prefix) Unsupported(c, "前缀");
        return {};
    }
    if (range) Unsupported(c, "范围");
    // Without a field, both full-text tables are searched. Their rowids are record ids and need no
    // expansion.
    if (c.field.empty())
        return {"SELECT rowid FROM ft_tk WHERE ft_tk MATCH ?1 UNION ALL SELECT rowid FROM ft_ab WHERE ft_ab "
                "MATCH ?2",
                {FtsPhrase("title keyword", c.text, prefix), FtsPhrase("abstract", c.text, prefix)}};
    if (c.field == "TITLE")
        return {"SELECT rowid FROM ft_tk WHERE ft_tk MATCH ?1", {FtsPhrase("title", c.text, prefix)}};
    if (c.field == "KEYWORD")
        return {"SELECT rowid FROM ft_tk WHERE ft_tk MATCH ?1", {FtsPhrase("keyword", c.text, prefix)}};
    if (c.field == "ABSTRACT")
        return {"SELECT rowid FROM ft_ab WHERE ft_ab MATCH ?1", {FtsPhrase("abstract", c.text, prefix)}};
    // Organization rowids are expanded through m_orgDocs to the records that cite each
    // organization; funds work the same way through m_fundDocs.
    if (c.field == "ORG_ANYNAME")
        return {"SELECT rowid FROM ft_org WHERE ft_org MATCH ?1",
                {FtsPhrase("name oldname", c.text, prefix)},
                TClauseSql::Expand::Orgs};
    if (c.field == "FUND_ANYNAME")
        return {"SELECT rowid FROM ft_fund WHERE ft_fund MATCH ?1",
                {FtsPhrase("name", c.text, prefix)},
                TClauseSql::Expand::Funds};
    const auto key = KeyFieldOfName(c.field);
    if (!key) Unsupported(c, "检索");
    // Key fields are stored in the val table under the enum's number. Matches are value ids,
    // expanded through m_valueDocs.
    const std::string field = std::to_string(static_cast<int>(*key));
    // A prefix becomes the half-open byte range [text, text + 0xFF).
    if (prefix)
        return {"SELECT id FROM val WHERE field = ?1 AND value >= ?2 AND value < ?3",
                {field, c.text, PrefixEnd(c.text)},
                TClauseSql::Expand::Values};
    return {
        "SELECT id FROM val WHERE field = ?1 AND value = ?2", {field, c.text}, TClauseSql::Expand::Values};
}

TSearchIndex::TSearchIndex(std::string path, bool textInMemory) : m_path(std::move(path)) {
    load(textInMemory);
}

TDatabase& TSearchIndex::connection() const {
    // One connection per thread and store: SQLite connections are not shared across threads.
    thread_local std::map<std::string, std::unique_ptr<TDatabase>> connections;
    auto& slot = connections[m_path];
    if (!slot) slot = std::make_unique<TDatabase>(m_path, false);
    return *slot;
}

int TSearchIndex::facetSlot(TKeyField field) {
    // Returns −1 for fields that are not faceted; callers skip those values.
    for (size_t i = 0; i < kFacetFields.size(); ++i)
        if (kFacetFields[i] == field) return static_cast<int>(i);
    return -1;
}

void TSearchIndex::load(bool textInMemory) {
    // All reads share one snapshot, so the arrays, lists and counts below describe the same
    // commit.
    TDatabase& db = connection();
    const TReadSnapshot snapshot(db);
    m_generation = StoreGeneration(db);
    // Record ids start at 1, so slot 0 of every per-record array stays unused.
    m_docCount = MaxId(db, "doc") + 1; // ids from 1
    m_db.assign(m_docCount, 0);
    m_year.assign(m_docCount, 0);
    m_rn.assign(m_docCount, 0);
    if (textInMemory) m_text = std::make_unique<TTextIndex>(m_docCount);
    {
        auto st =
            db.prepare(m_text ? "SELECT id, db, year, rn, title, keywords, abstract FROM doc ORDER BY id"
                              : "SELECT id, db, year, rn FROM doc");
        // readDocs may drop m_text when a text does not fit, so m_text is checked again
        // afterwards.
        readDocs(st);
        if (m_text) m_text->finish();
    }
    // Stores written since the texts moved to memory keep them out of the full-text tables.
    if (!m_text && meta(kRecordTextKey) == kRecordTextRowsOnly)
        throw TDbError("the titles, keywords and abstracts of " + m_path + " do not fit in memory");
    buildRecordOrder();
    {
        auto st = db.prepare("SELECT id, field, value FROM val ORDER BY id");
        readValues(st);
    }
    // CSR by counting: each record of value v first adds 1 at offsets[v + 1], then a running sum
    // turns counts into starts. Counts [0, 2, 1] become [0, 2, 3]. Rows arrive ordered by value
    // and record, so pushing them in order already groups them.
    m_valueDocs.offsets.assign(m_values.size() + 1, 0);
    {
        // The table's order is the lists' order: (value, record).
        auto st = db.prepare("SELECT val, doc FROM post ORDER BY val, doc");
        while (st.step()) {
            const auto val = static_cast<size_t>(st.intAt(0));
            const auto doc = static_cast<uint32_t>(st.intAt(1));
            // Rows naming an unknown value or a record beyond m_docCount are skipped, leaving
            // offsets and values consistent.
            if (val >= m_values.size() || doc >= m_docCount) continue;
            ++m_valueDocs.offsets[val + 1];
            m_valueDocs.values.push_back(doc);
        }
        std::partial_sum(m_valueDocs.offsets.begin(), m_valueDocs.offsets.end(), m_valueDocs.offsets.begin());
    }
    const auto loadLinks = [&](const char* sql, const char* table, TFacetArrays& out) {
        // Keys run from 0 to the table's maximum id, and one more entry holds the end: MaxId + 2
        // offsets.
        out.offsets.assign(static_cast<size_t>(MaxId(db, table)) + 2, 0);
        auto st = db.prepare(sql);
        while (st.step()) {
            const auto key = static_cast<size_t>(st.intAt(0));
            const auto doc = static_cast<uint32_t>(st.intAt(1));
            if (key + 1 < out.offsets.size() && doc < m_docCount) {
                ++out.offsets[key + 1];
                out.values.push_back(doc);
            }
        }
        std::partial_sum(out.offsets.begin(), out.offsets.end(), out.offsets.begin());
    };
    loadLinks("SELECT org, doc FROM doc_org ORDER BY org, doc", "org", m_orgDocs);
    loadLinks("SELECT fund, doc FROM doc_fund ORDER BY fund, doc", "fund", m_fundDocs);
    buildFacets();
    loadSmallTables(db);
}

// Rows with an id beyond m_docCount are ignored. If one text cannot be added, the whole text index
// is dropped and later rows skip text.
void TSearchIndex::readDocs(TStatement& st) {
    while (st.step()) {
        const auto id = static_cast<uint32_t>(st.intAt(0));
        if (id >= m_docCount) continue;
        m_db[id] = static_cast<uint8_t>(st.intAt(1));
        m_year[id] = static_cast<uint16_t>(st.intAt(2));
        m_rn[id] = static_cast<uint32_t>(st.intAt(3));
        if (m_text && !m_text->add(id, st.textAt(4), st.textAt(5), st.textAt(6))) m_text.reset();
    }
}

// The arrays grow to the highest id read. Gaps keep an empty value and slot −1, so they are never
// faceted.
void TSearchIndex::readValues(TStatement& st) {
    while (st.step()) {
        const auto id = static_cast<size_t>(st.intAt(0));
        if (id >= m_values.size()) {
            m_values.resize(id + 1);
            m_valSlot.resize(id + 1, -1);
        }
        m_values[id] = st.textAt(2);
        m_valSlot[id] = static_cast<int8_t>(facetSlot(static_cast<TKeyField>(st.intAt(1))));
    }
}

void TSearchIndex::buildRecordOrder() {
    // A record whose database number is kDatabaseCount or above belongs to no database set.
    for (auto& records : m_inDatabase)
        records = TBitset(m_docCount);
    for (uint32_t id = 0; id < m_docCount; ++id)
        if (m_db[id] < kDatabaseCount) m_inDatabase[m_db[id]].set(id);
    for (const TSortKey key : {TSortKey::Year, TSortKey::Cited}) {
        std::vector<uint32_t>& order = m_descending[key == TSortKey::Year ? 0 : 1];
        order.resize(m_docCount);
        // Seeding the order with descending ids makes the stable sort keep the higher id first
        // among equal keys. This is the same tie rule page() uses when it sorts, so both paths
        // list the same order.
        for (uint32_t i = 0; i < m_docCount; ++i)
            order[i] = m_docCount - 1 - i; // newest first, which the stable sort keeps among ties
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return key == TSortKey::Year ? m_year[a] > m_year[b] : m_rn[a] > m_rn[b];
        });
    }
}

void TSearchIndex::buildFacets() {
    // A counting sort into CSR: count per record, then place.
    for (auto& f : m_facets) {
        f.offsets.assign(m_docCount + 1, 0);
        f.values.clear();
    }
    for (auto& numbered : m_facetValues)
        numbered.clear();
    for (size_t val = 0; val + 1 < m_valueDocs.offsets.size(); ++val) {
        if (m_valSlot[val] < 0) continue;
        auto& offsets = m_facets[m_valSlot[val]].offsets;
        for (uint32_t i = m_valueDocs.offsets[val]; i < m_valueDocs.offsets[val + 1]; ++i)
            ++offsets[m_valueDocs.values[i] + 1];
    }
    // Per slot, a copy of each record's start offset that advances as positions are filled.
    std::array<std::vector<uint32_t>, 7> fill;
    for (size_t s = 0; s < m_facets.size(); ++s) {
        auto& f = m_facets[s];
        std::partial_sum(f.offsets.begin(), f.offsets.end(), f.offsets.begin());
        f.values.assign(f.offsets.back(), 0);
        fill[s].assign(f.offsets.begin(), f.offsets.end() - 1);
    }
    // Facet arrays hold each value by its number within its field, so that counting a field
    // needs a counter per value of that field, not one per value of the store.
    for (size_t val = 0; val + 1 < m_valueDocs.offsets.size(); ++val) {
        // Values without records get no local number, so m_facetValues lists only values that
        // occur.
        if (m_valSlot[val] < 0 || m_valueDocs.offsets[val] == m_valueDocs.offsets[val + 1]) continue;
        auto& facet = m_facets[m_valSlot[val]];
        auto& next = fill[m_valSlot[val]];
        auto& numbered = m_facetValues[m_valSlot[val]];
        const auto local = static_cast<uint32_t>(numbered.size());
        numbered.push_back(static_cast<uint32_t>(val));
        for (uint32_t i = m_valueDocs.offsets[val]; i < m_valueDocs.offsets[val + 1]; ++i)
            facet.values[next[m_valueDocs.values[i]]++] = local;
    }
}

void TSearchIndex::loadSmallTables(TDatabase& db) {
    {
        auto st = db.prepare("SELECT kind, word, freq FROM word");
        while (st.step()) {
            const auto kind = st.intAt(0);
            if (kind >= 0 && kind < 3)
                m_words[kind].push_back({FoldText(st.textAt(1)), st.textAt(1), st.intAt(2)});
        }
        for (auto& list : m_words)
            std::sort(list.begin(), list.end(),
                      [](const TWord& a, const TWord& b) { return a.fold < b.fold; });
    }
    {
        auto st = db.prepare("SELECT zh, en FROM translation");
        while (st.step())
            m_english.emplace(st.textAt(0), st.textAt(1));
    }
    const char* kbTables[] = {"org", "expert", "fund"};
    for (int i = 0; i < 3; ++i)
        m_kbCounts[i] = MaxId(db, kbTables[i]) + 1;
}

std::unique_ptr<const TSearchIndex> TSearchIndex::updated(const TSearchIndex& base) {
    // Returns null whenever the logged changes cannot be applied to the base.
    std::unique_ptr<TSearchIndex> next(new TSearchIndex(base.m_path, nullptr));
    if (!next->loadChanges(base)) return nullptr;
    return next;
}

bool TSearchIndex::loadChanges(const TSearchIndex& base) {
    // Merging needs the base's in-memory texts to copy; without them no successor is built.
    if (!base.m_text) return false;
    TDatabase& db = connection();
    const TReadSnapshot snapshot(db);
    m_generation = StoreGeneration(db);
    // A generation lower than the base's means the file at this path is another store.
    if (m_generation < base.m_generation) return false; // another store under the same name
    {
        // Every import since the base must have logged all it changed.
        auto st = db.prepare("SELECT count(*) FROM store_change WHERE gen > ?1 AND kind = ?2");
        st.bind(1, base.m_generation).bind(2, static_cast<long long>(TChange::LogComplete));
        // Each import since the base must have written one LogComplete row. The count must equal
        // the generation difference, otherwise some change went unlogged and the merge gives up.
        if (!st.step() || st.intAt(0) != m_generation - base.m_generation) return false;
    }
    // Pairs come ordered by key and then record, which is the order mergeLinks consumes.
    const auto changed = [&](TChange kind) {
        auto st =
            db.prepare("SELECT key, doc FROM store_change WHERE gen > ?1 AND kind = ?2 ORDER BY key, doc");
        st.bind(1, base.m_generation).bind(2, static_cast<long long>(kind));
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        while (st.step())
            pairs.emplace_back(static_cast<uint32_t>(st.intAt(0)), static_cast<uint32_t>(st.intAt(1)));
        return pairs;
    };
    m_docCount = MaxId(db, "doc") + 1;
    // Records are only added, never removed, so a smaller count means the store cannot be merged.
    if (m_docCount < base.m_docCount) return false;
    m_db = base.m_db;
    m_year = base.m_year;
    m_rn = base.m_rn;
    m_db.resize(m_docCount, 0);
    m_year.resize(m_docCount, 0);
    m_rn.resize(m_docCount, 0);
    // The base's text index is copied and extended to the new record count.
    m_text = std::make_unique<TTextIndex>(*base.m_text, m_docCount);
    {
        // Records the base holds that an import filled in: times cited and the abstract change
        // here, their organizations come with the logged links.
        auto st =
            db.prepare("SELECT id, rn, abstract FROM doc WHERE id IN (SELECT doc FROM store_change WHERE "
                       "gen > ?1 AND kind = ?2) AND id < ?3 ORDER BY id");
        st.bind(1, base.m_generation)
            .bind(2, static_cast<long long>(TChange::Completed))
            .bind(3, static_cast<long long>(base.m_docCount));
        std::vector<std::pair<uint32_t, std::string>> abstracts;
        while (st.step()) {
            const auto id = static_cast<uint32_t>(st.intAt(0));
            m_rn[id] = static_cast<uint32_t>(st.intAt(1));
            if (!st.textAt(2).empty()) abstracts.emplace_back(id, st.textAt(2));
        }
        // Failing to fit the new abstracts abandons the successor.
        if (!m_text->fillAbstracts(abstracts)) return false;
    }
    {
        auto st = db.prepare(
            "SELECT id, db, year, rn, title, keywords, abstract FROM doc WHERE id >= ?1 ORDER BY id");
        st.bind(1, static_cast<long long>(base.m_docCount));
        readDocs(st);
        // readDocs drops m_text when a text does not fit, which also abandons the successor.
        if (!m_text) return false;
        m_text->finish();
    }
    buildRecordOrder();
    // Existing values keep their ids and slots; only ids at or above the base's size are read.
    m_values = base.m_values;
    m_valSlot = base.m_valSlot;
    {
        auto st = db.prepare("SELECT id, field, value FROM val WHERE id >= ?1 ORDER BY id");
        st.bind(1, static_cast<long long>(m_values.size()));
        readValues(st);
    }
    m_valueDocs = mergeLinks(base.m_valueDocs, changed(TChange::Post), m_values.size(), m_docCount);
    m_orgDocs = mergeLinks(base.m_orgDocs, changed(TChange::OrgLink), MaxId(db, "org") + 1, m_docCount);
    m_fundDocs = mergeLinks(base.m_fundDocs, changed(TChange::FundLink), MaxId(db, "fund") + 1, m_docCount);
    buildFacets();
    loadSmallTables(db);
    return true;
}

// Builds the lists of `keys` keys, for each key merging the base run with the added records. Keys
// beyond the base's offsets have an empty base run. Added records at or above docCount are
// dropped.
TSearchIndex::TFacetArrays TSearchIndex::mergeLinks(const TFacetArrays& base,
                                                    const std::vector<std::pair<uint32_t, uint32_t>>& added,
                                                    size_t keys, uint32_t docCount) {
    TFacetArrays out;
    out.offsets.assign(keys + 1, 0);
    out.values.reserve(base.values.size() + added.size());
    auto next = added.begin();
    for (size_t key = 0; key < keys; ++key) {
        out.offsets[key] = static_cast<uint32_t>(out.values.size());
        const uint32_t* kept = base.values.data();
        const uint32_t* keptEnd = kept;
        if (key + 1 < base.offsets.size()) {
            kept += base.offsets[key];
            keptEnd = base.values.data() + base.offsets[key + 1];
        }
        // Both runs ascend; a pair already held is kept once.
        const auto push = [&](uint32_t doc) {
            // Skips a record equal to the last one pushed for this key. With base [2, 5] and added
            // [3, 5], the merge pushes 2, 3 and 5 once.
            if (out.values.size() > out.offsets[key] && out.values.back() == doc) return;
            out.values.push_back(doc);
        };
        while (kept != keptEnd || (next != added.end() && next->first == key)) {
            // An added record goes first only when strictly smaller. On equal records the base one
            // is pushed first, and the added one is then skipped as a duplicate.
            if (next != added.end() && next->first == key && (kept == keptEnd || next->second < *kept)) {
                const uint32_t doc = (next++)->second;
                if (doc < docCount) push(doc);
            } else {
                push(*kept++);
            }
        }
    }
    out.offsets[keys] = static_cast<uint32_t>(out.values.size());
    return out;
}

// The bitset size for each target; record searches use the record count.
uint32_t TSearchIndex::kbCount(TTarget target) const {
    switch (target) {
    case TTarget::Orgs:
        return m_kbCounts[0];
    case TTarget::Experts:
        return m_kbCounts[1];
    case TTarget::Funds:
        return m_kbCounts[2];
    default:
        return m_docCount;
    }
}

TBitset TSearchIndex::evaluate(TTarget target, const std::string& expression) const {
    // The cache key joins the target and the expression with a newline. Results are kept as shared
    // pointers and a copy is returned.
    const std::string key = std::to_string(static_cast<int>(target)) + "\n" + expression;
    if (const auto kept = m_recent.find(key)) return *kept;
    const auto node = ParseExpression(expression, target == TTarget::Docs ? &IsDocField : &IsKbField);
    auto hits = std::make_shared<const TBitset>(evaluate(target, *node));
    m_recent.put(key, hits);
    return *hits;
}

TBitset TSearchIndex::evaluate(TTarget target, const TExprNode& node) const {
    // The budget grows with the target's size: kMinEvaluationRows plus kEvaluationRowsPerRecord
    // rows per record.
    long long budget =
        kMinEvaluationRows + kEvaluationRowsPerRecord * static_cast<long long>(kbCount(target));
    return evaluateWithin(target, node, budget);
}

// Each branch draws from the same budget, so a large expression is bounded as a whole.
TBitset TSearchIndex::evaluateWithin(TTarget target, const TExprNode& node, long long& budget) const {
    const uint32_t size = kbCount(target);
    switch (node.kind) {
    case TExprNode::Kind::All: {
        TBitset all(size);
        // Bit 0 stays clear because id 0 is never a record.
        all.setFrom(1);
        return all;
    }
    case TExprNode::Kind::Clause: {
        TBitset out(size);
        resolveClause(target, node, out, budget);
        return out;
    }
    case TExprNode::Kind::Minus: {
        TBitset kept = evaluateWithin(target, *node.children[0], budget);
        // Minus keeps the left side's hits that are not in the right side's.
        kept.andNot(evaluateWithin(target, *node.children[1], budget));
        return kept;
    }
    case TExprNode::Kind::And: {
        TBitset acc = evaluateWithin(target, *node.children[0], budget);
        for (size_t i = 1; i < node.children.size(); ++i)
            acc.andWith(evaluateWithin(target, *node.children[i], budget));
        return acc;
    }
    case TExprNode::Kind::Or: {
        TBitset acc = evaluateWithin(target, *node.children[0], budget);
        for (size_t i = 1; i < node.children.size(); ++i)
            acc.orWith(evaluateWithin(target, *node.children[i], budget));
        return acc;
    }
    }
    return TBitset(size);
}

template <class T>
void TSearchIndex::setInRange(const std::vector<T>& values, long long from, long long to,
                              TBitset& out) const {
    // Word by word without a branch per record: whether a record falls in the range goes
    // either way at random, and a mispredicted branch cost more than the comparisons.
    for (uint32_t first = 0; first < m_docCount; first += 64) {
        const uint32_t end = std::min(m_docCount, first + 64);
        uint64_t bits = 0;
        for (uint32_t id = std::max(first, 1u); id < end; ++id) {
            const long long v = values[id];
            // Records with year 0 never match, for RN ranges as well as YEAR ranges.
            bits |= static_cast<uint64_t>(v >= from && v <= to && m_year[id] != 0) << (id & 63);
        }
        out.orWord(first / 64, bits);
    }
}

void TSearchIndex::resolveClause(TTarget target, const TExprNode& clause, TBitset& out,
                                 long long& budget) const {
    // Every row a clause reads counts: thousands of clauses that each match most records would
    // otherwise cost minutes of one worker.
    const auto spend = [&](long long rows) {
        budget -= rows;
        if (budget < 0) throw TExprError("检索式过于复杂，请减少检索词");
    };
    const TClauseSql sql = TranslateClause(target, clause);
    if (sql.sql.empty()) { // YEAR and RN come from the narrow arrays
        long long from = 0, to = 0;
        // A single number n becomes the range [n, n]. Non-numeric text is rejected.
        if (clause.value == TExprNode::Value::Range) {
            from = clause.from;
            to = clause.to;
        } else if (!ParseInt(clause.text, from)) {
            throw TExprError("字段 " + clause.field + " 需要数字");
        } else {
            to = from;
        }
        // A YEAR or RN clause reads every record, so it spends the whole record count.
        spend(m_docCount);
        if (clause.field == "YEAR")
            setInRange(m_year, from, to, out);
        else
            setInRange(m_rn, from, to, out);
        return;
    }
    // A phrase without a single word would make FTS5 complain; it matches nothing.
    if (sql.sql.find("MATCH") != std::string::npos && !HasWordToken(clause.text)) return;
    // In-memory texts replace the SQL full-text tables for record text fields. Each group spends
    // as many rows as it matched.
    if (const auto groups = TextColumnGroups(target, clause); m_text && !groups.empty()) {
        // Each group stands for one full-text query, whose every row counts.
        for (unsigned columns : groups)
            spend(m_text->match(clause.text, columns, out, clause.value == TExprNode::Value::Prefix));
        return;
    }
    TStatement st = connection().prepare(sql.sql);
    for (size_t i = 0; i < sql.params.size(); ++i)
        st.bind(static_cast<int>(i + 1), sql.params[i]);
    // A null list means the rows are record ids themselves.
    const TFacetArrays* lists = sql.expand == TClauseSql::Expand::Values  ? &m_valueDocs
                                : sql.expand == TClauseSql::Expand::Orgs  ? &m_orgDocs
                                : sql.expand == TClauseSql::Expand::Funds ? &m_fundDocs
                                                                          : nullptr;
    while (st.step()) {
        spend(1);
        const long long id = st.intAt(0);
        if (!lists) {
            // Ids of 0 or at or beyond the bitset size are ignored.
            if (id > 0 && id < out.size()) out.set(static_cast<uint32_t>(id));
            continue;
        }
        if (id < 0 || static_cast<size_t>(id) + 1 >= lists->offsets.size()) continue;
        // Every record reached through a value, organization or fund is spent as well as the row
        // itself.
        spend(lists->offsets[id + 1] - lists->offsets[id]);
        for (uint32_t i = lists->offsets[id]; i < lists->offsets[id + 1]; ++i)
            out.set(lists->values[i]);
    }
}

TBitset TSearchIndex::inDatabases(const TBitset& hits, uint32_t dbMask) const {
    TBitset out(hits.size());
    // Only a bitset of this store's size can be combined word by word with the per-database sets;
    // any other size is tested record by record.
    if (hits.size() != m_docCount) { // not a set of this store's records
        hits.forEach([&](uint32_t id) {
            if (dbMask & (1u << m_db[id])) out.set(id);
        });
        return out;
    }
    for (size_t d = 0; d < kDatabaseCount; ++d)
        if (dbMask & (1u << d)) out.orWithBoth(hits, m_inDatabase[d]);
    return out;
}

std::array<uint32_t, kDatabaseCount> TSearchIndex::countByDatabase(const TBitset& hits) const {
    std::array<uint32_t, kDatabaseCount> counts{};
    if (hits.size() != m_docCount) { // not a set of this store's records
        hits.forEach([&](uint32_t id) { ++counts[m_db[id]]; });
        return counts;
    }
    for (size_t d = 0; d < kDatabaseCount; ++d)
        counts[d] = hits.countAnd(m_inDatabase[d]);
    return counts;
}

namespace {

/// The positions [first, last) of page `pageNo` among `total` hits; none for a page past the
/// end or a page number or size below one.
std::optional<std::pair<size_t, size_t>> PageBounds(size_t total, long long pageNo, long long perPage) {
    // Pages count from 0, so page 2 of size 20 over 45 hits gives [40, 45) and page 3 gives none.
    // Zero hits give none for every page.
    if (pageNo < 0 || perPage <= 0) return std::nullopt;
    const unsigned long long first =
        static_cast<unsigned long long>(pageNo) * static_cast<unsigned long long>(perPage);
    if (first >= total) return std::nullopt;
    return std::pair{static_cast<size_t>(first),
                     static_cast<size_t>(std::min<unsigned long long>(total, first + perPage))};
}

} // namespace

std::vector<uint32_t> TSearchIndex::page(const TBitset& hits, uint32_t dbMask, TSortKey key, bool descending,
                                         long long pageNo, long long perPage, uint32_t& total) const {
    const bool ownRecords = hits.size() == m_docCount;
    if (ownRecords) {
        total = 0;
        for (size_t d = 0; d < kDatabaseCount; ++d)
            if (dbMask & (1u << d)) total += hits.countAnd(m_inDatabase[d]);
        const auto bounds = PageBounds(total, pageNo, perPage);
        if (!bounds) return {};
        const auto [first, last] = *bounds;
        // Walking the records in sort order meets the page after about last * records / total
        // steps: cheaper than gathering and sorting every hit when the hits are many.
        if (descending && static_cast<double>(last) * m_docCount / total < total) {
            std::vector<uint32_t> ids;
            ids.reserve(last - first);
            size_t seen = 0;
            for (uint32_t id : m_descending[key == TSortKey::Year ? 0 : 1]) {
                if (!hits.test(id) || !(dbMask & (1u << m_db[id]))) continue;
                // `seen` counts the hits met in order; only positions first to last − 1 are kept.
                if (seen++ >= first) ids.push_back(id);
                if (seen == last) break;
            }
            return ids;
        }
    }
    // Ascending order and foreign-sized bitsets come here: the hits are gathered and only the
    // first `last` are sorted.
    std::vector<uint32_t> ids;
    hits.forEach([&](uint32_t id) {
        if (dbMask & (1u << m_db[id])) ids.push_back(id);
    });
    total = static_cast<uint32_t>(ids.size());
    const auto bounds = PageBounds(ids.size(), pageNo, perPage);
    if (!bounds) return {};
    const auto [first, last] = *bounds;
    // Ties fall back to the id, newest record first, so that pages never overlap.
    const auto less = [&](uint32_t a, uint32_t b) {
        const uint32_t va = key == TSortKey::Year ? m_year[a] : m_rn[a];
        const uint32_t vb = key == TSortKey::Year ? m_year[b] : m_rn[b];
        if (va != vb) return descending ? va > vb : va < vb;
        return a > b;
    };
    std::partial_sort(ids.begin(), ids.begin() + static_cast<long>(last), ids.end(), less);
    return std::vector<uint32_t>(ids.begin() + static_cast<long>(first),
                                 ids.begin() + static_cast<long>(last));
}

std::vector<std::pair<std::string, uint32_t>> TSearchIndex::facet(const TBitset& hits, uint32_t dbMask,
                                                                  TKeyField field, size_t size) const {
    // Fields without a facet slot give an empty result.
    const int slot = facetSlot(field);
    if (slot < 0) return {};
    const TFacetArrays& f = m_facets[slot];
    const std::vector<uint32_t>& valueOf = m_facetValues[slot];
    std::vector<uint32_t> counts(valueOf.size(), 0);
    // The hits are narrowed to the databases first: a test per hit of its database goes either
    // way at random and cost more than the counting itself.
    inDatabases(hits, dbMask).forEach([&](uint32_t id) {
        for (uint32_t i = f.offsets[id]; i < f.offsets[id + 1]; ++i)
            ++counts[f.values[i]];
    });
    // A field has a few thousand values at most: finding the counted ones afterwards is cheaper
    // than noting each one's first count inside the pass.
    std::vector<uint32_t> seen;
    for (uint32_t value = 0; value < counts.size(); ++value)
        if (counts[value] != 0) seen.push_back(value);
    // Higher counts come first; equal counts are ordered by value text, so the result does not
    // depend on value numbering.
    const auto better = [&](uint32_t a, uint32_t b) {
        if (counts[a] != counts[b]) return counts[a] > counts[b];
        return m_values[valueOf[a]] < m_values[valueOf[b]];
    };
    const size_t n = std::min(size, seen.size());
    std::partial_sort(seen.begin(), seen.begin() + static_cast<long>(n), seen.end(), better);
    std::vector<std::pair<std::string, uint32_t>> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.emplace_back(m_values[valueOf[seen[i]]], counts[seen[i]]);
    return out;
}

std::vector<std::string> TSearchIndex::complete(int kind, const std::string& prefix, size_t size) const {
    // Only kinds 0 to 2 have word lists; a zero size or a blank prefix gives nothing.
    if (kind < 0 || kind > 2 || size == 0) return {};
    const std::string key = FoldText(Trim(prefix));
    if (key.empty()) return {};
    const auto& list = m_words[kind];
    // The lists are sorted by folded form, so words sharing the folded prefix form one run
    // starting at lower_bound.
    auto it = std::lower_bound(list.begin(), list.end(), key,
                               [](const TWord& w, const std::string& k) { return w.fold < k; });
    std::vector<const TWord*> found;
    // A short prefix may open a long range; a bounded look keeps completion instant.
    for (; it != list.end() && it->fold.compare(0, key.size(), key) == 0 && found.size() < 4096; ++it)
        found.push_back(&*it);
    // Among the scanned words, higher frequency first, then folded text.
    const size_t n = std::min(size, found.size());
    std::partial_sort(found.begin(), found.begin() + static_cast<long>(n), found.end(),
                      [](const TWord* a, const TWord* b) {
                          return a->freq != b->freq ? a->freq > b->freq : a->fold < b->fold;
                      });
    std::vector<std::string> out;
    for (size_t i = 0; i < n; ++i)
        out.push_back(found[i]->word);
    return out;
}

// Scans every word of list 0 for the folded text anywhere inside it, then sorts all matches by
// frequency and folded text.
std::vector<std::string> TSearchIndex::wordsContaining(const std::string& text, size_t size) const {
    const std::string key = FoldText(Trim(text));
    if (key.empty()) return {};
    std::vector<const TWord*> found;
    for (const TWord& w : m_words[0])
        if (w.fold.find(key) != std::string::npos) found.push_back(&w);
    std::sort(found.begin(), found.end(), [](const TWord* a, const TWord* b) {
        return a->freq != b->freq ? a->freq > b->freq : a->fold < b->fold;
    });
    std::vector<std::string> out;
    for (size_t i = 0; i < found.size() && i < size; ++i)
        out.push_back(found[i]->word);
    return out;
}

std::vector<TDocRow> TSearchIndex::fetchDocs(const std::vector<uint32_t>& ids) const {
    std::vector<TDocRow> rows;
    // One prepared statement serves every id, reset after each step. Ids without a row are
    // skipped, so the result may be shorter than `ids` but keeps their order.
    TStatement st =
        connection().prepare("SELECT id, db, year, rn, ident, title, keywords, abstract, authors, "
                             "teachers, orgs, journal, funds FROM doc WHERE id = ?1");
    for (uint32_t id : ids) {
        st.bind(1, static_cast<long long>(id));
        if (st.step()) {
            TDocRow r;
            r.id = st.intAt(0);
            r.db = static_cast<int>(st.intAt(1));
            r.year = static_cast<int>(st.intAt(2));
            r.rn = static_cast<int>(st.intAt(3));
            r.ident = st.textAt(4);
            r.title = st.textAt(5);
            r.keywords = st.textAt(6);
            r.abstract = st.textAt(7);
            r.authors = st.textAt(8);
            r.teachers = st.textAt(9);
            r.orgs = st.textAt(10);
            r.journal = st.textAt(11);
            r.funds = st.textAt(12);
            rows.push_back(std::move(r));
        }
        st.reset();
    }
    return rows;
}

static std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> out;
    for (auto& part : Split(text, "%"))
        if (!part.empty()) out.push_back(part);
    return out;
}

std::vector<TKbRow> TSearchIndex::fetchKb(TTarget target, const std::vector<uint32_t>& ids) const {
    // Experts put their organizations in the third column, which goes to orgs instead of variants.
    // Only organizations have old names; the others select an empty text.
    const char* sql = target == TTarget::Orgs ? "SELECT id, name, variants, oldnames FROM org WHERE id = ?1"
                      : target == TTarget::Experts ? "SELECT id, name, orgs, '' FROM expert WHERE id = ?1"
                                                   : "SELECT id, name, variants, '' FROM fund WHERE id = ?1";
    std::vector<TKbRow> rows;
    TStatement st = connection().prepare(sql);
    for (uint32_t id : ids) {
        st.bind(1, static_cast<long long>(id));
        if (st.step()) {
            TKbRow r;
            r.id = st.intAt(0);
            r.name = st.textAt(1);
            (target == TTarget::Experts ? r.orgs : r.variants) = SplitList(st.textAt(2));
            r.oldNames = SplitList(st.textAt(3));
            rows.push_back(std::move(r));
        }
        st.reset();
    }
    return rows;
}

std::vector<TKbRow> TSearchIndex::expertsNamed(const std::string& name) const {
    std::vector<TKbRow> rows;
    // Exact match on the trimmed name; experts sharing a name come ordered by id.
    TStatement st = connection().prepare("SELECT id, name, orgs FROM expert WHERE name = ?1 ORDER BY id");
    st.bind(1, Trim(name));
    while (st.step()) {
        TKbRow r;
        r.id = st.intAt(0);
        r.name = st.textAt(1);
        r.orgs = SplitList(st.textAt(2));
        rows.push_back(std::move(r));
    }
    return rows;
}

// An unknown term gives an empty text.
std::string TSearchIndex::english(const std::string& zh) const {
    const auto it = m_english.find(zh);
    return it == m_english.end() ? std::string() : it->second;
}

// An absent key gives an empty text.
std::string TSearchIndex::meta(const std::string& key) const {
    TStatement st = connection().prepare("SELECT value FROM meta WHERE key = ?1");
    st.bind(1, key);
    return st.step() ? st.textAt(0) : std::string();
}

} // namespace norix::server
