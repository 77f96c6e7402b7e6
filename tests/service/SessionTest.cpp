/*
 * Tests the session's sign-in flow and its reading of saved credentials against a local recording
 * test service. Each test gets a fresh temporary directory, test service and recording notifier,
 * and the session is built from them. The sign-in cases clear the recorded requests and the
 * signed-in flag before each run, then compare the exact request bodies sent. This shows that the
 * group request follows only a sign-in that succeeded.
 */
#include <gtest/gtest.h>

#include "RecordingNotifier.h"
#include "TempDir.h"
#include "TestService.h"
#include "base/BlockingRunner.h"
#include "base/CredentialCipher.h"
#include "service/Session.h"

using namespace norix;
using norix::test::TRecordingNotifier;
using norix::test::TReply;
using norix::test::TTempDir;
using norix::test::TTestService;

namespace {

class SessionTest : public ::testing::Test {
protected:
    // Members are declared in the order this initializer needs them, so dir, service and notifier
    // exist before session is built from them.
    SessionTest() : session(dir.path(), 0, service.baseUrl(), notifier) {}

    TTempDir dir;
    TTestService service;
    TRecordingNotifier notifier;
    TSession session;
};

// The group is asked for only after a sign-in that succeeded, and only then is the session signed in.
TEST_F(SessionTest, SignInOutcomes) {
    const struct {
        const char* name;
        TReply snew;
        TSignIn outcome;
        std::vector<std::string> bodies;
    } cases[] = {
        {"signed in",
         TReply::Ok("<r><Result>1</Result><uid>3</uid><regid>5</regid></r>"),
         TSignIn::SignedIn,
         {"type=snew&username=li&userpass=pw&", "type=rg&regid=5&"}},
        {"refused",
         TReply::Ok("<r><Result>-6</Result><regid>5</regid></r>"),
         TSignIn::Refused,
         {"type=snew&username=li&userpass=pw&"}},
        {"no answer", TReply::Ok(""), TSignIn::NoAnswer, {"type=snew&username=li&userpass=pw&"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.clearRequests();
        // Cleared so that a case that expects no sign-in cannot pass on a flag an earlier case
        // left set.
        session.signedIn = false;
        // The sign-in body gets the case's reply and any other body, the group request, gets
        // Result 1, so only the case decides whether a second request follows.
        service.on("UserFactory.ashx", [&](const norix::test::TRecordedRequest& r) {
            return r.body.starts_with("type=snew") ? c.snew : TReply::Ok("<r><Result>1</Result></r>");
        });
        EXPECT_EQ(session.signIn(InlineRunner(), "li", "pw"), c.outcome);
        EXPECT_EQ(session.signedIn, c.outcome == TSignIn::SignedIn);
        std::vector<std::string> bodies;
        for (const auto& r : service.requests())
            bodies.push_back(r.body);
        // For SignedIn the regid 5 from the sign-in answer reappears in the group request body.
        EXPECT_EQ(bodies, c.bodies);
    }
    EXPECT_TRUE(notifier.boxes().empty()) << "the sign-in shows nothing; its callers word the outcome";
}

TEST_F(SessionTest, SavedCredentialsAreDecipheredWithTheConfiguredKey) {
    // The key written under IsShow/CredentialKey replaces the default, and both values are
    // encrypted with that same key, so they must read back as the original non-ASCII and
    // blank-containing text.
    session.settings().write("IsShow", "CredentialKey", "OTHER");
    session.settings().write("IsShow", "UserName", TCredentialCipher::Encrypt("张三", "OTHER"));
    session.settings().write("IsShow", "PassWord", TCredentialCipher::Encrypt("geheim 1", "OTHER"));
    const TCredentials saved = session.savedCredentials();
    EXPECT_EQ(saved.userName, "张三");
    EXPECT_EQ(saved.password, "geheim 1");
}

} // namespace
