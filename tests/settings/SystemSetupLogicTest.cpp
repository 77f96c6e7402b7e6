/*
 * Tests TSystemSetupLogic, which reads the setup choices from the IsShow section of system.ini and
 * gets the template choice from the service for the signed-in user. `confirm` writes the choices
 * back and sends the template choice to the service. The fixture supplies a temporary application
 * folder, a recording service and a recording notifier, and sets the user's uid to 4711 so request
 * bodies can be checked. The tests cover the reading rule for each key, how the service's answer
 * maps to a choice, how failures are reported, the order of writes during confirm, and that
 * nothing follows a failed write.
 */
#include "settings/SystemSetupLogic.h"

#include <filesystem>

#include "DialogsFixture.h"

namespace norix::test {
namespace {

constexpr int kUid = 4711;

class SystemSetupLogicTest : public DialogsFixture {
protected:
    // Members are initialized before the constructor body runs, so `logic` already exists when the
    // uid is set; the expected "UserID=4711" bodies therefore rely on the logic reading the uid
    // when it sends a request.
    SystemSetupLogicTest() { ctx->users().user().uid = kUid; }

    /// The service keeps template choice `answer` for the user.
    void serveTemplateChoice(const std::string& answer) {
        // Only the GetUserCheckNewSetUp query receives `answer`; every other command, such as
        // SetUserCheckNewSetUp, receives "true".
        service.on("NorixDataInterface.ashx", [answer](const TRecordedRequest& r) {
            return r.query == "cmd=GetUserCheckNewSetUp" ? TReply::Ok(answer) : TReply::Ok("true");
        });
    }
    // Matches the whole query "cmd=NAME", so a command name that is a prefix of another does not
    // pick up the longer one; results keep the order in which they were recorded.
    std::vector<TRecordedRequest> commands(const std::string& name) const {
        std::vector<TRecordedRequest> out;
        for (const TRecordedRequest& r : requestsTo("NorixDataInterface.ashx"))
            if (r.query == "cmd=" + name) out.push_back(r);
        return out;
    }

    TSystemSetupLogic logic{*ctx};
};

// One row holds the system.ini text written before loading and the values that load must then
// show.
struct LoadCase {
    const char* ini;
    int autoLogin;
    int autoOrgExt;
    const char* displayNum;
    bool tuiShongKey;
};

TEST_F(SystemSetupLogicTest, OpeningShowsTheStoredChoicesByTheirReadingRules) {
    // Out-of-range or unparsable autoLogin and autoOrgExt values fall back to 2, while 0, 1 and 2
    // are kept. For DisplayNum, 35 and "abc" become "20" but 5 and 100 are kept. A missing
    // TuiShongKey reads as true. The last row shows that section and key names match regardless of
    // case.
    const LoadCase cases[] = {
        {"", 2, 2, "20", true},
        {"[IsShow]\nautoLogin=0\n", 0, 2, "20", true},
        {"[IsShow]\nautoLogin=1\n", 1, 2, "20", true},
        {"[IsShow]\nautoLogin=2\n", 2, 2, "20", true},
        {"[IsShow]\nautoLogin=x\n", 2, 2, "20", true},
        {"[IsShow]\nautoLogin=\n", 2, 2, "20", true},
        {"[IsShow]\nautoOrgExt=0\n", 2, 0, "20", true},
        {"[IsShow]\nautoOrgExt=1\n", 2, 1, "20", true},
        {"[IsShow]\nautoOrgExt=2\n", 2, 2, "20", true},
        {"[IsShow]\nautoOrgExt=7\n", 2, 2, "20", true},
        {"[IsShow]\nautoOrgExt=-1\n", 2, 2, "20", true},
        {"[IsShow]\nautoOrgExt=abc\n", 2, 2, "20", true},
        {"[IsShow]\nDisplayNum=35\n", 2, 2, "20", true},
        {"[IsShow]\nDisplayNum=100\n", 2, 2, "100", true},
        {"[IsShow]\nDisplayNum=5\n", 2, 2, "5", true},
        {"[IsShow]\nDisplayNum=abc\n", 2, 2, "20", true},
        {"[IsShow]\nTuiShongKey=0\n", 2, 2, "20", false},
        {"[IsShow]\nTuiShongKey=1\n", 2, 2, "20", true},
        {"[isshow]\nAUTOLOGIN=1\nautoorgext=1\ndisplaynum=40\ntuishongkey=0\n", 1, 1, "40", false},
    };
    serveTemplateChoice("K");
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.ini);
        // Each case overwrites the whole file, so no key carries over from an earlier row.
        writeSettings(c.ini);
        const TSystemSetupChoices shown = logic.load();
        EXPECT_EQ(shown.autoLogin, c.autoLogin);
        EXPECT_EQ(shown.autoOrgExt, c.autoOrgExt);
        EXPECT_EQ(shown.displayNum, c.displayNum);
        EXPECT_EQ(shown.tuiShongKey, c.tuiShongKey);
        EXPECT_EQ(shown.checkNewSetUp, "K");
        // Compared byte for byte, so even a reformatting of the file by load would fail this
        // check.
        EXPECT_EQ(settingsText(), c.ini) << "opening writes nothing";
    }
}

TEST_F(SystemSetupLogicTest, TheTemplateChoiceComesFromTheServiceForTheSignedInUser) {
    // Only the exact answers "J", "K" and "NO" pass through; an empty answer, lowercase "j" or any
    // other text shows as "NO".
    const std::pair<const char*, const char*> cases[] = {
        {"J", "J"}, {"K", "K"}, {"NO", "NO"}, {"", "NO"}, {"j", "NO"}, {"X", "NO"},
    };
    for (const auto& [answer, shown] : cases) {
        SCOPED_TRACE(answer);
        // Clearing the recorded requests makes the count below cover exactly one load call.
        service.clearRequests();
        serveTemplateChoice(answer);
        EXPECT_EQ(logic.load().checkNewSetUp, shown);
        const auto asked = commands("GetUserCheckNewSetUp");
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].body, "UserID=4711");
        // Loading must only ask for the choice, never send it back.
        EXPECT_TRUE(commands("SetUserCheckNewSetUp").empty());
    }
    EXPECT_TRUE(notifier.boxes().empty());
}

TEST_F(SystemSetupLogicTest, AFailedTemplateRequestShowsManualChoiceAndIsReported) {
    // Every request receives HTTP 500, so the template lookup fails.
    service.always(TReply::Status(500));
    EXPECT_EQ(logic.load().checkNewSetUp, "NO");
    const auto errors = notifier.texts("error");
    ASSERT_EQ(errors.size(), 1u);
    // The box must begin with the fixed prefix line and continue with the failure's own text; the
    // size check below proves that text is not empty.
    EXPECT_TRUE(errors[0].starts_with("语法错误，请修改检索式！\n")) << errors[0];
    EXPECT_GT(errors[0].size(), std::string("语法错误，请修改检索式！\n").size())
        << "the error's own message follows";
}

TEST_F(SystemSetupLogicTest, ConfirmWritesEveryChoiceInTheWindowsOrder) {
    writeSettings("[IsShow]\nUserName=AB12\nPassWord=CD34\n");
    std::string settingsWhenTemplateSent;
    // Takes a snapshot of the file at the moment the service receives the request, which shows
    // which keys were already written by then.
    service.on("NorixDataInterface.ashx", [&](const TRecordedRequest&) {
        settingsWhenTemplateSent = settingsText();
        return TReply::Ok("true");
    });
    // The choices are autoLogin 1, autoOrgExt 1, DisplayNum "50", template "J" and TuiShongKey
    // false, which the expectations below read back as "Check=J" and "TuiShongKey=0".
    ASSERT_TRUE(logic.confirm({1, 1, "50", "J", false}));

    const auto sent = commands("SetUserCheckNewSetUp");
    ASSERT_EQ(sent.size(), 1u);
    // The body ends with a trailing "&".
    EXPECT_EQ(sent[0].body, "UserID=4711&Check=J&");
    // autoLogin, autoOrgExt and DisplayNum come before the service's choice, TuiShongKey after it.
    EXPECT_NE(settingsWhenTemplateSent.find("DisplayNum=50"), std::string::npos) << settingsWhenTemplateSent;
    EXPECT_EQ(settingsWhenTemplateSent.find("TuiShongKey"), std::string::npos) << settingsWhenTemplateSent;
    const std::string text = settingsText();
    // Strictly increasing positions show that the keys appear in the file in the order they were
    // written.
    const size_t positions[] = {text.find("autoLogin=1"), text.find("autoOrgExt=1"),
                                text.find("DisplayNum=50"), text.find("TuiShongKey=0")};
    for (size_t i = 0; i < std::size(positions); ++i) {
        ASSERT_NE(positions[i], std::string::npos) << text;
        if (i > 0) {
            EXPECT_LT(positions[i - 1], positions[i]) << text;
        }
    }
    // Confirm changes only its own keys; other IsShow entries must survive.
    EXPECT_NE(text.find("UserName=AB12"), std::string::npos) << "the remembered name stays";
    EXPECT_NE(text.find("PassWord=CD34"), std::string::npos) << "the remembered password stays";
}

TEST_F(SystemSetupLogicTest, ConfirmingWhatOpeningShowedFillsTheMissingKeysAndCorrectsTheListLength) {
    // Per the reading rules, DisplayNum=35 loads as "20", so confirming the loaded choices writes
    // 20 and fills in the absent keys with their shown defaults 2, 2 and 1.
    writeSettings("[IsShow]\nDisplayNum=35\n");
    serveTemplateChoice("NO");
    ASSERT_TRUE(logic.confirm(logic.load()));
    EXPECT_EQ(ctx->settings().read("IsShow", "autoLogin"), "2");
    // What the forms do on a fresh folder (no widening), not a change the user never made.
    EXPECT_EQ(ctx->settings().read("IsShow", "autoOrgExt"), "2");
    EXPECT_EQ(ctx->settings().read("IsShow", "DisplayNum"), "20");
    EXPECT_EQ(ctx->settings().read("IsShow", "TuiShongKey"), "1");
    const auto sent = commands("SetUserCheckNewSetUp");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, "UserID=4711&Check=NO&");
}

TEST_F(SystemSetupLogicTest, AFailedWriteIsReportedAndNothingAfterItHappens) {
    // A folder where the file should be makes every write fail.
    std::filesystem::create_directory(dir.file("system.ini"));
    // Confirm returns false and reports exactly one error, and the template choice is never sent
    // because that step comes after the failed write.
    EXPECT_FALSE(logic.confirm({2, 0, "20", "K", true}));
    EXPECT_EQ(notifier.texts("error").size(), 1u);
    EXPECT_TRUE(commands("SetUserCheckNewSetUp").empty());
}

} // namespace
} // namespace norix::test
