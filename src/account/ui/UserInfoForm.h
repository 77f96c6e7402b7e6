#pragma once
// The account window "我的账户": a property grid of the signed-in user's data,
// saved by "确定" through TUserInfoLogic. Its window title names the user's
// organization while the title strip keeps "我的账户".

#include <vector>

#include "account/UserInfoLogic.h"
#include "uikit/FramedDialog.h"

class QLineEdit;
class QTableWidget;

namespace norix {

class TAppContext;

class TuserInfoForm : public TFramedDialog {
    Q_OBJECT
public:
    /// Fills the grid from the current user record.
    explicit TuserInfoForm(TAppContext& context, QWidget* parent = nullptr);

    /// The edit of a grid row, in the order of TUserInfoLogic::Rows().
    QLineEdit* valueEdit(size_t row) const { return m_values.at(row); }

private:
    void fillGrid();
    void confirm();

    TUserInfoLogic m_logic;
    QTableWidget* m_grid = nullptr;
    std::vector<QLineEdit*> m_values;
};

} // namespace norix
