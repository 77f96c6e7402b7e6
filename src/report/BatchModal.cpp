/*
 * Turns a report type number into its display name, and one comma-text batch line into a report
 * request. FromBatchLine splits the line and checks the leading type. It then pads the items and
 * copies them into the fields that type uses; the second item is also always the SubjectName.
 */
#include "report/BatchModal.h"

#include <array>
#include <vector>

#include "base/CommaText.h"
#include "base/ConvertError.h"
#include "base/Text.h"

namespace norix {

std::string ReportKindName(int reportType) {
    static const std::array<const char*, 6> names = {"机构报告", "人物报告", "主题报告",
                                                     "基金报告", "学科报告", "组合报告"};
    // Types outside 1 to 6 return early, so the index below stays within the array; for example, 6
    // reads names[5].
    if (reportType < 1 || reportType > 6) return {};
    return names[reportType - 1];
}

std::optional<TBatchModal> TBatchModal::FromBatchLine(std::string_view line) {
    std::vector<std::string> items = SplitCommaText(line);
    const std::string first = items.empty() ? std::string() : items[0];
    const auto type = ParseInt(first);
    // A number with blanks around it never reaches here: blanks split items.
    if (!type || first.empty()) throw TConvertError::NotInteger(first);
    if (*type < 1 || *type > 5) return std::nullopt;
    // Padding to at least eight items lets every case below read up to items[7] without a bounds
    // check. Trailing items that are absent read as empty text, which means "not given".
    items.resize(std::max<size_t>(items.size(), 8));
    if (items[1].empty()) return std::nullopt;

    TBatchModal m;
    m.ReportType = static_cast<int>(*type);
    m.SubjectName = items[1];
    switch (m.ReportType) {
    case rkOrganization:
        m.JgName = items[1], m.ZtName = items[2], m.XkName = items[3], m.UserFixedField = items[4];
        m.FileNameUnit = items[5];
        break;
    case rkPerson:
        m.RwName = items[1], m.JgName = items[2], m.ZtName = items[3], m.XkName = items[4];
        m.UserFixedField = items[5], m.FileNameUnit = items[6], m.JgName2 = items[7];
        break;
    case rkTopic:
        m.ZtName = items[1], m.XkName = items[2], m.UserFixedField = items[3], m.FileNameUnit = items[4];
        break;
    case rkFund:
        m.JjName = items[1], m.ZtName = items[2], m.XkName = items[3], m.UserFixedField = items[4];
        m.FileNameUnit = items[5];
        break;
    case rkDiscipline:
        m.XkName = items[1], m.FileNameUnit = items[2];
        break;
    }
    return m;
}

} // namespace norix
