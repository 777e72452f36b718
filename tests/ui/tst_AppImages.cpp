// Every picture the windows address is present, of its size and not blank.
#include "ui/AppImages.h"

#include <QImage>
#include <QTest>

namespace {

// Blank means fully transparent or a single colour throughout.
bool IsDrawn(const QPixmap& pixmap) {
    // One fixed format with an alpha channel, so that the alpha test and the pixel comparison mean
    // the same for every picture.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    // The centre pixel is the reference; a single pixel that differs from it makes the picture
    // varied.
    QRgb first = image.pixel(image.width() / 2, image.height() / 2);
    bool varied = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            opaque += qAlpha(pixel) > 0 ? 1 : 0;
            varied |= pixel != first;
        }
    }
    // More than an eighth of the pixels must show at least faintly: 33 or more of the 256 in a 16
    // by 16 picture, 129 or more of the 1024 in a 32 by 32 one.
    return opaque > image.width() * image.height() / 8 && varied;
}

} // namespace

// Checks the image lists at both sizes, the single window pictures, and the icons at double pixel
// density. IsDrawn is the shared test for a picture that loads but has nothing on it.
class TestAppImages : public QObject {
    Q_OBJECT

  private slots:
    void imageListsHoldEveryIndex_data();
    void imageListsHoldEveryIndex();
    void windowPictures();
    void doubleSizePictures();
};

void TestAppImages::imageListsHoldEveryIndex_data() {
    QTest::addColumn<bool>("large");
    QTest::newRow("large") << true;
    QTest::newRow("small") << false;
}

void TestAppImages::imageListsHoldEveryIndex() {
    QFETCH(bool, large);
    const TImageList images = large ? LargeImages() : SmallImages();
    const int size = large ? 32 : 16;
    QCOMPARE(images.ImageSize(), QSize(size, size));
    // Ties the list to the enumeration: an index added without a picture, or a picture without an
    // index, fails here.
    QCOMPARE(images.Count(), int(aiImageCount));
    for (int index = 0; index < images.Count(); ++index) {
        const QPixmap pixmap = images.Pixmap(index);
        // Null is tested first, with the index as message, so a missing picture is reported by its
        // number rather than as a wrong size.
        QVERIFY2(!pixmap.isNull(), qPrintable(QString::number(index)));
        QCOMPARE(pixmap.size(), QSize(size, size));
        QVERIFY2(IsDrawn(pixmap), qPrintable(QString::number(index)));
    }
    // The pictures differ from one another.
    for (int a = 0; a < images.Count(); ++a) {
        // Starting at a + 1 compares each pair once and no picture with itself.
        for (int b = a + 1; b < images.Count(); ++b) {
            QVERIFY(images.Pixmap(a).toImage() != images.Pixmap(b).toImage());
        }
    }
}

void TestAppImages::windowPictures() {
    for (const QPixmap& pixmap : {WarningImage(), ApplicationImage(), DownloadImage()}) {
        QCOMPARE(pixmap.size(), QSize(32, 32));
        QVERIFY(IsDrawn(pixmap));
    }
    QCOMPARE(ApplicationIcon().availableSizes().size(), 3);
}

// A high-DPI screen gets pictures drawn at twice the size, not scaled up.
void TestAppImages::doubleSizePictures() {
    for (const TImageList& images : {LargeImages(), SmallImages()}) {
        const QSize size = images.ImageSize();
        for (int index = 0; index < images.Count(); ++index) {
            // The size is in logical pixels and 2.0 is the device pixel ratio, so a 16 by 16 icon
            // must come back with 32 by 32 real pixels.
            const QPixmap sharp = images.Icon(index).pixmap(size, 2.0);
            QCOMPARE(sharp.size(), size * 2);
            QVERIFY2(IsDrawn(sharp), qPrintable(QString::number(index)));
            // Enlarging the normal picture gives what an icon without a double-size drawing would
            // look like. Both sides are brought to the same format, so that a difference can only
            // come from the pixels.
            const QImage scaledUp = images.Pixmap(index).toImage().scaled(size * 2).convertToFormat(
                QImage::Format_ARGB32);
            QVERIFY(sharp.toImage().convertToFormat(QImage::Format_ARGB32) != scaledUp);
        }
    }
}

QTEST_MAIN(TestAppImages)
#include "tst_AppImages.moc"
