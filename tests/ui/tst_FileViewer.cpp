// The viewer: a picture at its own size, a large one scrollable, the keys,
// the wheel and the mouse, a damaged picture and a text file.
#include "FakeUserPrompts.h"
#include "OpenViewers.h"
#include "support/TempFolder.h"
#include "ui/TfrmFileViewer.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// A picture with some detail, so a JPEG of it has a long scan.
QImage Picture(int width, int height) {
    // Both sides must be above zero, since the centres below are taken modulo width and height.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor("#2a5d8f"));
    // The multipliers spread colours and centres over the whole picture while keeping it the same
    // on each run: at width 200, i = 4 gives x = 212 % 200 = 12. A near the edge ellipse is simply
    // clipped by the painter.
    for (int i = 0; i < 40; ++i) {
        painter.setPen(QColor::fromHsv((i * 37) % 360, 200, 230));
        painter.drawEllipse(QPoint((i * 53) % width, (i * 29) % height), 20 + i, 10 + i);
    }
    return image;
}

// Writes the image into the folder and returns its full path. A failed write gives just a warning
// and the path still comes back, so the calling test then fails where it opens the file.
QString Save(const TempFolder& folder, const char* name, const QImage& image, const char* format) {
    const QString path = QString::fromStdString(folder / name);
    if (!image.save(path, format)) {
        qWarning("cannot write %s", name);
    }
    return path;
}

// The classic 1 x 1 transparent GIF.
const char kTinyGif[] =
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01"
    "\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;";

} // namespace

// Qt Test runs the private slots as tests, apart from cleanup(), which it calls after each one,
// and the _data slot, which fills the table for the test of the same name. The tests share one
// folder and one prompts object.
class TestFileViewer : public QObject {
    Q_OBJECT

  private slots:
    void cleanup();
    void pictureOpensAtItsOwnSize_data();
    void pictureOpensAtItsOwnSize();
    void largePictureScrolls();
    void rightClickCloses();
    void unreadablePicturesOpenNoWindow();
    void stepsThroughThePictures();
    void zoomKeys();
    void textFileOpensReadOnly();
    void textGoesToItsStartAndEnd();
    void largeTextFileIsCut();

  private:
    // Lives as long as the test object, so files stay from one test to the next. Each test
    // therefore uses file names of its own, and "missing.bmp" must never be written by any of
    // them.
    TempFolder folder_;
    // Collects the error texts the viewers report. Tests count its entries, so it has to be empty
    // when a test starts.
    TFakeUserPrompts prompts_;
};

// Runs after each test and each data row, also when a failed check returned early, so tests need
// not close their windows themselves.
void TestFileViewer::cleanup() {
    for (TfrmFileViewer* viewer : OpenViewers()) {
        viewer->close();
    }
    // Deferred deletes normally wait for the event loop. Sending them here, for all receivers,
    // frees such viewers before the next test counts the open ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    prompts_.errors.clear();
}

// An empty format marks the row whose file is written from raw bytes, because Qt reads GIF but has
// no writer for it. The other rows name the format to save in.
void TestFileViewer::pictureOpensAtItsOwnSize_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");
    QTest::newRow("png") << "pic.png" << QByteArray("PNG") << QSize(200, 100);
    // An upper-case extension is still a JPEG.
    QTest::newRow("jpeg") << "PIC.JPEG" << QByteArray("JPEG") << QSize(200, 100);
    QTest::newRow("bmp") << "pic.bmp" << QByteArray("BMP") << QSize(200, 100);
    QTest::newRow("icon") << "pic.ico" << QByteArray("ICO") << QSize(48, 48);
    QTest::newRow("gif") << "pic.gif" << QByteArray() << QSize(1, 1);
    QTest::newRow("webp") << "pic.webp" << QByteArray("WEBP") << QSize(200, 100);
}

void TestFileViewer::pictureOpensAtItsOwnSize() {
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);
    const std::string file = folder_ / name.toStdString();
    // Qt lists its formats in lower case, so "PNG" has to be lowered to match. The skip ends this
    // row alone; the remaining rows still run.
    if (!format.isEmpty() && !QImageWriter::supportedImageFormats().contains(format.toLower())) {
        QSKIP("no image plugin for this format here (scripts/test installs it)");
    }
    if (format.isEmpty()) {
        // The length is given because the bytes contain zeros: a plain C string would stop after
        // the seventh byte. The minus one drops the terminator the compiler adds.
        TempFolder::WriteFile(file, std::string(kTinyGif, sizeof kTinyGif - 1));
    } else {
        QVERIFY(Picture(size.width(), size.height()).save(QString::fromStdString(file), format));
    }

    // QPointer turns null when the window is destroyed, which is how the last check can tell freed
    // from merely hidden.
    QPointer<TfrmFileViewer> viewer =
        OpenFileViewer(QString::fromStdString(file), dfkImage, prompts_);
    QVERIFY2(viewer, qPrintable(prompts_.errors.join('|')));
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    QCOMPARE(viewer->windowTitle(), "Viewing " + name);
    QCOMPARE(viewer->size(), size);
    QVERIFY(!viewer->Scrollable());
    // size() above leaves the window frame out, while the centring is measured with the frame
    // included.
    QCOMPARE(viewer->frameGeometry().center(), viewer->screen()->availableGeometry().center());
    QVERIFY(!viewer->ImageArea()->verticalScrollBar()->isVisible());

    // With the whole picture in view there is nowhere to scroll, so the arrow keys must leave both
    // bars at 0.
    QTest::keyClick(viewer, Qt::Key_Down);
    QTest::keyClick(viewer, Qt::Key_Right);
    QCOMPARE(viewer->ImageArea()->verticalScrollBar()->value(), 0);
    QCOMPARE(viewer->ImageArea()->horizontalScrollBar()->value(), 0);
    QTest::keyClick(viewer, Qt::Key_Escape);
    QTRY_VERIFY(viewer.isNull()); // closed and freed
}

void TestFileViewer::largePictureScrolls() {
    // Twice the usable screen in both directions, so even a maximized window cannot hold the
    // picture and both bars are needed.
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    const QSize size = screen * 2;
    const QString path = Save(folder_, "large.png", Picture(size.width(), size.height()), "PNG");
    TfrmFileViewer* viewer = OpenFileViewer(path, dfkImage, prompts_);
    QVERIFY(viewer != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    QVERIFY(viewer->Scrollable());
    QVERIFY(viewer->isMaximized());
    QScrollBar* vertical = viewer->ImageArea()->verticalScrollBar();
    QScrollBar* horizontal = viewer->ImageArea()->horizontalScrollBar();
    // The scroll range is known only once the maximized window has been laid out, so this waits
    // instead of checking at once.
    QTRY_VERIFY(vertical->isVisible() && vertical->maximum() > 0);

    // Each row holds the bar positions expected after its key, counted on from the row before. An
    // arrow moves 35 and a page 105: 35 + 105 = 140, then Up gives 105. The second Left and the
    // last Up show that 0 is the lower limit.
    const struct {
        Qt::Key key;
        int x;
        int y;
    } steps[] = {
        {Qt::Key_Down, 0, 35},    {Qt::Key_PageDown, 0, 140}, {Qt::Key_Up, 0, 105},
        {Qt::Key_Right, 35, 105}, {Qt::Key_Left, 0, 105},     {Qt::Key_Left, 0, 105},
        {Qt::Key_PageUp, 0, 0},   {Qt::Key_Up, 0, 0},
    };
    for (const auto& step : steps) {
        QTest::keyClick(viewer, step.key);
        QCOMPARE(horizontal->value(), step.x);
        QCOMPARE(vertical->value(), step.y);
    }
    // The wheel: 35 pixels a notch, never past the picture's end.
    QWidget* viewport = viewer->ImageArea()->viewport();
    // One notch is 120 units of angle, and a negative y scrolls down. sendEvent() delivers at
    // once, so the bar can be read right after the call.
    const auto wheel = [&](int notches) {
        QWheelEvent event(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    };
    wheel(1);
    QCOMPARE(vertical->value(), 35);
    // At 35 pixels a notch this asks for 35,000 pixels in a single event, and the bar must stop at
    // its maximum.
    wheel(1000);
    QCOMPARE(vertical->value(), vertical->maximum());
    QTest::keyClick(viewer, Qt::Key_PageDown);
    QCOMPARE(vertical->value(), vertical->maximum());
    // At the maximum the picture's last row sits on the lower edge of the viewport, with no empty
    // space scrolled in below it.
    QCOMPARE(vertical->maximum(), size.height() - viewport->height());
}

void TestFileViewer::rightClickCloses() {
    const QString path = Save(folder_, "click.png", Picture(120, 80), "PNG");
    QPointer<TfrmFileViewer> viewer = OpenFileViewer(path, dfkImage, prompts_);
    QVERIFY(viewer);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    // The clicks go to the widget inside the scroll area, where a user's clicks on the picture
    // land.
    QWidget* image = viewer->ImageArea()->widget();
    QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseClick(image, Qt::MiddleButton, {}, QPoint(30, 30));
    // Left and middle clicks must have left the window open, otherwise the right click below would
    // prove nothing.
    QVERIFY(viewer->isVisible());
    QTest::mouseClick(image, Qt::RightButton, {}, QPoint(30, 30));
    QTRY_VERIFY(viewer.isNull());
}

void TestFileViewer::unreadablePicturesOpenNoWindow() {
    // A JPEG cut in the middle: the reader would fill the rest with grey.
    const QString whole = Save(folder_, "whole.jpg", Picture(300, 200), "JPEG");
    QFile file(whole);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const std::string cut = folder_ / "cut.jpg";
    // Half of a valid file keeps a good JPEG header, so the fault shows up only in the picture
    // data.
    TempFolder::WriteFile(cut, bytes.left(bytes.size() / 2).toStdString());
    TempFolder::WriteFile(folder_ / "text.png", "this is no picture\n");
    TempFolder::WriteFile(folder_ / "empty.gif", "");

    // The texts are compared as beginnings. Where a row stops after the file name and colon, the
    // rest of the message is left open.
    const struct {
        const char* name;
        const char* says;
    } cases[] = {
        {"cut.jpg", "cut.jpg: the file ends before its picture does"},
        {"text.png", "text.png: "},
        {"empty.gif", "empty.gif: "},
        {"missing.bmp", "Unable to open "},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the count of 1 below means exactly one report per failed open.
        prompts_.errors.clear();
        const QString path = QString::fromStdString(folder_ / c.name);
        QVERIFY(OpenFileViewer(path, dfkImage, prompts_) == nullptr);
        QCOMPARE(prompts_.errors.size(), 1);
        QVERIFY2(prompts_.errors.first().startsWith(QString::fromLatin1(c.says)),
                 qPrintable(prompts_.errors.first()));
        QVERIFY(OpenViewers().isEmpty());
    }
    // The same JPEG uncut must still open, which shows that the check for a cut file does not turn
    // down a complete one.
    QVERIFY(OpenFileViewer(whole, dfkImage, prompts_) != nullptr);
}

// Ctrl+Right / Ctrl+Left and N / P step through the list the viewer was
// opened with, stopping at either end; the title tells the place; a
// picture that cannot be read is reported and the one shown stays.
void TestFileViewer::stepsThroughThePictures() {
    const QStringList pictures{Save(folder_, "a.png", Picture(120, 80), "PNG"),
                               Save(folder_, "b.png", Picture(60, 90), "PNG"),
                               QString::fromStdString(folder_ / "broken.png"),
                               Save(folder_, "d.png", Picture(70, 70), "PNG")};
    TempFolder::WriteFile(folder_ / "broken.png", "\x89PNG not really");
    // The start index counts from 0 while the title counts from 1, so index 1 shows as "2 of 4".
    QPointer<TfrmFileViewer> viewer = OpenImageViewer(pictures, 1, prompts_);
    QVERIFY(viewer);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    QCOMPARE(viewer->windowTitle(), QString("Viewing b.png (2 of 4)"));
    QCOMPARE(viewer->size(), QSize(60, 90));

    // The error count is a running total, not one per step. It rises to 1 when stepping onto
    // broken.png and stays there, because Right without Ctrl does not step.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString title;
        QSize size;
        int errors;
    } steps[] = {
        {Qt::Key_Left, Qt::ControlModifier, "Viewing a.png (1 of 4)", {120, 80}, 0},
        {Qt::Key_P, Qt::NoModifier, "Viewing a.png (1 of 4)", {120, 80}, 0}, // the first
        {Qt::Key_N, Qt::NoModifier, "Viewing b.png (2 of 4)", {60, 90}, 0},
        {Qt::Key_Right, Qt::ControlModifier, "Viewing b.png (2 of 4)", {60, 90}, 1}, // broken
        {Qt::Key_Right, Qt::NoModifier, "Viewing b.png (2 of 4)", {60, 90}, 1},      // a scroll
    };
    for (const auto& step : steps) {
        QTest::keyClick(viewer, step.key, step.modifiers);
        QCOMPARE(viewer->windowTitle(), step.title);
        QCOMPARE(viewer->size(), step.size);
        QCOMPARE(prompts_.errors.size(), step.errors);
        // The window changes size with the picture, so it has to be centred again after each step.
        QCOMPARE(viewer->frameGeometry().center(), viewer->screen()->availableGeometry().center());
    }
    QVERIFY(prompts_.errors.first().startsWith("broken.png: "));
    QCOMPARE(OpenViewers().size(), 1); // one window throughout

    // Opened on its own, a picture has no place to show.
    QPointer<TfrmFileViewer> single = OpenFileViewer(pictures[3], dfkImage, prompts_);
    // A list of one adds no "(1 of 1)" to the title, and N finds nothing to step to. The first
    // viewer is still open here; cleanup() closes both.
    QCOMPARE(single->windowTitle(), QString("Viewing d.png"));
    QTest::keyClick(single, Qt::Key_N);
    QCOMPARE(single->windowTitle(), QString("Viewing d.png"));
}

// "+" and "-" zoom by a step, "0" fits the picture to the window; a picture
// zoomed past its window scrolls with the arrow keys.
void TestFileViewer::zoomKeys() {
    const QString path = Save(folder_, "zoom.png", Picture(200, 100), "PNG");
    QPointer<TfrmFileViewer> viewer = OpenFileViewer(path, dfkImage, prompts_);
    QVERIFY(viewer);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    QWidget* image = viewer->ImageArea()->widget();
    QCOMPARE(viewer->Zoom(), 1.0);

    QTest::keyClick(viewer, Qt::Key_Plus);
    // One step multiplies by 1.25: 200 x 100 becomes 250 x 125.
    QCOMPARE(image->size(), QSize(250, 125));
    QTest::keyClick(viewer, Qt::Key_Equal); // "+" without Shift
    QCOMPARE(viewer->Zoom(), 1.25 * 1.25);
    // The picture is now about 156 pixels high, against the 100 the window opened with, which
    // leaves room for a full scroll step.
    QTest::keyClick(viewer, Qt::Key_Down);
    QCOMPARE(viewer->ImageArea()->verticalScrollBar()->value(), TfrmFileViewer::kScrollStep);
    // Two steps down undo the two steps up, and the minus on the keypad counts like the one on the
    // main keys.
    QTest::keyClick(viewer, Qt::Key_Minus);
    QTest::keyClick(viewer, Qt::Key_Minus, Qt::KeypadModifier);
    QCOMPARE(viewer->Zoom(), 1.0);
    QCOMPARE(image->size(), QSize(200, 100));

    // Fit: the whole picture in the window as it is sized now.
    viewer->resize(100, 100);
    // The fit is worked out from the scroll area, so the new size must have reached it before the
    // key is sent.
    QTRY_COMPARE(viewer->ImageArea()->size(), QSize(100, 100));
    QTest::keyClick(viewer, Qt::Key_0);
    // The tighter side decides: 100 / 200 = 0.5 for the width against 100 / 100 = 1 for the
    // height.
    QCOMPARE(viewer->Zoom(), 0.5);
    QCOMPARE(image->size(), QSize(100, 50));
    // Far more steps than needed: without a lower limit, 40 divisions by 1.25 would shrink the
    // picture to a small fraction of a pixel.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(viewer, Qt::Key_Minus);
    }
    QCOMPARE(viewer->Zoom(), TfrmFileViewer::kLeastZoom);
    QVERIFY(image->width() >= 1 && image->height() >= 1);
}

void TestFileViewer::textFileOpensReadOnly() {
    const std::string text = "Release notes\r\nline two\nline three, long enough to wrap " +
                             std::string(300, 'x') + "\n";
    TempFolder::WriteFile(folder_ / "notes.NFO", text);
    QPointer<TfrmFileViewer> viewer =
        OpenFileViewer(QString::fromStdString(folder_ / "notes.NFO"), dfkText, prompts_);
    QVERIFY(viewer);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    QPlainTextEdit* memo = viewer->TextBox();
    QVERIFY(memo != nullptr);
    QVERIFY(memo->isReadOnly());
    // The text box keeps line ends as "\n", so the expected text is converted before comparing.
    QCOMPARE(memo->toPlainText(), QString::fromStdString(text).replace("\r\n", "\n"));
    QCOMPARE(viewer->size(), QSize(TfrmFileViewer::kClientWidth, TfrmFileViewer::kClientHeight));
    QVERIFY(viewer->minimumSize() != viewer->maximumSize()); // resizable
    // Focus arrives only after the window is activated, hence the wait.
    QTRY_VERIFY(memo->hasFocus());
    // Keys belong to the text box: Escape does not close a text view.
    QTest::keyClick(memo, Qt::Key_Escape);
    // Return would add a line to an editable box; the unchanged text below shows that it did not.
    QTest::keyClick(memo, Qt::Key_Return);
    QVERIFY(viewer->isVisible());
    QCOMPARE(memo->toPlainText(), QString::fromStdString(text).replace("\r\n", "\n"));
}

// Ctrl+End goes to the end of a long text, Ctrl+Home back to its start.
void TestFileViewer::textGoesToItsStartAndEnd() {
    std::string text;
    for (int i = 1; i <= 500; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    TempFolder::WriteFile(folder_ / "long.txt", text);
    QPointer<TfrmFileViewer> viewer =
        OpenFileViewer(QString::fromStdString(folder_ / "long.txt"), dfkText, prompts_);
    QVERIFY(viewer);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    QPlainTextEdit* memo = viewer->TextBox();
    QScrollBar* bar = memo->verticalScrollBar();
    // Without a range to scroll, the checks below would hold at 0 even if the keys did nothing.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), 0);
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(bar->value(), bar->maximum());
    QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(bar->value(), 0);
    QTest::keyClick(memo, Qt::Key_Escape);
    QVERIFY(viewer->isVisible());
}

void TestFileViewer::largeTextFileIsCut() {
    // "é" is two bytes in UTF-8; the cut falls inside one.
    std::string text;
    // "café " takes 6 bytes, so 40 of them make the 240 the note reports. With a limit of 10, the
    // first word uses 6, "caf" reaches 9, and byte 10 is the first half of "é".
    for (int i = 0; i < 40; ++i) {
        text += "café ";
    }
    TempFolder::WriteFile(folder_ / "big.txt", text);
    TfrmFileViewer* viewer =
        OpenFileViewer(QString::fromStdString(folder_ / "big.txt"), dfkText, prompts_, 10);
    QVERIFY(viewer != nullptr);
    const QString shown = viewer->TextBox()->toPlainText();
    // The line break straight after "caf" shows that the half character is dropped, not shown as a
    // replacement sign.
    QVERIFY2(shown.startsWith(QStringLiteral("café caf\n")), qPrintable(shown));
    QVERIFY2(shown.endsWith(QStringLiteral("[The file holds 240 bytes; only the first 10 bytes "
                                           "are shown.]")),
             qPrintable(shown));
}

// Supplies main() with an application object and runs the class. The moc output is included below
// because the class is declared in a source file, not in a header.
QTEST_MAIN(TestFileViewer)
#include "tst_FileViewer.moc"
