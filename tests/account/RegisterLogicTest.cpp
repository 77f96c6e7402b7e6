// The sign-up window's logic: the verification-code request and its answers, the
// checks in their order, the refusal codes, the sign-up with its read-back, and the
// account mail, which never carries the password.
#include <gtest/gtest.h>

#include "AccountFixture.h"
#include "account/RegisterLogic.h"
#include "account/SupportContacts.h"

using namespace norix;
using namespace norix::test;

namespace {

using TField = TRegisterLogic::TField;

// A complete input whose fields mostly carry surrounding blanks. The password and its confirmation
// differ only in those blanks, which the checks must ignore.
TRegisterInput Complete() {
    return {" 测试大学 ", "010-1234", " li@example.com ", " 1234 ", " 李四 ", " geheim ", "geheim "};
}

// The record the sg answer returns: uid 42 matches the src answer, regid 9 matches the group
// answer, and userPass is empty.
const std::map<std::string, std::string> kNewUser{{"uid", "42"},
                                                  {"regid", "9"},
                                                  {"unitname", "测试大学"},
                                                  {"unitadd", ""},
                                                  {"unitcode", ""},
                                                  {"userName", "李四"},
                                                  {"displayName", "李四"},
                                                  {"userPass", ""},
                                                  {"linkmail", "li@example.com"},
                                                  {"regdate", "2026-12-13"},
                                                  {"telcode", "010-1234"}};

// A group answer with regid 9. Its regname, unitname and mail are the three values compared
// against the new user.
std::string GroupAnswer(const std::string& regname, const std::string& unitname, const std::string& mail) {
    return "<?xml version=\"1.0\"?><Group><Result>1</Result><regid>9</regid><regname>" + regname +
           "</regname><mail>" + mail + "</mail><unitname>" + unitname + "</unitname></Group>";
}

class RegisterLogicTest : public AccountFixture {};

TEST_F(RegisterLogicTest, CodeRequestSendsTheAddressInTheCodePageAndNamesTheAnswer) {
    const struct {
        const char* answer;
        const char* notice; // null: nothing shown
    } cases[] = {{"0", "发送失败！"}, {"-1", "邮箱已注册！"}, {"-2", "邮箱格式不正确！"},
                 {"1", "发送成功！"}, {"7", nullptr},         {"", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        service.clearRequests();
        notifier.clear();
        serveUsers({{"remail", c.answer}});
        // requestCode returns the service's answer text unchanged.
        EXPECT_EQ(TRegisterLogic(*ctx).requestCode("张@example.com"), c.answer);
        // GB18030 bytes of "张" are D5 C5; every other field would be UTF-8.
        EXPECT_EQ(bodies("UserFactory.ashx"),
                  std::vector<std::string>{"type=remail&mail=%D5%C5%40example%2Ecom&"});
        EXPECT_EQ(notifier.texts("notice"),
                  c.notice ? std::vector<std::string>{c.notice} : std::vector<std::string>{});
    }
}

// An address of blanks trims to empty: requestCode asks for one, returns "" and sends nothing.
TEST_F(RegisterLogicTest, CodeRequestWithoutAddressAsksForOne) {
    EXPECT_EQ(TRegisterLogic(*ctx).requestCode("   "), "");
    EXPECT_EQ(notifier.texts("notice"), std::vector<std::string>{"请输入邮箱！"});
    EXPECT_EQ(service.requestCount(), 0u);
}

// A closed connection gives an error box with the failure prefix and the reason, no notice, and an
// empty result.
TEST_F(RegisterLogicTest, CodeRequestThatFailsShowsTheErrorBox) {
    service.always(TReply::CloseConnection());
    EXPECT_EQ(TRegisterLogic(*ctx).requestCode("li@example.com"), "");
    ASSERT_EQ(notifier.texts("error").size(), 1u);
    EXPECT_TRUE(notifier.texts("error")[0].starts_with("发送验证码失败，原因如下：\n"));
    EXPECT_TRUE(notifier.texts("notice").empty());
}

// Each case blanks the field under test together with one that is checked later, so only the first
// failing check's notice shows. This fixes the order as code, name, password, confirmation, mail.
TEST_F(RegisterLogicTest, ChecksRunInOrderAndSendNothing) {
    // Copies Complete and applies one change to it.
    const auto with = [](auto change) {
        TRegisterInput in = Complete();
        change(in);
        return in;
    };
    const struct {
        const char* name;
        TRegisterInput input;
        const char* notice;
        TField focus;
    } cases[] = {
        {"all empty", TRegisterInput{}, "验证码不能为空！", TField::Code},
        {"blank code", with([](TRegisterInput& in) {
             in.code = "  ";
             in.userName = "";
         }),
         "验证码不能为空！", TField::Code},
        {"no name", with([](TRegisterInput& in) {
             in.userName = " ";
             in.password = "";
         }),
         "用户名称不能为空！", TField::UserName},
        {"no password", with([](TRegisterInput& in) {
             in.password = " ";
             in.mail = "";
         }),
         "用户密码不能为空！", TField::Password},
        {"confirmation differs", with([](TRegisterInput& in) {
             // The confirmation differs from the password only in case, so the comparison is
             // case-sensitive and the focus goes to the password field.
             in.confirmation = "Geheim";
             in.mail = "";
         }),
         "两次密码不一致！", TField::Password},
        {"blanks around the confirmation pass", with([](TRegisterInput& in) { in.mail = " "; }),
         "电子邮件不能为空！", TField::Mail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notifier.clear();
        const auto outcome = TRegisterLogic(*ctx).signUp(c.input);
        EXPECT_FALSE(outcome.registered);
        EXPECT_EQ(outcome.focus, c.focus);
        EXPECT_EQ(notifier.texts("notice"), std::vector<std::string>{c.notice});
    }
    // No failed check sends a request in any case.
    EXPECT_EQ(service.requestCount(), 0u);
}

TEST_F(RegisterLogicTest, RefusalsShowTheirMessageAndKeepTheWindowOpen) {
    const struct {
        const char* answer;
        const char* notice;
    } cases[] = {{"-4", "集团用户ID下挂系统用户中已存在同名用户，\n请重新输入!"},
                 {"-5", "注册用户已存在，\n请重新输入!"},
                 {"-6", "用户不存在，\n请重新登录!"},
                 {"0", "注册失败。\n可能网络连接或服务器原因，请稍后重试！"},
                 {"-9", "注册失败。\n可能网络连接或服务器原因，请稍后重试！"}};
    // Codes -4, -5 and -6 each have a message, while 0 and -9 share the generic failure. A refusal
    // leaves the focus at None and goes no further: no sg read-back and no mail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        service.clearRequests();
        notifier.clear();
        serveUsers({{"src", c.answer}});
        const auto outcome = TRegisterLogic(*ctx).signUp(Complete());
        EXPECT_FALSE(outcome.registered);
        EXPECT_EQ(outcome.focus, TField::None);
        EXPECT_EQ(notifier.texts("notice"), std::vector<std::string>{c.notice});
        EXPECT_EQ(userTypes(), std::vector<std::string>{"src"});
        EXPECT_TRUE(bodies("NorixDataInterface.ashx").empty());
    }
}

// An answer that is not a number shows the conversion failure in an error box and then the generic
// failure notice.
TEST_F(RegisterLogicTest, AnswerThatIsNoNumberShowsTheErrorBoxAndTheFailure) {
    serveUsers({{"src", "abc"}});
    EXPECT_FALSE(TRegisterLogic(*ctx).signUp(Complete()).registered);
    EXPECT_EQ(notifier.texts("error"),
              std::vector<std::string>{"用户注册失败，原因如下：\n'abc' is not a valid integer value"});
    EXPECT_EQ(notifier.texts("notice"),
              std::vector<std::string>{"注册失败。\n可能网络连接或服务器原因，请稍后重试！"});
}

TEST_F(RegisterLogicTest, SignUpSendsTheTrimmedFieldsReadsBackAndMailsTheAccount) {
    // The src answer 42 becomes the uid the sg request asks for, and the regid 9 in that record
    // drives the rg request.
    serveUsers({{"src", "42"},
                {"sg", UserAnswer(1, kNewUser)},
                {"rg", GroupAnswer("李四", "测试大学", "li@example.com")}});
    serveMail("true");
    const auto outcome = TRegisterLogic(*ctx).signUp(Complete());
    EXPECT_TRUE(outcome.registered);
    // The record as the service has it agrees with its group: nothing to save.
    EXPECT_EQ(userTypes(), (std::vector<std::string>{"src", "sg", "rg"}));
    // The fields go in this order and are trimmed. The name fills regname, userName and
    // displayName, and the password fills regpass and userPass. sex is "0" and regip is empty;
    // unitadd and unitcode are empty because the input has no such fields.
    const TFormFields expected{{"type", "src"},
                               {"unitname", "测试大学"},
                               {"unitadd", ""},
                               {"unitcode", ""},
                               {"regname", "李四"},
                               {"regpass", "geheim"},
                               {"sex", "0"},
                               {"mail", "li@example.com"},
                               {"userName", "李四"},
                               {"userPass", "geheim"},
                               {"displayName", "李四"},
                               {"linkmail", "li@example.com"},
                               {"telcode", "010-1234"},
                               {"regip", ""}};
    EXPECT_EQ(sent("UserFactory.ashx")[0], expected);
    EXPECT_EQ(sent("UserFactory.ashx")[1], (TFormFields{{"type", "sg"}, {"uid", "42"}}));
    EXPECT_EQ(sent("UserFactory.ashx")[2], (TFormFields{{"type", "rg"}, {"regid", "9"}}));
    // The read-back record and group replace what the context held.
    EXPECT_EQ(ctx->users().user().uid, 42);
    EXPECT_EQ(ctx->users().group().regname, "李四");

    // The account mail goes to the record's linkmail.
    EXPECT_EQ(mailField("EmailAddr"), std::vector<std::string>{"li@example.com"});
    EXPECT_EQ(mailField("EmailTitle"), std::vector<std::string>{"Norix(NORIX)-注册信息"});
    EXPECT_EQ(mailField("EmailContent"),
              std::vector<std::string>{TRegisterLogic::AccountMailBody(
                  ctx->users().user(), TSupportContacts::For(ctx->baseAddress()))});
    // The password was sent in the sign-up, yet it never reaches the mail content.
    EXPECT_EQ(mailField("EmailContent")[0].find("geheim"), std::string::npos);
    // Two notices, in this order: the success notice, then the mail confirmation.
    EXPECT_EQ(notifier.texts("notice"),
              (std::vector<std::string>{"注册成功！确定后系统自动退出，请重新登录！",
                                        "已经将注册信息发送到您的注册邮箱，注意保存！"}));
}

// A mismatch in any one of regname, unitname or mail triggers exactly one su save; in each case
// the other two values match kNewUser.
TEST_F(RegisterLogicTest, UserThatDisagreesWithItsGroupIsSavedOnce) {
    const struct {
        const char* name;
        std::string group;
    } cases[] = {{"contact name", GroupAnswer("li4", "测试大学", "li@example.com")},
                 {"organization", GroupAnswer("李四", "别的大学", "li@example.com")},
                 {"mail", GroupAnswer("李四", "测试大学", "other@example.com")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so that userTypes and the save at index 3 belong to this case.
        service.clearRequests();
        serveUsers({{"src", "42"}, {"sg", UserAnswer(1, kNewUser)}, {"rg", c.group}, {"su", "1"}});
        serveMail("true");
        EXPECT_TRUE(TRegisterLogic(*ctx).signUp(Complete()).registered);
        EXPECT_EQ(userTypes(), (std::vector<std::string>{"src", "sg", "rg", "su"}));
        // Index 0 of the save is its type field; the uid and regid follow it.
        const TFormFields save = sent("UserFactory.ashx")[3];
        EXPECT_EQ(save[1], (std::pair<std::string, std::string>{"uid", "42"}));
        EXPECT_EQ(save[2], (std::pair<std::string, std::string>{"regid", "9"}));
    }
}

// Any mail answer other than "true" is shown as an error, yet the account stays registered. The
// last notice tells the user to fix the contact mail in their account.
TEST_F(RegisterLogicTest, FailedMailKeepsTheAccountAndPointsToMyAccount) {
    serveUsers({{"src", "42"},
                {"sg", UserAnswer(1, kNewUser)},
                {"rg", GroupAnswer("李四", "测试大学", "li@example.com")}});
    serveMail("邮件地址无效");
    EXPECT_TRUE(TRegisterLogic(*ctx).signUp(Complete()).registered);
    EXPECT_EQ(notifier.texts("error"), std::vector<std::string>{"邮件地址无效"});
    EXPECT_EQ(notifier.texts("notice").back(),
              "您可能未正确填写联系邮箱或其它原因，系统无法给您发送注册账户信息\n\r\n\r"
              "请登录系统后[我的账户]中修改您的联系邮箱！");
}

TEST(RegisterMail, BodyListsTheAccountWithoutThePassword) {
    TUserRecord u;
    u.userName = "li";
    u.userPass = "secret";
    u.unitname = "U";
    u.unitadd = "A";
    u.telcode = "T";
    u.unitcode = "C";
    u.displayName = "D";
    u.linkmail = "M";
    // The site, the forum, the service telephone and two support mailboxes, in the order the body
    // prints them.
    TSupportContacts contacts{"http://site/", "http://forum/", "400", {"a@x.cn", "b@x.cn"}};
    // The account lines appear in a fixed order with userPass absent. The links repeat each
    // address as both target and text, and the mailboxes are joined by "、".
    EXPECT_EQ(
        TRegisterLogic::AccountMailBody(u, contacts),
        "非常感谢您注册和使用NORIX产品。<br>=========================<br>注册信息：<br><br>"
        "用户名称：li<br>单位名称：U<br>单位地址：A<br>联系电话：T<br>单位邮编：C<br>真实姓名：D<br>"
        "联系邮箱：M<br><br>=========================<br>请谨慎保存您的用户信息，以免影响正常使用。<br><br>"
        "官方网站:<a href=http://site/ target=_blank>http://site/</a><br>"
        "官方论坛:<a href=http://forum/ target=_blank>http://forum/</a><br>"
        "服务电话:400<br>支持邮箱:a@x.cn、b@x.cn<br>");
}

} // namespace
