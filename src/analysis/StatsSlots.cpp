/*
 * Looks up the fixed statistics tables by slot, chapter key and facet group, giving an empty text
 * for any slot or group out of range.
 */
#include "analysis/StatsSlots.h"

#include "query/SearchVocabulary.h"

namespace norix {

namespace {

// Indexed by group minus one, so group 1 gets the first caption.
constexpr std::array<std::string_view, kFacetGroupCount> kGroupCaptions{"前50个机构", "前50个期刊",
                                                                        "前50个人物", "前50个基金"};

// The foreign databases name only the first organization of a record.
bool ForeignSlot(int slot) {
    // Only slots 7 and 8 filter organizations by the first-organization field; all other slots use
    // the Chinese organization field.
    return slot == 7 || slot == 8;
}

} // namespace

bool ValidSlot(int slot) {
    return slot >= 0 && slot < kSlotCount;
}

std::string SlotCaption(int slot) {
    return ValidSlot(slot) ? std::string(kStatisticsDatabases[slot].caption) : std::string();
}

std::string SlotIndexNames(int slot) {
    return ValidSlot(slot) ? std::string(kStatisticsDatabases[slot].indexNames) : std::string();
}

// Only the organization and person keys have a fixed field. The topic key, and any other key, give
// "".
std::string FixedFieldOf(std::string_view chapterKey) {
    if (chapterKey == kOrgStatsKey) return std::string(kFieldOrgAnyName);
    if (chapterKey == kPersonStatsKey) return std::string(kFieldAuthor);
    return {};
}

bool ValidGroup(int group) {
    return group >= 1 && group <= kFacetGroupCount;
}

std::string GroupCaption(int group) {
    return ValidGroup(group) ? std::string(kGroupCaptions[group - 1]) : std::string();
}

// Only the organization group depends on the slot. Journals, authors and funds use one field in
// every slot, and groups outside 1 to 4 give "".
std::string GroupField(int group, int slot) {
    switch (group) {
    case 1:
        return std::string(ForeignSlot(slot) ? kFieldFirstOrg : kFieldChineseOrg);
    case 2:
        return std::string(kFieldJournal);
    case 3:
        return std::string(kFieldAuthor);
    case 4:
        return std::string(kFieldFund);
    default:
        return {};
    }
}

} // namespace norix
