// Wiring of the five settings windows: what their controls show, what their
// buttons write, and that cancelling writes nothing.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "GuiFixture.h"
#include "base/CredentialCipher.h"
#include "settings/ui/AboutFRM.h"
#include "settings/ui/BackgroundFRM.h"
#include "settings/ui/DataSourceFRM.h"
#include "settings/ui/FrmProxy.h"
#include "settings/ui/SystemSetupFRM.h"
#include "uikit/PictureButton.h"

namespace norix::test {

namespace {

// User id used for the data-interface requests, so they read UserID=7.
constexpr int kUid = 7;

/// The data-interface commands the service received, as "cmd=NAME BODY".
QStringList Commands(const TGuiFixture& f) {
    // Only requests to the data-interface path count, so requests to other service paths stay out
    // of the comparison.
    QStringList out;
    for (const TRecordedRequest& r : f.service.requests())
        if (r.path.ends_with("NorixDataInterface.ashx")) out << Q(r.query + " " + r.body);
    return out;
}

void ServeTemplateChoice(TGuiFixture& f, const std::string& choice) {
    // The template query answers with the given code, and every other data-interface command
    // answers "true".
    f.service.on("NorixDataInterface.ashx", [choice](const TRecordedRequest& r) {
        return TReply::Ok(r.query == "cmd=GetUserCheckNewSetUp" ? choice : "true");
    });
    // Setting the uid is what puts UserID=7 into the requests.
    f.ctx->users().user().uid = kUid;
}

// Wraps records in the XML envelope the data-source list reads.
std::string Answer(const std::string& records) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Records>" + records + "</Records>";
}

// One data-source record with its name, total, updated count and update date as the child elements
// the list reads.
std::string Record(const std::string& name, const std::string& total, const std::string& updated,
                   const std::string& date) {
    return "<Record><资源库名称>" + name + "</资源库名称><当期数量>" + total + "</当期数量><更新数量>" +
           updated + "</更新数量><更新日期>" + date + "</更新日期></Record>";
}

} // namespace

class SettingsWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void systemSetupShowsTheStoredChoices();
    void systemSetupConfirmWritesTheChoices();
    void systemSetupCancelAndCloseWriteNothing();
    void proxyShowsTheSettingsWithAHiddenPassword();
    void proxySaveSealsThePasswordAndReloads();
    void proxyDiscardWritesNothingAndPrefillFillsServerAndPort();
    void proxyPrefilledAndSavedSwitchesTheProxyOn();
    void skinClickKeepsTheSkinAndCloses();
    void skinPreviewsStandInForMissingPictures();
    void dataSourcesListTheServedRecords();
    void aboutShowsTheVersionAndOpensTheSite();
    void windowsFitTheirContent();
};

void SettingsWindowsTest::systemSetupShowsTheStoredChoices() {
    TGuiFixture f;
    // autoLogin=1 shows as remember-password and autoOrgExt=1 as manual extend. DisplayNum=35 is
    // not one of the 13 entries, so the combo shows "20". TuiShongKey=0 leaves the push box
    // unticked.
    f.writeSettings("[IsShow]\nautoLogin=1\nautoOrgExt=1\nDisplayNum=35\nTuiShongKey=0\n");
    ServeTemplateChoice(f, "J");
    TSystemSetupFRM window(*f.ctx);
    QCOMPARE(window.windowTitle(), QString("系统设置"));
    QVERIFY(Find<QRadioButton>(&window, "rememberPasswordRadio")->isChecked());
    QVERIFY(Find<QRadioButton>(&window, "manualExtendRadio")->isChecked());
    QCOMPARE(Find<QComboBox>(&window, "displayNumCombo")->currentText(), QString("20"));
    QCOMPARE(Find<QComboBox>(&window, "displayNumCombo")->count(), 13);
    QVERIFY(Find<QRadioButton>(&window, "moeTemplateRadio")->isChecked());
    QVERIFY(!Find<QCheckBox>(&window, "pushWizardCheckBox")->isChecked());
    QCOMPARE(Find<QLabel>(&window, "displayNumLabel")->buddy(), Find<QComboBox>(&window, "displayNumCombo"));
    QCOMPARE(Find<QComboBox>(&window, "displayNumCombo")->accessibleName(), QString("每栏显示记录数"));
    QCOMPARE(Find<QRadioButton>(&window, "mostTemplateRadio")->accessibleName(), QString("科技部查新模板"));
    // Opening the window sends only the template query, and the served "J" selects the MoE
    // template.
    QCOMPARE(Commands(f), QStringList{"cmd=GetUserCheckNewSetUp UserID=7"});
}

void SettingsWindowsTest::systemSetupConfirmWritesTheChoices() {
    TGuiFixture f;
    // No autoLogin key but a stored user name shows auto login. A missing autoOrgExt shows no
    // extension, and the served "NO" selects the manual template.
    f.writeSettings("[IsShow]\nUserName=AB\n");
    ServeTemplateChoice(f, "NO");
    TSystemSetupFRM window(*f.ctx);
    QVERIFY(Find<QRadioButton>(&window, "autoLoginRadio")->isChecked());
    // A fresh folder does not widen, in the forms and here alike.
    QVERIFY(Find<QRadioButton>(&window, "noExtendRadio")->isChecked());
    QVERIFY(Find<QRadioButton>(&window, "manualTemplateRadio")->isChecked());
    Click(&window, "verifyEachTimeRadio");
    Click(&window, "autoExtendRadio");
    Find<QComboBox>(&window, "displayNumCombo")->setCurrentText("50");
    Click(&window, "mostTemplateRadio");
    Click(&window, "pushWizardCheckBox");
    Click(&window, "okButton");
    // Confirming writes each choice at once: verify-each-time becomes autoLogin 0 and the
    // auto-extend radio becomes autoOrgExt 0. The chosen count is stored as text, and the
    // unrelated UserName is left as it was.
    QCOMPARE(window.result(), int(QDialog::Accepted));
    const TSettings& s = f.ctx->settings();
    QCOMPARE(s.read("IsShow", "autoLogin"), std::string("0"));
    QCOMPARE(s.read("IsShow", "autoOrgExt"), std::string("0"));
    QCOMPARE(s.read("IsShow", "DisplayNum"), std::string("50"));
    QCOMPARE(s.read("IsShow", "TuiShongKey"), std::string("0"));
    QCOMPARE(s.read("IsShow", "UserName"), std::string("AB"));
    // The template choice goes to the service, not the settings file: mostTemplateRadio is sent as
    // Check=K after the opening query.
    QCOMPARE(Commands(f), (QStringList{"cmd=GetUserCheckNewSetUp UserID=7",
                                       "cmd=SetUserCheckNewSetUp UserID=7&Check=K&"}));
}

void SettingsWindowsTest::systemSetupCancelAndCloseWriteNothing() {
    // Runs the whole case once per closing button, each with a fresh fixture.
    for (const char* closer : {"cancelButton", "closeButton"}) {
        TGuiFixture f;
        const std::string ini = "[IsShow]\nautoLogin=0\n";
        f.writeSettings(ini);
        ServeTemplateChoice(f, "K");
        TSystemSetupFRM window(*f.ctx);
        Click(&window, "rememberPasswordRadio");
        Click(&window, "moeTemplateRadio");
        Click(&window, closer);
        QCOMPARE(window.result(), int(QDialog::Rejected));
        // The settings file must stay byte for byte as written, and no setting command may be
        // sent.
        QCOMPARE(f.dir.read("system.ini"), ini);
        QCOMPARE(Commands(f), QStringList{"cmd=GetUserCheckNewSetUp UserID=7"});
    }
}

void SettingsWindowsTest::proxyShowsTheSettingsWithAHiddenPassword() {
    TGuiFixture f;
    // The password is stored sealed, and the window must show it unsealed.
    f.writeSettings(
        "[proxy]\nuseProxy=1\nproxyServer=gate\nproxyPort=3128\nBasicAuthention=1\nproxyUser=ann\n"
        "proxyPassword=" +
        TCredentialCipher::Seal("s3cret", "KOPLU") + "\n");
    TFrmProxy window(*f.ctx);
    QCOMPARE(window.windowTitle(), QString("网络连接设置"));
    // This window keeps the normal window frame.
    QVERIFY(!(window.windowFlags() & Qt::FramelessWindowHint));
    QVERIFY(Find<QCheckBox>(&window, "useProxyCheckBox")->isChecked());
    QVERIFY(Find<QCheckBox>(&window, "basicAuthCheckBox")->isChecked());
    const std::pair<const char*, const char*> fields[] = {{"proxyServerEdit", "gate"},
                                                          {"proxyPortEdit", "3128"},
                                                          {"proxyUserEdit", "ann"},
                                                          {"proxyPasswordEdit", "s3cret"}};
    for (const auto& [name, text] : fields)
        QCOMPARE(Find<QLineEdit>(&window, name)->text(), QString(text));
    auto* password = Find<QLineEdit>(&window, "proxyPasswordEdit");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // The edit holds the plain password but shows only mask characters.
    QVERIFY(!password->displayText().contains("s3cret"));
    const std::pair<const char*, const char*> names[] = {
        {"proxyServerEdit", "地址"},   {"proxyPortEdit", "端口"},  {"proxyUserEdit", "用户"},
        {"proxyPasswordEdit", "密码"}, {"saveButton", "保存退出"}, {"discardButton", "不保存退出"}};
    for (const auto& [name, spoken] : names)
        QCOMPARE(Find<QWidget>(&window, name)->accessibleName(), QString(spoken));
    QCOMPARE(Find<QLabel>(&window, "proxyPasswordLabel")->buddy(), password);
}

void SettingsWindowsTest::proxySaveSealsThePasswordAndReloads() {
    TGuiFixture f;
    // An older version kept the password in clear; it still reads, and saving seals it.
    f.writeSettings(
        "[proxy]\nuseProxy=0\nproxyServer=gate\nproxyPort=3128\nproxyUser=ann\nproxyPassword=old pw\n");
    TFrmProxy window(*f.ctx);
    QCOMPARE(Find<QLineEdit>(&window, "proxyPasswordEdit")->text(), QString("old pw"));
    Click(&window, "useProxyCheckBox");
    Click(&window, "basicAuthCheckBox");
    auto* password = Find<QLineEdit>(&window, "proxyPasswordEdit");
    password->clear();
    QTest::keyClicks(password, "neu 1");
    Click(&window, "saveButton");
    QCOMPARE(window.result(), int(QDialog::Accepted));
    const std::string stored = f.ctx->settings().read("proxy", "proxyPassword");
    // The stored value carries the "{DES}" prefix, and the file holds the new password nowhere in
    // clear.
    QVERIFY2(stored.starts_with("{DES}"), stored.c_str());
    QVERIFY(f.dir.read("system.ini").find("neu 1") == std::string::npos);
    QCOMPARE(f.ctx->settings().read("proxy", "useProxy"), std::string("1"));
    QCOMPARE(f.ctx->settings().read("proxy", "BasicAuthention"), std::string("1"));
    // Saving also updates the network layer's proxy settings at once, with the plain password.
    const TProxySettings used = f.ctx->layer().proxy();
    QVERIFY(used.useProxy && used.basicAuth);
    QCOMPARE(used.password, std::string("neu 1"));
    TFrmProxy reopened(*f.ctx);
    // A new window reads the sealed value back to the plain text.
    QCOMPARE(Find<QLineEdit>(&reopened, "proxyPasswordEdit")->text(), QString("neu 1"));
}

void SettingsWindowsTest::proxyDiscardWritesNothingAndPrefillFillsServerAndPort() {
    TGuiFixture f;
    const std::string ini = "[proxy]\nuseProxy=0\n";
    f.writeSettings(ini);
    TFrmProxy window(*f.ctx);
    // prefill puts in the server and port. Discarding afterwards leaves the file exactly as
    // written.
    window.prefill("sysproxy", 8080);
    QCOMPARE(Find<QLineEdit>(&window, "proxyServerEdit")->text(), QString("sysproxy"));
    QCOMPARE(Find<QLineEdit>(&window, "proxyPortEdit")->text(), QString("8080"));
    Click(&window, "discardButton");
    QCOMPARE(window.result(), int(QDialog::Rejected));
    QCOMPARE(f.dir.read("system.ini"), ini);
}

// The loader's offer accepted and saved: the proxy is on from then on.
void SettingsWindowsTest::proxyPrefilledAndSavedSwitchesTheProxyOn() {
    // prefill also ticks use-proxy, so saving switches the proxy on in both the file and the
    // network layer.
    TGuiFixture f;
    f.writeSettings("[proxy]\nuseProxy=0\n");
    TFrmProxy window(*f.ctx);
    window.prefill("sysproxy", 8080);
    QVERIFY(Find<QCheckBox>(&window, "useProxyCheckBox")->isChecked());
    Click(&window, "saveButton");
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QCOMPARE(f.ctx->settings().read("proxy", "useProxy"), std::string("1"));
    QCOMPARE(f.ctx->settings().read("proxy", "proxyServer"), std::string("sysproxy"));
    QVERIFY(f.ctx->layer().proxy().useProxy);
}

void SettingsWindowsTest::skinClickKeepsTheSkinAndCloses() {
    TGuiFixture f;
    TBackgroundFRM window(*f.ctx);
    QCOMPARE(window.windowTitle(), QString("皮肤"));
    // chosen stays -1 until a skin is clicked.
    QCOMPARE(window.chosen(), -1);
    for (int n = 0; n < 8; ++n) {
        auto* preview = Find<TPictureButton>(&window, QString("skin%1Button").arg(n).toLatin1().constData());
        QCOMPARE(preview->size(), QSize(153, 153));
        // Accessible names count from 1 while object names count from 0, e.g. skin0Button is "皮肤
        // 1".
        QCOMPARE(preview->accessibleName(), QString("皮肤 %1").arg(n + 1));
        QVERIFY(!preview->picture().isNull());
    }
    // Two rows of four, top row first.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(Find<QWidget>(&window, "skin3Button")->y() == Find<QWidget>(&window, "skin0Button")->y());
    QVERIFY(Find<QWidget>(&window, "skin4Button")->y() > Find<QWidget>(&window, "skin3Button")->y());
    // One click both stores the skin as title5.jpg and accepts the dialog, and the context's title
    // picture follows it.
    Click(&window, "skin5Button");
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QCOMPARE(window.chosen(), 5);
    QCOMPARE(f.ctx->settings().read("option", "bg"), std::string("title5.jpg"));
    QVERIFY(f.ctx->titlePicturePath().ends_with("images/title5.jpg"));
}

void SettingsWindowsTest::skinPreviewsStandInForMissingPictures() {
    TGuiFixture f;
    std::filesystem::remove_all(f.file("images"));
    TBackgroundFRM window(*f.ctx);
    QSet<QRgb> colours;
    for (int n = 0; n < 8; ++n) {
        const QPixmap& p =
            Find<TPictureButton>(&window, QString("skin%1Button").arg(n).toLatin1().constData())->picture();
        QCOMPARE(p.size(), QSize(153, 153));
        colours.insert(p.toImage().pixel(2, 2));
    }
    QCOMPARE(colours.size(), 8);
}

void SettingsWindowsTest::dataSourcesListTheServedRecords() {
    TGuiFixture f;
    f.service.on("UserFactory.ashx", [](const TRecordedRequest&) {
        return TReply::Ok(Answer(Record("中文期刊", "120000", "3500", "2014/5/31") +
                                 Record("学位论文", "8000", "0", "2021/1/2 10:00:00")));
    });
    TDataSourceFRM window(*f.ctx);
    auto* list = Find<QTreeWidget>(&window, "sourcesList");
    // The list stays empty until load() fetches it.
    QCOMPARE(list->topLevelItemCount(), 0);
    window.load();
    const QStringList headers{"序号", "资源名称", "数据总量", "更新数据量", "更新日期"};
    const int widths[] = {80, 170, 100, 100, 100};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(list->headerItem()->text(i), headers[i]);
        QCOMPARE(list->columnWidth(i), widths[i]);
    }
    // Rows are numbered from 1, and dates are rewritten as yyyy-MM-dd with any time dropped, e.g.
    // "2021/1/2 10:00:00" becomes "2021-01-02".
    QCOMPARE(list->topLevelItemCount(), 2);
    const QStringList first{"1", "中文期刊", "120000", "3500", "2014-05-31"};
    const QStringList second{"2", "学位论文", "8000", "0", "2021-01-02"};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(list->topLevelItem(0)->text(i), first[i]);
        QCOMPARE(list->topLevelItem(1)->text(i), second[i]);
    }
    const auto sent = f.service.requests();
    QCOMPARE(int(sent.size()), 1);
    // Loading sends exactly one request, with body "type=udinfo", and raises no message box.
    QCOMPARE(sent[0].body, std::string("type=udinfo"));
    QVERIFY(f.notifier.boxes().empty());
    Click(&window, "okButton");
    QCOMPARE(window.result(), int(QDialog::Accepted));
}

void SettingsWindowsTest::aboutShowsTheVersionAndOpensTheSite() {
    TGuiFixture f;
    f.ctx->setVersionText("2.1.0.17");
    TAboutFRM window(*f.ctx);
    QCOMPARE(window.windowTitle(), QString("关于"));
    QCOMPARE(Find<QLabel>(&window, "nameLabel")->text(), QString("Norix"));
    // The version text is shown prefixed with "V".
    QCOMPARE(Find<QLabel>(&window, "versionLabel")->text(), QString("当前版本： V2.1.0.17"));
    auto* link = Find<QPushButton>(&window, "siteLinkButton");
    QCOMPARE(link->toolTip(), QString("点击浏览官方网站"));
    QCOMPARE(link->accessibleName(), QString("官方网站"));
    Click(&window, "siteLinkButton");
    // The link opens the service's base URL plus "help/" through the notifier.
    QCOMPARE(f.notifier.texts("open"), std::vector<std::string>{f.service.baseUrl() + "help/"});
    Click(&window, "okButton");
    QCOMPARE(window.result(), int(QDialog::Accepted));
}

void SettingsWindowsTest::windowsFitTheirContent() {
    // Every control lies inside its window, and NORIX_SCREENSHOT_DIR keeps a picture of each for review.
    TGuiFixture f;
    // Served because the system setup window queries the template choice on construction. The data
    // sources get three records so the list has rows to lay out.
    ServeTemplateChoice(f, "K");
    f.service.on("UserFactory.ashx", [](const TRecordedRequest&) {
        return TReply::Ok(Answer(Record("中文期刊", "120000", "3500", "2014/5/31") +
                                 Record("外文期刊", "56000", "800", "2014/6/30") +
                                 Record("中国专利", "9100", "120", "2014/6/2")));
    });
    f.ctx->setVersionText("2.1.0.17");
    TDataSourceFRM sources(*f.ctx);
    sources.load();
    TSystemSetupFRM setup(*f.ctx);
    TFrmProxy proxy(*f.ctx);
    TBackgroundFRM skins(*f.ctx);
    TAboutFRM about(*f.ctx);
    const std::pair<QWidget*, const char*> windows[] = {{&setup, "system-setup"},
                                                        {&proxy, "proxy"},
                                                        {&skins, "skins"},
                                                        {&sources, "data-sources"},
                                                        {&about, "about"}};
    const QString dir = qEnvironmentVariable("NORIX_SCREENSHOT_DIR");
    for (const auto& [window, name] : windows) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        for (QWidget* child : window->findChildren<QWidget*>()) {
            // isVisibleTo counts the children that would show with the window, even ones inside
            // containers.
            if (!child->isVisibleTo(window)) continue;
            // Each visible child's rectangle, mapped into window coordinates, must lie wholly
            // inside the window.
            const QRect inWindow(child->mapTo(window, QPoint(0, 0)), child->size());
            QVERIFY2(window->rect().contains(inWindow),
                     qPrintable(QString("%1: %2").arg(name, child->objectName())));
            // Buttons and line edits must also be at least as wide as their minimum size hint, or
            // their text is cut.
            if (qobject_cast<QAbstractButton*>(child) || qobject_cast<QLineEdit*>(child))
                QVERIFY2(child->width() >= child->minimumSizeHint().width(),
                         qPrintable(QString("%1: %2 is cut").arg(name, child->objectName())));
        }
        // Screenshots are saved only when the variable is set, and a failed save fails the test.
        if (!dir.isEmpty()) QVERIFY(window->grab().save(dir + "/" + name + ".png"));
    }
}

} // namespace norix::test

// Supplies main() for the namespaced test class.
QTEST_MAIN(norix::test::SettingsWindowsTest)
#include "SettingsWindowsTest.moc"
