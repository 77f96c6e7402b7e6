// The account window's logic: its rows and caption, the checks of "确定" in their
// order with the values taken over as they pass, and the save with its read-back.
#include <gtest/gtest.h>

#include "AccountFixture.h"
#include "account/UserInfoLogic.h"

using namespace norix;
using namespace norix::test;

namespace {

// Each test starts from a fully filled user record with uid 17 and regid 5.
class UserInfoLogicTest : public AccountFixture {
protected:
    // Called again inside loops, because confirm writes accepted values into the record and every
    // case must start from the old ones.
    void SetUp() override {
        TUserRecord& u = ctx->users().user();
        u.uid = 17;
        u.regid = 5;
        u.unitname = "旧单位";
        u.unitadd = "旧地址";
        u.unitcode = "100000";
        u.userName = "wang";
        u.userPass = "pw";
        u.displayName = "王五";
        u.telcode = "010";
        u.linkmail = "wang@example.com";
        u.regdate = "2020-01-02";
    }
    /// Grid values: 单位名称, 单位地址, 单位邮编, 联系人姓名, 联系电话, 联系人邮件, 注册日期.
    static std::vector<std::string> Edited() {
        // One value per row, in Rows order. All but the date carry surrounding blanks and differ
        // from the record set up above.
        return {" 新单位 ", " 新地址 ", " 200000 ", " 王五一 ", " 021 ", " w5@example.com ", "2020-01-02"};
    }
};

TEST_F(UserInfoLogicTest, RowsShowTheCurrentUserUnderTheWindowsCaption) {
    TUserInfoLogic logic(*ctx);
    // The caption is a fixed prefix followed by the current unitname.
    EXPECT_EQ(logic.caption(), "用户信息－旧单位");
    std::vector<std::string> properties;
    std::vector<bool> editable;
    for (const auto& row : TUserInfoLogic::Rows()) {
        properties.push_back(row.property);
        editable.push_back(row.editable);
    }
    EXPECT_EQ(properties, (std::vector<std::string>{"单位名称", "单位地址", "单位邮编", "联系人姓名",
                                                    "联系电话", "联系人邮件", "注册日期"}));
    // Seven rows; only the registration date cannot be edited.
    EXPECT_EQ(editable, (std::vector<bool>{true, true, true, true, true, true, false}));
    EXPECT_EQ(logic.values(), (std::vector<std::string>{"旧单位", "旧地址", "100000", "王五", "010",
                                                        "wang@example.com", "2020-01-02"}));
}

TEST_F(UserInfoLogicTest, FirstEmptyRowStopsAfterTakingOverTheRowsBeforeIt) {
    const struct {
        size_t cleared;
        const char* notice;
        // The afterwards vector follows record order, where linkmail comes before telcode, not row
        // order.
        std::vector<std::string> afterwards; // unitname, unitadd, unitcode, displayName, linkmail, telcode
    } cases[] = {
        {0, "单位名称不能为空！", {"旧单位", "旧地址", "100000", "王五", "wang@example.com", "010"}},
        {1, "单位地址不能为空！", {"新单位", "旧地址", "100000", "王五", "wang@example.com", "010"}},
        {2, "单位邮编不能为空！", {"新单位", "新地址", "100000", "王五", "wang@example.com", "010"}},
        {3, "联系人姓名不能为空！", {"新单位", "新地址", "200000", "王五", "wang@example.com", "010"}},
        {5, "联系人邮件不能为空！", {"新单位", "新地址", "200000", "王五一", "wang@example.com", "010"}},
    };
    // Each case blanks one row. The rows before it are taken over trimmed, and the blanked row and
    // every row after it keep their old values. Row 4, the telephone, has no case because an empty
    // telephone passes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notice);
        SetUp();
        notifier.clear();
        std::vector<std::string> values = Edited();
        values[c.cleared] = "  ";
        // confirm returns the index of the first empty required row.
        EXPECT_EQ(TUserInfoLogic(*ctx).confirm(values), c.cleared);
        EXPECT_EQ(notifier.texts("notice"), std::vector<std::string>{c.notice});
        const TUserRecord& u = ctx->users().user();
        EXPECT_EQ((std::vector<std::string>{u.unitname, u.unitadd, u.unitcode, u.displayName, u.linkmail,
                                            u.telcode}),
                  c.afterwards);
    }
    // No failed check sends a request.
    EXPECT_EQ(service.requestCount(), 0u);
}

TEST_F(UserInfoLogicTest, SavedRecordIsReadBackWithItsGroup) {
    // su answered "1" counts as saved and starts the read-back: sg replaces the record and rg the
    // group.
    serveUsers({{"su", "1"},
                {"sg", UserAnswer(1, {{"uid", "17"}, {"regid", "5"}, {"unitname", "服务端单位"}})},
                {"rg", "<r><Result>1</Result><regid>5</regid><regname>grp</regname></r>"}});
    std::vector<std::string> values = Edited();
    values[4] = " "; // an empty telephone is allowed
    // nullopt means the window may close, and no box is shown.
    EXPECT_EQ(TUserInfoLogic(*ctx).confirm(values), std::nullopt);
    EXPECT_TRUE(notifier.boxes().empty());
    EXPECT_EQ(userTypes(), (std::vector<std::string>{"su", "sg", "rg"}));
    // The save carries uid and regid, the trimmed edited values, the unchanged userName and
    // userPass, and empty sex and regip. telcode is empty because the telephone row was blank.
    const TFormFields expected{{"type", "su"},
                               {"uid", "17"},
                               {"regid", "5"},
                               {"unitname", "新单位"},
                               {"unitadd", "新地址"},
                               {"unitcode", "200000"},
                               {"displayName", "王五一"},
                               {"userName", "wang"},
                               {"userPass", "pw"},
                               {"sex", ""},
                               {"regip", ""},
                               {"linkmail", "w5@example.com"},
                               {"telcode", ""}};
    EXPECT_EQ(sent("UserFactory.ashx")[0], expected);
    // The service's unit name replaces the edited one through the read-back.
    EXPECT_EQ(ctx->users().user().unitname, "服务端单位");
    EXPECT_EQ(ctx->users().group().regname, "grp");
}

TEST_F(UserInfoLogicTest, UnsavedRecordIsNotReadBackButTheWindowStillCloses) {
    // "0", an empty answer and a non-number all skip the read-back. The edited values stay in the
    // record, and confirm still returns nullopt.
    for (const char* answer : {"0", "", "x"}) {
        SCOPED_TRACE(answer);
        service.clearRequests();
        serveUsers({{"su", answer}});
        EXPECT_EQ(TUserInfoLogic(*ctx).confirm(Edited()), std::nullopt);
        EXPECT_EQ(userTypes(), std::vector<std::string>{"su"});
        EXPECT_EQ(ctx->users().user().unitname, "新单位");
    }
}

} // namespace
