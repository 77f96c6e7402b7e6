#pragma once
// The report request: everything one report needs, filled by the report forms,
// by a line of the batch list or by a messaging request.

#include <optional>
#include <string>
#include <string_view>

namespace norix {

/// Report types as `ReportType` holds them.
enum TReportKind {
    rkOrganization = 1,
    rkPerson = 2,
    rkTopic = 3,
    rkFund = 4,
    rkDiscipline = 5,
    rkCombined = 6
};

/// "机构报告" … "组合报告" for 1 to 6, empty for any other type.
std::string ReportKindName(int reportType);

/// A plain record; empty text means "not given" everywhere.
struct TBatchModal {
    int RequestId = 0;
    int ReportType = 0;
    std::string SubjectName;
    std::string RwName;
    std::string JgName;
    std::string ZtName;
    std::string XkName;
    std::string JjName;
    std::string UserFixedField;
    std::string HxkField;
    std::string QkField;
    std::string HyField;
    bool TrendAnalysis = false;
    std::string TrendWords;
    int BeginYear = 0;
    int EndYear = 0;
    int ItemCount = 0;
    std::string ExcludedIds;
    std::string ExcludedOrgs;
    std::string ExcludedJournals;
    std::string ExcludedPersons;
    std::string ExcludedFunds;
    int ToChinese = 0;
    int ToEnglish = 0;
    std::string FileNameUnit;
    std::string JgName2;

    /// Builds a request from one batch line (comma text). Returns nothing when the
    /// type is not 1 to 5 or the primary name is empty; throws TConvertError when
    /// the first item is not a whole number.
    static std::optional<TBatchModal> FromBatchLine(std::string_view line);
};

} // namespace norix
