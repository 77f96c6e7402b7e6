#pragma once
// The vocabulary every request builder takes its names from: field names of
// query expressions, database and result-format codes, the databases of the
// output statistics, the paged search-set fetch and the readers of the name
// lists that the service returns in CDATA sections.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace norix {

class TRequestLayer;

// Field names of query expressions; always followed by ":" in an expression.
inline constexpr std::string_view kFieldTitle = "TITLE";
inline constexpr std::string_view kFieldKeyword = "KEYWORD";
inline constexpr std::string_view kFieldAbstract = "ABSTRACT";
inline constexpr std::string_view kFieldOrgAnyName = "ORG_ANYNAME";
inline constexpr std::string_view kFieldFundAnyName = "FUND_ANYNAME";
inline constexpr std::string_view kFieldDiscipline = "ZCID";
inline constexpr std::string_view kFieldYear = "YEAR";
inline constexpr std::string_view kFieldFundSupport = "FUNDSUPPORT";
inline constexpr std::string_view kFieldCore = "CORE";
inline constexpr std::string_view kFieldPublisher = "PUBLISHER";
inline constexpr std::string_view kFieldName = "NAME";
inline constexpr std::string_view kFieldOldName = "OLDNAME";
inline constexpr std::string_view kFieldAuthor = "AU";
inline constexpr std::string_view kFieldSupervisor = "TEA";
inline constexpr std::string_view kFieldChineseOrg = "FORGC";
inline constexpr std::string_view kFieldFirstOrg = "FIRSTORG";
inline constexpr std::string_view kFieldJournal = "FJOUCN";
inline constexpr std::string_view kFieldFund = "FUND";
inline constexpr std::string_view kFieldRecordId = "_id";
inline constexpr std::string_view kFieldKeywordFacet = "CKEY";
inline constexpr std::string_view kFieldTimesCited = "RN";

/// Appended to a field name to make a sort key.
inline constexpr std::string_view kSortAscending = ".A";
inline constexpr std::string_view kSortDescending = ".D";

/// Result columns of the output statistics record pages.
inline constexpr std::string_view kRecordColumns =
    "Id,TI,YEAR,ORG,TITLE,ORGC,RN,FIRSTORG,FORGC,FJOUCN,AU,FUND";

/// A core-journal list: the `CORE` value and the caption of the check box that selects it.
struct TCoreJournalList {
    std::string_view value;
    std::string_view caption;
};
inline constexpr std::array<TCoreJournalList, 5> kCoreJournalLists{{
    {"1", "北大"},
    {"2", "中信所"},
    {"3", "南大"},
    {"4", "中科院"},
    {"5", "社科院"},
}};

/// A database of the output statistics dialog; `indexNames` is comma-separated.
struct TStatisticsDatabase {
    std::string_view caption;
    std::string_view indexNames;
};
inline constexpr std::array<TStatisticsDatabase, 9> kStatisticsDatabases{{
    {"期刊论文", "ov_mds_chn_qikan"},
    {"学位论文", "ov_mds_chn_xuewei"},
    {"会议论文", "ov_mds_chn_huiyi"},
    {"科技成果", "ov_mds_chn_cstad"},
    {"中外专利", "ov_mds_chn_zhuanli,ov_mds_en_zhuanli"},
    {"中外标准", "ov_mds_chn_biaozhun"},
    {"法律法规", "ov_mds_chn_claw"},
    {"外文期刊", "ov_mds_en_qikan"},
    {"外文会议", "ov_mds_en_huiyi"},
}};

/// Short database codes of the count request, in the order its answer follows.
inline constexpr std::string_view kCountDatabaseCodes =
    "CHNQK,CHNXW,CHNHY,CHNCSTAD,CHNZL,ENZL,CHNBZ,CLAW,ENQK,ENHY";

/// Records per search-set page.
inline constexpr int kSearchSetPageSize = 200;

/// Numeric database code ("dbType") of an index name, compared in lower case;
/// empty for an unknown name.
std::string DatabaseCode(std::string_view indexName);

/// Numeric result-format code ("fmtType") of a format name, compared in lower
/// case; empty for an unknown name.
std::string FormatCode(std::string_view formatName);

/// Total hits announced by a search-set answer (meta "TotalHitRec"); 0 when absent or unreadable.
long long SearchSetTotalHits(std::string_view answer);

/// The records of one search-set answer, without the meta elements in front, trimmed.
std::string SearchSetRecords(std::string_view answer);

/// Fetches every page of the search set of `expression` in the database `indexName`
/// in the result format `formatName` for user `uid`, and wraps the records in the
/// search-set document. Empty when nothing was found or nothing came back.
std::string FetchSearchSet(const TRequestLayer& layer, int uid, std::string_view expression,
                           std::string_view indexName, std::string_view formatName, bool showup);

/// Names of the CDATA sections of a navigation answer, in order, each once (letter case ignored).
std::vector<std::string> ReadNavigationNames(std::string_view answer);

/// Names of the CDATA sections of a search-set document, in order, each once.
std::vector<std::string> ReadSearchSetNames(std::string_view answer);

/// Organizations of an author answer (elements `单位名称`), in order.
std::vector<std::string> ReadAuthorOrganizations(std::string_view answer);

} // namespace norix
