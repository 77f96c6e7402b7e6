#pragma once
// The fixed vocabulary of the store: the ten document databases with their count codes,
// index names and captions, and the keyword fields kept as exact values.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace norix::server {

inline constexpr int kDatabaseCount = 10;

struct TDatabaseInfo {
    std::string_view code;      ///< count request code (CHNQK ...)
    std::string_view indexName; ///< record and facet requests (ov_mds_chn_qikan ...)
    std::string_view caption;   ///< data-source statistics
    std::string_view kbCode;    ///< dbType code of the search-set request
    bool foreign;
};

/// In the order of the count request's dbType list.
inline constexpr std::array<TDatabaseInfo, kDatabaseCount> kDatabases{{
    {"CHNQK", "ov_mds_chn_qikan", "期刊论文", "204", false},
    {"CHNXW", "ov_mds_chn_xuewei", "学位论文", "102", false},
    {"CHNHY", "ov_mds_chn_huiyi", "会议论文", "103", false},
    {"CHNCSTAD", "ov_mds_chn_cstad", "科技成果", "104", false},
    {"CHNZL", "ov_mds_chn_zhuanli", "中国专利", "105", false},
    {"ENZL", "ov_mds_en_zhuanli", "外国专利", "", true},
    {"CHNBZ", "ov_mds_chn_biaozhun", "中外标准", "106", false},
    {"CLAW", "ov_mds_chn_claw", "法律法规", "107", false},
    {"ENQK", "ov_mds_en_qikan", "外文期刊", "110", true},
    {"ENHY", "ov_mds_en_huiyi", "外文会议", "111", true},
}};

/// Database number of a count code, or none.
std::optional<int> DatabaseOfCode(std::string_view code);
/// Bit mask of the databases named by a comma list of index names; 0 when one is unknown.
uint32_t DatabaseMaskOfIndexNames(std::string_view names);

/// Fields whose values are matched exactly (or by prefix with "*").
enum class TKeyField : int {
    AU = 1,
    TEA,
    FORGC,
    FIRSTORG,
    FJOUCN,
    FUND,
    ZCID,
    CORE,
    PUBLISHER,
    FUNDSUPPORT,
    ID,
    CKEY
};
inline constexpr int kKeyFieldCount = 12;

/// The key field of an expression field name (AU, _id, ...), or none.
std::optional<TKeyField> KeyFieldOfName(std::string_view name);
std::string_view KeyFieldName(TKeyField field);

} // namespace norix::server
