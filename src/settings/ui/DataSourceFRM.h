#pragma once
// The data-source window "数据来源": the service's databases with their sizes
// and update dates, in a read-only list.

#include "uikit/FramedDialog.h"

class QTreeWidget;

namespace norix {

class TAppContext;

class TDataSourceFRM : public TFramedDialog {
    Q_OBJECT
public:
    explicit TDataSourceFRM(TAppContext& context, QWidget* parent = nullptr);

    /// Asks the service for the list and fills it; the opener calls it before exec().
    /// Failures are reported and leave the list empty or cut short.
    void load();

private:
    TAppContext& m_ctx;
    QTreeWidget* m_list;
};

} // namespace norix
