// The desktop program's start-up with its real windows: every way it ends,
// the loader's work, and the login window's wiring.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "GuiFixture.h"
#include "account/ui/LoginForm.h"
#include "app/LoaderLogic.h"
#include "app/ui/DesktopApp.h"
#include "app/ui/HintInfoFRM.h"
#include "app/ui/LoadForm.h"
#include "app/ui/MainForm.h"
#include "base/CredentialCipher.h"
#include "service/AppContext.h"
#include "uikit/PictureButton.h"

using namespace norix;
using namespace norix::test;

namespace {

// Drives the desktop program's start through TDesktopApp::start and checks which TStartupExit each
// path returns. It also exercises TLoginForm and TLoadForm directly against the fixture's recorded
// HTTP service. Serve routes the user factory by its type field and always answers the data
// interface with a one-entry module list. Values points the app at the fixture's folder and
// service address. WhenLoginShows polls for the modal login window, because start() only returns
// after that window has been closed from inside its own loop.
const char* kUser = "<?xml version=\"1.0\"?><User><Result>1</Result><uid>17</uid><regid>5</regid></User>";
// The module list holds a single News URL; tests that reach the data interface check that it lands
// in moduleUrls().news.
const char* kUrls = "<?xml version=\"1.0\"?><UrlList><News><URL>http://n/</URL></News></UrlList>";

// Answers the user factory by type, and the module list.
void Serve(TGuiFixture& f, std::function<TReply(const std::string& type)> user) {
    f.service.on("UserFactory.ashx", [user](const TRecordedRequest& r) {
        // The type value is the text between "type=" and the next '&'. For the body
        // "type=snew&uid=1", at is 5 and the '&' is at 9, so substr(5, 4) gives "snew". Without a
        // following '&', find gives npos and substr takes the rest of the body.
        const size_t at = r.body.find("type=") + 5;
        return user(r.body.substr(at, r.body.find('&', at) - at));
    });
    f.service.on("NorixDataInterface.ashx", [](const TRecordedRequest&) { return TReply::Ok(kUrls); });
}

// diagnostic defaults to 0; only the empty-address case passes 1.
TStartupValues Values(const TGuiFixture& f, int diagnostic = 0) {
    TStartupValues v;
    v.appDir = f.dir.path();
    v.diagnosticMode = diagnostic;
    v.baseAddress = f.service.baseUrl();
    return v;
}

// Does `act` to the login window once it is up.
void WhenLoginShows(std::function<void(TLoginForm&)> act) {
    // The timer has no parent and is only scheduled for deletion once the login window is found.
    // Polling every 20 ms is needed because start() runs the login window modally, and the test
    // has to act from inside that loop.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // activeModalWidget returns the topmost modal widget, so while the loader or another
        // dialog is on top the cast fails and polling continues.
        if (auto* login = qobject_cast<TLoginForm*>(QApplication::activeModalWidget())) {
            // Stopping before act runs keeps later ticks from calling act a second time.
            timer->stop();
            timer->deleteLater();
            act(*login);
        }
    });
    timer->start();
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    // When networkCheck reports no network, start ends with NoNetwork before a main window exists,
    // and the service sees no request at all.
    void noNetworkEndsBeforeAnyWindow() {
        TGuiFixture f;
        TDesktopApp app(Values(f), f.notifier, f.dialogs);
        app.networkCheck = [] { return false; };
        QCOMPARE(int(app.start()), int(TStartupExit::NoNetwork));
        QVERIFY(!app.mainForm());
        QCOMPARE(Q(f.notifier.boxes().at(0).caption), QString("系统提示"));
        QCOMPARE(f.service.requestCount(), size_t(0));
    }

    // In diagnostic mode 1, an empty base address ends start with NoAddress and a single notice,
    // again before any main window is made.
    void emptyAddressInDiagnosticModeEnds() {
        TGuiFixture f;
        TStartupValues v = Values(f, 1);
        v.baseAddress.clear();
        TDesktopApp app(v, f.notifier, f.dialogs);
        app.networkCheck = [] { return true; };
        QCOMPARE(int(app.start()), int(TStartupExit::NoAddress));
        QVERIFY(!app.mainForm());
        QCOMPARE(f.notifier.texts("notice"), std::vector<std::string>{"接口连接地址错误！"});
    }

    // The iplogin answer supplies a name and password, and the snew answer carries uid 17. Every
    // other type gets Result 1, so start reaches SignedIn without showing the login window.
    void ipSignInShowsTheMainWindow() {
        TGuiFixture f;
        Serve(f, [](const std::string& type) {
            if (type == "iplogin")
                return TReply::Ok(
                    "<?xml version=\"1.0\"?><r><UserName>ip</UserName><UserPass>pw</UserPass></r>");
            return TReply::Ok(type == "snew" ? kUser : "<r><Result>1</Result></r>");
        });
        TDesktopApp app(Values(f), f.notifier, f.dialogs);
        // The last test shows that a non-empty proxy text makes the loader ask about a proxy;
        // clearing it keeps that question out of this run.
        app.systemProxyText.clear();
        QCOMPARE(int(app.start()), int(TStartupExit::SignedIn));
        QVERIFY(app.mainForm()->isVisible());
        QCOMPARE(app.mainForm()->windowTitle(), QString("Norix"));
        QCOMPARE(app.context()->users().user().uid, 17);
        QCOMPARE(Q(app.context()->moduleUrls().news), QString("http://n/"));
        // The hint window is created during start but left hidden.
        QVERIFY(app.hintWindow() && !app.hintWindow()->isVisible());
        app.mainForm()->close();
    }

    void refusedAutomaticSignInThenLoginClosed() {
        TGuiFixture f;
        // autoLogin=2 is the value the automatic-sign-in box writes, so start first tries signing
        // in by itself. snew answers Result -6, which must yield the notice checked at the end
        // before the login window opens.
        f.writeSettings("[IsShow]\r\nautoLogin=2\r\n");
        Serve(f, [](const std::string& type) {
            return TReply::Ok(type == "snew" ? "<r><Result>-6</Result></r>" : "");
        });
        TDesktopApp app(Values(f), f.notifier, f.dialogs);
        app.systemProxyText.clear();
        bool loginShown = false;
        WhenLoginShows([&](TLoginForm& login) {
            loginShown = true;
            // Closing the login window without signing in makes start return NotSignedIn; the main
            // window exists but stays hidden.
            QTest::mouseClick(login.findChild<TPictureButton*>("closeButton"), Qt::LeftButton);
        });
        QCOMPARE(int(app.start()), int(TStartupExit::NotSignedIn));
        QVERIFY(loginShown);
        QVERIFY(!app.mainForm()->isVisible());
        QCOMPARE(f.notifier.texts("notice"),
                 std::vector<std::string>{"对不起，当前用户不存在或密码输入有误，请重新登录！"});
    }

    void unansweredSignInStaysAtTheLoginWindow() {
        TGuiFixture f;
        Serve(f, [](const std::string& type) {
            // snew drops the connection without answering, and every other type gets an empty
            // body.
            return type == "snew" ? TReply::CloseConnection() : TReply::Ok("");
        });
        TDesktopApp app(Values(f), f.notifier, f.dialogs);
        app.systemProxyText.clear();
        int attempts = 0;
        WhenLoginShows([&](TLoginForm& login) {
            QTest::mouseClick(login.nameEdit(), Qt::LeftButton);
            QTest::keyClicks(login.nameEdit(), "li");
            QTest::keyClicks(login.passwordEdit(), "pw");
            // Return in the password field submits. With no answer the window stays up, and the
            // notice checked below is recorded.
            QTest::keyClick(login.passwordEdit(), Qt::Key_Return);
            attempts = 1;
            QVERIFY(login.isVisible()); // no answer is no sign-in
            // reject() closes the login window without a sign-in, so that start can return.
            login.reject();
        });
        QCOMPARE(int(app.start()), int(TStartupExit::NotSignedIn));
        QCOMPARE(attempts, 1);
        QVERIFY(f.notifier.texts("notice").back().find("无法连接服务器") == 0);
        // A failed sign-in leaves no user name stored in the settings.
        QCOMPARE(Q(app.context()->settings().read("IsShow", "UserName")), QString());
    }

    void loginWindowPlaceholderBoxesAndSignIn() {
        TGuiFixture f;
        Serve(f, [](const std::string& type) { return TReply::Ok(type == "snew" ? kUser : ""); });
        // The login window is built directly on the fixture's context, outside TDesktopApp.
        TLoginForm login(*f.ctx);
        login.show();
        // While the placeholder shows, the name edit holds the hint as its real text, and the
        // first key replaces it, so typing W gives "w".
        QVERIFY(login.placeholderShown());
        QCOMPARE(login.nameEdit()->text(), QString("用户名/邮箱"));
        QCOMPARE(login.nameEdit()->accessibleName(), QString("用户名称"));
        QCOMPARE(login.passwordEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(login.passwordEdit()->maxLength(), 128);
        QTest::keyClick(login.nameEdit(), Qt::Key_W);
        QVERIFY(!login.placeholderShown());
        QCOMPARE(login.nameEdit()->text(), QString("w"));
        // Enter in the name edit only moves on.
        QTest::keyClick(login.nameEdit(), Qt::Key_Return);
        // Zero requests confirms that Return in the name edit does not submit.
        QCOMPARE(f.service.requestCount(), size_t(0));
        auto* autoBox = login.findChild<QCheckBox*>("autoLoginCheckBox");
        auto* remember = login.findChild<QCheckBox*>("rememberCheckBox");
        // Ticking automatic sign-in writes autoLogin 2 at once. After ticking remember and
        // clicking the automatic box again to untick it, the value becomes 1.
        QTest::mouseClick(autoBox, Qt::LeftButton);
        QCOMPARE(Q(f.ctx->settings().read("IsShow", "autoLogin")), QString("2"));
        QTest::mouseClick(remember, Qt::LeftButton);
        QTest::mouseClick(autoBox, Qt::LeftButton);
        QCOMPARE(Q(f.ctx->settings().read("IsShow", "autoLogin")), QString("1"));
        QTest::keyClicks(login.passwordEdit(), "secret");
        // A successful click accepts the dialog and sets ctx->signedIn. It also stores the
        // password encrypted by TCredentialCipher with the key "KOPLU", and decrypting that gives
        // back the typed text.
        QTest::mouseClick(login.findChild<TPictureButton*>("loginButton"), Qt::LeftButton);
        QCOMPARE(login.result(), int(QDialog::Accepted));
        QVERIFY(f.ctx->signedIn);
        QCOMPARE(Q(TCredentialCipher::Decrypt(f.ctx->settings().read("IsShow", "PassWord"), "KOPLU")),
                 QString("secret"));
    }

    void loginWindowPrefilledWhenRemembered() {
        TGuiFixture f;
        // With autoLoginMode 1 and an encrypted name and password already in settings, the
        // constructor fills both edits, ticks remember and shows no placeholder.
        f.ctx->autoLoginMode = 1;
        f.ctx->settings().write("IsShow", "UserName", TCredentialCipher::Encrypt("张三", "KOPLU"));
        f.ctx->settings().write("IsShow", "PassWord", TCredentialCipher::Encrypt("pw", "KOPLU"));
        TLoginForm login(*f.ctx);
        QCOMPARE(login.nameEdit()->text(), QString("张三"));
        QCOMPARE(login.passwordEdit()->text(), QString("pw"));
        QVERIFY(login.findChild<QCheckBox*>("rememberCheckBox")->isChecked());
        QVERIFY(!login.placeholderShown());
    }

    void loaderShowsItsCaptionsAndCloses() {
        TGuiFixture f;
        Serve(f, [](const std::string&) { return TReply::Ok(""); });
        // An empty proxy text means the loader asks no proxy question.
        TLoadForm loader(*f.ctx, "");
        QStringList captions;
        auto* caption = loader.findChild<QLabel*>("captionLabel");
        // A zero-interval timer samples the caption label on each pass of the event loop while
        // exec runs, adding an entry only when the text changes.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (captions.isEmpty() || captions.back() != caption->text()) captions << caption->text();
        });
        poll.start(0);
        // exec returns Accepted once the loader's logic has run, and by then the module list has
        // been loaded into the context.
        QCOMPARE(loader.exec(), int(QDialog::Accepted));
        QVERIFY(loader.logic().ran());
        QCOMPARE(loader.captionText(), QString("检查新版本..."));
        QCOMPARE(loader.size(), QSize(843, 475));
        QCOMPARE(loader.windowTitle(), QString("系统启动"));
        QCOMPARE(Q(f.ctx->moduleUrls().news), QString("http://n/"));
    }

    void loaderOpensTheProxyWindowWithTheSystemProxy() {
        TGuiFixture f;
        f.writeSettings("[IsShow]\r\nautoUpdate=0\r\n");
        // The loader takes the http entry's host and port from this text, here proxyhost and 8080,
        // not the https entry.
        TLoadForm loader(*f.ctx, "http=proxyhost:8080;https=proxyhost:8443");
        QString opened;
        // proxyWindow is a replaceable hook; this one records the server and port it is given and
        // returns false.
        loader.proxyWindow = [&](const std::string& server, int port) {
            opened = Q(server + ":" + std::to_string(port));
            return false;
        };
        loader.exec();
        QCOMPARE(opened, QString("proxyhost:8080"));
        QCOMPARE(f.notifier.texts("ask"),
                 std::vector<std::string>{"系统检测到IE浏览器使用代理上网，是否启用代理？"});
    }
};

QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
