#pragma once
// The output statistics dialog "文献总体产出统计": a thin view over
// TWordCountLogic, which holds the counts, the record list, the facet tree and
// the struck-out records. The report forms open it through ShowStatisticsDialog.

#include <array>

#include "analysis/WordCountLogic.h"
#include "report/FormDialogs.h"
#include "uikit/FramedDialog.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace norix {

class TAppContext;

class TWordCountFRM : public TFramedDialog {
    Q_OBJECT
public:
    /// Opens on the page "查询" with the subject in expression box 1; counting and
    /// segmentation start by themselves. Borrows `ctx`.
    TWordCountFRM(TAppContext& ctx, const TStatisticsRequest& request, QWidget* parent = nullptr);

    TWordCountLogic& logic() { return m_logic; }
    /// What the dialog hands back, accepted or not.
    TStatisticsResult result(bool accepted) const { return m_logic.result(accepted); }

    static constexpr int kWidth = 920;
    static constexpr int kHeight = 575;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeQueryPage();
    QWidget* makeFilterPage();
    QWidget* makePageBar();
    void layOutForKey();
    void connectLogic();
    void showChanges(unsigned what);
    void showBoxes();
    void showCounts();
    void showCount(int slot, const QString& count);
    void showRecords();
    /// The list holds these rows already (only their checks may differ).
    bool listShows(const std::vector<TWordCountLogic::TRow>& rows) const;
    void showTree(bool rebuild);
    void showStruck();
    void syncTimers();
    void fillGroup(QTreeWidgetItem* groupItem, int group);
    void onTreeItemChanged(QTreeWidgetItem* item);
    void onRowItemChanged(QTableWidgetItem* item);
    static TTreeNodeRef NodeOf(const QTreeWidgetItem* item);

    TWordCountLogic m_logic;
    bool m_diagnostic;
    QTabWidget* m_pages = nullptr;
    QWidget* m_queryPage = nullptr;
    QWidget* m_filterPage = nullptr;
    std::array<QRadioButton*, 3> m_radios{};
    std::array<QPlainTextEdit*, 3> m_boxes{};
    QLabel* m_finalLabel = nullptr;
    QPlainTextEdit* m_final = nullptr;
    QCheckBox* m_toEnglish = nullptr;
    std::array<QPushButton*, kSlotCount> m_countButtons{};
    QLabel* m_failedLabel = nullptr;
    QTreeWidget* m_tree = nullptr;
    QTableWidget* m_list = nullptr;
    QLabel* m_pageTotal = nullptr;
    QLabel* m_position = nullptr;
    QListWidget* m_struck = nullptr;
    QPlainTextEdit* m_log = nullptr;
    QTimer* m_countTimer = nullptr;
    QTimer* m_segmentTimer = nullptr;
    bool m_showing = false; // the view is being updated from the logic: its own signals are not user events
};

/// Opens the output statistics dialog modally, centred on the screen, and returns when it closes.
TStatisticsResult ShowStatisticsDialog(TAppContext& ctx, const TStatisticsRequest& request, QWidget* parent);

} // namespace norix
