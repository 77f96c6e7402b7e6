/*
 * Runs the sign-up window. requestCode asks the user service to mail a verification code and turns
 * its answer into a notice. signUp trims the input and lets check stop at the first failing rule.
 * It then builds the group record, copies it into the service's current user record and sends both
 * through the runner. A positive uid means success; readBack then reloads the user and group and
 * saves the user when they disagree, and mailAccount sends the account details to the typed
 * address.
 */
#include "account/RegisterLogic.h"

#include "account/SupportContacts.h"
#include "base/BlockingRunner.h"
#include "base/Text.h"
#include "service/AppContext.h"
#include "service/Notifier.h"

namespace norix {

namespace {

// Any other answer, including an empty one, gives null, and requestCode then shows nothing.
const char* CodeAnswerMessage(const std::string& answer) {
    if (answer == "0") return "发送失败！";
    if (answer == "-1") return "邮箱已注册！";
    if (answer == "-2") return "邮箱格式不正确！";
    if (answer == "1") return "发送成功！";
    return nullptr;
}

// Only called with uid <= 0: codes other than -4, -5 and -6, including 0, get the generic failure
// text.
const char* RefusalMessage(int code) {
    switch (code) {
    case -4:
        return "集团用户ID下挂系统用户中已存在同名用户，\n请重新输入!";
    case -5:
        return "注册用户已存在，\n请重新输入!";
    case -6:
        return "用户不存在，\n请重新登录!";
    default:
        return "注册失败。\n可能网络连接或服务器原因，请稍后重试！";
    }
}

// Values follow TRegisterInput's member order: unitName, telephone, mail, code, userName,
// password, confirmation.
TRegisterInput Trimmed(const TRegisterInput& in) {
    return {Trim(in.unitName), Trim(in.telephone), Trim(in.mail),        Trim(in.code),
            Trim(in.userName), Trim(in.password),  Trim(in.confirmation)};
}

// The group part of the sign-up request. Address, postal code and sex have no
// field in the window and go out empty, the sex as "0".
TGroupRecord GroupFor(const TRegisterInput& in) {
    TGroupRecord g;
    g.regname = in.userName;
    g.regpass = in.password;
    g.mail = in.mail;
    g.unitname = in.unitName;
    g.sex = "0";
    g.telcode = in.telephone;
    return g;
}

// The user part is the current user record with the group's values copied in;
// nobody typed a contact name, so the login name stands for it.
void CopyGroupIntoUser(const TGroupRecord& g, TUserRecord& u) {
    u.unitname = g.unitname;
    u.unitadd = g.unitadd;
    u.unitcode = g.unitcode;
    u.telcode = g.telcode;
    u.userName = g.regname;
    u.userPass = g.regpass;
    u.displayName = u.userName;
    u.sex = g.sex;
    u.linkmail = g.mail;
}

// CopyGroupIntoUser makes displayName equal regname, so a difference appears only after the
// service's copy has been read back.
bool DiffersFromGroup(const TUserRecord& u, const TGroupRecord& g) {
    return u.displayName != g.regname || u.unitname != g.unitname || u.linkmail != g.mail;
}

std::string Line(const char* label, const std::string& value) {
    return std::string(label) + value + "<br>";
}

std::string Link(const char* label, const std::string& address) {
    return std::string(label) + "<a href=" + address + " target=_blank>" + address + "</a><br>";
}

// Puts the separator between items only: {"a", "b"} with "、" gives "a、b", and an empty list gives
// "".
std::string Joined(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (const std::string& item : items)
        out += (out.empty() ? "" : separator) + item;
    return out;
}

} // namespace

std::string TRegisterLogic::requestCode(const std::string& mailEdit) const {
    // Only the emptiness test trims; the service gets the edit's text as typed. The empty return
    // means nothing was asked.
    if (Trim(mailEdit).empty()) {
        m_ctx.notifier().notice("请输入邮箱！");
        return {};
    }
    std::string answer;
    m_ctx.runner().run([&] { answer = m_ctx.users().sendVerificationCode(mailEdit); });
    if (const char* message = CodeAnswerMessage(answer)) m_ctx.notifier().notice(message);
    return answer;
}

// The order sets what is reported: with an empty password and an empty mail, only the password
// message shows and the focus goes to Password. A mismatched confirmation also sends the focus to
// Password.
TRegisterLogic::TField TRegisterLogic::check(const TRegisterInput& in) const {
    struct TCheck {
        bool failed;
        const char* message;
        TField focus;
    };
    const TCheck checks[] = {
        {in.code.empty(), "验证码不能为空！", TField::Code},
        {in.userName.empty(), "用户名称不能为空！", TField::UserName},
        {in.password.empty(), "用户密码不能为空！", TField::Password},
        {in.password != in.confirmation, "两次密码不一致！", TField::Password},
        {in.mail.empty(), "电子邮件不能为空！", TField::Mail},
    };
    for (const TCheck& c : checks) {
        if (!c.failed) continue;
        m_ctx.notifier().notice(c.message);
        return c.focus;
    }
    return TField::None;
}

TRegisterLogic::TOutcome TRegisterLogic::signUp(const TRegisterInput& typed) const {
    const TRegisterInput in = Trimmed(typed);
    // Checks run on trimmed values, so whitespace-only fields count as empty and the confirmation
    // is compared after trimming.
    if (const TField focus = check(in); focus != TField::None) return Invalid(focus);
    // The code is only required to be there; the service is not asked about it.
    const TGroupRecord group = GroupFor(in);
    TUserService& users = m_ctx.users();
    // The service's current user record is changed before the request, so a refused sign-up still
    // leaves the typed values in it.
    CopyGroupIntoUser(group, users.user());
    int uid = 0;
    m_ctx.runner().run([&] { uid = users.signUp(group, users.user()); });
    // Zero or a negative uid is a refusal, and its value picks the message.
    if (uid <= 0) {
        m_ctx.notifier().notice(RefusalMessage(uid));
        return Invalid(TField::None);
    }
    // The read-back comes before the mail, so the mail lists the account as the service now holds
    // it.
    readBack(uid);
    m_ctx.notifier().notice("注册成功！确定后系统自动退出，请重新登录！");
    mailAccount(in.mail);
    return {true, TField::None};
}

void TRegisterLogic::readBack(int uid) const {
    TUserService& users = m_ctx.users();
    // All three service calls share one runner call. readGroup uses the regid that readUser just
    // loaded.
    m_ctx.runner().run([&] {
        users.readUser(uid);
        users.readGroup(users.user().regid);
        if (DiffersFromGroup(users.user(), users.group())) users.saveUser();
    });
}

void TRegisterLogic::mailAccount(const std::string& mail) const {
    const std::string body =
        AccountMailBody(m_ctx.users().user(), TSupportContacts::For(m_ctx.baseAddress()));
    TResult<void> sent;
    // The address is the trimmed mail from the sign-up input.
    m_ctx.runner().run([&] { sent = m_ctx.data().SendMail(mail, kMailSubject, body); });
    if (!sent) m_ctx.notifier().error(sent.error().text);
    m_ctx.notifier().notice(sent ? "已经将注册信息发送到您的注册邮箱，注意保存！"
                                 : "您可能未正确填写联系邮箱或其它原因，系统无法给您发送注册账户信息\n\r\n\r"
                                   "请登录系统后[我的账户]中修改您的联系邮箱！");
}

// Lists every support mailbox, joined with "、", after the site, forum and hotline.
std::string TRegisterLogic::AccountMailBody(const TUserRecord& u, const TSupportContacts& contacts) {
    // A password never travels by mail: its line is left out.
    return "非常感谢您注册和使用NORIX产品。" +
           std::string("<br>=========================<br>注册信息：<br><br>") +
           Line("用户名称：", u.userName) + Line("单位名称：", u.unitname) + Line("单位地址：", u.unitadd) +
           Line("联系电话：", u.telcode) + Line("单位邮编：", u.unitcode) +
           Line("真实姓名：", u.displayName) + Line("联系邮箱：", u.linkmail) +
           "<br>=========================<br>" + "请谨慎保存您的用户信息，以免影响正常使用。<br><br>" +
           Link("官方网站:", contacts.webSite) + Link("官方论坛:", contacts.forum) +
           "服务电话:" + contacts.telephone + "<br>" + "支持邮箱:" + Joined(contacts.mailboxes, "、") +
           "<br>";
}

} // namespace norix
