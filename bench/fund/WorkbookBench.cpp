// The hot-word workbook for 20 years with 400 hot words per list, from prepared
// answers: reading the answers, laying out both sheets and saving the .xlsx
// (goal: under 1 s). Run with --benchmark_repetitions=5 for the median.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "report/BatchModal.h"
#include "report/FundLayout.h"
#include "report/FundXlsx.h"

using namespace norix;

namespace {

constexpr int kYears = 20;
constexpr int kItems = 400;

std::string HotWordAnswer(int label) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><KeysTool>";
    for (int i = 0; i < kItems; ++i)
        xml += "<Item><Key>科研热词" + std::to_string(label) + "_" + std::to_string(i) + "</Key><Value>" +
               std::to_string(5000 - i) + "</Value></Item>";
    return xml + "</KeysTool>";
}

void HotWordWorkbook(benchmark::State& state) {
    TBatchModal request;
    request.ReportType = rkFund;
    request.JjName = "国家自然科学基金";
    request.ZtName = "深度学习";
    request.BeginYear = 2005;
    request.EndYear = request.BeginYear + kYears - 1;
    request.ItemCount = kItems;
    THotWordAnswers answers;
    for (int y = request.BeginYear; y <= request.EndYear; ++y)
        answers.years.push_back(HotWordAnswer(y));
    answers.span = HotWordAnswer(0);

    char folder[] = "/tmp/norix-fund-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(folder) + "/hot.xlsx";
    for (auto _ : state) {
        std::remove(path.c_str());
        std::string error;
        if (!SaveFundWorkbook(HotWordSheets(request, answers), path, &error)) state.SkipWithError(error.c_str());
    }
    std::remove(path.c_str());
    rmdir(folder);
}
BENCHMARK(HotWordWorkbook)->Unit(benchmark::kMillisecond);

} // namespace
