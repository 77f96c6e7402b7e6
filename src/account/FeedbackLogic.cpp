/*
 * Checks what the feedback window holds and mails it as HTML to the first support mailbox. send
 * trims description, mail and telephone only for the checks, tests them in that order and stops at
 * the first failure with a message, returning the field to focus. Otherwise Body builds the mail
 * from the input and the current user record, and SendMail runs through the context's runner. The
 * result is reported through the notifier.
 */
#include "account/FeedbackLogic.h"

#include "account/SupportContacts.h"
#include "base/BlockingRunner.h"
#include "base/Text.h"
#include "service/AppContext.h"
#include "service/Notifier.h"

namespace norix {

namespace {

// One labelled HTML line: the label, the value, then a break.
std::string Line(const char* label, const std::string& value) {
    return std::string(label) + value + "<br>";
}

} // namespace

const std::vector<std::string>& TFeedbackLogic::Topics() {
    static const std::vector<std::string> topics{"希望增加新功能",
                                                 "界面不友好，不知道怎么用",
                                                 "如何查机构、找专家",
                                                 "生成报告格式有问题，不符合要求",
                                                 "生成报告内容有问题，不符合规范",
                                                 "忘记密码，无法登录",
                                                 "核心要素导航出错",
                                                 "生成报告长时间没响应或出错",
                                                 "安装注册后有时能用有时不能用",
                                                 "程序启动时循环提示新版本升级"};
    return topics;
}

// Trimming first means a placeholder with leading or trailing spaces or newlines still counts as
// untouched.
bool TFeedbackLogic::ClearsOnEntry(const std::string& description) {
    return Trim(description) == kPlaceholder;
}

TFeedbackLogic::TField TFeedbackLogic::send(const TFeedbackInput& input) const {
    TNotifier& notifier = m_ctx.notifier();
    const std::string description = Trim(input.description);
    // Leaving the placeholder text unchanged counts as giving no description.
    if (description.empty() || description == kPlaceholder) {
        notifier.message("请添写详细描述！");
        return TField::Description;
    }
    if (Trim(input.mail).empty()) {
        notifier.message("请添写邮件地址！");
        return TField::Mail;
    }
    if (Trim(input.telephone).empty()) {
        notifier.inform("Norix", "请添写联系电话！");
        return TField::Telephone;
    }
    const std::string body = Body(input, m_ctx.users().user());
    // front() needs at least one mailbox; For always fills two, and the first is the one that
    // receives feedback.
    const std::string to = TSupportContacts::For(m_ctx.baseAddress()).mailboxes.front();
    TResult<void> sent;
    // The lambda captures by reference, so sent is filled inside whatever call the runner makes.
    m_ctx.runner().run([&] { sent = m_ctx.data().SendMail(to, kMailSubject, body); });
    // A failure shows two messages: the service's error text, then the failure notice.
    if (!sent) notifier.error(sent.error().text);
    notifier.notice(sent ? "邮件发送成功，非常感谢您的反馈！" : "邮件发送失败！");
    return TField::None;
}

std::string TFeedbackLogic::Body(const TFeedbackInput& input, const TUserRecord& u) {
    std::string body = "NORIX用户反馈：<br>";
    const auto& topics = Topics();
    // Topics and flags are paired by index and the shorter list ends the loop: with 10 topics and
    // 3 flags, only the first three topics can appear.
    for (size_t i = 0; i < topics.size() && i < input.ticked.size(); ++i)
        if (input.ticked[i]) body += topics[i] + "<br>";
    // The mail carries the description and contacts as typed, untrimmed.
    body += "=========================<br>详细描述：<br><br>" + input.description;
    body += "<br><br>联系邮箱：" + input.mail;
    body += "<br><br>联系电话：" + input.telephone;
    body += "<br>=========================<br>注册信息：<br><br>";
    return body + Line("单位名称：", u.unitname) + Line("单位地址：", u.unitadd) +
           Line("单位邮编：", u.unitcode) + Line("用户名称：", u.userName) +
           Line("用户昵称：", u.displayName) + Line("e-Mail：", Trim(u.linkmail)) +
           Line("注册日期：", u.regdate);
}

} // namespace norix
