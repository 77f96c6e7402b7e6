#include "StoreImporter.h"

#include "RecordMapper.h"
#include "RecordPipe.h"
#include "TextUtil.h"

#include <exception>
#include <thread>

namespace norix::server {

long long StoreGeneration(TDatabase& db) {
    auto st = db.prepare("SELECT CAST(value AS INTEGER) FROM meta WHERE key = ?1");
    st.bind(1, kStoreGenerationKey);
    return st.step() ? st.intAt(0) : 0;
}

namespace {

/// The key of an expert at an organization, written into `key` (reused: a lookup allocates nothing).
const std::string& ExpertKey(std::string& key, const std::string& name, const std::string& org) {
    key.assign(name);
    key += '\x1f';
    key += org;
    return key;
}

} // namespace

TStoreImporter::TStoreImporter(const std::string& path)
    : m_writer(path, TCommitMode::Explicit),
      m_keyFind(m_writer.database().prepare("SELECT doc FROM import_key WHERE key=?")),
      m_keyAdd(m_writer.database().prepare("INSERT OR IGNORE INTO import_key(key,doc) VALUES(?,?)")),
      m_docKeys(m_writer.database().prepare("SELECT key FROM import_key WHERE doc=?")),
      m_orgFind(m_writer.database().prepare("SELECT id FROM org WHERE name=?")),
      m_fundFind(m_writer.database().prepare("SELECT id FROM fund WHERE name=?")),
      m_expertFind(m_writer.database().prepare("SELECT orgs FROM expert WHERE name=?")),
      m_generation(m_writer.database().prepare(
          "INSERT INTO meta(key,value) VALUES(?1,'1') "
          "ON CONFLICT(key) DO UPDATE SET value=CAST(CAST(value AS INTEGER)+1 AS TEXT)")) {}

long long TStoreImporter::findDuplicate(const std::vector<std::string>& keys) {
    for (const auto& key : keys) {
        m_keyFind.bind(1, key);
        const long long doc = m_keyFind.step() ? m_keyFind.intAt(0) : 0;
        m_keyFind.reset();
        if (doc > 0 && (key.rfind("tya:", 0) != 0 || !conflicts(doc, keys))) return doc;
    }
    return 0;
}

bool TStoreImporter::conflicts(long long doc, const std::vector<std::string>& keys) {
    // Two volumes of one proceedings share title, year and editor, but not their identifiers.
    m_docKeys.bind(1, doc);
    bool conflict = false;
    while (m_docKeys.step()) {
        const std::string stored = m_docKeys.textAt(0);
        const std::string kind = stored.substr(0, stored.find(':') + 1);
        for (const auto& key : keys)
            conflict = conflict || (kind != "tya:" && key.rfind(kind, 0) == 0 && key != stored);
    }
    m_docKeys.reset();
    return conflict;
}

long long TStoreImporter::orgId(const std::string& name) {
    if (const auto it = m_orgs.find(name); it != m_orgs.end()) return it->second;
    m_orgFind.bind(1, name);
    const long long found = m_orgFind.step() ? m_orgFind.intAt(0) : 0;
    m_orgFind.reset();
    const long long id = found ? found : m_writer.addOrg(name, {}, {});
    return m_orgs.emplace(name, id).first->second;
}

long long TStoreImporter::fundId(const std::string& name) {
    if (const auto it = m_funds.find(name); it != m_funds.end()) return it->second;
    m_fundFind.bind(1, name);
    const long long found = m_fundFind.step() ? m_fundFind.intAt(0) : 0;
    m_fundFind.reset();
    const long long id = found ? found : m_writer.addFund(name, {});
    return m_funds.emplace(name, id).first->second;
}

void TStoreImporter::addExperts(const TImportRecord& r) {
    for (size_t i = 0; i < r.authors.size(); ++i) {
        const std::string& name = r.authors[i];
        if (m_expertNames.insert(name).second) {
            m_expertFind.bind(1, name);
            while (m_expertFind.step()) {
                m_expertOrgs.insert(ExpertKey(m_expertKey, name, ""));
                for (const auto& org : Split(m_expertFind.textAt(0), "%"))
                    m_expertOrgs.insert(ExpertKey(m_expertKey, name, org));
            }
            m_expertFind.reset();
        }
        const auto& orgs = r.authorOrgs[i];
        // An author is a new expert unless an expert of that name works at one of the author's
        // organizations (or, for an author without any, unless the name is known at all).
        bool known = orgs.empty() && m_expertOrgs.count(ExpertKey(m_expertKey, name, ""));
        for (const auto& org : orgs)
            known = known || m_expertOrgs.count(ExpertKey(m_expertKey, name, org));
        if (known) continue;
        m_writer.addExpert(name, orgs);
        m_expertOrgs.insert(ExpertKey(m_expertKey, name, ""));
        for (const auto& org : orgs)
            m_expertOrgs.insert(ExpertKey(m_expertKey, name, org));
    }
}

void TStoreImporter::forgetCaches() {
    m_orgs.clear();
    m_funds.clear();
    m_expertNames.clear();
    m_expertOrgs.clear();
}

void TStoreImporter::add(TMappedRecord& mapped, TImportCounts& counts) {
    const TImportRecord& r = mapped.source;
    const std::vector<std::string>& keys = mapped.keys;
    TDocRecord& doc = mapped.doc;
    long long id = findDuplicate(keys);
    for (const auto& org : doc.orgs)
        doc.orgIds.push_back(orgId(org));
    if (id > 0) {
        m_writer.completeDoc(id, doc);
        ++counts.duplicates;
    } else {
        for (const auto& fund : doc.funds)
            doc.fundIds.push_back(fundId(fund));
        id = m_writer.addDoc(doc);
        addExperts(r);
        for (const auto& k : doc.keywords)
            m_writer.countWord(0, k, 1);
        for (const auto& o : doc.orgs)
            m_writer.countWord(1, o, 1);
        for (const auto& f : doc.funds)
            m_writer.countWord(2, f, 1);
        ++counts.imported;
    }
    // Keys the stored record did not have yet find it from now on.
    for (const auto& key : keys)
        m_keyAdd.bind(1, key).bind(2, id).run();
}

TImportCounts TStoreImporter::importFile(const std::function<void(const TRecordSink&)>& read,
                                         const std::function<void(size_t)>& progress) {
    TImportCounts counts;
    size_t done = 0;
    try {
        // A serving index reads back only what this file changes, from the log of the
        // generation its commit raises the store to.
        m_writer.logChanges(StoreGeneration(m_writer.database()) + 1);
        // The file is read and its records mapped on a thread of their own while this one
        // stores them: the two halves of an import cost about the same.
        TRecordPipe pipe;
        std::exception_ptr readError;
        std::thread reader([&] {
            try {
                read([&](TImportRecord&& r) { pipe.push(MapForStore(std::move(r))); });
            } catch (...) {
                readError = std::current_exception();
            }
            pipe.close();
        });
        try {
            for (std::vector<TMappedRecord> batch; pipe.pop(batch);)
                for (TMappedRecord& r : batch) {
                    add(r, counts);
                    if (progress && ++done % 1000 == 0) progress(done);
                }
        } catch (...) {
            pipe.cancel();
            reader.join();
            throw;
        }
        reader.join();
        if (readError) std::rethrow_exception(readError);
        m_generation.bind(1, kStoreGenerationKey).run();
        m_writer.commit();
    } catch (...) {
        m_writer.rollback();
        forgetCaches();
        throw;
    }
    if (progress) progress(counts.imported + counts.duplicates);
    return counts;
}

} // namespace norix::server
