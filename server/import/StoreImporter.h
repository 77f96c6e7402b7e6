#pragma once
// Adds import records to a store: finds duplicates, fills what stored records lack, adds the
// organizations, experts and funds it meets to the knowledge bases, and lands each file in
// one transaction.

#include "ImportRecord.h"
#include "RecordMapper.h"
#include "StoreWriter.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace norix::server {

struct TImportCounts {
    size_t imported = 0;
    size_t duplicates = 0;
};

/// Meta key that every committed import raises, so that a serving index knows to reload.
inline constexpr const char* kStoreGenerationKey = "generation";
/// The import generation of the store (0 before any import).
long long StoreGeneration(TDatabase& db);

class TStoreImporter {
public:
    /// Opens (creating) the store file `path`.
    explicit TStoreImporter(const std::string& path);

    /// Adds the records of one file in one transaction: `read` runs on a thread of its own and
    /// hands them to the sink it is given, each added as it comes; either all of them land, or
    /// (on any exception, from `read` too, which is passed on) none. `progress` is called now and then with
    /// the number of records done.
    TImportCounts importFile(const std::function<void(const TRecordSink&)>& read,
                             const std::function<void(size_t)>& progress = {});

    /// The writer, for a store whose records also go elsewhere at each commit.
    TStoreWriter& writer() { return m_writer; }

private:
    long long findDuplicate(const std::vector<std::string>& keys);
    /// Whether stored record `doc` has an identifier of a kind in `keys` with another value.
    bool conflicts(long long doc, const std::vector<std::string>& keys);
    long long orgId(const std::string& name);
    long long fundId(const std::string& name);
    void addExperts(const TImportRecord& record);
    void forgetCaches();
    void add(TMappedRecord& record, TImportCounts& counts);

    TStoreWriter m_writer;
    TStatement m_keyFind, m_keyAdd, m_docKeys, m_orgFind, m_fundFind, m_expertFind, m_generation;
    std::unordered_map<std::string, long long> m_orgs, m_funds;
    std::unordered_set<std::string> m_expertNames; ///< names whose experts are known below
    std::unordered_set<std::string> m_expertOrgs;  ///< "name\x1forganization" of known experts
    std::string m_expertKey;
};

} // namespace norix::server
