#include "account/UserInfoLogic.h"

#include "base/BlockingRunner.h"
#include "base/Text.h"
#include "service/AppContext.h"
#include "service/Notifier.h"

namespace norix {

namespace {

// The rows whose emptiness is checked, in the order of the checks; the telephone
// is taken over after them.
constexpr size_t kCheckOrder[] = {0, 1, 2, 3, 5, 4};

} // namespace

const std::vector<TUserInfoLogic::TRow>& TUserInfoLogic::Rows() {
    static const std::vector<TRow> rows{
        {"单位名称", &TUserRecord::unitname, true, "单位名称不能为空！"},
        {"单位地址", &TUserRecord::unitadd, true, "单位地址不能为空！"},
        {"单位邮编", &TUserRecord::unitcode, true, "单位邮编不能为空！"},
        {"联系人姓名", &TUserRecord::displayName, true, "联系人姓名不能为空！"},
        {"联系电话", &TUserRecord::telcode, true, nullptr},
        {"联系人邮件", &TUserRecord::linkmail, true, "联系人邮件不能为空！"},
        {"注册日期", &TUserRecord::regdate, false, nullptr},
    };
    return rows;
}

std::string TUserInfoLogic::caption() const {
    return "用户信息－" + m_ctx.users().user().unitname;
}

std::vector<std::string> TUserInfoLogic::values() const {
    std::vector<std::string> out;
    for (const TRow& row : Rows())
        out.push_back(m_ctx.users().user().*row.field);
    return out;
}

std::optional<size_t> TUserInfoLogic::confirm(const std::vector<std::string>& values) const {
    TUserService& users = m_ctx.users();
    for (size_t index : kCheckOrder) {
        const TRow& row = Rows()[index];
        const std::string value = index < values.size() ? Trim(values[index]) : std::string();
        if (value.empty() && row.emptyMessage) {
            m_ctx.notifier().notice(row.emptyMessage);
            return index;
        }
        // Taken over at once: rows checked before a failing one keep their new value.
        users.user().*row.field = value;
    }
    m_ctx.runner().run([&] {
        if (users.saveUser() != 1) return;
        users.readUser(users.user().uid);
        users.readGroup(users.user().regid);
    });
    return std::nullopt;
}

} // namespace norix
