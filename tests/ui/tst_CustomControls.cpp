// The flat edit's frame and height, and the image combo's images and value.
#include "ui/TComboBoxEx.h"
#include "ui/TEdit97.h"

#include <QAbstractItemView>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

namespace {

// Checks the flat edit by drawing it into an image and reading single pixels, and the image combo
// by comparing its item icons with those of a known list. Solid colours and a palette with
// distinct roles let a pixel or an icon be traced to the one role or index it came from. The edit
// tests cover its height, its two frame rings and its disabled look; the combo tests cover the
// image indexes, the value and the click signal.
QPixmap SolidPixmap(const QColor& colour) {
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return pixmap;
}

// Four images that differ, so each index can be told from the others.
TImageList FourImages() {
    TImageList images(QSize(16, 16));
    for (const QColor& colour :
         {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue), QColor(Qt::yellow)}) {
        images.Add(SolidPixmap(colour));
    }
    return images;
}

bool SameImage(const QIcon& a, const QIcon& b) {
    // QIcon has no comparison of its own, so both icons are drawn at the list's size and compared
    // as pixels in one format.
    return a.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32) ==
           b.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Classic desktop colours, every role distinct, and a disabled base that
// stays white: the edit itself must turn it to the button colour.
QPalette ClassicPalette() {
    // A colour set without a group applies to the active, inactive and disabled groups alike,
    // which is why the disabled base is set again afterwards.
    QPalette pal;
    pal.setColor(QPalette::Dark, QColor("#808080"));
    pal.setColor(QPalette::Light, QColor("#f8f8f8"));
    pal.setColor(QPalette::Button, QColor("#c0c0c0"));
    pal.setColor(QPalette::Midlight, QColor("#dfdfdf"));
    pal.setColor(QPalette::Base, QColor("#ffffff"));
    pal.setColor(QPalette::Disabled, QPalette::Base, QColor("#ffffff"));
    return pal;
}

// True for the pixels within the frame's width of any side, corners included; the inside of the
// edit is left out.
bool IsFramePixel(const QImage& image, int x, int y) {
    const int f = TEdit97::kFrameWidth;
    return x < f || y < f || x >= image.width() - f || y >= image.height() - f;
}

} // namespace

class TestCustomControls : public QObject {
    Q_OBJECT

  private slots:
    void edit97HeightFollowsFont();
    void edit97FrameRings();
    void edit97DisabledBackgroundKeepsFrame();
    void comboImagesFollowImgIndexes();
    void comboValueAndClick();
};

void TestCustomControls::edit97HeightFollowsFont() {
    TEdit97 edit;
    edit.resize(150, edit.height());
    const int before = edit.height();
    // The height is the font's line height plus 6 pixels, whatever the font.
    QCOMPARE(before, QFontMetrics(edit.font()).height() + 6);

    QFont larger = edit.font();
    larger.setPointSize(larger.pointSize() * 2);
    edit.setFont(larger);

    QCOMPARE(edit.height(), QFontMetrics(larger).height() + 6);
    QVERIFY(edit.height() > before);
    // Only the height follows the font; the width set above must stay.
    QCOMPARE(edit.width(), 150);

    // A font set on the parent reaches the edit the same way.
    QWidget parent;
    // The child exists before the parent's font changes, so its height has to follow a font it
    // inherits later, not just the one it started with.
    TEdit97 child(&parent);
    QFont small = parent.font();
    small.setPixelSize(10);
    parent.setFont(small);
    QCOMPARE(child.height(), QFontMetrics(small).height() + 6);
}

void TestCustomControls::edit97FrameRings() {
    TEdit97 edit;
    edit.setPalette(ClassicPalette());
    edit.resize(80, edit.height());
    // grab() draws the widget without showing it.
    const QImage image = edit.grab().toImage();
    const QPalette& pal = edit.palette();
    const int w = image.width();
    const int h = image.height();
    // name() gives "#rrggbb", which leaves alpha out of the comparison.
    auto at = [&](int x, int y) { return QColor(image.pixel(x, y)).name(); };

    // The outer ring is dark at the top and left, light at the bottom and right. The light sides
    // own the shared corners: dark runs down the left side to row h - 2, and the bottom left and
    // top right corners are light.
    QCOMPARE(at(0, 0), pal.color(QPalette::Active, QPalette::Dark).name());
    QCOMPARE(at(0, h - 2), pal.color(QPalette::Active, QPalette::Dark).name());
    QCOMPARE(at(0, h - 1), pal.color(QPalette::Active, QPalette::Light).name());
    QCOMPARE(at(w - 1, 0), pal.color(QPalette::Active, QPalette::Light).name());
    // The inner ring follows the same pattern one pixel further in, with the button colour at the
    // top and left and midlight at the bottom and right.
    QCOMPARE(at(1, 1), pal.color(QPalette::Active, QPalette::Button).name());
    QCOMPARE(at(w - 3, 1), pal.color(QPalette::Active, QPalette::Button).name());
    QCOMPARE(at(w - 2, 1), pal.color(QPalette::Active, QPalette::Midlight).name());
    QCOMPARE(at(1, h - 2), pal.color(QPalette::Active, QPalette::Midlight).name());
    // The base colour begins at 2 and ends at w - 3 and h - 3, so the frame is exactly two pixels
    // wide at these corners.
    QCOMPARE(at(2, 2), pal.color(QPalette::Active, QPalette::Base).name());
    QCOMPARE(at(w - 3, h - 3), pal.color(QPalette::Active, QPalette::Base).name());
}

void TestCustomControls::edit97DisabledBackgroundKeepsFrame() {
    TEdit97 edit;
    edit.setPalette(ClassicPalette());
    edit.resize(80, edit.height());
    const QImage enabled = edit.grab().toImage();
    // The edit is empty, so its middle pixel shows plain background and no text.
    const QPoint middle(enabled.width() / 2, enabled.height() / 2);
    QCOMPARE(QColor(enabled.pixel(middle)).name(),
             edit.palette().color(QPalette::Active, QPalette::Base).name());

    edit.setEnabled(false);
    const QImage disabled = edit.grab().toImage();
    QCOMPARE(QColor(disabled.pixel(middle)).name(),
             edit.palette().color(QPalette::Active, QPalette::Button).name());
    for (int y = 0; y < enabled.height(); ++y) {
        for (int x = 0; x < enabled.width(); ++x) {
            // Only the frame must stay the same; the inside is expected to change.
            if (IsFramePixel(enabled, x, y) && enabled.pixel(x, y) != disabled.pixel(x, y)) {
                QFAIL(qPrintable(QStringLiteral("frame pixel %1,%2 changed").arg(x).arg(y)));
            }
        }
    }

    edit.setEnabled(true);
    // Enabling the edit again must bring back the first picture pixel for pixel.
    QCOMPARE(edit.grab().toImage(), enabled);
}

void TestCustomControls::comboImagesFollowImgIndexes() {
    const TImageList images = FourImages();
    TComboBoxEx combo;
    combo.addItems({"alpha", "beta", "gamma"});
    combo.SetImages(images);
    // One index for three items: the first gets image 3, and items without an entry fall back to
    // image 0.
    combo.SetImgIndexes({"3"});

    QCOMPARE(combo.ImageIndexOf(0), 3);
    QCOMPARE(combo.ImageIndexOf(1), 0);
    QCOMPARE(combo.ImageIndexOf(2), 0);
    QVERIFY(SameImage(combo.itemIcon(0), images.Icon(3)));
    QVERIFY(SameImage(combo.itemIcon(1), images.Icon(0)));
    QVERIFY(SameImage(combo.itemIcon(2), images.Icon(0)));

    // Text that is no number counts as 0; an index past the list shows nothing.
    combo.SetImgIndexes({"x", "2", "9"});
    QCOMPARE(combo.ImageIndexOf(0), 0);
    QVERIFY(SameImage(combo.itemIcon(1), images.Icon(2)));
    // The list has four images, so 9 is out of range and is reported as -1, unlike the text "x",
    // which counts as 0.
    QCOMPARE(combo.ImageIndexOf(2), -1);
    QVERIFY(combo.itemIcon(2).isNull());

    // Items added later get their images, and switching images off clears them.
    combo.AddItem("delta", 1);
    QVERIFY(SameImage(combo.itemIcon(3), images.Icon(1)));
    // Hiding the images must clear every icon, including that of the item added last.
    combo.SetShowImages(false);
    for (int item = 0; item < combo.count(); ++item) {
        QVERIFY(combo.itemIcon(item).isNull());
    }

    // Without an image list the items are plain text too.
    TComboBoxEx plain;
    // The index 3 is given but there is no list to take it from, so the item reports -1.
    plain.AddItem("news", 3);
    QCOMPARE(plain.ImageIndexOf(0), -1);
    QVERIFY(plain.itemIcon(0).isNull());
}

void TestCustomControls::comboValueAndClick() {
    TComboBoxEx combo;
    QCOMPARE(combo.Value(), QString());
    // A plain QComboBox makes the first item current when it is added to an empty box; here
    // nothing may be selected until someone chooses.
    combo.AddItem("news.example.com", 3);
    combo.AddItem("other.example.com", 3);
    // Filling the list selects nothing by itself.
    QCOMPARE(combo.currentIndex(), -1);
    QCOMPARE(combo.Value(), QString());
    QCOMPARE(combo.maxVisibleItems(), 10);
    QVERIFY(!combo.isEditable());
    combo.SetItemHeight(30);
    // The view's size hint shows that the height reaches the rows of the drop-down list.
    QCOMPARE(combo.view()->sizeHintForRow(0), 30);

    // Made after the box is filled, so the counts below cover only the choices that follow.
    QSignalSpy clicks(&combo, &TComboBoxEx::Click);
    combo.setCurrentIndex(1); // a choice made by the program is no click
    QCOMPARE(combo.Value(), QString("other.example.com"));
    QCOMPARE(clicks.count(), 0);

    combo.show();
    // The key press needs a shown window and the focus on the box.
    QVERIFY(QTest::qWaitForWindowExposed(&combo));
    combo.setFocus();
    // Moves from item 1 to item 0. As a choice by the user it must change the value and send the
    // signal once.
    QTest::keyClick(&combo, Qt::Key_Up);
    QCOMPARE(combo.Value(), QString("news.example.com"));
    QCOMPARE(clicks.count(), 1);

    combo.ClearItems();
    QCOMPARE(combo.Value(), QString());
    // The indexes go together with the items; left behind, they would be applied to the next items
    // added.
    QVERIFY(combo.ImgIndexes().isEmpty());
}

QTEST_MAIN(TestCustomControls)
#include "tst_CustomControls.moc"
