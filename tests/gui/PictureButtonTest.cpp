// Picture buttons and shaped windows: the shape keeps the picture, and a picture
// button works from the keyboard like any other button.

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "GuiFixture.h"
#include "uikit/PictureButton.h"

namespace norix::test {

namespace {

// Pure red is the key colour; the cases below show that only this exact colour is cut from a
// shape.
const QColor kKey(255, 0, 0);

// A picture of `fill` with the key colour in its four corner pixels, as the login picture is drawn.
QPixmap CorneredPicture(QImage::Format format, QColor fill) {
    // In a 40×30 image the last pixel of each row and column has index 39 and 29, so these four
    // points are the corners.
    QImage image(40, 30, format);
    image.fill(fill);
    for (QPoint p : {QPoint(0, 0), QPoint(39, 0), QPoint(0, 29), QPoint(39, 29)})
        image.setPixelColor(p, kKey);
    return QPixmap::fromImage(image);
}

// The rectangles of a QRegion do not overlap, so the sum of their areas is the number of pixels
// the region covers.
int Area(const QRegion& region) {
    int area = 0;
    for (const QRect& r : region)
        area += r.width() * r.height();
    return area;
}

} // namespace

class PictureButtonTest : public QObject {
    Q_OBJECT
private slots:
    void shapeLeavesOutOnlyTheKeyColour_data() {
        QTest::addColumn<QPixmap>("picture");
        // The cases are opaque RGB32, ARGB32 at full alpha, and a fill one step from the key
        // colour, which must stay in the shape.
        QTest::newRow("opaque") << CorneredPicture(QImage::Format_RGB32, QColor(30, 80, 160));
        QTest::newRow("with alpha") << CorneredPicture(QImage::Format_ARGB32, QColor(200, 220, 240, 255));
        // Nearly red is not the key: only the exact colour is cut away.
        QTest::newRow("nearly red") << CorneredPicture(QImage::Format_RGB32, QColor(254, 0, 0));
    }
    void shapeLeavesOutOnlyTheKeyColour() {
        QFETCH(QPixmap, picture);
        const QRegion shape = KeyColourRegion(picture);
        QVERIFY(shape.contains(QPoint(20, 15)));
        QVERIFY(shape.contains(QPoint(1, 0)));
        QVERIFY(!shape.contains(QPoint(0, 0)));
        QVERIFY(!shape.contains(QPoint(39, 29)));
        // 40 × 30 − 4 = 1196 pixels: only the four corners leave the shape, while their
        // neighbours, such as (1,0), stay.
        QCOMPARE(Area(shape), 40 * 30 - 4);
    }

    void shippedLoginPictureKeepsItsMiddle() {
        const QPixmap picture = LoadPicture(QString(NORIX_RESOURCES) + "/images/login.png");
        QVERIFY(!picture.isNull());
        const QRegion shape = KeyColourRegion(picture);
        QVERIFY(shape.contains(QPoint(picture.width() / 2, picture.height() / 2)));
        // Integer arithmetic: width × height × 9 / 10 is the 90% bound that the shape's area must
        // exceed.
        QVERIFY(Area(shape) > picture.width() * picture.height() * 9 / 10);
    }

    void actsOnEnterAndSpace_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("clicks");
        // Space, Return and keypad Enter must each give one click, and a letter must give none.
        QTest::newRow("space") << int(Qt::Key_Space) << 1;
        QTest::newRow("return") << int(Qt::Key_Return) << 1;
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << 1;
        QTest::newRow("letter") << int(Qt::Key_A) << 0;
    }
    void actsOnEnterAndSpace() {
        QFETCH(int, key);
        QFETCH(int, clicks);
        QWidget window;
        auto* button = new TPictureButton("登录", &window);
        window.show();
        window.activateWindow();
        // Focus and key events reach the button only once its window is active, so the test waits
        // for activation first.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        button->setFocus();
        // The spy starts after `setFocus`, so it counts only the clicks caused by the key.
        QSignalSpy clicked(button, &TPictureButton::clicked);
        QTest::keyClick(button, Qt::Key(key));
        QCOMPARE(clicked.count(), clicks);
    }

    // The ring must show on a white picture and on a dark one alike.
    void showsAFocusRingOnAnyPicture_data() {
        QTest::addColumn<QColor>("fill");
        QTest::newRow("white") << QColor(Qt::white);
        QTest::newRow("dark blue") << QColor(31, 78, 121);
    }
    void showsAFocusRingOnAnyPicture() {
        QFETCH(QColor, fill);
        QWidget window;
        auto* other = new TPictureButton("其它", &window);
        auto* button = new TPictureButton("登录", &window);
        QPixmap picture(60, 30);
        picture.fill(fill);
        button->setPicture(picture);
        button->setGeometry(10, 40, 60, 30);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The other button holds focus first, so the first grab shows the button without a ring.
        other->setFocus();
        const QImage plain = button->grab().toImage();
        button->setFocus();
        const QImage focused = button->grab().toImage();
        int changed = 0;
        for (int x = 0; x < plain.width(); ++x) {
            const QColor a = plain.pixelColor(x, 0), b = focused.pixelColor(x, 0);
            // Only the top row of pixels is compared. A pixel counts as changed when its lightness
            // moves by more than 60; more than a third of the width must change, which is over 20
            // of the 60 pixels.
            if (qAbs(a.lightness() - b.lightness()) > 60) ++changed;
        }
        QVERIFY2(changed > plain.width() / 3, qPrintable(QString("%1 of the top edge changed").arg(changed)));
    }
};

} // namespace norix::test

QTEST_MAIN(norix::test::PictureButtonTest)
#include "PictureButtonTest.moc"
