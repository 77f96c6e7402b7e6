/*
 * Builds a literature store in SQLite: CreateSchema makes the tables, and TStoreWriter appends
 * knowledge-base entries, records and completion words through statements prepared once in
 * Statements. All writes happen inside one open transaction, which commit() replaces with a new
 * one. Record-to-value, record-organization and record-fund links are buffered per kind, and
 * completion counts are summed in memory; flushPending writes both, sorted by key, before every
 * commit and at finish. When logChanges has started a generation, flushed links and completed
 * records are also kept in m_changes and written to store_change at commit, unless they outgrew
 * the limit.
 */
#include "StoreWriter.h"

#include "PairTable.h"
#include "TextUtil.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>

namespace norix::server {

namespace {

/// Postings buffered before they are written in key order (16 bytes each: 16 MiB).
constexpr size_t kLinkBufferSize = 1 << 20;
/// Cache of a writing connection: the hot pages of a store build stay in memory.
constexpr int kWriterCacheKiB = 256 * 1024;

// Index of each link buffer in Statements::links. The order matches TChange Post, OrgLink and
// FundLink, which flushLinks relies on when it casts the kind to TChange and picks the matching
// insert statement.
enum TLinkKind { kPostLink, kOrgLink, kFundLink, kLinkKinds };

} // namespace

// Every statement uses IF NOT EXISTS, so running it on an existing store adds only what is
// missing. The fts5 tables are contentless (content=''), so they hold only the index and the texts
// stay in the ordinary tables. The norix tokenizer must be registered on the connection for their
// creation to succeed.
void CreateSchema(TDatabase& db) {
    db.exec(R"SQL(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS doc(
  id INTEGER PRIMARY KEY, db INTEGER NOT NULL, year INTEGER NOT NULL, rn INTEGER NOT NULL,
  ident TEXT NOT NULL UNIQUE, title TEXT NOT NULL, keywords TEXT NOT NULL, abstract TEXT NOT NULL,
  authors TEXT NOT NULL, teachers TEXT NOT NULL, orgs TEXT NOT NULL, journal TEXT NOT NULL,
  funds TEXT NOT NULL, fundsupport INTEGER NOT NULL);
-- Loading the search index reads these columns of every record: from this narrow index rather
-- than from the records' pages with their abstracts.
CREATE INDEX IF NOT EXISTS doc_narrow ON doc(db, year, rn);
CREATE VIRTUAL TABLE IF NOT EXISTS ft_tk USING fts5(title, keyword, content='', tokenize='norix');
CREATE VIRTUAL TABLE IF NOT EXISTS ft_ab USING fts5(abstract, content='', tokenize='norix');
CREATE TABLE IF NOT EXISTS val(id INTEGER PRIMARY KEY, field INTEGER NOT NULL, value TEXT NOT NULL,
  UNIQUE(field, value));
CREATE TABLE IF NOT EXISTS post(val INTEGER NOT NULL, doc INTEGER NOT NULL, PRIMARY KEY(val, doc)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS org(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, variants TEXT NOT NULL,
  oldnames TEXT NOT NULL);
CREATE VIRTUAL TABLE IF NOT EXISTS ft_org USING fts5(name, oldname, content='', tokenize='norix');
CREATE TABLE IF NOT EXISTS doc_org(org INTEGER NOT NULL, doc INTEGER NOT NULL, PRIMARY KEY(org, doc)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS fund(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, variants TEXT NOT NULL);
CREATE VIRTUAL TABLE IF NOT EXISTS ft_fund USING fts5(name, content='', tokenize='norix');
CREATE TABLE IF NOT EXISTS doc_fund(fund INTEGER NOT NULL, doc INTEGER NOT NULL, PRIMARY KEY(fund, doc)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS expert(id INTEGER PRIMARY KEY, name TEXT NOT NULL, orgs TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS expert_name ON expert(name);
CREATE VIRTUAL TABLE IF NOT EXISTS ft_expert USING fts5(name, content='', tokenize='norix');
CREATE TABLE IF NOT EXISTS word(kind INTEGER NOT NULL, word TEXT NOT NULL, freq INTEGER NOT NULL,
  PRIMARY KEY(kind, word)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS translation(zh TEXT PRIMARY KEY, en TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS import_key(key TEXT PRIMARY KEY, doc INTEGER NOT NULL) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS import_key_doc ON import_key(doc);
CREATE TABLE IF NOT EXISTS store_change(gen INTEGER NOT NULL, kind INTEGER NOT NULL, key INTEGER NOT NULL,
  doc INTEGER NOT NULL, PRIMARY KEY(gen, kind, key, doc)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS grp(regid INTEGER PRIMARY KEY, regname TEXT NOT NULL UNIQUE, passhash TEXT NOT NULL,
  sex TEXT NOT NULL DEFAULT '', mail TEXT NOT NULL DEFAULT '', regdate TEXT NOT NULL DEFAULT '',
  state INTEGER NOT NULL DEFAULT 1, unitname TEXT NOT NULL DEFAULT '', unitadd TEXT NOT NULL DEFAULT '',
  telcode TEXT NOT NULL DEFAULT '', unitcode TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS usr(uid INTEGER PRIMARY KEY, regid INTEGER NOT NULL, userName TEXT NOT NULL UNIQUE,
  passhash TEXT NOT NULL, unitname TEXT NOT NULL DEFAULT '', unitadd TEXT NOT NULL DEFAULT '',
  unitcode TEXT NOT NULL DEFAULT '', displayName TEXT NOT NULL DEFAULT '', sex TEXT NOT NULL DEFAULT '',
  linkmail TEXT NOT NULL DEFAULT '', regdate TEXT NOT NULL DEFAULT '', regip TEXT NOT NULL DEFAULT '',
  adminid INTEGER NOT NULL DEFAULT 0, state INTEGER NOT NULL DEFAULT 1, telcode TEXT NOT NULL DEFAULT '',
  checknew TEXT NOT NULL DEFAULT 'NO');
CREATE TABLE IF NOT EXISTS ipbind(address TEXT PRIMARY KEY, uid INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS signin_token(token TEXT PRIMARY KEY, uid INTEGER NOT NULL, expires INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS signin_place(uid INTEGER NOT NULL, address TEXT NOT NULL, at INTEGER NOT NULL,
  PRIMARY KEY(uid, address)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS signin_place_at ON signin_place(at);
CREATE TABLE IF NOT EXISTS vcode(mail TEXT PRIMARY KEY, code TEXT NOT NULL, expires INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS reportlog(sid INTEGER PRIMARY KEY, rid INTEGER NOT NULL, uid INTEGER NOT NULL,
  sconf TEXT NOT NULL, opened TEXT NOT NULL, closed TEXT);
CREATE TABLE IF NOT EXISTS follow(id INTEGER PRIMARY KEY, uid INTEGER NOT NULL, atype INTEGER NOT NULL,
  caption TEXT NOT NULL, expr TEXT NOT NULL, created TEXT NOT NULL, UNIQUE(uid, atype, caption));
CREATE TABLE IF NOT EXISTS fundlog(id INTEGER PRIMARY KEY, uid INTEGER NOT NULL, regid INTEGER NOT NULL,
  query TEXT NOT NULL, started TEXT NOT NULL, ended TEXT NOT NULL, logged TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS wechat(id INTEGER PRIMARY KEY, stype TEXT NOT NULL, search TEXT NOT NULL, jgname TEXT,
  builds INTEGER NOT NULL DEFAULT 0, offered INTEGER NOT NULL DEFAULT 0, queued TEXT NOT NULL, delivered TEXT,
  report TEXT);
)SQL");
}

struct TStoreWriter::Statements {
    TStatement doc, ftTk, ftAb, valFind, valInsert, valAdd, post, org, ftOrg, docOrg, fund, ftFund, docFund,
        expert, ftExpert, word, countWord, docFind, docAbstract, docOrgs, docRn, change;
    // The three link inserts and the change-log insert each take a whole buffer of pairs as one
    // parameter and read it back as key and doc rows through norix_pairs. INSERT OR IGNORE skips
    // pairs already stored, so a link written twice stays one row.
    explicit Statements(TDatabase& db)
        : doc(db.prepare("INSERT INTO doc(id,db,year,rn,ident,title,keywords,abstract,authors,teachers,orgs,"
                         "journal,funds,fundsupport) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)")),
          ftTk(db.prepare("INSERT INTO ft_tk(rowid,title,keyword) VALUES(?,?,?)")),
          ftAb(db.prepare("INSERT INTO ft_ab(rowid,abstract) VALUES(?,?)")),
          valFind(db.prepare("SELECT id FROM val WHERE field=? AND value=?")),
          valInsert(db.prepare("INSERT INTO val(field,value) VALUES(?,?)")),
          valAdd(db.prepare("INSERT INTO val(field,value) VALUES(?,?) ON CONFLICT DO NOTHING")),
          post(db.prepare("INSERT OR IGNORE INTO post(val,doc) SELECT key, doc FROM norix_pairs(?1)")),
          org(db.prepare("INSERT INTO org(name,variants,oldnames) VALUES(?,?,?)")),
          ftOrg(db.prepare("INSERT INTO ft_org(rowid,name,oldname) VALUES(?,?,?)")),
          docOrg(db.prepare("INSERT OR IGNORE INTO doc_org(org,doc) SELECT key, doc FROM norix_pairs(?1)")),
          fund(db.prepare("INSERT INTO fund(name,variants) VALUES(?,?)")),
          ftFund(db.prepare("INSERT INTO ft_fund(rowid,name) VALUES(?,?)")),
          docFund(
              db.prepare("INSERT OR IGNORE INTO doc_fund(fund,doc) SELECT key, doc FROM norix_pairs(?1)")),
          expert(db.prepare("INSERT INTO expert(name,orgs) VALUES(?,?)")),
          ftExpert(db.prepare("INSERT INTO ft_expert(rowid,name) VALUES(?,?)")),
          word(db.prepare("INSERT OR REPLACE INTO word(kind,word,freq) VALUES(?,?,?)")),
          countWord(db.prepare("INSERT INTO word(kind,word,freq) VALUES(?,?,?) "
                               "ON CONFLICT(kind,word) DO UPDATE SET freq=freq+excluded.freq")),
          docFind(db.prepare("SELECT db, rn, abstract, orgs FROM doc WHERE id=?")),
          docAbstract(db.prepare("UPDATE doc SET abstract=? WHERE id=?")),
          docOrgs(db.prepare("UPDATE doc SET orgs=? WHERE id=?")),
          docRn(db.prepare("UPDATE doc SET rn=? WHERE id=?")),
          change(db.prepare("INSERT OR IGNORE INTO store_change(gen,kind,key,doc) "
                            "SELECT ?1, ?2, key, doc FROM norix_pairs(?3)")) {}
    // Key is the field as one byte followed by the value: a field whose enum value is 3 with value
    // "Li" gives "\x03Li". It maps to the val row id and is cleared on rollback, since those ids
    // may no longer exist.
    std::unordered_map<std::string, long long> valCache;
    std::string valKey; ///< reused, so that a cache hit allocates nothing
    // Id for the next record. It is set from max(id)+1 of doc at open and after rollback, and
    // startDocIdsAt raises it.
    long long nextDoc = 1;
    // Buffered (key, record) pairs per TLinkKind. They are flushed sorted once the post buffer
    // reaches kLinkBufferSize, and at every commit.
    std::array<TPairs, kLinkKinds> links;
    /// Completion counts by kind: looked up by the word's text without making a key string.
    std::array<std::unordered_map<std::string, long long, TStringViewHash, std::equal_to<>>, kWordKinds>
        wordCounts;
};

// Order matters: the schema must exist before Statements prepares against it, and nextDoc is read
// before the first transaction opens. A store whose highest id is 41 continues at 42; an empty
// store starts at 1.
TStoreWriter::TStoreWriter(const std::string& path, TCommitMode mode, TRecordText text)
    : m_db(std::make_unique<TDatabase>(path, true)), m_mode(mode), m_text(text) {
    m_db->exec("PRAGMA synchronous=NORMAL");
    // A negative cache_size counts KiB rather than pages: -262144 is 256 MiB.
    m_db->exec("PRAGMA cache_size=-" + std::to_string(kWriterCacheKiB));
    CreateSchema(*m_db);
    m_st = std::make_unique<Statements>(*m_db);
    auto last = m_db->prepare("SELECT coalesce(max(id),0)+1 FROM doc");
    if (last.step()) m_st->nextDoc = last.intAt(0);
    m_tx = std::make_unique<TTransaction>(*m_db);
    // Tells readers that the full-text tables lack the records' texts. It is written inside the
    // open transaction, so it lands with the first commit.
    if (m_text == TRecordText::RowOnly) setMeta(kRecordTextKey, kRecordTextRowsOnly);
}

TStoreWriter::~TStoreWriter() = default;

// Counts every write. In Batches mode the kBatchWrites-th write since the last commit triggers a
// commit; in Explicit mode the count only grows, and only commit() commits.
void TStoreWriter::maybeCommit() {
    if (++m_pending < kBatchWrites || m_mode == TCommitMode::Explicit) return;
    commit();
}

// Buffers and the change log are written before the hook runs, so the hook sees every row of the
// batch. A new transaction opens at once because every write method expects one. If a flush or the
// hook throws, m_tx is still the old open transaction, and rollback() can discard it.
void TStoreWriter::commit() {
    flushPending();
    closeChangeLog();
    if (m_beforeCommit) m_beforeCommit(*m_db);
    m_tx->commit();
    m_tx = std::make_unique<TTransaction>(*m_db);
    m_pending = 0;
}

// Destroying the transaction rolls it back. Every in-memory state that described uncommitted rows
// is dropped with it, and logging stays off until logChanges is called again.
void TStoreWriter::rollback() {
    m_tx.reset(); // rolls back
    m_tx = std::make_unique<TTransaction>(*m_db);
    m_pending = 0;
    m_changeGeneration = 0;
    forgetChanges();
    for (auto& buffer : m_st->links)
        buffer.clear();
    for (auto& counts : m_st->wordCounts)
        counts.clear();
    // Ids handed out since the last commit are gone with it.
    m_st->valCache.clear();
    // Ids restart after the highest committed record, but never below startDocIdsAt's floor: a
    // highest committed id of 41 with a floor of 100 gives 100.
    auto last = m_db->prepare("SELECT coalesce(max(id),0)+1 FROM doc");
    if (last.step()) m_st->nextDoc = std::max(last.intAt(0), m_firstDoc);
}

// Starts a fresh, empty log. A generation of 0 or below leaves logging off, because roomToLog and
// closeChangeLog only act on a positive one.
void TStoreWriter::logChanges(long long generation, size_t limit) {
    m_changeGeneration = generation;
    m_changeLimit = limit;
    forgetChanges();
    m_changeLogFull = false;
}

// Swapping with an empty vector frees the buffers' memory, not only their contents.
void TStoreWriter::forgetChanges() {
    for (auto& changes : m_changes)
        TPairs().swap(changes);
    m_changeCount = 0;
}

// Example with limit 10: reserving 4 and then 6 fits (total 10). A further 1 marks the log full
// and drops all ten, and every later call returns false until logChanges starts anew.
bool TStoreWriter::roomToLog(size_t more) {
    if (m_changeGeneration <= 0 || m_changeLogFull) return false;
    if (m_changeCount + more <= m_changeLimit) {
        m_changeCount += more;
        return true;
    }
    m_changeLogFull = true;
    forgetChanges();
    return false;
}

void TStoreWriter::logChange(TChange kind, long long key, long long doc) {
    if (roomToLog(1)) m_changes.at(static_cast<size_t>(kind)).emplace_back(key, doc);
}

// Either all of links are logged or none, because roomToLog reserves the whole size at once.
void TStoreWriter::logLinks(TChange kind, const TPairs& links) {
    if (!roomToLog(links.size())) return;
    auto& changes = m_changes.at(static_cast<size_t>(kind));
    changes.insert(changes.end(), links.begin(), links.end());
}

// A single (0, 0) row under LogComplete tells a reader that the generation's log is whole; a full
// log writes nothing, not even that row. Old generations are pruned either way: with generation 20
// and 16 kept, rows of generations up to 4 are deleted.
void TStoreWriter::closeChangeLog() {
    if (m_changeGeneration <= 0) return;
    if (!m_changeLogFull) {
        m_changes[static_cast<size_t>(TChange::LogComplete)].assign(1, {0, 0});
        for (size_t kind = 0; kind < m_changes.size(); ++kind)
            if (!m_changes[kind].empty())
                m_st->change.bind(1, m_changeGeneration)
                    .bind(2, static_cast<long long>(kind))
                    .bindPairs(3, m_changes[kind])
                    .run();
    }
    forgetChanges();
    auto prune = m_db->prepare("DELETE FROM store_change WHERE gen <= ?");
    prune.bind(1, m_changeGeneration - kKeptChangeGenerations).run();
    m_changeGeneration = 0;
}

// Only ever raises the next id: calling it with 5 when 42 is next leaves 42. The floor also
// applies after rollback.
void TStoreWriter::startDocIdsAt(long long first) {
    m_firstDoc = first;
    m_st->nextDoc = std::max(m_st->nextDoc, first);
}

// The org row keeps variants and old names joined by "%". ft_org gets the name plus variants as
// one text under the same row id, so a full-text hit gives the org id directly.
long long TStoreWriter::addOrg(const std::string& name, const std::vector<std::string>& variants,
                               const std::vector<std::string>& oldNames) {
    // "；" between names keeps a phrase from running from one name into the next.
    m_st->org.bind(1, name).bind(2, Join(variants, "%")).bind(3, Join(oldNames, "%")).run();
    const long long id = m_db->lastInsertId();
    std::vector<std::string> names{name};
    names.insert(names.end(), variants.begin(), variants.end());
    m_st->ftOrg.bind(1, id).bind(2, Join(names, "；")).bind(3, Join(oldNames, "；")).run();
    maybeCommit();
    return id;
}

// Same layout as addOrg, without old names.
long long TStoreWriter::addFund(const std::string& name, const std::vector<std::string>& variants) {
    m_st->fund.bind(1, name).bind(2, Join(variants, "%")).run();
    const long long id = m_db->lastInsertId();
    std::vector<std::string> names{name};
    names.insert(names.end(), variants.begin(), variants.end());
    m_st->ftFund.bind(1, id).bind(2, Join(names, "；")).run();
    maybeCommit();
    return id;
}

// The expert's name is indexed as written; the orgs are only stored, joined by "%".
long long TStoreWriter::addExpert(const std::string& name, const std::vector<std::string>& orgs) {
    m_st->expert.bind(1, name).bind(2, Join(orgs, "%")).run();
    const long long id = m_db->lastInsertId();
    m_st->ftExpert.bind(1, id).bind(2, name).run();
    maybeCommit();
    return id;
}

// Returns the val id for a field and value, answering repeats from valCache without touching the
// store. Only ID values bypass the cache, and they take the insert-first path.
long long TStoreWriter::valueId(TKeyField field, const std::string& value) {
    // A record's own identifier is new nearly always, and caching it would keep one entry per record.
    if (field == TKeyField::ID) return storedValueId(field, value, true);
    // emplace stores its own copy of the key, so the next call may overwrite valKey.
    std::string& key = m_st->valKey;
    key.assign(1, static_cast<char>(field));
    key += value;
    if (auto it = m_st->valCache.find(key); it != m_st->valCache.end()) return it->second;
    const long long id = storedValueId(field, value, false);
    m_st->valCache.emplace(key, id);
    return id;
}

// With likelyNew, a single insert that does nothing on conflict usually settles the lookup. When
// changes() shows no row was added, the value already exists and the select finds it. Otherwise
// the select comes first and the insert follows only on a miss. valFind is reset on both paths so
// that its next bind starts fresh.
long long TStoreWriter::storedValueId(TKeyField field, const std::string& value, bool likelyNew) {
    if (likelyNew) {
        m_st->valAdd.bind(1, static_cast<int>(field)).bind(2, value).run();
        if (m_db->changes() > 0) return m_db->lastInsertId();
    }
    m_st->valFind.bind(1, static_cast<int>(field)).bind(2, value);
    if (m_st->valFind.step()) {
        const long long id = m_st->valFind.intAt(0);
        m_st->valFind.reset();
        return id;
    }
    m_st->valFind.reset();
    m_st->valInsert.bind(1, static_cast<int>(field)).bind(2, value).run();
    return m_db->lastInsertId();
}

// Cuts at the first blank: "Univ Dept" gives "Univ", and a name without a blank is returned whole.
static std::string OrgNameOnly(const std::string& written) {
    const size_t blank = written.find(' ');
    return blank == std::string::npos ? written : written.substr(0, blank);
}

// Takes the next dense id and writes the record row, plus its full-text rows in AlsoFullText mode.
// It then buffers one posting per non-empty value; postings reach the store only in flushLinks.
long long TStoreWriter::addDoc(const TDocRecord& r) {
    const long long id = m_st->nextDoc++;
    // The texts are bound without copies: the record and the joined temporaries outlive run().
    m_st->doc.bind(1, id)
        .bind(2, r.db)
        .bind(3, r.year)
        .bind(4, r.rn)
        .bindUncopied(5, r.ident)
        .bindUncopied(6, r.title)
        .bindUncopied(7, Join(r.keywords, "%"))
        .bindUncopied(8, r.abstract)
        .bindUncopied(9, Join(r.authors, "%"))
        .bindUncopied(10, Join(r.teachers, "%"))
        .bindUncopied(11, Join(r.orgs, "%"))
        .bindUncopied(12, r.journal)
        .bindUncopied(13, Join(r.funds, "%"))
        .bind(14, r.fundSupport ? 1 : 0)
        .run();
    if (m_text == TRecordText::AlsoFullText) {
        m_st->ftTk.bind(1, id).bind(2, r.title).bind(3, Join(r.keywords, "；")).run();
        // An empty abstract gets no ft_ab row; completeDoc adds one later if an abstract arrives.
        if (!r.abstract.empty()) m_st->ftAb.bind(1, id).bind(2, r.abstract).run();
    }

    const auto post = [&](TKeyField field, const std::string& value) {
        if (!value.empty()) m_st->links[kPostLink].emplace_back(valueId(field, value), id);
    };
    for (const auto& v : r.authors)
        post(TKeyField::AU, v);
    for (const auto& v : r.teachers)
        post(TKeyField::TEA, v);
    postOrgs(id, r);
    post(TKeyField::FJOUCN, r.journal);
    // fundIds runs parallel to funds and may be shorter. Only positive ids link the record to a
    // fund entry, so fundIds {0, 7} links fund 7 only.
    for (size_t i = 0; i < r.funds.size(); ++i) {
        post(TKeyField::FUND, r.funds[i]);
        if (i < r.fundIds.size() && r.fundIds[i] > 0) m_st->links[kFundLink].emplace_back(r.fundIds[i], id);
    }
    if (r.fundSupport) post(TKeyField::FUNDSUPPORT, "1");
    for (const auto& v : r.core)
        post(TKeyField::CORE, v);
    for (const auto& v : r.publisher)
        post(TKeyField::PUBLISHER, v);
    for (const auto& v : r.zcid)
        post(TKeyField::ZCID, v);
    post(TKeyField::ID, r.ident);
    for (const auto& v : r.keywords)
        post(TKeyField::CKEY, v);
    // Only the post buffer is checked here, but flushLinks writes all three buffers.
    if (m_st->links[kPostLink].size() >= kLinkBufferSize) flushLinks();
    maybeCommit();
    return id;
}

// For Chinese records the department after the blank is cut off before posting. Foreign records
// post only their first organization, as FIRSTORG, unless orgNamesOnly is set, in which case every
// name also goes to FORGC. Knowledge-base links use the parallel orgIds, positive ids only.
void TStoreWriter::postOrgs(long long id, const TDocRecord& r) {
    const auto post = [&](TKeyField field, const std::string& value) {
        if (!value.empty()) m_st->links[kPostLink].emplace_back(valueId(field, value), id);
    };
    // r.db indexes kDatabases directly, so it must lie within that array's range.
    const bool foreign = kDatabases[r.db].foreign;
    for (size_t i = 0; i < r.orgs.size(); ++i) {
        // Chinese records write a department after a blank; English names have blanks of their own.
        const std::string name = foreign || r.orgNamesOnly ? r.orgs[i] : OrgNameOnly(r.orgs[i]);
        if (!foreign || r.orgNamesOnly) post(TKeyField::FORGC, name);
        if (i == 0) post(TKeyField::FIRSTORG, name);
        if (i < r.orgIds.size() && r.orgIds[i] > 0) m_st->links[kOrgLink].emplace_back(r.orgIds[i], id);
    }
}

// Fills only what the stored row lacks: an empty abstract, empty organizations, or a times-cited
// of 0. Values already present are never overwritten. An unknown id only resets the finder and
// returns.
void TStoreWriter::completeDoc(long long id, const TDocRecord& more) {
    TStatement& find = m_st->docFind;
    find.bind(1, id);
    if (!find.step()) {
        find.reset();
        return;
    }
    const int db = static_cast<int>(find.intAt(0));
    const long long rn = find.intAt(1);
    const bool noAbstract = find.textAt(2).empty(), noOrgs = find.textAt(3).empty();
    find.reset();
    if (noAbstract && !more.abstract.empty()) {
        m_st->docAbstract.bind(1, more.abstract).bind(2, id).run();
        if (m_text == TRecordText::AlsoFullText) m_st->ftAb.bind(1, id).bind(2, more.abstract).run();
    }
    if (noOrgs && !more.orgs.empty()) {
        m_st->docOrgs.bind(1, Join(more.orgs, "%")).bind(2, id).run();
        TDocRecord slot = more;
        slot.db = db; // the stored record keeps its database
        postOrgs(id, slot);
    }
    if (rn == 0 && more.rn > 0) m_st->docRn.bind(1, more.rn).bind(2, id).run();
    // A completed record is logged once, with key 0, whichever fields were filled.
    if ((noAbstract && !more.abstract.empty()) || (noOrgs && !more.orgs.empty()) || (rn == 0 && more.rn > 0))
        logChange(TChange::Completed, 0, id);
    maybeCommit();
}

// The string_view lookup through the transparent hash finds an existing word without building a
// std::string; a string is built only for a new word. Each call still counts as one write toward a
// batch commit.
void TStoreWriter::countWord(int kind, const std::string& word, long long by) {
    auto& counts = m_st->wordCounts.at(static_cast<size_t>(kind));
    if (const auto it = counts.find(std::string_view(word)); it != counts.end())
        it->second += by;
    else
        counts.emplace(word, by);
    maybeCommit();
}

// Sets the frequency outright with INSERT OR REPLACE, whereas countWord adds to it.
void TStoreWriter::addWord(int kind, const std::string& word, long long freq) {
    flushWordCounts(); // counts raised before a word is set apply to the old frequency
    m_st->word.bind(1, kind).bind(2, word).bind(3, freq).run();
    maybeCommit();
}

// Prepared anew on each call and not counted by maybeCommit. A later translation for the same
// Chinese word replaces the earlier one.
void TStoreWriter::addTranslation(const std::string& zh, const std::string& en) {
    auto st = m_db->prepare("INSERT OR REPLACE INTO translation(zh,en) VALUES(?,?)");
    st.bind(1, zh).bind(2, en).run();
}

// Replaces any earlier value of key, and like addTranslation does not count toward a batch.
void TStoreWriter::setMeta(const std::string& key, const std::string& value) {
    auto st = m_db->prepare("INSERT OR REPLACE INTO meta(key,value) VALUES(?,?)");
    st.bind(1, key).bind(2, value).run();
}

// Sorting brings equal pairs together for unique, and key order lets each insert walk its table's
// primary key in sequence. The deduplicated buffer also goes to the change log, so a pair already
// stored in the table is still logged even though INSERT OR IGNORE adds no row.
void TStoreWriter::flushLinks() {
    const std::array<TStatement*, kLinkKinds> inserts{&m_st->post, &m_st->docOrg, &m_st->docFund};
    for (size_t kind = 0; kind < kLinkKinds; ++kind) {
        auto& buffer = m_st->links[kind];
        std::sort(buffer.begin(), buffer.end());
        buffer.erase(std::unique(buffer.begin(), buffer.end()), buffer.end());
        // One statement for the whole buffer, in key order.
        inserts[kind]->bindPairs(1, buffer).run();
        logLinks(static_cast<TChange>(kind), buffer);
        buffer.clear();
    }
}

// Sorts pointers to the map entries instead of copying the strings. The upsert adds each sum to
// the stored freq or inserts the word: a stored 10 plus a buffered 3 gives 13.
void TStoreWriter::flushWordCounts() {
    for (size_t kind = 0; kind < m_st->wordCounts.size(); ++kind) {
        auto& counts = m_st->wordCounts[kind];
        // In key order: one B-tree position after the other.
        std::vector<const std::pair<const std::string, long long>*> sorted;
        sorted.reserve(counts.size());
        for (const auto& entry : counts)
            sorted.push_back(&entry);
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto* a, const auto* b) { return a->first < b->first; });
        for (const auto* entry : sorted)
            m_st->countWord.bind(1, static_cast<long long>(kind))
                .bind(2, entry->first)
                .bind(3, entry->second)
                .run();
        counts.clear();
    }
}

void TStoreWriter::flushPending() {
    flushLinks();
    flushWordCounts();
}

// Commits without closeChangeLog or the before-commit hook and leaves no transaction open, so no
// write may follow. 'optimize' merges each fts5 index's segments, ANALYZE refreshes planner
// statistics, and the TRUNCATE checkpoint copies the write-ahead log into the database file and
// empties it.
void TStoreWriter::finish() {
    flushPending();
    m_tx->commit();
    m_tx.reset();
    for (const char* table : {"ft_tk", "ft_ab", "ft_org", "ft_fund", "ft_expert"})
        m_db->exec(std::string("INSERT INTO ") + table + "(" + table + ") VALUES('optimize')");
    m_db->exec("ANALYZE");
    m_db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

} // namespace norix::server
