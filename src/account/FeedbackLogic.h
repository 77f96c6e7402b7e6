#pragma once
// The feedback window's event logic: its topics, what empties the description,
// the checks of "发送邮件" with their boxes, and the mail to the support mailbox.

#include <string>
#include <vector>

namespace norix {

class TAppContext;
struct TUserRecord;

/// What the feedback window holds when "发送邮件" is pressed, untrimmed.
struct TFeedbackInput {
    std::vector<bool> ticked; ///< per topic, in list order
    std::string description;
    std::string mail;
    std::string telephone;
};

class TFeedbackLogic {
public:
    /// Where a failed check leaves the user.
    enum class TField { None, Description, Mail, Telephone };

    static constexpr const char* kPlaceholder = "(在此填写反馈问题详细描述)";
    static constexpr const char* kPasswordHelpText = "忘记用户名称或用户密码，请将用户信息发送到下面邮箱：";
    static constexpr const char* kMailSubject = "Norix-信息反馈";
    /// The topic that password help ticks: "忘记密码，无法登录".
    static constexpr size_t kForgotPasswordTopic = 5;

    explicit TFeedbackLogic(TAppContext& context) : m_ctx(context) {}

    /// The topics of the check list, in order.
    static const std::vector<std::string>& Topics();
    /// Whether entering the description empties it: it holds only the placeholder.
    static bool ClearsOnEntry(const std::string& description);

    /// "发送邮件": checks the input, then mails the feedback to support and tells the
    /// user how that went. Returns the field of the failed check, None when it was sent
    /// (or tried to be).
    TField send(const TFeedbackInput& input) const;

    /// The HTML body: ticked topics, description, contacts, and the user's account.
    static std::string Body(const TFeedbackInput& input, const TUserRecord& user);

private:
    TAppContext& m_ctx;
};

} // namespace norix
