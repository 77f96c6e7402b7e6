// The account windows' logic against the real norix-server: a new user asks for a
// verification code, signs up, signs in, edits the account and sends feedback; the
// server's outbox shows every mail that went out.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "DemoServer.h"
#include "RecordingFileDialogs.h"
#include "RecordingNotifier.h"
#include "TempDir.h"
#include "account/FeedbackLogic.h"
#include "account/LoginLogic.h"
#include "account/RegisterLogic.h"
#include "account/SupportContacts.h"
#include "account/UserInfoLogic.h"
#include "base/BlockingRunner.h"
#include "base/MainLoop.h"
#include "service/AppContext.h"

namespace {

namespace fs = std::filesystem;
using namespace norix;
using namespace norix::test;

// Decodes standard base64. Characters outside the table, such as '=' padding and line breaks, are
// skipped. Every 6 bits are appended, and a byte is emitted once 8 are held: four characters give
// 24 bits, so three bytes, with 4, 2 and then 0 bits left after each byte.
std::string Base64Decode(const std::string& text) {
    static const std::string table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const size_t v = table.find(c);
        if (v == std::string::npos) continue;
        bits = (bits << 6) | unsigned(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            // Only the low 8 bits after the shift are kept, so older bits left in `bits` do no
            // harm.
            out += char((bits >> count) & 0xFF);
        }
    }
    return out;
}

/// One mail of the server's outbox: recipient, subject and body, decoded.
struct TMail {
    std::string to, subject, body;
};

TMail ReadMail(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    // Takes the text from after "Name: " up to the next CRLF.
    const auto header = [&](const std::string& name) {
        const size_t at = text.find(name + ": ");
        return text.substr(at + name.size() + 2, text.find("\r\n", at) - at - name.size() - 2);
    };
    std::string subject = header("Subject");
    // Strips the 10-character "=?UTF-8?B?" and the 2-character "?=" (12 in all) before decoding.
    subject = Base64Decode(subject.substr(10, subject.size() - 12)); // =?UTF-8?B?...?=
    // The body is everything after the first blank line, decoded as one base64 text.
    return {header("To"), subject, Base64Decode(text.substr(text.find("\r\n\r\n") + 4))};
}

/// norix-server on an empty store of its own, for the whole test.
class AccountE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        TDemoServer::TOptions options;
        // Starts on an empty store without demo records, so the new user and every mail come from
        // this test alone.
        options.demo = false;
        server = std::make_unique<TDemoServer>(NORIX_SERVER_PATH, options);
        ASSERT_EQ(server->error(), "");
        // The store folder holds outbox/, which the test reads mails from.
        data = server->store();
        ctx = std::make_unique<TAppContext>(dir.path(), 0, server->base(), notifier, dialogs, loop,
                                            InlineRunner());
    }
    /// The outbox's mails, oldest first.
    std::vector<TMail> outbox() const {
        std::vector<fs::path> files;
        // Without an outbox folder there is no mail, and the list is empty.
        if (fs::exists(data + "/outbox"))
            for (const auto& e : fs::directory_iterator(data + "/outbox"))
                if (e.path().extension() == ".eml") files.push_back(e.path());
        // Sorted by write time, so back() is the newest mail.
        std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
            return fs::last_write_time(a) < fs::last_write_time(b);
        });
        std::vector<TMail> mails;
        for (const fs::path& f : files)
            mails.push_back(ReadMail(f));
        return mails;
    }

    TTempDir dir;
    std::unique_ptr<TDemoServer> server;
    std::string data;
    TRecordingNotifier notifier;
    TRecordingFileDialogs dialogs;
    TQueueLoop loop;
    std::unique_ptr<TAppContext> ctx;
};

TEST_F(AccountE2eTest, NewUserSignsUpSignsInEditsTheAccountAndSendsFeedback) {
    const std::string mail = "zhao@example.com";
    ASSERT_EQ(TRegisterLogic(*ctx).requestCode(mail), "1");
    // The code request must have put exactly one mail in the outbox.
    ASSERT_EQ(outbox().size(), 1u);
    EXPECT_EQ(outbox()[0].to, mail);

    TRegisterInput input{"测试研究所", "010-6", mail, "123456", "赵六", "s3cret pass", "s3cret pass"};
    ASSERT_TRUE(TRegisterLogic(*ctx).signUp(input).registered) << notifier.boxes().back().text;
    EXPECT_EQ(notifier.texts("error"), std::vector<std::string>{});
    EXPECT_EQ(notifier.texts("notice"),
              (std::vector<std::string>{"发送成功！", "注册成功！确定后系统自动退出，请重新登录！",
                                        "已经将注册信息发送到您的注册邮箱，注意保存！"}));
    // Read back from the service: only its record knows the registration date.
    EXPECT_FALSE(ctx->users().user().regdate.empty());
    EXPECT_EQ(ctx->users().group().regname, "赵六");
    const TMail account = outbox().back();
    EXPECT_EQ(account.to, mail);
    EXPECT_EQ(account.subject, "Norix(NORIX)-注册信息");
    EXPECT_NE(account.body.find("用户名称：赵六<br>"), std::string::npos) << account.body;
    EXPECT_NE(account.body.find("单位名称：测试研究所<br>"), std::string::npos);
    EXPECT_NE(account.body.find("联系电话：010-6<br>"), std::string::npos);
    // The password must not appear in the mail, either as text or as a labelled field.
    EXPECT_EQ(account.body.find("s3cret"), std::string::npos);
    EXPECT_EQ(account.body.find("用户密码"), std::string::npos);
    // The same group and name a second time is refused with a notice.
    EXPECT_EQ(TRegisterLogic(*ctx).signUp(input).registered, false);
    EXPECT_EQ(notifier.texts("notice").back(), "集团用户ID下挂系统用户中已存在同名用户，\n请重新输入!");

    notifier.clear();
    // Clears the signed-in state, so the sign-in below has to ask the server. The name is given
    // with spaces around it, and the stored userName has none.
    ctx->users().reset();
    ASSERT_EQ(TLoginLogic(*ctx).signIn(" 赵六 ", "s3cret pass", false, false),
              TLoginLogic::TOutcome::SignedIn);
    EXPECT_EQ(ctx->users().user().userName, "赵六");
    EXPECT_EQ(ctx->users().user().linkmail, mail);

    TUserInfoLogic info(*ctx);
    std::vector<std::string> values = info.values();
    EXPECT_EQ(values[0], "测试研究所");
    values[1] = "北京市海淀区";
    values[2] = "100080";
    values[3] = "赵老师";
    ASSERT_EQ(info.confirm(values), std::nullopt);
    const TUserRecord saved = ctx->users().user();
    // Clears the local record and reads it back by uid, so the checks below see the server's copy.
    ctx->users().user() = TUserRecord{};
    ASSERT_EQ(ctx->users().readUser(saved.uid), saved.uid);
    EXPECT_EQ(ctx->users().user().unitadd, "北京市海淀区");
    EXPECT_EQ(ctx->users().user().unitcode, "100080");
    EXPECT_EQ(ctx->users().user().displayName, "赵老师");
    EXPECT_EQ(TUserInfoLogic(*ctx).caption(), "用户信息－测试研究所");

    TFeedbackInput feedback;
    feedback.ticked.assign(TFeedbackLogic::Topics().size(), false);
    // Ticks only the topic at index 6; the expected body starts with that topic's text.
    feedback.ticked[6] = true;
    feedback.description = "导航出错";
    feedback.mail = mail;
    feedback.telephone = "010-6";
    EXPECT_EQ(TFeedbackLogic(*ctx).send(feedback), TFeedbackLogic::TField::None);
    EXPECT_EQ(notifier.texts("notice").back(), "邮件发送成功，非常感谢您的反馈！");
    const TMail sent = outbox().back();
    EXPECT_EQ(sent.to, TSupportContacts::For(ctx->baseAddress()).mailboxes.front());
    EXPECT_EQ(sent.subject, "Norix-信息反馈");
    EXPECT_TRUE(sent.body.starts_with("NORIX用户反馈：<br>核心要素导航出错<br>")) << sent.body;
    EXPECT_NE(sent.body.find("用户昵称：赵老师<br>"), std::string::npos);
    // Three mails: the code, the account mail and the feedback. The refused second sign-up sent
    // none.
    EXPECT_EQ(outbox().size(), 3u);
}

} // namespace
