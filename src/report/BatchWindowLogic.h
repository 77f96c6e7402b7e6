#pragma once
// The batch window's event logic: the rows read from BatchList.txt, the output
// folder, the start button's rules, and the poll of the messaging service that
// turns its requests into rows and runs them.

#include <functional>
#include <string>
#include <vector>

#include "report/BatchList.h"

namespace norix {

class TAppContext;
class TReportRun;

class TBatchWindowLogic {
public:
    static constexpr const char* kLabel =
        "系统自动读取软件目录下BatchList.txt文件中的内容，进行批量生成报告！";

    /// Borrows both; they must outlive the logic.
    TBatchWindowLogic(TAppContext& context, TReportRun& run);
    /// Ends the run's watch of the messaging service.
    ~TBatchWindowLogic();
    TBatchWindowLogic(const TBatchWindowLogic&) = delete;
    TBatchWindowLogic& operator=(const TBatchWindowLogic&) = delete;

    /// Window creation: the folder from BatchDefaultDir, the list file's template
    /// written when the file is missing, and the rows read from it.
    void create();

    const std::string& folder() const { return m_folder; }
    const std::vector<TBatchRow>& rows() const { return m_rows; }
    const std::string& label() const { return m_label; }
    bool watching() const { return m_watching; }
    /// "开始" is disabled while the messaging service is watched.
    bool startEnabled() const { return !m_watching; }
    std::string listPath() const;

    /// The folder field's button: the folder chooser; true when a folder was chosen.
    bool chooseFolder();
    /// "开始".
    void start();
    /// The check box "自动监控服务器生成微信报告": while on, the run sends every report a
    /// batch writes to the messaging service, with the request's subject as its id.
    void setWatching(bool on);
    /// One timer event (every 10 s); does nothing while not watching.
    void poll();

    /// Called whenever the rows were replaced (the window refills its list).
    std::function<void()> onRowsChanged;

private:
    void setRows(std::vector<TBatchRow> rows);

    TAppContext& m_ctx;
    TReportRun& m_run;
    std::string m_folder;
    std::vector<TBatchRow> m_rows;
    std::string m_label = kLabel;
    bool m_watching = false;
};

/// The folder a batch writes to when BatchDefaultDir holds none that exists here:
/// the user's home folder, with a trailing "/".
std::string DefaultBatchFolder();

} // namespace norix
