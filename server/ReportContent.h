#pragma once
// The data of one report chapter as WordprocessingML that stands in place of the chapter's
// placeholder paragraph: a short paragraph saying what is shown, a headed table of the
// figures and, for trends, a line chart embedded as Word 2003 XML embeds pictures.

#include "LiteratureStore.h"
#include "ReportCatalogue.h"

#include <string>

namespace norix::server {

struct TChapterQuery {
    TChapterKind kind = TChapterKind::Stats;
    std::string key;          ///< chapter key: names the embedded pictures
    std::string expression;   ///< the chapter's expression, exclusions included
    uint32_t dbMask = 0;      ///< databases the chapter covers
    std::string cluster;      ///< facet field of rankings
    std::string otherParam;   ///< index chapter: the chosen PUBLISHER values
    long long size = 20;      ///< rows of rankings and lists
    bool byCitations = false; ///< lists: most cited first (showup=qkrn)
};

/// Databases named by a comma list of count codes (CHNQK,...); 0 when one is unknown.
uint32_t DatabaseMaskOfCodes(const std::string& codes);

/// Renders the chapter; `hits` gets the number of records of the expression inside the
/// chapter's databases. Throws TExprError for a bad expression.
std::string RenderChapter(const TLiteratureStore& store, const TChapterQuery& query, uint32_t& hits);

} // namespace norix::server
