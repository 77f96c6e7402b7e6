#pragma once
// One record of a literature export, in the form every reader produces and the store importer
// consumes: the fields Norix shows and counts, whatever format they came from.

#include <functional>
#include <string>
#include <vector>

namespace norix::server {

/// Longest text a single field may hold; longer ones reject their record.
inline constexpr size_t kMaxFieldBytes = 1 << 20;

/// What kind of publication a record is; decides its database slot together with its language.
enum class TDocKind { Journal, Conference, Thesis, Patent, Standard };

struct TImportRecord {
    int line = 0; ///< line of the file where the record starts (from 1)
    TDocKind kind = TDocKind::Journal;
    std::string title;
    std::vector<std::string> authors; ///< full names where the export has them, "Family, Given"
    /// Organizations of each author (parallel to authors; an empty entry: not known).
    std::vector<std::vector<std::string>> authorOrgs;
    std::vector<std::string> orgs; ///< organization names, reduced, without repeats
    std::string journal;           ///< journal or proceedings
    int year = 0;
    std::vector<std::string> keywords; ///< author and index keywords, MeSH headings
    std::string abstract;
    std::vector<std::string> funds;
    int timesCited = -1; ///< -1: the export does not say
    std::string language;
    std::string doi, ut, pmid, eid;
    /// Why a reader already knows the record cannot be taken (empty: it can).
    std::string problem;
};

/// Receives each record that can be imported, in file order.
using TRecordSink = std::function<void(TImportRecord&&)>;

/// A record that a reader could not take, with the line it starts at.
struct TRejectedRecord {
    int line = 0;
    std::string reason;
};

} // namespace norix::server
