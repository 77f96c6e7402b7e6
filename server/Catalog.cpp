/*
 * Looks up the fixed store vocabulary of Catalog.h: database numbers from count codes, database
 * bit masks from comma lists of index names, and key fields from their expression names and back.
 * The positions in kDatabases and kKeyFieldNames are the numbers the rest of the server uses.
 */
#include "Catalog.h"

#include "TextUtil.h"

namespace norix::server {

namespace {
// Position i holds the name of the key field whose enum value is i + 1, so this order must follow
// TKeyField.
constexpr std::array<std::string_view, kKeyFieldCount> kKeyFieldNames{
    "AU",   "TEA",  "FORGC",     "FIRSTORG",    "FJOUCN", "FUND",
    "ZCID", "CORE", "PUBLISHER", "FUNDSUPPORT", "_id",    "CKEY"};
}

// The code is trimmed and then compared exactly: " ENZL " gives 5.
std::optional<int> DatabaseOfCode(std::string_view code) {
    const std::string trimmed = Trim(code);
    for (int i = 0; i < kDatabaseCount; ++i)
        if (kDatabases[i].code == trimmed) return i;
    return std::nullopt;
}

// Each name is trimmed and passed through FoldText; database i sets bit i, so "ov_mds_chn_qikan,
// ov_mds_en_qikan" gives bits 0 and 8, 0x101. Blank pieces are skipped, and an empty list also
// gives 0.
uint32_t DatabaseMaskOfIndexNames(std::string_view names) {
    uint32_t mask = 0;
    for (const std::string& raw : Split(names, ",")) {
        const std::string name = FoldText(Trim(raw));
        if (name.empty()) continue;
        bool known = false;
        for (int i = 0; i < kDatabaseCount; ++i) {
            if (kDatabases[i].indexName == name) {
                mask |= 1u << i;
                known = true;
            }
        }
        if (!known) return 0;
    }
    return mask;
}

std::optional<TKeyField> KeyFieldOfName(std::string_view name) {
    for (int i = 0; i < kKeyFieldCount; ++i)
        if (kKeyFieldNames[i] == name) return static_cast<TKeyField>(i + 1);
    return std::nullopt;
}

std::string_view KeyFieldName(TKeyField field) {
    // The inverse of KeyFieldOfName; it expects a value in 1..kKeyFieldCount.
    return kKeyFieldNames[static_cast<int>(field) - 1];
}

} // namespace norix::server
