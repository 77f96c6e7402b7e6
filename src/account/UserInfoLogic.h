#pragma once
// The account window's event logic: the rows of the property grid, the window
// caption, and "确定", which checks and takes the edited values into the
// current user record, saves it and reads the account back.

#include <optional>
#include <string>
#include <vector>

#include "service/UserService.h"

namespace norix {

class TAppContext;

class TUserInfoLogic {
public:
    /// One row of the grid: the property's caption and the user record's field.
    struct TRow {
        const char* property;
        std::string TUserRecord::*field;
        bool editable;
        const char* emptyMessage; ///< shown when the row is empty on "确定"; null: may be empty
    };

    static constexpr const char* kTitle = "我的账户";
    static constexpr const char* kNote =
        "说明：用户单位、地址、邮编、联系人姓名、联系人邮件可修改，且不能为空。";

    explicit TUserInfoLogic(TAppContext& context) : m_ctx(context) {}

    /// The rows in grid order.
    static const std::vector<TRow>& Rows();
    /// "用户信息－" and the current user's organization.
    std::string caption() const;
    /// The current user record's values, one per row.
    std::vector<std::string> values() const;
    /// "确定" with the grid's values (one per row, untrimmed). Returns the row whose
    /// check failed (the window stays open), or none when the record was saved and
    /// the window closes, whatever the service answered.
    std::optional<size_t> confirm(const std::vector<std::string>& values) const;

private:
    TAppContext& m_ctx;
};

} // namespace norix
