#pragma once
// The chapter record of a report's catalogue and the catalogue list.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace norix {

/// One chapter: how to fetch its data and, once fetched, its outcome.
struct TDirModal {
    std::string KeyName; ///< placeholder key; an empty key leaves the chapter out of every run
    std::string Name;
    std::string dbType;
    std::string fmtType;
    std::string DisplayNum;
    std::string CacheState;
    std::string ResultType;
    std::string DataType;
    std::string PingString;
    std::string ResultText;
    int Finished = 0;
    std::chrono::system_clock::time_point StartTime{};
    std::chrono::system_clock::time_point EndTime{};
    int Index = 0;
    std::string ClusterName;
    std::string OtherParam;
    std::string ecFieldName;
    std::string ErrorText;
};

/// The catalogue list, in answer order. Shared so that a chapter outlives a run
/// that is discarded while its workers are still out.
using TDirList = std::vector<std::shared_ptr<TDirModal>>;

/// Number of chapters with a key.
size_t CatalogueCount(const TDirList& list);
/// Number of chapters with a key whose fetch has ended.
size_t FinishedCount(const TDirList& list);

} // namespace norix
