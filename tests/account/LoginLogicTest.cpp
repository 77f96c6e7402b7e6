// The login window's logic: pre-fill, the two boxes, the sign-in and what it stores.
#include <gtest/gtest.h>

#include "AppFixture.h"
#include "account/LoginLogic.h"
#include "app/StartupSequence.h"
#include "base/CredentialCipher.h"

using namespace norix;
using namespace norix::test;

namespace {

// A user answer with Result 1; its regid 5 is what the rg request that follows must carry.
const char* kUser = "<?xml version=\"1.0\"?><User><Result>1</Result><uid>17</uid><regid>5</regid></User>";

// Reads an IsShow entry and decrypts it with the key the tests encrypt with. settings() is reached
// through a non-const context.
std::string Plain(const TAppContext& ctx, const char* key) {
    return TCredentialCipher::Decrypt(const_cast<TAppContext&>(ctx).settings().read("IsShow", key), "KOPLU");
}

TEST(LoginLogic, PrefillOnlyWhenThePasswordIsRemembered) {
    TAppFixture f;
    f.ctx->settings().write("IsShow", "UserName", TCredentialCipher::Encrypt("张三", "KOPLU"));
    f.ctx->settings().write("IsShow", "PassWord", TCredentialCipher::Encrypt("pw", "KOPLU"));
    // Of the modes 0, 1 and 2, only 1 pre-fills. The remember flag, name and password all stay
    // empty for the other two.
    for (int mode : {0, 1, 2}) {
        f.ctx->autoLoginMode = mode;
        const auto p = TLoginLogic(*f.ctx).prefill();
        EXPECT_EQ(p.remember, mode == 1);
        EXPECT_EQ(p.name, mode == 1 ? "张三" : "");
        EXPECT_EQ(p.password, mode == 1 ? "pw" : "");
    }
}

TEST(LoginLogic, BoxesWriteTheAutomaticLoginMode) {
    TAppFixture f;
    TLoginLogic logic(*f.ctx);
    const struct {
        bool autoLogin, remember;
        const char* stored;
    } cases[] = {{true, false, "2"}, {true, true, "2"}, {false, true, "1"}, {false, false, "0"}};
    for (const auto& c : cases) {
        logic.boxesChanged(c.autoLogin, c.remember);
        EXPECT_EQ(f.ctx->settings().read("IsShow", "autoLogin"), c.stored);
    }
}

TEST(LoginLogic, EmptyFieldsAreRefusedBeforeAnyRequest) {
    TAppFixture f;
    TLoginLogic logic(*f.ctx);
    // A name of blanks counts as empty. The name is checked before the password, and each refusal
    // gives its own notice without any request.
    EXPECT_EQ(logic.signIn("  ", "pw", false, false), TLoginLogic::TOutcome::EmptyName);
    EXPECT_EQ(logic.signIn("li", " ", false, false), TLoginLogic::TOutcome::EmptyPassword);
    EXPECT_EQ(f.notifier.texts("notice"), (std::vector<std::string>{"请输入用户名称！", "请输入用户密码！"}));
    EXPECT_EQ(f.service.requestCount(), 0u);
}

TEST(LoginLogic, RefusedOrUnansweredSignInStoresNothing) {
    const struct {
        const char* name;
        TReply reply;
        TLoginLogic::TOutcome outcome;
        const char* notice;
    } cases[] = {
        {"refused", TReply::Ok("<r><Result>-6</Result></r>"), TLoginLogic::TOutcome::Refused,
         "对不起，当前用户不存在或密码输入有误！"},
        {"unanswered", TReply::CloseConnection(), TLoginLogic::TOutcome::NoAnswer, kNoServerAnswer},
        {"empty answer", TReply::Ok(""), TLoginLogic::TOutcome::NoAnswer, kNoServerAnswer},
    };
    // A fresh fixture per case starts with empty settings, so nothing is stored even though both
    // boxes are ticked. Result -6 means Refused, while a closed connection and an empty answer
    // both give NoAnswer.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TAppFixture f;
        f.service.always(c.reply);
        EXPECT_EQ(TLoginLogic(*f.ctx).signIn("li", "pw", true, true), c.outcome);
        EXPECT_EQ(f.notifier.texts("notice"), std::vector<std::string>{c.notice});
        EXPECT_FALSE(f.ctx->signedIn);
        EXPECT_EQ(f.ctx->settings().read("IsShow", "UserName"), "");
        EXPECT_EQ(f.ctx->settings().read("IsShow", "PassWord"), "");
    }
}

TEST(LoginLogic, SuccessSendsTrimmedValuesAndStoresWhatTheBoxesAllow) {
    const struct {
        bool autoLogin, remember;
        bool passwordKept;
    } cases[] = {{false, false, false}, {false, true, true}, {true, false, true}};
    for (const auto& c : cases) {
        TAppFixture f;
        // snew gets the full user answer; every other type, the rg request included, gets a bare
        // Result 1.
        f.userFactory([](const std::string& type, const TRecordedRequest&) {
            return type == "snew" ? TReply::Ok(kUser)
                                  : TReply::Ok("<r><Result>1</Result><regid>5</regid></r>");
        });
        // The preset "OLD" shows that the unticked case clears a stored password rather than just
        // leaving it unwritten.
        f.ctx->settings().write("IsShow", "PassWord", "OLD");
        EXPECT_EQ(TLoginLogic(*f.ctx).signIn(" li ", " p w ", c.autoLogin, c.remember),
                  TLoginLogic::TOutcome::SignedIn);
        EXPECT_TRUE(f.ctx->signedIn);
        const auto bodies = f.bodies("UserFactory.ashx");
        ASSERT_EQ(bodies.size(), 2u);
        // The name and password are sent trimmed and form-encoded: the inner blank becomes '+',
        // and every field ends with '&'.
        EXPECT_EQ(bodies[0], "type=snew&username=li&userpass=p+w&");
        // The second request carries the regid 5 taken from the snew answer.
        EXPECT_EQ(bodies[1].rfind("type=rg&regid=5", 0), 0u);
        // The stored name is the edit's own text, blanks included.
        EXPECT_EQ(Plain(*f.ctx, "UserName"), " li ");
        EXPECT_EQ(Plain(*f.ctx, "PassWord"), c.passwordKept ? " p w " : "");
        if (!c.passwordKept) {
            // The raw entry is empty, not an encrypted empty string.
            EXPECT_EQ(f.ctx->settings().read("IsShow", "PassWord"), "");
        }
    }
}

} // namespace
