#pragma once
// Names and addresses as exports write them: organization names reduced from affiliation
// lines, Web of Science address blocks with their authors, personal names in one form.

#include <string>
#include <string_view>
#include <vector>

namespace norix::server {

/// How an affiliation line is ordered.
enum class TAddressOrder {
    OrgFirst, ///< Web of Science: "Univ Michigan, Dept Sociol, Ann Arbor, MI 48104 USA"
    Free      ///< everyone else: departments often come first, "Dept X, Univ Y, City"
};

/// The organization of one affiliation line: the first part before the department
/// (OrgFirst), or the part that names a university, hospital, academy or company, else an
/// institute, else the first part (Free). Chinese names keep their blanks and stop after
/// "大学" when a department is written on. Empty when nothing is left.
std::string ReduceOrganization(std::string_view address, TAddressOrder order);

/// One address block: "[Author A; Author B] Org, Dept, City, Country".
struct TAddressBlock {
    std::vector<std::string> authors; ///< empty when the block names none
    std::string organization;         ///< reduced
};

/// Splits Web of Science C1 text (one block per entry; several blocks joined by "; " as the
/// tab-delimited form writes them) into blocks.
std::vector<TAddressBlock> ParseWosAddresses(const std::vector<std::string>& entries);

/// Splits at `sep` outside square brackets; pieces trimmed, empty ones dropped.
std::vector<std::string> SplitOutsideBrackets(std::string_view text, std::string_view sep);

/// A personal name as "Family, Given": "Family, Given" stays, "Given Family" turns round,
/// Han names stay whole (no splitting at blanks).
std::string PersonName(std::string_view name);
/// The family name (folded, letters only) of a "Family, Given" name, for duplicate keys.
std::string FamilyKey(std::string_view name);
/// Whether the text holds a Han character.
bool HasHan(std::string_view text);

/// Adds `value` (trimmed) unless empty or present.
void AddUnique(std::vector<std::string>& list, const std::string& value);

} // namespace norix::server
