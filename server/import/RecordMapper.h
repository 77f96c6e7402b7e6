#pragma once
// Turns an import record into the store's record, as the demo corpus fills one: its database
// slot by type and language, its identifier and the keys that find it again as a duplicate.

#include "ImportRecord.h"
#include "StoreWriter.h"

#include <string>
#include <vector>

namespace norix::server {

/// Chinese-language: the language field says so, else the title has Han characters.
bool IsChineseRecord(const TImportRecord& record);
/// The database slot (index into kDatabases) of a record's type and language.
int DatabaseSlot(const TImportRecord& record);
/// Keys that identify the record across exports, strongest first: DOI, Web of Science
/// accession, PubMed id, Scopus EID, and always the normalized title + year + first author.
std::vector<std::string> DuplicateKeys(const TImportRecord& record);
/// The stored record (knowledge-base ids are left to the importer).
TDocRecord ToDocRecord(const TImportRecord& record);

/// A record as read, with its stored form and duplicate keys: made on the reading thread, so
/// that the storing thread only looks up and writes.
struct TMappedRecord {
    TImportRecord source;
    TDocRecord doc;
    std::vector<std::string> keys;
};
TMappedRecord MapForStore(TImportRecord&& record);

} // namespace norix::server
