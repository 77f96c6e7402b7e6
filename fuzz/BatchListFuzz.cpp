// BatchList.txt: any bytes give rows or a stop with its line, and no row can
// name a report file outside the output folder.

#include <ctime>

#include "FuzzCheck.h"
#include "report/BatchList.h"
#include "report/ReportNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using norix::fuzz::Check;
    const std::string bytes = norix::fuzz::InputText(data, size);
    const norix::TBatchListRead read = norix::ReadBatchList(bytes);
    Check(read.error.empty() == (read.errorLine == 0), "an error comes with its line");

    const std::string folder = "/reports/";
    std::tm day{};
    day.tm_year = 126, day.tm_mon = 11, day.tm_mday = 13;
    for (const norix::TBatchRow& row : read.rows) {
        Check(row.request && row.request->ReportType >= 1 && row.request->ReportType <= 5,
              "every row is a known report type");
        norix::TBatchModal request = *row.request;
        norix::PrepareBatchSubject(request);
        const std::string path = norix::BatchReportPath(folder, request, day);
        Check(path.compare(0, folder.size(), folder) == 0 &&
                  path.find('/', folder.size()) == std::string::npos,
              "a report file stays in its folder");
    }
    return 0;
}
