/*
 * Builds the fund search query text from a request's fields and adds year clauses. Also builds the
 * file name and log time strings the fund workbook uses.
 */
#include "report/FundQuery.h"

#include "base/Text.h"
#include "query/PingString.h"
#include "report/BatchModal.h"
#include "report/ReportNames.h"

namespace norix {

namespace {

void AppendClause(std::string& query, const std::string& value, const char* fields, const char* suffix,
                  int quoteMode) {
    // An empty field adds nothing, so only the parts that are given join the query with AND.
    if (value.empty()) return;
    query += " AND (" + TPingString().BuildPingString(value, fields, suffix, quoteMode) + ")";
}

std::string Formatted(const char* format, const std::tm& when) {
    char text[32];
    // strftime returns 0 when the text does not fit in 32 bytes, which gives an empty string; the
    // formats used here need at most 19 characters.
    return std::string(text, std::strftime(text, sizeof text, format, &when));
}

} // namespace

std::string FundQuery(const TBatchModal& request) {
    std::string query = "(" + TPingString().BuildPingString(request.JjName, "FUND_ANYNAME", "", 1) + ")";
    AppendClause(query, request.ZtName, "", "", 1);
    AppendClause(query, request.JgName, "ORG_ANYNAME", "", 1);
    AppendClause(query, request.XkName, "ZCID", "*", 0);
    return query;
}

std::string YearClause(int firstYear, int lastYear) {
    return " AND YEAR:[" + std::to_string(firstYear) + " TO " + std::to_string(lastYear) + "]";
}

std::string FundFileName(const std::string& fundName, const std::tm& today) {
    return ShortenName(fundName) + "_基金报告_" + Formatted("%Y-%m-%d", today);
}

std::string FundLogTime(const std::tm& when) {
    return Formatted("%Y-%m-%d %H:%M:%S", when);
}

} // namespace norix
