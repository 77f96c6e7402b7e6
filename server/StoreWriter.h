#pragma once
// Builds a literature store: creates the schema and appends knowledge-base entries,
// records and completion words inside one transaction per batch. Links from values,
// organizations and funds to records are buffered and written sorted by key, and completion
// counts are summed in memory: one B-tree position per key instead of a random one per link.

#include "Catalog.h"
#include "Database.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace norix::server {

/// One literature record as it is stored.
struct TDocRecord {
    int db = 0; ///< 0..9, order of kDatabases
    int year = 0;
    int rn = 0; ///< times cited
    std::string ident;
    std::string title;
    std::string abstract;
    std::vector<std::string> keywords;
    std::vector<std::string> authors;
    std::vector<std::string> teachers;
    std::vector<std::string> orgs; ///< written form, department after a blank
    std::vector<long long> orgIds; ///< knowledge-base id of each org (0: none)
    std::string journal;
    std::vector<std::string> funds;
    std::vector<long long> fundIds;
    bool fundSupport = false;
    std::vector<std::string> core;      ///< "1".."5"
    std::vector<std::string> publisher; ///< SCI, EI, ...
    std::vector<std::string> zcid;
    /// Organizations are names without departments (imports): every record, foreign ones too,
    /// counts them in the organization facet.
    bool orgNamesOnly = false;
};

/// Writes per transaction of a store build. Each commit writes the touched pages of the link
/// tables to the write-ahead log and later into the store again: fewer, larger commits halve what
/// a build writes.
inline constexpr int kBatchWrites = 200000;

/// When a writer commits what it wrote.
enum class TCommitMode {
    Batches, ///< every kBatchWrites writes and at finish(): building a store from scratch
    Explicit ///< only at commit(): an import that must land whole or not at all
};

/// Where a writer puts the records' titles, keywords and abstracts.
enum class TRecordText {
    RowOnly,     ///< the record row only: a serving index holds the texts in memory
    AlsoFullText ///< also the full-text tables, for a reader that keeps the texts on disk
};

/// Meta key that writers without full-text texts set to kRecordTextRowsOnly: the full-text
/// tables then no longer hold every record's texts.
inline constexpr const char* kRecordTextKey = "record_text";
inline constexpr const char* kRecordTextRowsOnly = "rows";

/// What a row of the change log of an import stands for: a link written (record posting,
/// record-organization or record-fund pair), a stored record filled in, or the end of a
/// generation's log (without it the generation logged only part of what it wrote).
enum class TChange { Post = 0, OrgLink = 1, FundLink = 2, Completed = 3, LogComplete = 4 };
inline constexpr size_t kChangeKinds = static_cast<size_t>(TChange::LogComplete) + 1;
/// Kinds of completion words: 0 keywords, 1 organizations, 2 funds.
inline constexpr size_t kWordKinds = 3;

/// Rows one generation may log: beyond this an import is so large that a serving index is as
/// quick to load the store whole, and the log would only slow the import down.
inline constexpr size_t kMaxLoggedChanges = 1 << 21;
/// Generations whose logs an import keeps (older ones are deleted as it commits).
inline constexpr long long kKeptChangeGenerations = 16;

/// Creates every table of a store (records, knowledge bases, accounts) when missing.
void CreateSchema(TDatabase& db);

class TStoreWriter {
public:
    /// Opens (creating) the store file `path` and its schema.
    explicit TStoreWriter(const std::string& path, TCommitMode mode = TCommitMode::Batches,
                          TRecordText text = TRecordText::RowOnly);
    ~TStoreWriter();

    long long addOrg(const std::string& name, const std::vector<std::string>& variants,
                     const std::vector<std::string>& oldNames);
    long long addFund(const std::string& name, const std::vector<std::string>& variants);
    long long addExpert(const std::string& name, const std::vector<std::string>& orgs);
    /// Appends a record; ids are dense, from 1.
    long long addDoc(const TDocRecord& record);
    /// Fills what record `id` lacks (abstract, organizations, times cited) from `more`.
    void completeDoc(long long id, const TDocRecord& more);
    /// Completion word of `kind` (0 keywords, 1 organizations, 2 funds) with its frequency.
    void addWord(int kind, const std::string& word, long long freq);
    /// Raises the frequency of a completion word, adding it when new; counted in memory and
    /// written with the next commit.
    void countWord(int kind, const std::string& word, long long by);
    /// English form of a Chinese topic word (for searches that also want English records).
    void addTranslation(const std::string& zh, const std::string& en);
    void setMeta(const std::string& key, const std::string& value);
    /// Commits the open batch and optimizes the full-text indexes.
    void finish();
    /// Commits everything written so far and begins the next transaction.
    void commit();
    /// Discards everything written since the last commit.
    void rollback();
    /// Logs every link written and every record filled in under `generation` until the next
    /// commit or rollback, and writes that generation's log, marked complete, at that commit
    /// unless it outgrew `limit` changes (then nothing of it is written).
    void logChanges(long long generation, size_t limit = kMaxLoggedChanges);
    /// Records appended from now on get ids of at least `first` (a store whose older records
    /// live elsewhere).
    void startDocIdsAt(long long first);
    /// Called inside every commit once everything buffered is written, before the transaction
    /// ends; when it throws, the transaction stays open for rollback().
    void setBeforeCommit(std::function<void(TDatabase&)> hook) { m_beforeCommit = std::move(hook); }
    TDatabase& database() { return *m_db; }

private:
    long long valueId(TKeyField field, const std::string& value);
    /// The id of a value from the store, adding it when missing; `likelyNew` tries the insert first.
    long long storedValueId(TKeyField field, const std::string& value, bool likelyNew);
    void maybeCommit();
    void postOrgs(long long id, const TDocRecord& record);
    /// Writes the buffered links (record postings, record-organization and record-fund pairs).
    void flushLinks();
    void flushWordCounts();
    /// Everything buffered goes to the store before the transaction ends.
    void flushPending();
    void forgetChanges();
    /// False once the log is off or outgrew its limit (which drops what it held); else counts
    /// `more` changes in.
    bool roomToLog(size_t more);
    void logChange(TChange kind, long long key, long long doc);
    void logLinks(TChange kind, const TPairs& links);
    /// Marks the logged generation complete and forgets old generations; ends the logging.
    void closeChangeLog();

    std::unique_ptr<TDatabase> m_db;
    std::unique_ptr<TTransaction> m_tx;
    int m_pending = 0;
    TCommitMode m_mode;
    TRecordText m_text;
    struct Statements;
    std::unique_ptr<Statements> m_st;
    long long m_firstDoc = 1;
    std::function<void(TDatabase&)> m_beforeCommit;
    long long m_changeGeneration = 0; ///< 0: not logging
    /// The generation's changes, written at its commit only when they all fit: a log that
    /// outgrows its limit is never read, so its rows would be work for nothing.
    /// By kind (TChange): (key, record) pairs.
    std::array<TPairs, kChangeKinds> m_changes;
    size_t m_changeCount = 0;
    size_t m_changeLimit = kMaxLoggedChanges;
    bool m_changeLogFull = false;
};

} // namespace norix::server
