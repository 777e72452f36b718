// Draws the main window at a first start, with a list of binaries and with
// that list grouped into releases, the search window with results, the download window during a
// queue and after it, an error report, the downloads browser, the viewer with its title, the
// servers window with a fetched group list
// and the two server dialogs to PNG files. scripts/screenshot runs it with
// HZ_SCREENSHOT_DIR set (and a private news server, so the list comes from a
// real fetch and the browser's files from real downloads); as a plain test it
// draws into a temporary folder and checks that every picture shows
// something.
#include "MainWindowFixture.h"
#include "ServersWindowFixture.h"
#include "support/InnServer.h"
#include "support/YEncFixtures.h"
#include "ui/TDownloadListModel.h"
#include "ui/TEdit97.h"
#include "ui/TfrmAddServer.h"
#include "ui/TfrmDownloadBrowser.h"
#include "ui/TfrmErrorDisplay.h"
#include "ui/TfrmFileViewer.h"
#include "ui/TfrmSearch.h"
#include "util/DateTime.h"
#include "util/Utils.h"

#if __has_include("ui/TfrmDownload.h")
#include "download/DownloadJob.h"
#include "ui/DownloadFigures.h"
#include "ui/TfrmDownload.h"

#include <QTreeView>
// Set when the header for the download window exists. The helper's declaration, its body and the
// real part of downloadWindow all hang on it, so the program still builds without that window and
// the test is then skipped.
#define HZ_HAVE_DOWNLOAD_WINDOW 1
#endif

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <set>

namespace {

// One binary to show in the pictures. The same table feeds both ways of filling a list: posted to
// a news server, or turned into rows directly by InjectedRows.
struct cSampleBinary {
    const char* subject; // without " (k/n)"; a yEnc post's file name
    int parts;
    // Size of the file's content in bytes; mainWindow posts exactly this many, while InjectedRows
    // enlarges it for the list.
    int size;
    bool yenc = false;
};

// The search test counts on these sizes and names, so a change here can alter its expected number
// of results.
constexpr cSampleBinary kSamples[] = {
    {"Lofoten 2026 - Reine harbour.jpg", 4, 180000},
    {"Lofoten 2026 - midnight sun.jpg", 3, 120000},
    {"Lofoten 2026 - fishing boats.jpg", 5, 240000},
    {"field recording - waves.ogg", 12, 600000},
    {"trail map.pdf", 2, 60000},
    {"readme.txt", 1, 2000},
    {"Lofoten 2026 - northern lights.mp4", 8, 900000, true},
    {"Lofoten 2026 - photos.zip", 1, 40000, true},
};

// The subject of a sample's first part, as posted.
std::string FirstSubject(const cSampleBinary& sample) {
    // The counter is that of part 1, such as (1/4) for a sample in 4 parts.
    const std::string counter = "(1/" + std::to_string(sample.parts) + ")";
    // A yEnc sample puts the file name in quotes, as in "Lofoten 2026 - photos.zip" yEnc (1/1);
    // any other is the plain name and the counter, as in trail map.pdf (1/2).
    return sample.yenc ? "\"" + std::string(sample.subject) + "\" yEnc " + counter
                       : std::string(sample.subject) + " " + counter;
}

// Builds rows as a fetch might leave them, without a server. Article numbers run on from one
// sample to the next, so no two rows share one: the first gets 100 to 103, the second 104 to 106.
// Dates rise from row to row, which gives a sort by date a clear order.
std::vector<cBinaryRow> InjectedRows() {
    std::vector<cBinaryRow> rows;
    int article = 100;
    double date = 46370.4;
    for (const cSampleBinary& sample : kSamples) {
        std::vector<int64_t> articles;
        for (int i = 0; i < sample.parts; ++i) {
            articles.push_back(article++);
        }
        // Whole-number arithmetic, multiplied before it is divided so that nothing is lost early:
        // 180000 becomes 24660000 and then 246600. The largest sample, 900000, reaches 123300000
        // on the way, which still fits an int.
        const int64_t size = sample.size * 137 / 100;
        rows.push_back(MakeBinaryRow(FirstSubject(sample), articles, size,
                                     "Ingrid <ingrid@example.net>", date));
        date += 0.0137;
    }
    return rows;
}

// A harbour under the midnight sun, as a JPEG file's bytes.
std::string HarbourPicture(int width, int height, int sunX) {
    // The pixels of a new QImage are not set to anything. The sky below is therefore filled over
    // the whole rectangle, even though its gradient ends at the horizon.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // 0.6 of the height is the horizon. The foot of the mountains and the top of the sea use the
    // same fraction, and the three have to move together.
    QLinearGradient sky(0, 0, 0, height * 0.6);
    sky.setColorAt(0, QColor("#3b5b92"));
    sky.setColorAt(1, QColor("#f2b77a"));
    p.fillRect(image.rect(), sky);
    // Without this the ellipse and the mountains would get an outline from the default pen.
    p.setPen(Qt::NoPen);
    // The last colour stop has alpha 0 at the same radius as the ellipse, so the glow fades out
    // with no visible edge.
    QRadialGradient glow(QPointF(sunX, height * 0.12), height * 0.2);
    glow.setColorAt(0, QColor(255, 240, 190, 255));
    glow.setColorAt(0.35, QColor(255, 220, 150, 255));
    glow.setColorAt(1, QColor(255, 200, 120, 0));
    p.setBrush(glow);
    p.drawEllipse(QPointF(sunX, height * 0.12), height * 0.2, height * 0.2);
    QPainterPath mountains;
    mountains.moveTo(0, height * 0.6);
    // Heights are fractions measured from the top, so the smaller number is the higher peak: in a
    // picture 400 high 0.15 lies at 60 and 0.5 at 200.
    const double peaks[] = {0.45, 0.22, 0.4, 0.15, 0.38, 0.28, 0.5};
    for (int i = 0; i < 7; ++i) {
        // The half step centres the seven peaks in equal strips. With a width of 700 they stand at
        // 50, 150 and so on up to 650.
        mountains.lineTo(width * (i + 0.5) / 7.0, height * peaks[i]);
    }
    mountains.lineTo(width, height * 0.6);
    mountains.closeSubpath();
    p.setBrush(QColor("#2e3a4a"));
    p.drawPath(mountains);
    QLinearGradient sea(0, height * 0.6, 0, height);
    sea.setColorAt(0, QColor("#c98b5a"));
    sea.setColorAt(1, QColor("#1d3552"));
    p.fillRect(QRectF(0, height * 0.6, width, height * 0.4), sea);
    for (int i = 0; i < 5; ++i) {
        // The top at 0.53 and a height of 0.07 set the foot of the house exactly on the horizon at
        // 0.6.
        const QRectF house(width * (0.1 + 0.08 * i), height * 0.53, width * 0.06, height * 0.07);
        p.fillRect(house, QColor("#a3262a"));
        // The reflection: the top edge moves down by one house height and the bottom edge by 0.6
        // of it. For a house from 212 to 240 that gives 240 to 256.8, starting at the waterline
        // and shorter than the house.
        p.fillRect(house.adjusted(0, house.height(), 0, house.height() * 0.6), QColor("#5a1a1c"));
    }
    // The painter has to let go of the image before its pixels are read for saving.
    p.end();
    QByteArray bytes;
    // The buffer writes into the byte array it was given, so the encoded picture ends up in memory
    // and no file is needed.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 88);
    return bytes.toStdString();
}

// Tells a drawn window from a blank one by counting different colours on every third pixel of
// every third row. A single-coloured area gives 1 and an empty image 0, both well below the 9
// needed. It says nothing about whether the right things were drawn.
bool ShowsSomething(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            colours.insert(image.pixel(x, y));
        }
    }
    return colours.size() > 8;
}

} // namespace

// Most tests follow one path: write the stored options, build the window, fill it, wait until it
// is exposed, let pending events run, then hand it to Save. The options come before the window
// they are for, since sizes and column widths are taken from them. Where a news server is
// configured the list comes from it, otherwise from made-up rows or files, and the rest of the
// test is the same for both. Shared between the tests are the target folder, set once in
// initTestCase, and the sample table.
class TestScreenshots : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void firstStart();
    void mainWindow();
    void groupedMainWindow();
    void searchWindow();
    void downloadWindow();
    void errorReport();
    void serversWindow();
    void serverDialogs();
    void downloadsBrowserAndViewer();

  private:
    void Save(QWidget& window, const QString& name, bool photo = false);
#ifdef HZ_HAVE_DOWNLOAD_WINDOW
    void DownloadWindowWithAJob(cMainWindowFixture& fixture);
#endif
    // The same with a title strip above, as a desktop draws the window's
    // title (off screen there is no desktop to draw it).
    void SaveWithTitle(QWidget& window, const QString& name, bool photo = false);
    // Removes its folder when the test object goes, so pictures drawn without a chosen folder do
    // not outlive the run.
    QTemporaryDir scratch_;
    QString folder_;
};

void TestScreenshots::initTestCase() {
    // An unset variable and an empty one both give an empty string, and both lead to the temporary
    // folder.
    folder_ = qEnvironmentVariable("HZ_SCREENSHOT_DIR");
    if (folder_.isEmpty()) {
        folder_ = scratch_.path();
    }
    // mkpath also succeeds when the folder is already there, so a second run can write over the
    // same pictures.
    QVERIFY(QDir().mkpath(folder_));
}

// A failed check in here, as in Save, ends just this helper. Qt Test records the failure, but the
// calling test goes on with its next line.
void TestScreenshots::SaveWithTitle(QWidget& window, const QString& name, bool photo) {
    const QImage content = window.grab().toImage();
    // The strip follows the window's own font: a height of 17 gives a strip of 27, so a larger
    // font is not cut off.
    const int strip = window.fontMetrics().height() + 10;
    // The new image starts with undefined pixels; the strip and the grabbed content below it
    // together cover all of it.
    QImage image(content.width(), content.height() + strip, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, image.width(), strip),
                     window.palette().color(QPalette::Highlight));
    painter.setPen(window.palette().color(QPalette::HighlightedText));
    painter.setFont(window.font());
    // Leaves 8 pixels free on either side, hence the width less 16.
    painter.drawText(QRect(8, 0, image.width() - 16, strip), Qt::AlignVCenter | Qt::AlignLeft,
                     window.windowTitle());
    painter.drawImage(0, strip, content);
    // Ends the painting before the image is examined and converted.
    painter.end();
    QVERIFY(ShowsSomething(image));
    const QImage small = image.convertToFormat(QImage::Format_Indexed8,
                                               photo ? Qt::DiffuseDither : Qt::ThresholdDither);
    QVERIFY(small.save(QDir(folder_).filePath(name), "PNG", 9));
}

void TestScreenshots::Save(QWidget& window, const QString& name, bool photo) {
    // grab draws the widget into a pixmap by itself, so this works off screen and other windows
    // cannot cover the picture.
    const QImage image = window.grab().toImage();
    QVERIFY(ShowsSomething(image));
    // Indexed colours keep the pictures small enough for the repository; a
    // photo is dithered rather than cut into bands.
    const QImage small = image.convertToFormat(QImage::Format_Indexed8,
                                               photo ? Qt::DiffuseDither : Qt::ThresholdDither);
    // PNG loses nothing whatever the quality; in Qt a low number such as 9 asks for strong
    // compression.
    QVERIFY(small.save(QDir(folder_).filePath(name), "PNG", 9));
}

// A first start: no stored size (two thirds of the desktop, Subject taking
// the room the other columns leave), no server, the desktop's font; the
// empty list says what to do next.
void TestScreenshots::firstStart() {
    // Declared before the window in each test, so it is destroyed after it: the window works with
    // the fixture's folders and prompts until its end.
    cMainWindowFixture fixture;
    auto window = fixture.NewWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Makes sure the picture shows the hint for a missing server and not some other empty state.
    QCOMPARE(window->EmptyHintTitle(), QString("No news server yet"));
    QCoreApplication::processEvents();
    Save(*window, "main-window-first-start.png");
    window->close();
}

void TestScreenshots::mainWindow() {
    cMainWindowFixture fixture;
    InnServer inn;
    const std::string group = "alt.binaries.pictures.lofoten";
    // With a server the samples are really posted and fetched; without one the same table goes in
    // as ready-made rows.
    if (inn.Configured()) {
        std::string error;
        QVERIFY2(inn.CreateGroup(group, &error), error.c_str());
        InnFeeder feeder(inn);
        for (const cSampleBinary& sample : kSamples) {
            // The content does not matter for a list, but its length does, as it decides the size
            // shown.
            const std::string data(static_cast<size_t>(sample.size), 'h');
            QVERIFY(sample.yenc
                        ? PostYEncodedBinary(feeder, group, sample.subject, data, sample.parts)
                        : PostUuencodedBinary(feeder, group, sample.subject, data, sample.parts));
        }
        // A text post among the binaries, so that the fetch also meets an article that is not part
        // of a file.
        QVERIFY(feeder.Feed(group, "Re: where was this taken?", "North of the circle.\n"));
        // The name in the picture is the first argument; the host and port really used are passed
        // separately and may be anything.
        fixture.AddServer("news.example.net", {group, "alt.binaries.sounds.nature"}, inn.Host(),
                          std::to_string(inn.Port()));
    } else {
        fixture.AddServer("news.example.net", {group, "alt.binaries.sounds.nature"});
    }
    fixture.AddServer("backup server", {});
    // These have to be written before NewWindow below, so that the window finds them when it is
    // built.
    fixture.WriteOption("MainWindow", "LastSelectedServer", "news.example.net");
    fixture.WriteOption("MainWindowListView", "Column0_Width", "230");
    fixture.WriteOption("MainWindowListView", "Column2_Width", "175");
    fixture.WriteOption("MainWindowListView", "Column3_Width", "150");
    fixture.WriteOption("MainWindowListView", "Column4_Width", "130");
    fixture.WriteOption("MainWindow", "Width", "780");
    fixture.WriteOption("MainWindow", "Height", "330");
    auto window = fixture.NewWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    if (inn.Configured()) {
        // The fetch runs on after the click returns. The wait keeps the event loop going for up to
        // 20 seconds until Fetching turns false.
        window->tbFetchHeadersClick();
        QTRY_VERIFY_WITH_TIMEOUT(!window->Fetching(), 20000);
        // Prompts are collected by the fixture and not shown, so an error during the fetch would
        // otherwise pass unseen. Joining them puts their text into the failure message.
        QVERIFY2(fixture.prompts.errors.isEmpty(), qPrintable(fixture.prompts.errors.join("|")));
    } else {
        cMainWindowFixture::FillList(*window, InjectedRows());
        window->ShowStatus(" 13 posts processed, 6 displayed.", false);
    }
    // A fresh server holds the six binaries; one reused from an earlier run more.
    QTRY_VERIFY(window->ListModel().rowCount() >= 6);
    cMainWindowControls c(*window);
    // Selects through the selection model, and the Rows flag widens the one cell to its whole row.
    // Row 1 exists in both cases because of the check above.
    c.list->selectionModel()->select(c.list->model()->index(1, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    c.list->setFocus();
    QCoreApplication::processEvents();
    Save(*window, "main-window.png");
    window->close();
}

// The list grouped into releases: a release of six files opened, one with a
// file missing, an obfuscated one and a lone file.
void TestScreenshots::groupedMainWindow() {
    cMainWindowFixture fixture;
    fixture.AddServer("news.example.net", {"alt.binaries.pictures.lofoten"});
    fixture.WriteOption("MainWindow", "LastSelectedServer", "news.example.net");
    fixture.WriteOption("MainWindowListView", "Column0_Width", "300");
    fixture.WriteOption("MainWindowListView", "Column2_Width", "110");
    fixture.WriteOption("MainWindowListView", "Column3_Width", "150");
    fixture.WriteOption("MainWindowListView", "Column4_Width", "130");
    fixture.WriteOption("MainWindow", "Width", "820");
    fixture.WriteOption("MainWindow", "Height", "380");
    fixture.WriteOption("View", "GroupReleases", "1");
    std::vector<cBinaryRow> rows;
    int64_t article = 500;
    double date = 46370.4;
    // Captures by reference, because each call moves the article number and the date on. Posts
    // therefore never share an article, and a later call is a newer post.
    const auto post = [&](const std::string& subject, int parts, int64_t size,
                          const std::string& author) {
        std::vector<int64_t> articles;
        for (int i = 0; i < parts; ++i) {
            articles.push_back(article++);
        }
        rows.push_back(MakeBinaryRow(subject, articles, size, author, date));
        date += 0.0009;
    };
    const std::string ingrid = "Ingrid <ingrid@example.net>";
    // Four archive parts here and the two par2 posts after the loop make up the 6 that the
    // counters promise, so this release is complete.
    for (int i = 1; i <= 4; ++i) {
        post("Lofoten 2026 [" + std::to_string(i) + "/6] - \"lofoten2026.part" + std::to_string(i) +
                 ".rar\" yEnc (1/40)",
             40, 28000000, ingrid);
    }
    post("Lofoten 2026 [5/6] - \"lofoten2026.par2\" yEnc (1/1)", 1, 40000, ingrid);
    post("Lofoten 2026 [6/6] - \"lofoten2026.vol00+08.par2\" yEnc (1/9)", 9, 5600000, ingrid);
    const std::string ola = "Ola <ola@example.org>";
    post("[1/4] - \"northern lights.part1.rar\" yEnc (1/60)", 60, 42000000, ola);
    post("[2/4] - \"northern lights.part2.rar\" yEnc (1/60)", 60, 42000000, ola);
    // Number 3 is never posted: the counters 1, 2 and 4 of 4 give the release its missing file.
    post("[4/4] - \"northern lights.par2\" yEnc (1/1)", 1, 30000, ola);
    int counter = 0;
    for (const char* name : {"9f3c1e7a0b.bin", "c41d88e2f6.bin", "07aa5b93de.bin"}) {
        // The counter is raised before use, so the three names get 1/3, 2/3 and 3/3. The names
        // have nothing in common, which leaves the poster and the total as what ties them
        // together.
        post("[" + std::to_string(++counter) + "/3] - \"" + name + "\" yEnc (1/20)", 20, 14000000,
             "poster <x@example.com>");
    }
    post("trail-map.pdf (1/2)", 2, 82000, ingrid);
    auto window = fixture.NewWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Handed over by move; the test does not use its own vector after this.
    cMainWindowFixture::FillList(*window, std::move(rows));
    window->ShowStatus(" 254 posts processed, 13 displayed.", false);
    cMainWindowControls c(*window);
    // Checks that the stored option took effect. In a flat list the search for the release name
    // below would find nothing.
    QVERIFY(window->GroupedView());
    const QAbstractItemModel& model = *c.list->model();
    // Looks for the release by its name because its row depends on the sort order.
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, 0).data().toString() == "lofoten2026") {
            c.list->expand(model.index(row, 0));
            c.list->selectionModel()->select(model.index(row, 0), QItemSelectionModel::Select |
                                                                      QItemSelectionModel::Rows);
        }
    }
    // Catches the case in which no release of that name was found and the loop changed nothing.
    QVERIFY(c.list->selectionModel()->hasSelection());
    c.list->setFocus();
    QCoreApplication::processEvents();
    Save(*window, "main-window-releases.png");
    window->close();
}

void TestScreenshots::searchWindow() {
    cMainWindowFixture fixture;
    fixture.WriteOption("SearchWindow", "Width", "560");
    fixture.WriteOption("SearchWindow", "Height", "420");
    // The search window's own options, written before it is opened so that the size condition is
    // already switched on when the fields are filled.
    fixture.WriteOption("SearchWindow", "SizeCheck", "1");
    fixture.WriteOption("SearchWindow", "SizeMultiplier", "1");
    auto window = fixture.NewWindow();
    cMainWindowFixture::FillList(*window, InjectedRows());
    TfrmSearch* search = window->OpenSearchWindow();
    QVERIFY(QTest::qWaitForWindowExposed(search));
    search->findChild<TEdit97*>("edtSubject")->setText("lofoten");
    search->findChild<TEdit97*>("edtSize")->setText("200");
    search->btnSearchClick();
    // The search runs on after the click, so the results may be counted only when Searching turns
    // false.
    QTRY_VERIFY(!search->Searching());
    // Five samples are named Lofoten, with listed sizes of 246600, 164400, 328800, 1233000 and
    // 54800. Three of them lie above 200 thousand, and the result depends on both conditions being
    // applied.
    QCOMPARE(search->Results().rowCount(), 3);
    auto* results = search->findChild<QTreeView*>("ListView");
    results->selectionModel()->select(results->model()->index(0, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCoreApplication::processEvents();
    Save(*search, "search-window.png");
    window->close();
}

void TestScreenshots::downloadWindow() {
#ifdef HZ_HAVE_DOWNLOAD_WINDOW
    cMainWindowFixture fixture;
    TfrmDownload window(fixture.paths.OptionsINIFile, fixture.prompts);
    std::vector<cQueuedBinary> rows;
    for (const cBinaryRow& row : InjectedRows()) {
        cQueuedBinary queued;
        queued.Newsgroup = "alt.binaries.pictures.lofoten";
        queued.Subject = row.Caption;
        queued.Info = row.Info;
        rows.push_back(queued);
    }
    window.QueueRows(rows);
    // The id is given by the queue and is not known to the rows built above, so it is read back
    // from QueuedRows.
    window.RemoveQueued(window.QueuedRows().front().Id); // the first is under way
    window.SetAccountLabel("news.example.net");
    // The binary has left the queue, but its details are still in the test's own rows, which is
    // where the texts come from.
    window.ShowBinary(rows[0].Subject, rows[0].Newsgroup, DateTimeToDisplayText(46370.4),
                      FormatSize(rows[0].Info.TotalSize));
    // Part of the way through the queue: the binary in progress, the
    // totals of the whole queue, the speed and the time left.
    window.SetProgressMax(rows[0].Info.TotalSize);
    window.SetProgress(rows[0].Info.TotalSize * 3 / 4);
    window.ShowTransferRate(0.62, 4);
    window.ShowStatus(" Retrieving part 3 of 4...");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    Save(window, "download-window.png");

    // The queue done: the window stays with how the run went.
    window.FileDecoded("/downloads/" + rows[0].Subject);
    // The remaining files go through the same stages as the first: out of the queue, shown with
    // their own size as the maximum, then reported as decoded.
    for (const cQueuedBinary& row : window.QueuedRows()) {
        window.RemoveQueued(row.Id);
        window.SetProgressMax(row.Info.TotalSize);
        window.FileDecoded("/downloads/" + row.Subject);
    }
    window.ShowStatus("Disconnected");
    window.CloseWindow();
    window.SetCloseHandler({});
    cRunSummary run;
    // All the rows count as decoded, 8 with the present samples, and one of them as damaged, so
    // the summary has more to show than a plain success.
    run.Decoded = int(rows.size());
    run.Damaged = 1;
    run.Seconds = 14;
    window.ShowSummary(run);
    QCoreApplication::processEvents();
    Save(window, "download-window-done.png");
    window.hide();
    // Runs on the same fixture, so the second window shares the options file and prompts with the
    // one just hidden.
    DownloadWindowWithAJob(fixture);
#else
    QSKIP("the download window is not part of this build yet");
#endif
}

#ifdef HZ_HAVE_DOWNLOAD_WINDOW
// A release queued as a job, its files beneath it: two decoded, one under
// way, the rest waiting; a file queued by itself after it.
void TestScreenshots::DownloadWindowWithAJob(cMainWindowFixture& fixture) {
    TfrmDownload window(fixture.paths.OptionsINIFile, fixture.prompts);
    window.SetDownloadFolder("/home/you/Downloads/Halvorn Zarvo/");
    std::vector<cQueuedBinary> files;
    // Eight files of 50000000 bytes make a job of 400 million. The counters 1/8 to 8/8 make them
    // one complete set.
    for (int i = 1; i <= 8; ++i) {
        cQueuedBinary file;
        file.Newsgroup = "alt.binaries.pictures.lofoten";
        file.Subject = "[" + std::to_string(i) + "/8] - \"lofoten.part" + std::to_string(i) +
                       ".rar\" yEnc (1/68)";
        file.Info.TotalSize = 50'000'000;
        files.push_back(file);
    }
    cQueuedBinary alone;
    alone.Newsgroup = "alt.binaries.pictures.lofoten";
    alone.Subject = "harbour at dusk.jpg (1/4)";
    alone.Info.TotalSize = 1'800'000;
    // The folder is the one a job of this name gets; nothing is written.
    window.QueueJobs({MakeDownloadJob("lofoten", "lofoten", files)});
    window.QueueRows({alone});
    window.SetAccountLabel("news.example.net");
    for (int i = 0; i < 3; ++i) {
        // A copy, not a reference: the entry is removed from the queue in the next line, while its
        // details are needed until the end of the step.
        const cQueuedBinary first = window.QueuedRows().front();
        window.RemoveQueued(first.Id);
        window.ShowBinary(first.Subject, first.Newsgroup, DateTimeToDisplayText(46370.4),
                          FormatSize(first.Info.TotalSize));
        window.SetProgressMax(first.Info.TotalSize);
        // Steps 0 and 1 finish a file, and step 2 leaves one under way, so five of the eight still
        // wait.
        if (i < 2) {
            window.SetProgress(first.Info.TotalSize);
            window.FileDecoded("/downloads/lofoten/" + first.Subject);
            // Passes the file itself with its end state, so that the job's entry for it can be
            // marked as decoded.
            window.BinaryEnded(first, eJobFileState::Decoded, "/downloads/lofoten/x", {});
        } else {
            // Two fifths of 50000000 is 20000000. That fits the status text below, as 27 of 68
            // parts is about 40 percent.
            window.SetProgress(first.Info.TotalSize * 2 / 5);
        }
    }
    window.ShowTransferRate(8.4, 8);
    window.ShowStatus("Downloading part 27/68... (<part27of68.xyz@news.example.net>)");
    window.resize(680, 520);
    auto* list = window.findChild<QTreeView*>("QueueList");
    list->setColumnWidth(0, 140);
    list->setColumnWidth(1, 230);
    // The job is a row with its files as children; unless it is opened the picture would show no
    // files.
    list->expandAll();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    Save(window, "download-window-job.png");
    window.SetCloseHandler({});
    window.hide();
}
#endif

void TestScreenshots::errorReport() {
    // Declared ahead of the report, which gets a pointer to it, so it has to stay alive while the
    // window is open.
    TFakeUserPrompts prompts;
    TfrmErrorDisplay* window = ShowErrorReport(
        "Error while retrieving article 1042 of 'Lofoten 2026 - Reine harbour.jpg (1/4)':\n"
        "423 No such article number 1042\n"
        "The binary was not decoded.",
        &prompts);
    // Comes before anything uses the pointer, so a report that was not created fails the test here
    // instead of crashing it.
    QVERIFY(window != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    Save(*window, "error-report.png");
    window->close();
}

void TestScreenshots::serversWindow() {
    cMainWindowFixture fixture;
    InnServer inn;
    if (inn.Configured()) {
        fixture.AddServer("news.example.net",
                          {"alt.binaries.pictures.lofoten", "alt.binaries.sounds.nature"},
                          inn.Host(), std::to_string(inn.Port()));
    } else {
        fixture.AddServer("news.example.net",
                          {"alt.binaries.pictures.lofoten", "alt.binaries.sounds.nature"});
        // Stands in for the fetch that the other branch makes further down: the window then finds
        // a stored group list to show.
        QVERIFY(fixture.store.StoreGroupList(
            "news.example.net",
            {"alt.binaries.pictures.lofoten", "alt.binaries.pictures.nature",
             "alt.binaries.sounds.nature", "alt.binaries.maps", "comp.lang.c", "misc.test"}));
    }
    fixture.AddServer("backup server", {});
    TfrmServers window(fixture.paths, fixture.store, fixture.prompts);
    window.resize(560, 360);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    cServersWindowControls c(window);
    c.servers->setCurrentRow(1); // after "backup server"
    QCOMPARE(window.SelectedServer(), QString("news.example.net"));
    if (inn.Configured()) {
        window.btnFetchGroupsClick();
        // Both kinds of prompt count as failure here, and the text of either ends up in the test's
        // message.
        QVERIFY2(fixture.prompts.errors.isEmpty() && fixture.prompts.messages.isEmpty(),
                 qPrintable(fixture.prompts.errors.join("|") + fixture.prompts.messages.join("|")));
    }
    // Types into the group filter and waits for the list to follow. Of the six stored names two
    // contain the text: the lofoten and the nature group under pictures.
    c.TypeAndWait("binaries.pictures");
    // Asks for more than 0 and not for an exact number, since a real server may carry other
    // groups. It also makes sure that row 0 exists for the click.
    QVERIFY(c.allGroups->model()->rowCount() > 0);
    cServersWindowControls::Click(c.allGroups, 0);
    QCoreApplication::processEvents();
    Save(window, "servers-window.png");
    window.reject();
}

void TestScreenshots::serverDialogs() {
    TfrmAddServer add;
    add.findChild<TEdit97*>("edtName")->setText("My news server");
    add.findChild<TEdit97*>("edtServer")->setText("news.example.net");
    // show and not exec: a modal loop would hold the test here until somebody closed the dialog.
    add.show();
    QVERIFY(QTest::qWaitForWindowExposed(&add));
    Save(add, "add-server.png");

    TfrmServerProperties properties;
    properties.SetValues("news.example.net", "119", true, "5000");
    properties.show();
    QVERIFY(QTest::qWaitForWindowExposed(&properties));
    Save(properties, "server-properties.png");
}

void TestScreenshots::downloadsBrowserAndViewer() {
    // Two real pictures and three files that are not pictures. The viewer's title further down
    // must count just the two. The sun stands at a different place in each so that they can be
    // told apart.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"Lofoten 2026 - Reine harbour.jpg", HarbourPicture(640, 400, 470)},
        {"Lofoten 2026 - midnight sun.jpg", HarbourPicture(480, 320, 120)},
        {"field recording - waves.ogg", std::string(183000, 'w')},
        {"trail map.pdf", std::string(61000, 'p')},
        {"readme.txt", "Photos from a week in Lofoten, June 2026.\n"},
    };
    cMainWindowFixture fixture;
    InnServer inn;
    std::unique_ptr<TfrmMain> window;
    if (inn.Configured()) {
        // Decoded the way a user gets them: posted, fetched, downloaded.
        const std::string group = inn.UniqueGroupName("shots");
        QVERIFY(inn.CreateGroup(group));
        InnFeeder feeder(inn);
        for (const auto& [name, data] : files) {
            // One part plus one for each full 60000 bytes: 183000 gives 4, 61000 gives 2, and the
            // short text 1.
            QVERIFY(PostUuencodedBinary(feeder, group, name, data, 1 + int(data.size() / 60000)));
        }
        fixture.AddServer("news.example.net", {group}, inn.Host(), std::to_string(inn.Port()));
        window = fixture.NewWindow();
        window->tbFetchHeadersClick();
        QTRY_VERIFY_WITH_TIMEOUT(!window->Fetching(), 20000);
        QCOMPARE(window->ListModel().rowCount(), int(files.size()));
        cMainWindowControls(*window).list->selectAll();
        window->tbDecodeClick();
        // The download is over when no queue is running any more; the wait allows a minute for it.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.queues.RunningCount(), 0, 60000);
    } else {
        for (const auto& [name, data] : files) {
            // The folder and the name are joined without a separator, so DecodeFolder has to end
            // with one.
            TempFolder::WriteFile(fixture.paths.DecodeFolder + name, data);
        }
        window = fixture.NewWindow();
    }
    // Late enough for both branches and still in time: the browser is created by the click further
    // down, after these are stored.
    fixture.WriteOption("BrowseWindow", "Width", "640");
    fixture.WriteOption("BrowseWindow", "Height", "250");
    fixture.WriteOption("BrowseWindowListView", "Column0_Width", "230");
    fixture.WriteOption("BrowseWindowListView", "Column1_Width", "175");
    fixture.WriteOption("BrowseWindowListView", "Column2_Width", "80");
    fixture.WriteOption("BrowseWindowListView", "Column3_Width", "130");
    cMainWindowControls(*window).Button("tbBrowseDownloads")->click();
    TfrmDownloadBrowser* browser = window->DownloadBrowser();
    QVERIFY(browser != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(browser));
    // The browser may need a moment to list the folder, so the count is tried again until it fits
    // or the time runs out.
    QTRY_COMPARE(browser->ListModel().rowCount(), int(files.size()));
    auto* list = browser->findChild<QTreeView*>("ListView");
    list->selectionModel()->select(list->model()->index(0, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->setFocus();
    QCoreApplication::processEvents();
    Save(*browser, "downloads-browser.png");

    // Opened from the list, as the user does: the title tells the picture's
    // place among the folder's pictures.
    list->selectionModel()->clearSelection();
    // Find gives the row for a file name, which keeps the test independent of how the browser
    // sorts.
    const QModelIndex harbour = list->model()->index(browser->ListModel().Find(files[0].first), 0);
    // The double click handler below takes no index, so the picture has to be both the current and
    // the selected row before it is called.
    list->selectionModel()->setCurrentIndex(harbour, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    browser->ListViewDblClick();
    TfrmFileViewer* viewer = nullptr;
    // The browser does not hand back the viewer it opens, so it is searched for among the
    // application's top-level windows. Hidden ones are passed over.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* shown = qobject_cast<TfrmFileViewer*>(widget); shown && shown->isVisible()) {
            viewer = shown;
        }
    }
    // If no viewer came up, the collected errors are the likeliest explanation and are printed
    // with the failure.
    QVERIFY2(viewer != nullptr, qPrintable(fixture.prompts.errors.join('|')));
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    // Five files lie in the folder, but the title must end in " of 2)". The position before it is
    // left open, as it depends on the order of the files.
    QVERIFY2(viewer->windowTitle().endsWith(" of 2)"), qPrintable(viewer->windowTitle()));
    // Saved with the title strip because the title is part of what the picture should show, and
    // dithered because the content is a photo with smooth gradients.
    SaveWithTitle(*viewer, "file-viewer.png", true);
    viewer->close();
    window->close();
}

// Supplies the main function and the QApplication without which no widget can be made. The moc
// include below belongs to the Q_OBJECT class defined in this source.
QTEST_MAIN(TestScreenshots)
#include "tst_Screenshots.moc"
