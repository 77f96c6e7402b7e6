/*
 * Tests TUserService against a recording test service: sign-in, group and user reads, saving,
 * sign-up, verification codes, report logs, IP sign-in and reset. The fixture points the request
 * layer at the test service, and the user service sends through that layer and reports failures to
 * the recording notifier. Checks compare exact form bodies, which shows field order and form
 * encoding (a blank as +, punctuation as %XX). They also check how answers fill the user and group
 * records.
 */
#include <gtest/gtest.h>

#include "RecordingNotifier.h"
#include "TestService.h"
#include "base/Text.h"
#include "service/UserService.h"

using namespace norix;
using norix::test::TRecordedRequest;
using norix::test::TRecordingNotifier;
using norix::test::TReply;
using norix::test::TTestService;

namespace {

// A full sign-in answer: unitname has blanks around it that the record must trim, and userPass is
// empty.
const char* kUserAnswer =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><User><Result>1</Result><uid>17</uid><regid>5</regid>"
    "<unitname> 北京大学 </unitname><unitadd>海淀</unitadd><unitcode>100871</unitcode><userName>zs</userName>"
    "<displayName>张三</displayName><userPass></userPass><sex>男</sex><linkmail>zs@pku.edu.cn</linkmail>"
    "<regdate>2020/1/2</regdate><regip>1.2.3.4</regip><adminid>3</adminid><state>2</state>"
    "<telcode>010</telcode></User>";

class UserServiceTest : public ::testing::Test {
protected:
    // The base address is set in the constructor body, after users has already been built on the
    // layer.
    UserServiceTest() : users(layer, notifier) { layer.setBaseAddress(service.baseUrl()); }

    TTestService service;
    TRequestLayer layer;
    TRecordingNotifier notifier;
    TUserService users;
};

TEST_F(UserServiceTest, SignInFillsTheUserRecord) {
    service.always(TReply::Ok(kUserAnswer));
    EXPECT_EQ(users.signIn("zs", "pw 1"), TSignIn::SignedIn);
    EXPECT_EQ(users.signInCode(), 1);
    // The blank in the password travels as +, and every field, the last one included, ends with &.
    EXPECT_EQ(service.requests()[0].body, "type=snew&username=zs&userpass=pw+1&");
    const TUserRecord& u = users.user();
    EXPECT_EQ(u.uid, 17);
    EXPECT_EQ(u.regid, 5);
    EXPECT_EQ(u.unitname, "北京大学");
    EXPECT_EQ(u.displayName, "张三");
    EXPECT_EQ(u.adminid, 3);
    EXPECT_EQ(u.state, 2);
    EXPECT_EQ(u.telcode, "010");
}

TEST_F(UserServiceTest, SignInOutcomes) {
    struct Case {
        TReply reply;
        TSignIn outcome;
        int code;
        int uid;
    } cases[] = {
        {TReply::Ok(""), TSignIn::NoAnswer, 0, 0},
        {TReply::Status(500), TSignIn::NoAnswer, 0, 0},
        {TReply::Ok("<r><Result>-6</Result><uid>99</uid></r>"), TSignIn::Refused, -6,
         0}, // record stays reset
        {TReply::Ok("<r><Result>3</Result><uid>99</uid></r>"), TSignIn::SignedIn, 3,
         99}, // other codes still fill
        {TReply::Ok("not xml"), TSignIn::SignedIn, 0, 0},
    };
    for (const auto& c : cases) {
        service.always(c.reply);
        // A marker uid shows whether each sign-in resets the record: 1234 must never survive.
        users.user().uid = 1234;
        EXPECT_EQ(users.signIn("u", "p"), c.outcome);
        EXPECT_EQ(users.signInCode(), c.code);
        EXPECT_EQ(users.user().uid, c.uid);
        // state is 0 after every sign-in here, although reset() sets it to 1.
        EXPECT_EQ(users.user().state, 0);
    }
}

TEST_F(UserServiceTest, ReadGroupFallsBackToTheDefaultGroup) {
    service.always(TReply::Ok(""));
    // An empty answer returns 0 and leaves the default group with regid 6461. A Result 1 answer
    // returns the regid read and fills the group, and Result -6 returns -6 and falls back to the
    // default group again.
    EXPECT_EQ(users.readGroup(5), 0);
    EXPECT_EQ(users.group().regid, 6461);
    EXPECT_EQ(service.requests().back().body, "type=rg&regid=5&");

    service.always(
        TReply::Ok("<r><Result>1</Result><regid>5</regid><regname>pku</regname><regpass>secret</regpass>"
                   "<state>1</state></r>"));
    EXPECT_EQ(users.readGroup(5), 5);
    EXPECT_EQ(users.group().regname, "pku");

    service.always(TReply::Ok("<r><Result>-6</Result><regid>9</regid></r>"));
    EXPECT_EQ(users.readGroup(9), -6);
    EXPECT_EQ(users.group().regid, 6461);
}

TEST_F(UserServiceTest, ReadUserFillsOnlyOnResultOne) {
    service.always(TReply::Ok(kUserAnswer));
    // readUser returns the uid on Result 1 and otherwise the result code, here 2, without touching
    // the record it already holds.
    EXPECT_EQ(users.readUser(17), 17);
    EXPECT_EQ(users.user().userName, "zs");
    service.always(TReply::Ok("<r><Result>2</Result><userName>other</userName></r>"));
    EXPECT_EQ(users.readUser(17), 2);
    EXPECT_EQ(users.user().userName, "zs");
}

TEST_F(UserServiceTest, SaveUserSendsTheWholeRecord) {
    service.always(TReply::Ok("1"));
    users.user().uid = 1;
    users.user().regid = 2;
    users.user().displayName = "李 四";
    EXPECT_EQ(users.saveUser(), 1);
    // Every field is sent in fixed order, empty ones as name=. The UTF-8 display name is
    // percent-encoded byte by byte, with the blank as +.
    EXPECT_EQ(service.requests()[0].body,
              "type=su&uid=1&regid=2&unitname=&unitadd=&unitcode=&displayName=%E6%9D%8E+%E5%9B%9B&userName=&"
              "userPass=&sex=&regip=&linkmail=&telcode=&");
}

TEST_F(UserServiceTest, SignUpOutcomes) {
    TGroupRecord g;
    g.regname = "grp";
    TUserRecord u;
    // The answer is trimmed and read as a number: 42 becomes the return value and the new uid, in
    // a single request.
    service.always(TReply::Ok(" 42 "));
    EXPECT_EQ(users.signUp(g, u), 42);
    EXPECT_EQ(u.uid, 42);
    EXPECT_EQ(service.requests()[0].body.rfind("type=src&unitname=&unitadd=&unitcode=&regname=grp&", 0), 0u);
    EXPECT_EQ(service.requestCount(), 1u);

    service.always(TReply::Ok("-4"));
    // A negative answer is stored in uid as well.
    EXPECT_EQ(users.signUp(g, u), -4);
    EXPECT_EQ(u.uid, -4);

    service.always(TReply::Ok("abc"));
    // A non-numeric answer returns 0 and shows one message that starts with the sign-up failure
    // heading and contains the answer.
    EXPECT_EQ(users.signUp(g, u), 0);
    ASSERT_EQ(notifier.boxes().size(), 1u);
    EXPECT_EQ(notifier.boxes()[0].text.rfind("用户注册失败，原因如下：\n", 0), 0u);
    EXPECT_NE(notifier.boxes()[0].text.find("abc"), std::string::npos);
}

TEST_F(UserServiceTest, VerificationCodeMailTravelsInTheCodePage) {
    service.always(TReply::Ok(" -1 "));
    // The answer is returned trimmed, as text.
    EXPECT_EQ(users.sendVerificationCode("张@例.cn"), "-1");
    // The mail is converted to GB18030 before form encoding, so the UTF-8 form of its first
    // character must be absent from the body.
    std::string expected = "type=remail&mail=" + EncodeFormValue(Utf8ToGb18030("张@例.cn")) + "&";
    EXPECT_EQ(service.requests()[0].body, expected);
    EXPECT_EQ(service.requests()[0].body.find("%E5%BC%A0"), std::string::npos); // not UTF-8

    // A dropped connection returns empty and shows a message under the verification-code failure
    // heading.
    service.always(TReply::CloseConnection());
    EXPECT_EQ(users.sendVerificationCode("a@b.c"), "");
    EXPECT_EQ(notifier.boxes().back().text.rfind("发送验证码失败，原因如下：\n", 0), 0u);
}

TEST_F(UserServiceTest, ReportLogAndVerificationRequests) {
    service.always(TReply::Ok("88"));
    users.user().uid = 17;
    users.user().regid = 5;
    EXPECT_EQ(users.openReportLog("TITLE:\"x\""), 88);
    // CloseReportLog is static and takes the layer directly, with the id that openReportLog
    // returned.
    TUserService::CloseReportLog(layer, 88);
    EXPECT_EQ(users.checkVerificationCode("a@b.c", "1234"), "88");
    auto reqs = service.requests();
    // rid carries the group's regid and uid the user's. The config text is form-encoded, so the
    // colon and quotes become %3A and %22.
    EXPECT_EQ(reqs[0].body, "type=slc&rid=5&uid=17&sconf=TITLE%3A%22x%22&");
    EXPECT_EQ(reqs[1].body, "type=slu&sid=88&");
    // Here even the dot of the mail is percent-encoded, as %2E.
    EXPECT_EQ(reqs[2].body, "type=revali&mail=a%40b%2Ec&vali=1234&");
}

TEST_F(UserServiceTest, IpSignIn) {
    struct Case {
        const char* answer;
        bool found;
        const char* name;
    } cases[] = {
        {"", false, ""},
        {"<?xml version=\"1.0\"?><Login><UserName>ipuser</UserName><UserPass>tok</UserPass></Login>", true,
         "ipuser"},
        {"<Login><Other/></Login>", false, ""},
        {"garbage", false, ""},
    };
    for (const auto& c : cases) {
        service.always(TReply::Ok(c.answer));
        auto r = users.ipSignIn();
        EXPECT_EQ(r.has_value(), c.found) << c.answer;
        if (r) {
            EXPECT_EQ(r->userName, c.name);
        }
    }
}

TEST_F(UserServiceTest, ResetGivesStartUpDefaults) {
    users.user().uid = 5;
    users.group().regid = 7;
    // reset gives regid 0 for the group, not the 6461 fallback that readGroup uses, and state 1
    // for both records.
    users.reset();
    EXPECT_EQ(users.user().uid, 0);
    EXPECT_EQ(users.user().state, 1);
    EXPECT_EQ(users.group().regid, 0);
    EXPECT_EQ(users.group().state, 1);
}

} // namespace
