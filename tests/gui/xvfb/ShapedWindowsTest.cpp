// The frameless and shaped windows on a real X server: what reaches the screen
// must be the window as it draws itself, not a few pixels of it (a wrong shape
// mask leaves only the key-coloured corners) nor the desktop behind.

#include <QDir>
#include <QScreen>
#include <QTest>
#include <memory>

#include "GuiFixture.h"
#include "account/ui/LoginForm.h"
#include "account/ui/RegisterForm.h"
#include "app/ui/MainForm.h"
#include "settings/ui/AboutFRM.h"
#include "settings/ui/SystemSetupFRM.h"
#include "uikit/WebPage.h"

namespace norix::test {

namespace {

std::unique_ptr<QWidget> Make(const QString& window, TAppContext& c) {
    if (window == "login") return std::make_unique<TLoginForm>(c);
    if (window == "about") return std::make_unique<TAboutFRM>(c);
    if (window == "settings") return std::make_unique<TSystemSetupFRM>(c);
    if (window == "sign-up") return std::make_unique<TRegisterForm>(c);
    return std::make_unique<TMainForm>(c);
}

// The share of the window's own pixels that the screen shows as drawn. The window's
// own shape is not trusted: only the key colour of its pictures may be cut away.
double ShownShare(QWidget& window, const QImage& screen) {
    const QImage drawn = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint at = window.geometry().topLeft();
    int inside = 0, same = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            if (drawn.pixel(x, y) == qRgb(255, 0, 0)) continue;
            ++inside;
            const QRgb a = drawn.pixel(x, y), b = screen.pixel(at + QPoint(x, y));
            if (qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) < 30)
                ++same;
        }
    return inside ? double(same) / inside : 0;
}

void Save(const QImage& screen, const QString& name) {
    const QString dir = qEnvironmentVariable("NORIX_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    screen.save(dir + "/" + name + ".png");
}

} // namespace

class ShapedWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != "xcb")
            QSKIP("needs a real X server (tests/gui/xvfb/run-on-xvfb)");
        SetWebPageLoader([](TWebPage&, const QString&) {});
    }

    void windowReachesTheScreenWhole_data() {
        QTest::addColumn<QString>("window");
        for (const char* window : {"login", "about", "settings", "sign-up", "main"})
            QTest::newRow(window) << window;
    }
    void windowReachesTheScreenWhole() {
        QFETCH(QString, window);
        TGuiFixture f;
        std::unique_ptr<QWidget> shown = Make(window, *f.ctx);
        shown->move(40, 30);
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        QTest::qWait(300);
        const QImage screen = shown->screen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        Save(screen, window);
        const double share = ShownShare(*shown, screen);
        QVERIFY2(share > 0.95,
                 qPrintable(QString("only %1 % of the window is on the screen").arg(share * 100)));
    }
};

} // namespace norix::test

QTEST_MAIN(norix::test::ShapedWindowsTest)
#include "ShapedWindowsTest.moc"
