#pragma once
// The six report types as their icons and forms name them.

namespace norix {

/// A report type as its icon on page 1 shows it.
struct TReportTypeInfo {
    const char* title;       ///< shown on page 6 ("查机构" …)
    const char* description; ///< the icon's hint and label
};
/// Tags 0 to 5; an unknown tag gives the organization entry.
const TReportTypeInfo& ReportTypeInfo(int tag);

} // namespace norix
