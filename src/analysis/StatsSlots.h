#pragma once
// The output statistics' fixed tables: the nine database slots, the chapter keys
// of the three report kinds and the four facet groups.

#include <array>
#include <string>
#include <string_view>

namespace norix {

/// Chapter keys of the output statistics of topic, organization and person reports.
inline constexpr std::string_view kTopicStatsKey = "k2.1.1";
inline constexpr std::string_view kOrgStatsKey = "o2.1.1";
inline constexpr std::string_view kPersonStatsKey = "p2.1.1";

inline constexpr int kSlotCount = 9;
/// Position of each slot's count in the count answer (position 5, foreign patents, is not shown).
inline constexpr std::array<int, kSlotCount> kCountPositions{0, 1, 2, 3, 4, 6, 7, 8, 9};
inline constexpr int kCountAnswerSize = 10;

inline constexpr int kRecordPageSize = 25;
inline constexpr int kFacetRequestSize = 3000;
inline constexpr int kFacetValuesKept = 50;
/// The value node after a group's listed values; it stands for every value not listed.
inline constexpr std::string_view kOtherValues = "其它";
/// The raw answer of a count that could not be read.
inline constexpr std::string_view kCountFailed = "获取数据失败";

/// True for a slot number 0 to 8.
bool ValidSlot(int slot);
std::string SlotCaption(int slot);
/// The slot's index name(s), comma-separated.
std::string SlotIndexNames(int slot);

/// The subject's fixed field of a chapter key: "ORG_ANYNAME", "AU" or empty.
std::string FixedFieldOf(std::string_view chapterKey);

/// Facet groups 1 organizations, 2 journals, 3 persons, 4 funds.
inline constexpr int kFacetGroupCount = 4;
bool ValidGroup(int group);
/// "前50个机构" and the others.
std::string GroupCaption(int group);
/// The facet and filter field of a group in a slot ("FIRSTORG" for organizations of the foreign slots).
std::string GroupField(int group, int slot);

} // namespace norix
