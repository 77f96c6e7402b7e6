// Wiring of the account windows: sign-up, my account and feedback show what
// they should, hand the user's input to their logic, and are reached from the
// login window's links and the main window's menu.
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include "GuiFixture.h"
#include "account/FeedbackLogic.h"
#include "account/ui/FeedbackForm.h"
#include "account/ui/LoginForm.h"
#include "account/ui/RegisterForm.h"
#include "account/ui/UserInfoForm.h"
#include "app/ui/DesktopApp.h"
#include "app/ui/MainForm.h"
#include "uikit/PictureButton.h"

using namespace norix;
using namespace norix::test;

namespace {

// Chinese text cannot be typed key by key, so the edit takes it as pasted.
void Type(QWidget* window, const char* name, const QString& text) {
    Find<QLineEdit>(window, name)->setText(text);
}

/// Answers UserFactory.ashx by request type and SendMail with `mail`.
void Serve(TGuiFixture& f, std::map<std::string, std::string> users, const std::string& mail = "true") {
    f.service.on("UserFactory.ashx", [users](const TRecordedRequest& r) {
        // The request type is the text between "type=" and the next '&'. For example, the body
        // "type=remail&mail=..." yields "remail", which is then looked up in `users`.
        const size_t at = r.body.find("type=") + 5;
        const auto it = users.find(r.body.substr(at, r.body.find('&', at) - at));
        // An unknown type still gets an OK reply, with an empty body.
        return TReply::Ok(it == users.end() ? "" : it->second);
    });
    // Every data-interface request gets the same `mail` reply whatever its body.
    // mainMenuOpensAccountAndFeedback passes an empty UrlList document here instead of the default
    // "true".
    f.service.on("NorixDataInterface.ashx", [mail](const TRecordedRequest&) { return TReply::Ok(mail); });
}

/// The decoded fields of the requests to `suffix` (UTF-8 bodies only), in order.
QList<QUrlQuery> Sent(const TGuiFixture& f, const std::string& suffix) {
    QList<QUrlQuery> out;
    // Bodies are form-encoded, so '+' stands for a space. QUrlQuery keeps '+' literally, so it is
    // replaced before parsing. A real plus sent as %2B still survives.
    for (const TRecordedRequest& r : f.service.requests())
        if (r.path.ends_with(suffix)) out << QUrlQuery(Q(r.body).replace('+', ' '));
    return out;
}

QString Field(const QUrlQuery& q, const char* name) {
    // FullyDecoded turns percent escapes back into characters, so the checks below compare plain
    // text such as "测试大学".
    return q.queryItemValue(name, QUrl::FullyDecoded);
}

/// Does `act` to the first modal window of type T once it is up.
template <typename T> void WhenModal(std::function<void(T&)> act) {
    // The timer has no parent and removes itself once a matching modal widget is active. It polls
    // every 20 ms because the dialog only appears after the code under test has entered its own
    // event loop.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // The timer stops before `act` runs, so a dialog opened inside `act` cannot fire this
            // handler again. deleteLater defers the deletion until after this slot returns.
            timer->stop();
            timer->deleteLater();
            // `act` runs inside the modal's event loop. Calling WhenModal from within `act`
            // therefore chains one dialog after another.
            act(*w);
        }
    });
    timer->start();
}

// Wraps the given XML in a User document whose Result is 1. For example, User("<uid>42</uid>")
// gives a User element holding <Result>1</Result><uid>42</uid>.
std::string User(const std::string& fields) {
    return "<?xml version=\"1.0\"?><User><Result>1</Result>" + fields + "</User>";
}

void SignInAs(TGuiFixture& f) {
    // Fills the context's current user in place, with no request, so the forms see a signed-in
    // user. These values are the rows checked in userInfoFormShowsTheUserInItsGrid.
    TUserRecord& u = f.ctx->users().user();
    u.uid = 17;
    u.regid = 5;
    u.unitname = "测试大学";
    u.unitadd = "海淀路1号";
    u.unitcode = "100080";
    u.userName = "wang";
    u.displayName = "王五";
    u.telcode = "010-1";
    u.linkmail = "wang@example.com";
    u.regdate = "2020-01-02";
}

} // namespace

// Each slot builds its own TGuiFixture, so fake replies, recorded requests and notifier texts
// never carry over from one test to the next.
class AccountWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void registerFormShowsItsFieldsWithLimitsAndMaskedPasswords();
    void registerFormRequestsTheCodeInTheCodePage();
    void registerFormStaysOpenOnAFailedCheck();
    void registerFormSignsUpAndCloses();
    void userInfoFormShowsTheUserInItsGrid();
    void userInfoFormSavesEditedRows();
    void userInfoFormStaysOpenOnAnEmptyRowAndCancelSavesNothing();
    void feedbackFormSendsTheTickedTopics();
    void feedbackFormPreparesPasswordHelpOnce();
    void loginLinksOpenSignUpAndPasswordHelp();
    void enterInTheLoginWindowFollowsNoLink();
    void mainMenuOpensAccountAndFeedback();
};

void AccountWindowsTest::registerFormShowsItsFieldsWithLimitsAndMaskedPasswords() {
    TGuiFixture f;
    TRegisterForm w(*f.ctx);
    QCOMPARE(w.windowTitle(), QString("用户注册"));
    QCOMPARE(Find<QLabel>(&w, "captionLabel")->text(), QString("用户注册"));
    const struct {
        const char* edit;
        const char* label;
        int limit;
        bool masked;
    } fields[] = {
        {"unitNameEdit", "单位名称", 32767, false},
        {"telephoneEdit", "联系电话", 50, false},
        {"mailEdit", "电子邮件(必填，用户确认和找回密码使用)", 255, false},
        {"codeEdit", "验证码", 40, false},
        {"userNameEdit", "用户名称(登录名，必填，支持中英文和数字，最多40字符)", 40, false},
        {"passwordEdit", "用户密码(必填)", 128, true},
        {"confirmationEdit", "确认密码(必填)", 128, true},
    };
    // Each row of the table is checked four ways: label text, label buddy, length limit and
    // password masking.
    for (const auto& field : fields) {
        auto* edit = Find<QLineEdit>(&w, field.edit);
        // The label name comes from the edit name by chopping "Edit" (4 characters) and appending
        // "Label", so "unitNameEdit" gives "unitNameLabel".
        auto* label = Find<QLabel>(&w, QString(field.edit).chopped(4) + "Label");
        QCOMPARE(label->text(), QString(field.label));
        QCOMPARE(label->buddy(), edit);
        // 32767 is QLineEdit's default maxLength, so the unit name edit has no limit of its own.
        QCOMPARE(edit->maxLength(), field.limit);
        QCOMPARE(edit->echoMode() == QLineEdit::Password, field.masked);
    }
    QCOMPARE(Find<QPushButton>(&w, "requestCodeButton")->text(), QString("获取验证码"));
    // Picture buttons show no text. Their caption is checked through accessibleName, together with
    // a non-null picture.
    for (const auto& [name, caption] : {std::pair{"signUpButton", "注册"}, std::pair{"quitButton", "退出"}}) {
        auto* button = Find<TPictureButton>(&w, name);
        QCOMPARE(button->accessibleName(), QString(caption));
        QVERIFY(!button->picture().isNull());
    }
}

void AccountWindowsTest::registerFormRequestsTheCodeInTheCodePage() {
    TGuiFixture f;
    // Only "remail" is answered, with "1", which the form reports as a successful send.
    Serve(f, {{"remail", "1"}});
    TRegisterForm w(*f.ctx);
    Type(&w, "mailEdit", "张@example.com");
    Click(&w, "requestCodeButton");
    // Exactly one request proves the click sends nothing besides the code request.
    QCOMPARE(f.service.requests().size(), size_t(1));
    // The body is compared raw, byte by byte, because Sent decodes UTF-8 bodies only. Every field,
    // including the last, is followed by '&'.
    QCOMPARE(Q(f.service.requests()[0].body), QString("type=remail&mail=%D5%C5%40example%2Ecom&"));
    QCOMPARE(f.notifier.texts("notice"), std::vector<std::string>{"发送成功！"});
}

void AccountWindowsTest::registerFormStaysOpenOnAFailedCheck() {
    TGuiFixture f;
    TRegisterForm w(*f.ctx);
    // The window is shown so that isVisible after the failed click actually means it stayed open.
    w.show();
    Type(&w, "codeEdit", "1234");
    Type(&w, "userNameEdit", "li");
    Type(&w, "passwordEdit", "pw");
    Type(&w, "confirmationEdit", "pw2");
    Click(&w, "signUpButton");
    QCOMPARE(f.notifier.texts("notice"), std::vector<std::string>{"两次密码不一致！"});
    QVERIFY(w.isVisible());
    // The password mismatch is caught before any request is made.
    QCOMPARE(f.service.requestCount(), size_t(0));
    Click(&w, "quitButton");
    // Quit rejects the dialog.
    QCOMPARE(w.result(), int(QDialog::Rejected));
}

void AccountWindowsTest::registerFormSignsUpAndCloses() {
    TGuiFixture f;
    // The three replies follow the sign-up order: "src" returns the new uid 42, "sg" fetches that
    // user, and "rg" fetches registration 9. The checks on users[1] and users[2] show each answer
    // feeding the next request.
    Serve(f, {{"src", "42"},
              {"sg", User("<uid>42</uid><regid>9</regid><userName>li</userName><displayName>li</displayName>"
                          "<unitname>测试大学</unitname><linkmail>li@example.com</linkmail>")},
              {"rg", "<r><Result>1</Result><regid>9</regid><regname>li</regname><unitname>测试大学</unitname>"
                     "<mail>li@example.com</mail></r>"}});
    TRegisterForm w(*f.ctx);
    // Shown so the accepted result comes from the dialog closing itself.
    w.show();
    Type(&w, "unitNameEdit", "测试大学");
    Type(&w, "telephoneEdit", "010-2");
    Type(&w, "mailEdit", "li@example.com");
    Type(&w, "codeEdit", "1234");
    Type(&w, "userNameEdit", "li");
    Type(&w, "passwordEdit", "geheim");
    Type(&w, "confirmationEdit", "geheim");
    Click(&w, "signUpButton");
    QCOMPARE(w.result(), int(QDialog::Accepted));
    const QList<QUrlQuery> users = Sent(f, "UserFactory.ashx");
    QCOMPARE(users.size(), 3);
    QCOMPARE(Field(users[0], "type"), QString("src"));
    QCOMPARE(Field(users[0], "regname"), QString("li"));
    QCOMPARE(Field(users[0], "unitname"), QString("测试大学"));
    QCOMPARE(Field(users[0], "telcode"), QString("010-2"));
    // "sex" is always sent as "0", since the form has no field for it.
    QCOMPARE(Field(users[0], "sex"), QString("0"));
    QCOMPARE(Field(users[1], "uid"), QString("42"));
    QCOMPARE(Field(users[2], "regid"), QString("9"));
    const QList<QUrlQuery> mails = Sent(f, "NorixDataInterface.ashx");
    QCOMPARE(mails.size(), 1);
    QCOMPARE(Field(mails[0], "EmailAddr"), QString("li@example.com"));
    // The confirmation mail carries neither the password nor its label.
    QVERIFY(!Field(mails[0], "EmailContent").contains("geheim"));
    QVERIFY(!Field(mails[0], "EmailContent").contains("用户密码"));
    // Only the last notice is pinned; earlier notices may come before it.
    QCOMPARE(f.notifier.texts("notice").back(), std::string("已经将注册信息发送到您的注册邮箱，注意保存！"));
}

void AccountWindowsTest::userInfoFormShowsTheUserInItsGrid() {
    TGuiFixture f;
    SignInAs(f);
    TuserInfoForm w(*f.ctx);
    // The title joins the window caption with the signed-in user's unitname.
    QCOMPARE(w.windowTitle(), QString("用户信息－测试大学"));
    QCOMPARE(Find<QLabel>(&w, "captionLabel")->text(), QString("我的账户"));
    auto* grid = Find<QTableWidget>(&w, "propertyGrid");
    QCOMPARE(grid->horizontalHeaderItem(0)->text(), QString("属性名"));
    QCOMPARE(grid->horizontalHeaderItem(1)->text(), QString("属性值"));
    QCOMPARE(grid->columnWidth(0), 250);
    QCOMPARE(grid->columnWidth(1), 314);
    const QStringList properties{"单位名称", "单位地址",   "单位邮编", "联系人姓名",
                                 "联系电话", "联系人邮件", "注册日期"};
    const QStringList values{"测试大学", "海淀路1号",        "100080",    "王五",
                             "010-1",    "wang@example.com", "2020-01-02"};
    QCOMPARE(grid->rowCount(), 7);
    // Only row 6, the registration date, is read-only. Each value edit's accessible name equals
    // its property name.
    for (int row = 0; row < 7; ++row) {
        QCOMPARE(grid->item(row, 0)->text(), properties[row]);
        QCOMPARE(w.valueEdit(size_t(row))->text(), values[row]);
        QCOMPARE(w.valueEdit(size_t(row))->isReadOnly(), row == 6);
        QCOMPARE(w.valueEdit(size_t(row))->accessibleName(), properties[row]);
    }
    QCOMPARE(Find<QLabel>(&w, "noteLabel")->text(),
             QString("说明：用户单位、地址、邮编、联系人姓名、联系人邮件可修改，且不能为空。"));
}

void AccountWindowsTest::userInfoFormSavesEditedRows() {
    TGuiFixture f;
    SignInAs(f);
    Serve(f, {{"su", "1"},
              {"sg", User("<uid>17</uid><regid>5</regid><unitname>新单位</unitname>")},
              {"rg", "<r><Result>1</Result><regid>5</regid></r>"}});
    TuserInfoForm w(*f.ctx);
    // Surrounding spaces are trimmed on save: " 新单位 " is sent as "新单位". Clearing row 4, the phone,
    // is allowed and sends an empty telcode.
    w.valueEdit(0)->setText(" 新单位 ");
    w.valueEdit(4)->clear();
    Click(&w, "okButton");
    QCOMPARE(w.result(), int(QDialog::Accepted));
    const QList<QUrlQuery> users = Sent(f, "UserFactory.ashx");
    // After "su" saves the user, the form reloads the user with "sg" and then the registration
    // with "rg".
    QCOMPARE(users.size(), 3);
    QCOMPARE(Field(users[0], "type"), QString("su"));
    QCOMPARE(Field(users[0], "unitname"), QString("新单位"));
    QCOMPARE(Field(users[0], "telcode"), QString(""));
    QCOMPARE(Field(users[1], "type"), QString("sg"));
    QCOMPARE(Field(users[2], "type"), QString("rg"));
    // A successful save shows no message box.
    QVERIFY(f.notifier.boxes().empty());
}

void AccountWindowsTest::userInfoFormStaysOpenOnAnEmptyRowAndCancelSavesNothing() {
    TGuiFixture f;
    SignInAs(f);
    TuserInfoForm w(*f.ctx);
    w.show();
    w.valueEdit(0)->setText("别的单位");
    // Spaces only count as empty, so row 1 (the address) blocks the save.
    w.valueEdit(1)->setText("  ");
    Click(&w, "okButton");
    QVERIFY(w.isVisible());
    QCOMPARE(f.notifier.texts("notice"), std::vector<std::string>{"单位地址不能为空！"});
    // Row 0's new text has already reached the in-memory user, even though nothing was sent.
    QCOMPARE(f.ctx->users().user().unitname, std::string("别的单位"));
    // Cancel and close are each tried on a fresh form, and both reject.
    for (const char* closer : {"cancelButton", "closeButton"}) {
        TuserInfoForm other(*f.ctx);
        other.show();
        Click(&other, closer);
        QCOMPARE(other.result(), int(QDialog::Rejected));
    }
    // No request was made by the failed save or by either closer.
    QCOMPARE(f.service.requestCount(), size_t(0));
}

void AccountWindowsTest::feedbackFormSendsTheTickedTopics() {
    TGuiFixture f;
    // No user replies are set up; mail sends are answered "true".
    Serve(f, {});
    TfeedbackForm w(*f.ctx);
    w.show();
    auto* description = Find<QPlainTextEdit>(&w, "descriptionEdit");
    QCOMPARE(description->toPlainText(), QString("(在此填写反馈问题详细描述)"));
    // There are ten topic boxes, named topicCheckBox0 to topicCheckBox9 (see the next test).
    QCOMPARE(w.findChildren<QCheckBox*>().size(), 10);
    // The placeholder text counts as no description, so Send only shows a message.
    Click(&w, "sendButton");
    QCOMPARE(f.notifier.texts("message"), std::vector<std::string>{"请添写详细描述！"});
    description->setPlainText("打不开");
    Click(&w, "topicCheckBox2");
    QCOMPARE(description->toPlainText(), QString()); // ticking throws the description away
    description->setPlainText("报告打不开");
    Type(&w, "contactMailEdit", "u@example.com");
    Type(&w, "contactTelephoneEdit", "010");
    Click(&w, "sendButton");
    // Sending does not close the window.
    QVERIFY(w.isVisible());
    const QList<QUrlQuery> mails = Sent(f, "NorixDataInterface.ashx");
    QCOMPARE(mails.size(), 1);
    QCOMPARE(Field(mails[0], "EmailTitle"), QString("Norix-信息反馈"));
    // The content is HTML with <br> breaks: a heading, the ticked topic's title, a separator line,
    // the description, the contact mail and the phone. startsWith allows more text to follow.
    QVERIFY(Field(mails[0], "EmailContent")
                .startsWith("NORIX用户反馈：<br>如何查机构、找专家<br>=========================<br>详细描述："
                            "<br><br>报告打不开<br><br>联系邮箱：u@example.com<br><br>联系电话：010<br>"));
    QCOMPARE(f.notifier.texts("notice"), std::vector<std::string>{"邮件发送成功，非常感谢您的反馈！"});
}

void AccountWindowsTest::feedbackFormPreparesPasswordHelpOnce() {
    TGuiFixture f;
    // In PasswordHelp mode the form ticks topic 5 and fills in the help text when shown.
    TfeedbackForm w(*f.ctx, TfeedbackForm::TMode::PasswordHelp);
    auto* description = Find<QPlainTextEdit>(&w, "descriptionEdit");
    w.show();
    QVERIFY(Find<QCheckBox>(&w, "topicCheckBox5")->isChecked());
    QCOMPARE(description->toPlainText(), QString(TFeedbackLogic::kPasswordHelpText));
    description->appendPlainText("wang");
    // Hiding and showing again keeps the user's added text, so the preparation is not repeated.
    w.hide();
    w.show();
    QVERIFY(description->toPlainText().endsWith("wang"));
    // Topic 5 is the only ticked box.
    for (int i = 0; i < 10; ++i)
        QCOMPARE(Find<QCheckBox>(&w, QString("topicCheckBox%1").arg(i))->isChecked(), i == 5);
}

void AccountWindowsTest::loginLinksOpenSignUpAndPasswordHelp() {
    TGuiFixture f;
    Serve(f, {});
    TStartupValues v;
    // Settings live in the fixture's folder, and requests go to the fake service.
    v.appDir = f.dir.path();
    v.baseAddress = f.service.baseUrl();
    TDesktopApp app(v, f.notifier, f.dialogs);
    // These two members are set before start(), so startup does not consult the machine's proxy
    // text or network state.
    app.systemProxyText.clear();
    app.networkCheck = [] { return true; };
    QStringList opened;
    // The chain runs as follows. The login window opens sign-up, which is rejected.
    // Forgot-password then opens feedback, which is checked and rejected. Finally login is
    // rejected, ending start(). Each handler is armed before the click that opens its dialog.
    WhenModal<TLoginForm>([&](TLoginForm& login) {
        WhenModal<TRegisterForm>([&](TRegisterForm& reg) {
            opened << reg.windowTitle();
            WhenModal<TfeedbackForm>([&](TfeedbackForm& help) {
                opened << help.windowTitle();
                const bool prepared = Find<QCheckBox>(&help, "topicCheckBox5")->isChecked();
                help.reject();
                // "prepared" is recorded only if topic 5 was ticked, so the expected list proves
                // the password-help mode.
                if (prepared) opened << "prepared";
                login.reject();
            });
            reg.reject();
            Click(&login, "forgotPasswordButton");
        });
        Click(&login, "signUpButton");
    });
    // Rejecting the login window makes start() report NotSignedIn.
    QCOMPARE(int(app.start()), int(TStartupExit::NotSignedIn));
    QCOMPARE(opened, (QStringList{"用户注册", "问题反馈", "prepared"}));
}

void AccountWindowsTest::enterInTheLoginWindowFollowsNoLink() {
    TGuiFixture f;
    // A Result of -6 from "snew" makes the login show the unknown-user notice.
    Serve(f, {{"snew", "<r><Result>-6</Result></r>"}});
    TLoginForm login(*f.ctx);
    int opened = 0;
    // Both links share one counter, so any link followed shows up in `opened`.
    login.openSignUp = [&] { ++opened; };
    login.openPasswordHelp = [&] { ++opened; };
    login.show();
    // Return is pressed in the name edit and then in the password edit. The second press attempts
    // the sign-in, which produces the notice below.
    QTest::mouseClick(login.nameEdit(), Qt::LeftButton);
    QTest::keyClicks(login.nameEdit(), "li");
    QTest::keyClick(login.nameEdit(), Qt::Key_Return);
    QTest::keyClicks(login.passwordEdit(), "pw");
    QTest::keyClick(login.passwordEdit(), Qt::Key_Return);
    QCOMPARE(opened, 0);
    QCOMPARE(f.notifier.texts("notice"), std::vector<std::string>{"对不起，当前用户不存在或密码输入有误！"});
    Click(&login, "signUpButton");
    // Clicking the sign-up link does reach openSignUp, which shows the counter is wired and Return
    // simply followed no link.
    QCOMPARE(opened, 1);
}

void AccountWindowsTest::mainMenuOpensAccountAndFeedback() {
    TGuiFixture f;
    // "iplogin" supplies credentials, "snew" signs in as uid 17, registration 5, and "rg"
    // completes the record. With these replies start() signs in without any window being driven.
    Serve(f,
          {{"iplogin", "<?xml version=\"1.0\"?><r><UserName>ip</UserName><UserPass>pw</UserPass></r>"},
           {"snew", User("<uid>17</uid><regid>5</regid><unitname>测试大学</unitname>")},
           {"rg", "<r><Result>1</Result><regid>5</regid></r>"}},
          "<?xml version=\"1.0\"?><UrlList></UrlList>");
    TStartupValues v;
    v.appDir = f.dir.path();
    v.baseAddress = f.service.baseUrl();
    TDesktopApp app(v, f.notifier, f.dialogs);
    app.systemProxyText.clear();
    app.networkCheck = [] { return true; };
    // start() returns SignedIn here with no login dialog handled.
    QCOMPARE(int(app.start()), int(TStartupExit::SignedIn));
    QStringList opened;
    const QList<QAction*> items = app.mainForm()->menu()->actions();
    // Captions are compared with their mnemonic marker, so "(&F)" keeps its ampersand.
    for (const char* caption : {"我的账户", "问题反馈(&F)"}) {
        QAction* item =
            *std::find_if(items.begin(), items.end(), [&](QAction* a) { return a->text() == caption; });
        QVERIFY(item->isEnabled());
        // Armed before trigger() so whichever dialog the item opens is recorded and rejected.
        WhenModal<QDialog>([&](QDialog& d) {
            opened << d.windowTitle();
            d.reject();
        });
        item->trigger();
    }
    // Titles are recorded in menu order: the account window carries the unit name, and then comes
    // the feedback window.
    QCOMPARE(opened, (QStringList{"用户信息－测试大学", "问题反馈"}));
    // Closing the main window ends what start() left running.
    app.mainForm()->close();
}

QTEST_MAIN(AccountWindowsTest)
#include "AccountWindowsTest.moc"
