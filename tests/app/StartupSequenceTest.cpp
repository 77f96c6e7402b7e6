// Start-up from the network check to the signed-in user: every way it ends.
#include <gtest/gtest.h>

#include "AppFixture.h"
#include "account/LoginLogic.h"
#include "app/StartupSequence.h"
#include "base/CredentialCipher.h"
#include "service/Startup.h"

using namespace norix;
using namespace norix::test;

namespace {

// A successful sign-in answer with uid 17 and regid 5; regid 5 then appears in the "rg" request
// that follows.
const char* kUserAnswer = "<?xml version=\"1.0\"?><User><Result>1</Result><uid>17</uid><regid>5</regid>"
                          "<userName>zhang</userName></User>";

// The desktop side of start-up, recording what it was asked to do. The login
// window signs in with `loginAs` when set, otherwise it is closed.
struct TShell : TStartupShell {
    TAppContext& ctx;
    std::vector<std::string> steps;
    std::string loginAs;
    explicit TShell(TAppContext& c) : ctx(c) {}
    void createMainWindow() override { steps.push_back("main"); }
    void runLoader() override { steps.push_back("loader"); }
    // Signing in with password "pw" when loginAs is set; otherwise the window counts as closed and
    // the user stays signed out.
    void runLogin() override {
        steps.push_back("login");
        if (!loginAs.empty()) TLoginLogic(ctx).signIn(loginAs, "pw", false, false);
    }
};

TEST(StartupChecks, EarlyExitsShowTheirBoxes) {
    TRecordingNotifier n;
    TStartupValues values;
    values.baseAddress = "http://h/mds/";
    EXPECT_EQ(CheckStartup(false, values, n), TStartupExit::NoNetwork);
    ASSERT_EQ(n.boxes().size(), 1u);
    EXPECT_EQ(n.boxes()[0].kind, "inform");
    EXPECT_EQ(n.boxes()[0].caption, "系统提示");
    EXPECT_EQ(n.boxes()[0].text, "当前网络未连接，系统无法启动！");

    n.clear();
    values.baseAddress.clear();
    EXPECT_EQ(CheckStartup(true, values, n), TStartupExit::NoAddress);
    EXPECT_EQ(n.texts("notice"), std::vector<std::string>{"接口连接地址错误！"});

    n.clear();
    values.baseAddress = "http:///mds/"; // Debug 0 with an empty address goes on
    EXPECT_EQ(CheckStartup(true, values, n), TStartupExit::Continue);
    EXPECT_TRUE(n.boxes().empty());
}

struct StartupSequenceTest : ::testing::Test {
    TAppFixture f;
    TShell shell{*f.ctx};
    std::string key = "KOPLU";

    // Stores name and password enciphered with key, together with the autoLogin mode, in the
    // settings the sequence reads.
    void saveCredentials(const std::string& name, const std::string& pass, int mode) {
        f.ctx->settings().write("IsShow", "UserName", TCredentialCipher::Encrypt(name, key));
        f.ctx->settings().write("IsShow", "PassWord", TCredentialCipher::Encrypt(pass, key));
        f.ctx->settings().writeInt("IsShow", "autoLogin", mode);
    }
};

// The IP sign-in answer supplies the name and password for the snew request, and the group is
// fetched with the returned regid. The stored autoLogin 0 ends up as mode 2, and the login window
// never opens.
TEST_F(StartupSequenceTest, IpSignInSignsInAutomaticallyWhateverAutoLoginSays) {
    saveCredentials("saved", "savedpw", 0);
    f.userFactory([](const std::string& type, const TRecordedRequest&) {
        if (type == "iplogin")
            return TReply::Ok(
                "<?xml version=\"1.0\"?><r><UserName>ipuser</UserName><UserPass>ippw</UserPass></r>");
        if (type == "snew") return TReply::Ok(kUserAnswer);
        return TReply::Ok("<r><Result>1</Result><regid>5</regid><regname>grp</regname></r>");
    });
    EXPECT_EQ(TStartupSequence(*f.ctx, shell).run(), TStartupExit::SignedIn);
    EXPECT_EQ(shell.steps, (std::vector<std::string>{"main", "loader"}));
    EXPECT_EQ(f.ctx->autoLoginMode, 2);
    EXPECT_EQ(f.ctx->users().user().uid, 17);
    EXPECT_EQ(f.ctx->users().group().regname, "grp");
    const auto bodies = f.bodies("UserFactory.ashx");
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[0], "type=iplogin");
    EXPECT_EQ(bodies[1], "type=snew&username=ipuser&userpass=ippw&");
    EXPECT_EQ(bodies[2].rfind("type=rg&regid=5", 0), 0u);
}

// With mode 2, the second request signs in with the deciphered saved name and password, and no box
// is shown.
TEST_F(StartupSequenceTest, SavedCredentialsSignInWhenAutoLoginIsTwo) {
    saveCredentials("zhang", "secret", 2);
    f.userFactory([](const std::string& type, const TRecordedRequest&) {
        return type == "snew" ? TReply::Ok(kUserAnswer) : TReply::Ok("");
    });
    EXPECT_EQ(TStartupSequence(*f.ctx, shell).run(), TStartupExit::SignedIn);
    const auto bodies = f.bodies("UserFactory.ashx");
    ASSERT_GE(bodies.size(), 2u);
    EXPECT_EQ(bodies[1], "type=snew&username=zhang&userpass=secret&");
    EXPECT_TRUE(f.notifier.boxes().empty());
}

struct RefusalCase {
    const char* name;
    TReply snew;         // the answer to the automatic sign-in
    const char* notice;  // what the user is told before the login window
    const char* loginAs; // "" closes the login window
    TStartupExit exit;
};

// A refusal (-6) and a dropped connection each show their notice, then the login window. Closing
// that window ends NotSignedIn. Only a user name is saved in these cases.
TEST_F(StartupSequenceTest, RefusedOrUnansweredAutomaticSignInFallsBackToTheLoginWindow) {
    const RefusalCase cases[] = {
        {"refused, login closed", TReply::Ok("<r><Result>-6</Result></r>"),
         "对不起，当前用户不存在或密码输入有误，请重新登录！", "", TStartupExit::NotSignedIn},
        {"unanswered, login closed", TReply::CloseConnection(), kNoServerAnswer, "",
         TStartupExit::NotSignedIn},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        TAppFixture fx;
        TShell sh(*fx.ctx);
        sh.loginAs = c.loginAs;
        fx.ctx->settings().writeInt("IsShow", "autoLogin", 2);
        fx.ctx->settings().write("IsShow", "UserName", TCredentialCipher::Encrypt("zhang", "KOPLU"));
        const TReply snew = c.snew;
        fx.userFactory([snew](const std::string& type, const TRecordedRequest&) {
            return type == "snew" ? snew : TReply::Ok("");
        });
        EXPECT_EQ(TStartupSequence(*fx.ctx, sh).run(), c.exit);
        EXPECT_EQ(sh.steps, (std::vector<std::string>{"main", "loader", "login"}));
        EXPECT_EQ(fx.notifier.texts("notice"), std::vector<std::string>{c.notice});
        EXPECT_FALSE(fx.ctx->signedIn);
    }
}

// In modes 0 and 1 only the IP sign-in is sent before the login window opens.
TEST_F(StartupSequenceTest, OtherModesShowTheLoginWindowWithoutSigningIn) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        TAppFixture fx;
        TShell sh(*fx.ctx);
        fx.ctx->settings().writeInt("IsShow", "autoLogin", mode);
        EXPECT_EQ(TStartupSequence(*fx.ctx, sh).run(), TStartupExit::NotSignedIn);
        EXPECT_EQ(sh.steps.back(), "login");
        EXPECT_EQ(fx.bodies("UserFactory.ashx"), std::vector<std::string>{"type=iplogin"});
    }
}

// When the login window signs in, the sequence ends SignedIn.
TEST_F(StartupSequenceTest, LoginWindowSignsTheUserIn) {
    shell.loginAs = "li";
    f.userFactory([](const std::string& type, const TRecordedRequest&) {
        return type == "snew" ? TReply::Ok(kUserAnswer) : TReply::Ok("");
    });
    EXPECT_EQ(TStartupSequence(*f.ctx, shell).run(), TStartupExit::SignedIn);
    EXPECT_TRUE(f.ctx->signedIn);
}

} // namespace
