#pragma once
// The query of a fund request's literature and the year clauses the fund
// workbooks add to it.

#include <ctime>
#include <string>

namespace norix {

struct TBatchModal;

/// "(" fund clause ")" followed by " AND (" … ")" for the topic, the organizations
/// and the discipline codes that are given.
std::string FundQuery(const TBatchModal& request);
/// " AND YEAR:[a TO b]".
std::string YearClause(int firstYear, int lastYear);
/// The workbook's default name: the fund name cut to 200 bytes of the code page
/// without cutting a character, "_基金报告_" and `today` as yyyy-MM-dd.
std::string FundFileName(const std::string& fundName, const std::tm& today);
/// `when` as "yyyy-MM-dd hh:mm:ss", the form of the search log's times.
std::string FundLogTime(const std::tm& when);

} // namespace norix
