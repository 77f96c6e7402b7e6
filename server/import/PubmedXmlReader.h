#pragma once
// Reads PubMed XML (PubmedArticleSet) with pugixml. bibutils reads this format too, but drops
// the affiliations and grants, which organization and fund reports need.

#include "ImportRecord.h"

#include <string>
#include <vector>

namespace norix::server {

struct TPubmedRead {
    std::vector<TImportRecord> records;
    /// Why the document could not be read at all (bad XML), else empty.
    std::string error;
};

TPubmedRead ReadPubmedXml(const std::string& text);

} // namespace norix::server
