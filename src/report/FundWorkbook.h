#pragma once
// The fund trend workbook: from a fund request to the hot-word workbook, or to
// the trend workbook with its chart page, saved under the name the user chose.

#include <string>
#include <vector>

#include "report/FundLayout.h"

namespace norix {

class TAppContext;
class TBlockingRunner;
class TDataInterface;
class TFileDialogs;
class TNotifier;
class TUserService;
struct TBatchModal;

/// The form's refusal of a fund request ("基金不能为空！", "趋势分析内容不能为空！",
/// "结束时间必须大于开始时间！"), empty when the request may run.
std::string FundRequestProblem(const TBatchModal& request);

/// What one run wrote.
struct TFundOutcome {
    /// The workbook, empty when none was written.
    std::string workbook;
    /// Chart page files copied or written beside it, in that order.
    std::vector<std::string> chartFiles;
    /// The chart page to open, empty when there is none.
    std::string chartPage;
    /// Why the run stopped short, empty when it did not; the user has been told already.
    std::string error;
};

/// The desktop's entry, with the services of the shared context: the save dialog,
/// the run, and the workbook and chart page opened with their default handlers.
void MakeFundWorkbook(TAppContext& ctx, const TBatchModal& request);

class TFundWorkbook {
public:
    /// `appDir` ends with "/"; its folder "Html" holds the chart page files. Borrows
    /// the rest; they must outlive this object. Requests and file writes go through `runner`.
    TFundWorkbook(std::string appDir, bool diagnostic, const TDataInterface& data, const TUserService& users,
                  TNotifier& notifier, TBlockingRunner& runner);

    /// The desktop's whole procedure: the save dialog, the run, and then the workbook
    /// and chart page opened with their default handlers.
    void MakeFundWorkbook(const TBatchModal& request, TFileDialogs& dialogs);
    /// Everything after the file is chosen: refuses an existing `path` with
    /// "文件已存在，请更换文件名称！", asks the service and writes the workbook.
    TFundOutcome write(const TBatchModal& request, const std::string& path);

private:
    /// The service's hot-word lists for `request`, one per year and the span's.
    THotWordAnswers askHotWords(const TBatchModal& request, const std::string& query);
    void writeHotWords(const TBatchModal& request, const std::string& query, const std::string& path,
                       TFundOutcome& outcome);
    void writeTrend(const TBatchModal& request, const std::string& query, const std::string& path,
                    TFundOutcome& outcome);
    /// One "KeysTool" list; a failed request gives an empty list.
    std::string hotWordList(const std::string& query, int itemCount) const;
    bool save(const std::vector<TFundSheet>& sheets, const std::string& path, TFundOutcome& outcome);
    void fail(TFundOutcome& outcome, const std::string& text);

    std::string m_appDir;
    bool m_diagnostic;
    const TDataInterface& m_data;
    const TUserService& m_users;
    TNotifier& m_notifier;
    TBlockingRunner& m_runner;
};

} // namespace norix
