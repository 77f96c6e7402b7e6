#pragma once
// The progress tab "进度页面": one row per runnable chapter with its state and
// time, and in diagnostic mode the query and error columns and the info pane
// with each result's line and the selected chapter's detail.

#include <QIcon>
#include <QWidget>
#include <array>
#include <functional>

#include "report/ReportProgress.h"

class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTreeWidget;

namespace norix {

class TProgressPage : public QWidget, public TReportProgress {
    Q_OBJECT
public:
    /// `imagesDir` holds the row icons state0.png to state2.png.
    TProgressPage(bool diagnostic, const QString& imagesDir, QWidget* parent = nullptr);

    QTreeWidget* list() const { return m_list; }
    QPlainTextEdit* info() const { return m_info; }

    // What the run reports, beyond the rows: the window decides what to do with it.
    std::function<void()> onShown;
    std::function<void(size_t total, size_t completed)> onParts;
    std::function<void(size_t index, int mark)> onBatchMark;
    std::function<void()> onBatchFinished;
    std::function<void(const TBatchModal&, const std::string& path, bool batch)> onWritten;
    std::function<void(const TBatchModal&, const std::string& path, const std::string& error)> onFailed;
    std::function<void()> onHideSuggestions;
    /// "取消": the user leaves the run under way.
    std::function<void()> onCancel;

    QPushButton* cancelButton() const { return m_cancel; }

    void progressShown() override;
    void rowsCleared() override;
    void rowAdded(size_t row, const TProgressRow& data) override;
    void rowChanged(size_t row, const TProgressRow& data) override;
    void partsChanged(size_t total, size_t completed) override;
    void infoAppended(const std::string& line) override;
    void reportWritten(const TBatchModal& request, const std::string& path, bool batch) override;
    void reportFailed(const TBatchModal& request, const std::string& path, const std::string& error) override;
    void batchRowMarked(size_t index, int mark) override;
    void batchFinished() override;

private:
    void fill(size_t row, const TProgressRow& data);
    void selectionChanged();

    bool m_diagnostic;
    std::array<QIcon, 3> m_icons; ///< waiting, finished, failed
    QTreeWidget* m_list;
    QSplitter* m_splitter;
    QPlainTextEdit* m_info;
    QPushButton* m_cancel;
    std::vector<std::shared_ptr<const TDirModal>> m_chapters;
};

} // namespace norix
