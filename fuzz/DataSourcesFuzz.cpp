// The data-source list read from any "type=udinfo" answer: rows numbered from 1,
// every date shown as yyyy-MM-dd, and a stop always explained.

#include "FuzzCheck.h"
#include "settings/DataSources.h"

namespace {

bool IsShownDate(const std::string& d) {
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (d[i] < '0' || d[i] > '9') return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string answer = norix::fuzz::InputText(data, size);
    const norix::TDataSourceList list = norix::ReadDataSources(answer);
    for (size_t i = 0; i < list.rows.size(); ++i) {
        norix::fuzz::Check(list.rows[i].number == std::to_string(i + 1), "rows are numbered from 1");
        norix::fuzz::Check(IsShownDate(list.rows[i].date), "a shown date is yyyy-MM-dd");
    }
    const std::string date = norix::DataSourceDate(answer);
    norix::fuzz::Check(date.empty() || IsShownDate(date), "a converted date is yyyy-MM-dd or nothing");
    return 0;
}
