#pragma once
// The data-source window's content: the service's list of its databases with
// their sizes and update dates, asked with the simple post "type=udinfo".

#include <string>
#include <vector>

namespace norix {

class TAppContext;
class TRequestLayer;
struct TRequestResult;

/// One row of the list, texts as shown.
struct TDataSourceRow {
    std::string number;  ///< "序号", from "1"
    std::string name;    ///< "资源名称"
    std::string total;   ///< "数据总量"
    std::string updated; ///< "更新数据量"
    std::string date;    ///< "更新日期" as yyyy-MM-dd
};

/// The rows an answer gives, and why the list stopped early.
struct TDataSourceList {
    std::vector<TDataSourceRow> rows;
    std::string error; ///< the conversion error of the first bad date, empty when none
};

/// Reads the "Record" elements of the answer's document (from its "<?" on). An answer
/// without "<?" or that does not parse gives no rows; a date that is not a date ends
/// the list at its row.
TDataSourceList ReadDataSources(const std::string& answer);

/// A date and time text with "/" or "-" between year, month and day (the time optional)
/// as "yyyy-MM-dd"; empty when it is not a valid date.
std::string DataSourceDate(const std::string& text);

/// The simple post "type=udinfo" to "UserFactory.ashx": no time limit, the proxy, one repeat.
TRequestResult RequestDataSources(const TRequestLayer& layer);

/// The window's opening: the request through the runner, then the rows. A failed
/// request and a bad date are reported as errors; the rows read so far are returned.
std::vector<TDataSourceRow> LoadDataSources(TAppContext& context);

} // namespace norix
