#pragma once
// The batch window: the reports of BatchList.txt as rows, the output folder,
// the start button, and the box that watches the messaging service every 10 s.
// The main window creates it once and keeps it, so its timer keeps running.

#include <QTimer>

#include "report/BatchWindowLogic.h"
#include "uikit/FramedDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace norix {

class TAppContext;
class TReportRun;

class TBatchListFRM : public TFramedDialog {
    Q_OBJECT
public:
    TBatchListFRM(TAppContext& context, TReportRun& run, QWidget* parent = nullptr);

    TBatchWindowLogic& logic() { return m_logic; }
    QTreeWidget* list() const { return m_list; }
    QTimer& pollTimer() { return m_timer; }
    /// The icon of a row: the run's mark (12 waiting, 13 nothing generated, 14 generated).
    void markRow(size_t index, int mark);

private:
    void fillRows();
    void poll();

    TBatchWindowLogic m_logic;
    QString m_images;
    QLabel* m_label;
    QLineEdit* m_folder;
    QTreeWidget* m_list;
    QPushButton* m_start;
    QCheckBox* m_watch;
    QTimer m_timer;
};

} // namespace norix
