// The feedback window's logic: the topics, the checks of "发送邮件" with their boxes,
// the mail's body and where it goes.
#include <gtest/gtest.h>

#include "AccountFixture.h"
#include "account/FeedbackLogic.h"
#include "account/SupportContacts.h"

using namespace norix;
using namespace norix::test;

namespace {

// Filled gives input that passes every check of send: one unticked slot per topic, so Body can
// index ticks by topic position, and a non-blank description, mail and telephone. Each test then
// changes only the field it is about.
TFeedbackInput Filled() {
    TFeedbackInput in;
    in.ticked.assign(TFeedbackLogic::Topics().size(), false);
    in.description = "报告打不开";
    in.mail = "user@example.com";
    in.telephone = "010-1";
    return in;
}

// The separator and heading that Body puts between the contact lines and the account lines; both
// body tests build their expected text around it.
const char* kRegistration = "<br>=========================<br>注册信息：<br><br>";

class FeedbackLogicTest : public AccountFixture {};

// Topics is a fixed list of ten, and kForgotPasswordTopic is an index into it. ClearsOnEntry
// matches the placeholder only after blanks are trimmed: text after it, or an empty edit, does not
// clear.
TEST(FeedbackTopics, TenTopicsWithForgottenPasswordAtFive) {
    ASSERT_EQ(TFeedbackLogic::Topics().size(), 10u);
    EXPECT_EQ(TFeedbackLogic::Topics().front(), "希望增加新功能");
    EXPECT_EQ(TFeedbackLogic::Topics()[TFeedbackLogic::kForgotPasswordTopic], "忘记密码，无法登录");
    EXPECT_EQ(TFeedbackLogic::Topics().back(), "程序启动时循环提示新版本升级");
    EXPECT_TRUE(TFeedbackLogic::ClearsOnEntry(" (在此填写反馈问题详细描述) "));
    EXPECT_FALSE(TFeedbackLogic::ClearsOnEntry("(在此填写反馈问题详细描述) 还有"));
    EXPECT_FALSE(TFeedbackLogic::ClearsOnEntry(""));
}

// Topic 7 is ticked before topic 1, yet topic 1 comes first in the body, because Body walks the
// topic list in its own order rather than the order of the ticks.
TEST(FeedbackBody, TopicsInListOrderThenDescriptionContactsAndAccount) {
    TFeedbackInput in = Filled();
    in.ticked[7] = true;
    in.ticked[1] = true;
    // The description keeps its surrounding blanks in the body, while the account's linkmail comes
    // out trimmed.
    in.description = " 描述 ";
    TUserRecord u;
    u.unitname = "U";
    u.unitadd = "A";
    u.unitcode = "C";
    u.userName = "N";
    u.userPass = "secret";
    u.displayName = "D";
    u.linkmail = "  m@x.cn ";
    u.regdate = "2020";
    // The expected text holds each ticked topic followed by <br>, then the separator, the
    // untouched description, the two contact lines and the account lines. It never contains
    // userPass, so the password is left out of the mail.
    EXPECT_EQ(TFeedbackLogic::Body(in, u),
              "NORIX用户反馈：<br>界面不友好，不知道怎么用<br>生成报告长时间没响应或出错<br>"
              "=========================<br>详细描述：<br><br> 描述 "
              "<br><br>联系邮箱：user@example.com<br><br>联系电话：010-1" +
                  std::string(kRegistration) +
                  "单位名称：U<br>单位地址：A<br>单位邮编：C<br>用户名称：N<br>用户昵称：D<br>"
                  "e-Mail：m@x.cn<br>注册日期：2020<br>");
}

// With no tick the heading runs straight into the separator, and an empty record still prints
// every account label with an empty value.
TEST(FeedbackBody, NoTopicAndNoAccountLeaveTheirPartsEmpty) {
    const std::string body = TFeedbackLogic::Body(Filled(), TUserRecord{});
    EXPECT_TRUE(body.starts_with("NORIX用户反馈：<br>=========================<br>详细描述："));
    EXPECT_TRUE(body.ends_with(std::string(kRegistration) +
                               "单位名称：<br>单位地址：<br>单位邮编：<br>用户名称：<br>用户昵称：<br>"
                               "e-Mail：<br>注册日期：<br>"));
}

TEST_F(FeedbackLogicTest, ChecksShowTheirBoxesInOrderAndSendNothing) {
    const struct {
        const char* name;
        // A pointer to a member lets one table break the description, the mail or the telephone.
        std::string TFeedbackInput::*field;
        const char* value;
        const char* kind;
        const char* text;
        TFeedbackLogic::TField result;
    } cases[] = {
        {"placeholder", &TFeedbackInput::description, " (在此填写反馈问题详细描述)", "message",
         "请添写详细描述！", TFeedbackLogic::TField::Description},
        {"no description", &TFeedbackInput::description, "  ", "message", "请添写详细描述！",
         TFeedbackLogic::TField::Description},
        {"no mail", &TFeedbackInput::mail, " ", "message", "请添写邮件地址！", TFeedbackLogic::TField::Mail},
        {"no telephone", &TFeedbackInput::telephone, "", "inform", "请添写联系电话！",
         TFeedbackLogic::TField::Telephone},
    };
    // Each case starts from Filled and breaks one field, so exactly one box is expected, and it
    // belongs to that field. Description and mail use the "message" kind, while telephone uses
    // "inform".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so that boxes()[0] is this case's box.
        notifier.clear();
        TFeedbackInput in = Filled();
        in.*c.field = c.value;
        // send returns the field that failed. A blank description counts as missing, just as the
        // placeholder does.
        EXPECT_EQ(TFeedbackLogic(*ctx).send(in), c.result);
        ASSERT_EQ(notifier.boxes().size(), 1u);
        EXPECT_EQ(notifier.boxes()[0].kind, c.kind);
        EXPECT_EQ(notifier.boxes()[0].text, c.text);
    }
    // The caption is checked only on the last case's box.
    EXPECT_EQ(notifier.boxes()[0].caption, "Norix");
    // No failed check reaches the service.
    EXPECT_EQ(service.requestCount(), 0u);
}

TEST_F(FeedbackLogicTest, MailGoesToSupportAndTheAnswerIsTold) {
    // A user name gives the account part of the mail something to compare.
    ctx->users().user().userName = "wang";
    const struct {
        const char* answer;
        std::vector<std::string> notices;
        std::vector<std::string> errors;
    } cases[] = {{"true", {"邮件发送成功，非常感谢您的反馈！"}, {}}, {"True", {"邮件发送失败！"}, {"True"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Cleared per case so that the single recorded request is this case's mail.
        service.clearRequests();
        notifier.clear();
        serveMail(c.answer);
        TFeedbackInput in = Filled();
        in.ticked[TFeedbackLogic::kForgotPasswordTopic] = true;
        // send returns None for both answers: what the mail service answers does not change the
        // outcome.
        EXPECT_EQ(TFeedbackLogic(*ctx).send(in), TFeedbackLogic::TField::None);
        ASSERT_EQ(sent("NorixDataInterface.ashx").size(), 1u);
        EXPECT_EQ(service.requests()[0].query, "cmd=SendMail");
        // The mail goes to the first support mailbox for the base address, with a fixed title, and
        // its content is exactly Body for the same input and user. The fields must arrive in this
        // order.
        EXPECT_EQ(sent("NorixDataInterface.ashx")[0],
                  (TFormFields{{"EmailAddr", TSupportContacts::For(ctx->baseAddress()).mailboxes.front()},
                               {"EmailTitle", "Norix-信息反馈"},
                               {"EmailContent", TFeedbackLogic::Body(in, ctx->users().user())}}));
        // The ticked forgotten-password topic appears in the content, followed by its line break.
        EXPECT_NE(mailField("EmailContent")[0].find("忘记密码，无法登录<br>"), std::string::npos);
        EXPECT_EQ(notifier.texts("notice"), c.notices);
        EXPECT_EQ(notifier.texts("error"), c.errors);
    }
}

} // namespace
