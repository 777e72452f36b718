// The downloads browser: types and icons, the files it hides, sorting,
// deleting, renaming, following the folder, opening files, its state in
// Options.ini, the main window's toggle and a file decoded by a download
// against the private news server.
#include "MainWindowFixture.h"
#include "OpenViewers.h"
#include "download/DownloadFolder.h"
#include "support/InnServer.h"
#include "ui/TDownloadListModel.h"
#include "ui/TfrmDownloadBrowser.h"
#include "ui/TfrmFileViewer.h"
#include "util/Utils.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QStatusBar>
#include <filesystem>

namespace {

// An upper limit, not a delay: the waits that use it end as soon as their condition holds.
constexpr int kDownloadTimeoutMs = 60000;

// A private program folder with fake prompts. The order of the members matters: paths is built
// from folder, so folder must come first. It is also destroyed last, after what refers to files in
// it.
struct cBrowserFixture {
    TempFolder folder;
    cAppPaths paths = cAppPaths::FromAppFolder(folder.Path());
    TFakeUserPrompts prompts;

    cBrowserFixture() { CreateWorkingFolders(paths); }

    // Joined without a separator because DecodeFolder already ends in one.
    std::string File(const std::string& name) const { return paths.DecodeFolder + name; }
    void Write(const std::string& name, const std::string& content = "x") const {
        TempFolder::WriteFile(File(name), content);
    }
    // A file of size bytes without writing them (a sparse file).
    bool WriteSized(const std::string& name, qint64 size) const {
        QFile file(QString::fromStdString(File(name)));
        // resize() runs only if the file could be opened. False means the file system refused, for
        // instance a size it does not support, and the caller can leave the large file out of its
        // checks.
        return file.open(QIODevice::WriteOnly) && file.resize(size);
    }
    void WriteOption(const std::string& section, const std::string& key, const std::string& value) {
        TIniFile ini(paths.OptionsINIFile);
        // In a helper, QVERIFY returns from the helper only. The test is marked as failed, but its
        // caller carries on.
        QVERIFY(ini.WriteString(section, key, value));
    }
    std::unique_ptr<TfrmDownloadBrowser> NewBrowser() {
        auto browser = std::make_unique<TfrmDownloadBrowser>(paths, prompts);
        // The tester is a child of the browser, which deletes it, so it watches the list for as
        // long as the browser lives.
        new QAbstractItemModelTester(&browser->ListModel(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     browser.get());
        return browser;
    }
};

QTreeView* ListOf(TfrmDownloadBrowser& browser) {
    return browser.findChild<QTreeView*>("ListView");
}

QStringList Captions(const TfrmDownloadBrowser& browser) {
    QStringList captions;
    for (int row = 0; row < browser.ListModel().rowCount(); ++row) {
        captions << browser.ListModel().Caption(row);
    }
    return captions;
}

// Replaces the selection with exactly the named rows. The last name also becomes the current row,
// which is where F2 and the visualRect() lookup in the tests act. An unknown name marks the test
// as failed and leaves the remaining names unselected.
void Select(TfrmDownloadBrowser& browser, const QStringList& names) {
    QTreeView* list = ListOf(browser);
    list->clearSelection();
    for (const QString& name : names) {
        const int row = browser.ListModel().Find(name.toStdString());
        QVERIFY2(row >= 0, qPrintable(name));
        list->selectionModel()->select(browser.ListModel().index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        list->selectionModel()->setCurrentIndex(browser.ListModel().index(row, 0),
                                                QItemSelectionModel::NoUpdate);
    }
}

// Sends a real click to the middle of the column's header: a column starting at 250 and 90 wide is
// hit at 295. The position must lie inside the visible header, so the browser has to be shown
// first.
void ClickHeader(TfrmDownloadBrowser& browser, int column) {
    QHeaderView* header = ListOf(browser)->header();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

class TestDownloadBrowser : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanup();
    void typeTable_data();
    void typeTable();
    void workFilesAreHidden();
    void sortsBySizeAndFlipsOnEveryClick();
    void sortStateIsKept();
    void deleteAsksAndRemovesExactlyTheSelectedRows();
    void shiftDeleteSaysItIsForGood();
    void folderWithoutAProgramToOpenIt();
    void failedDeleteKeepsItsRow();
    void renameInPlace();
    void followsTheFolder();
    void opensFilesInTheViewerOrWithTheDesktop();
    void viewerStepsThroughThePicturesInTheListsOrder();
    void mainWindowToggle();
    void decodedFileJoinsTheList();

  private:
    // The home of the trash for the whole run. It is shared by the tests and not emptied between
    // them, so a file name looked up there should be used by one test only.
    TempFolder data_;
};

void TestDownloadBrowser::initTestCase() {
    // Delete moves files to the trash; keep it in the test's folder.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data_.Path()));
}

// Runs after each test. Viewers are windows of their own and can outlast the browser that opened
// them, while several tests count them from zero.
void TestDownloadBrowser::cleanup() {
    for (TfrmFileViewer* viewer : OpenViewers()) {
        viewer->close();
    }
    // Carries out deletions that have only been scheduled, so that a closed viewer is not found
    // again by the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestDownloadBrowser::typeTable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("image");
    QTest::addColumn<QString>("type");
    // Upper and lower case make no difference, and only the last extension counts: archive.tar.gz
    // is a .gz file. An unknown extension is shown in lower case with " file" after it. Without an
    // extension only " file" is left, with its leading space.
    const struct {
        const char* name;
        int image;
        const char* type;
    } rows[] = {
        {"setup.EXE", 7, "Executable"},    {"run.bat", 7, "Executable"},
        {"clip.rm", 6, "RealPlayer file"}, {"live.RAM", 6, "RealPlayer file"},
        {"film.avi", 5, "Movie"},          {"trailer.mpeg", 5, "Movie"},
        {"show.mov", 5, "Movie"},          {"song.mp3", 4, "Sound"},
        {"list.m3u", 4, "Sound"},          {"PHOTO.JPG", 3, "Image"},
        {"photo.jpeg", 3, "Image"},        {"a.Gif", 3, "Image"},
        {"icon.ico", 3, "Image"},          {"shot.png", 3, "Image"},
        {"shot.webp", 3, "Image"},         {"old.bmp", 3, "Image"},
        {"x.zip", 2, "Archive"},           {"x.part1.rar", 2, "Archive"},
        {"notes.NFO", 1, "Text file"},     {"file_id.diz", 1, "Text file"},
        {"readme.txt", 1, "Text file"},    {"letter.DOC", 0, ".doc file"},
        {"archive.tar.gz", 0, ".gz file"}, {"README", 0, " file"},
    };
    for (const auto& row : rows) {
        QTest::newRow(row.name) << row.name << row.image << row.type;
    }
}

void TestDownloadBrowser::typeTable() {
    QFETCH(QString, name);
    QFETCH(int, image);
    QFETCH(QString, type);
    cBrowserFixture fixture;
    // Written before the browser is made, which reads the folder when it starts.
    fixture.Write(name.toStdString());
    auto browser = fixture.NewBrowser();
    const TDownloadListModel& model = browser->ListModel();
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0, TDownloadListModel::colFileName).data().toString(), name);
    QCOMPARE(model.index(0, 0).data(TDownloadListModel::ImageIndexRole).toInt(), image);
    QVERIFY(!model.index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(model.index(0, TDownloadListModel::colType).data().toString(), type);
}

void TestDownloadBrowser::workFilesAreHidden() {
    cBrowserFixture fixture;
    {
        auto empty = fixture.NewBrowser();
        QCOMPARE(empty->FileCountText(), " 0 file(s) present");
    }
    // The first four must stay hidden and the last two must show. kept.uue.txt ends in .txt, so
    // .uue in the middle of a name does not hide it.
    for (const std::string& name :
         std::vector<std::string>{"dnl123.uue", "X.UUE", DecoderTempFileName(0), ".directory",
                                  "kept.jpg", "kept.uue.txt"}) {
        fixture.Write(name);
    }
    // A folder is one entry of its own, first.
    QVERIFY(QDir().mkpath(QString::fromStdString(fixture.File("folder.jpg"))));
    auto browser = fixture.NewBrowser();
    QCOMPARE(Captions(*browser), (QStringList{"folder.jpg", "kept.jpg", "kept.uue.txt"}));
    // The folder is counted like a file: folder.jpg and the two kept files make 3.
    QCOMPARE(browser->FileCountText(), " 3 file(s) present");
    QCOMPARE(browser->BrowsedFolderText(),
             QString::fromStdString(StripBackSlash(fixture.paths.DecodeFolder)));

    // Handed over by a download, a work file still gets no row.
    fixture.Write("dnl7.uue");
    // Neither call may add a row: the first names a work file, the second a file that does not
    // exist. The count stays at 3.
    browser->AddFileToList(QString::fromStdString(fixture.File("dnl7.uue")));
    browser->AddFileToList(QString::fromStdString(fixture.File("missing.jpg")));
    QCOMPARE(browser->ListModel().rowCount(), 3);

    // The folder's name opens the folder.
    auto* label = browser->findChild<QLabel*>("lblBrowsedFolder");
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(fixture.prompts.openedUrls,
             QList<QUrl>{QUrl::fromLocalFile(browser->BrowsedFolderText())});
}

void TestDownloadBrowser::sortsBySizeAndFlipsOnEveryClick() {
    cBrowserFixture fixture;
    // The sizes are 921600, 2097152, 5 and 4294967296 bytes. The number in front of the unit would
    // mislead, as 900 KB is less than 2 MB. The names are lettered so that the order by name
    // differs from the order by size.
    fixture.Write("a-900KB.bin", std::string(900 * 1024, 'a'));
    fixture.Write("b-2MB.bin", std::string(2 * 1024 * 1024, 'b'));
    fixture.Write("c-5bytes.bin", "12345");
    // The shift is done in 64 bits, as 4 << 30 does not fit in an int. The result is one more than
    // the largest unsigned 32-bit value, so a size cut to 32 bits would read as 0.
    const bool sparse = fixture.WriteSized("d-4GB.iso", qint64{4} << 30);
    auto browser = fixture.NewBrowser();
    browser->show();
    // The clicks below go to positions in the header, which are reliable only once the window is
    // laid out and on screen.
    QVERIFY(QTest::qWaitForWindowExposed(browser.get()));
    QStringList bySize = {"c-5bytes.bin", "a-900KB.bin", "b-2MB.bin"};
    if (sparse) {
        bySize << "d-4GB.iso";
        const int row = browser->ListModel().Find("d-4GB.iso");
        QVERIFY(browser->ListModel()
                    .index(row, TDownloadListModel::colSize)
                    .data()
                    .toString()
                    .endsWith(QStringLiteral(" MB (4294967296 bytes)")));
    }
    QStringList bySizeDown = bySize;
    std::reverse(bySizeDown.begin(), bySizeDown.end());

    // Name ascending to start with; the first click on Size flips to
    // descending, the second back to ascending.
    ClickHeader(*browser, TDownloadListModel::colSize);
    QCOMPARE(Captions(*browser), bySizeDown);
    ClickHeader(*browser, TDownloadListModel::colSize);
    QCOMPARE(Captions(*browser), bySize);
    // A different column flips too instead of starting ascending.
    ClickHeader(*browser, TDownloadListModel::colFileName);
    QStringList byNameDown = bySize;
    std::sort(byNameDown.begin(), byNameDown.end(), std::greater<>());
    QCOMPARE(Captions(*browser), byNameDown);

    // A new file goes straight to its place.
    ClickHeader(*browser, TDownloadListModel::colSize);
    // 1000 bytes belong between 5 and 921600, hence index 1. A file simply added at the end would
    // fail here.
    fixture.Write("e-1KB.bin", std::string(1000, 'e'));
    browser->AddFileToList(QString::fromStdString(fixture.File("e-1KB.bin")));
    QCOMPARE(Captions(*browser).indexOf("e-1KB.bin"), 1);
    QCOMPARE(browser->FileCountText(),
             QStringLiteral(" %1 file(s) present").arg(bySize.size() + 1));
}

void TestDownloadBrowser::sortStateIsKept() {
    cBrowserFixture fixture;
    // 9 is no column of the list, so the browser falls back to the file name. Only the first
    // column has a stored width; the second takes its default of 90.
    fixture.WriteOption("BrowseWindow", "SortedColumn", "9");
    fixture.WriteOption("BrowseWindowListView", "Column0_Width", "250");
    {
        auto browser = fixture.NewBrowser();
        QCOMPARE(browser->ListModel().SortColumn(), TDownloadListModel::colFileName);
        QCOMPARE(ListOf(*browser)->header()->sectionSize(0), 250);
        QCOMPARE(ListOf(*browser)->header()->sectionSize(1), 90);
        // The first click turns ascending into descending, so the stored state must be the date
        // column with SortAscending false.
        browser->ListViewColumnClick(TDownloadListModel::colDate);
        browser->move(150, 120);
        browser->resize(500, 400);
    }
    // Read only after the block has ended the browser, which is when its state must be in the
    // file. The defaults given here differ from the expected values, so a missing key fails the
    // check as well.
    TIniFile ini(fixture.paths.OptionsINIFile);
    QCOMPARE(ini.ReadInteger("BrowseWindow", "SortedColumn", -1), 3);
    QCOMPARE(ini.ReadBool("BrowseWindow", "SortAscending", true), false);
    QCOMPARE(ini.ReadInteger("BrowseWindow", "Width", -1), 500);
    QCOMPARE(ini.ReadInteger("BrowseWindow", "Left", -1), 150);
    QCOMPARE(ini.ReadInteger("BrowseWindowListView", "Column0_Width", -1), 250);
    auto again = fixture.NewBrowser();
    QCOMPARE(again->ListModel().SortColumn(), TDownloadListModel::colDate);
    QVERIFY(!again->ListModel().SortAscending());
    QCOMPARE(again->size(), QSize(500, 400));
}

void TestDownloadBrowser::deleteAsksAndRemovesExactlyTheSelectedRows() {
    cBrowserFixture fixture;
    for (const char* name : {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"}) {
        fixture.Write(name);
    }
    auto browser = fixture.NewBrowser();
    browser->show();
    QTreeView* list = ListOf(*browser);

    // No: nothing changes.
    fixture.prompts.yesNoAnswer = false;
    // Every other row is selected on purpose. Removing a row moves those below it up, so a
    // deletion that went on with old row numbers would take 2.txt or 4.txt.
    Select(*browser, {"1.txt", "3.txt", "5.txt"});
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(fixture.prompts.questions,
             QStringList{"Are you certain you wish to delete these 3 files?"});
    QCOMPARE(fixture.prompts.warningCaptions, QStringList{"Delete Confirmation"});
    QCOMPARE(browser->ListModel().rowCount(), 5);

    fixture.prompts.yesNoAnswer = true;
    // The rows are not selected again: the refused question must have left the selection as it
    // was.
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(Captions(*browser), (QStringList{"2.txt", "4.txt"}));
    QCOMPARE(browser->FileCountText(), " 2 file(s) present");
    // They went to the trash, not away for good.
    for (const char* name : {"1.txt", "3.txt", "5.txt"}) {
        QVERIFY(!QFile::exists(QString::fromStdString(fixture.File(name))));
        // This is the folder set up in initTestCase. Being gone from the download folder alone
        // would not tell the trash from a final deletion.
        QVERIFY2(QFile::exists(QString::fromStdString(data_.Path() + "/Trash/files/") + name),
                 name);
    }
    QVERIFY(QFile::exists(QString::fromStdString(fixture.File("4.txt"))));

    Select(*browser, {"4.txt"});
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(fixture.prompts.questions.last(), "Are you certain you wish to delete '4.txt'?");
    QCOMPARE(Captions(*browser), QStringList{"2.txt"});

    // Nothing selected: no question.
    list->clearSelection();
    QTest::keyClick(list, Qt::Key_Delete);
    // The refused deletion, the confirmed one and that of 4.txt. The last key press adds none.
    QCOMPARE(fixture.prompts.questions.size(), 3);
    QVERIFY(fixture.prompts.errors.isEmpty());
}

void TestDownloadBrowser::failedDeleteKeepsItsRow() {
    cBrowserFixture fixture;
    fixture.Write("stays.jpg");
    fixture.Write("goes.jpg");
    auto browser = fixture.NewBrowser();
    // Behind the list's back the file became a folder that cannot be
    // unlinked (this holds for root too, unlike a missing permission).
    QVERIFY(QFile::remove(QString::fromStdString(fixture.File("stays.jpg"))));
    // The inner folder makes stays.jpg a folder with content, which removing a single file or an
    // empty folder cannot take away.
    QVERIFY(QDir().mkpath(QString::fromStdString(fixture.File("stays.jpg/inner"))));
    Select(*browser, {"stays.jpg", "goes.jpg"});
    browser->DeleteSelected(TfrmDownloadBrowser::TDeletion::ForGood);
    // A failure does not stop the rest: goes.jpg is deleted and loses its row, while stays.jpg
    // keeps its own and is named in the one error.
    QCOMPARE(Captions(*browser), QStringList{"stays.jpg"});
    QCOMPARE(fixture.prompts.errors, QStringList{"Unable to delete stays.jpg: Is a directory"});
    QCOMPARE(browser->FileCountText(), " 1 file(s) present");
}

// Shift+Delete asks a question that says the files are gone for good, and
// on Yes they are: none of them is in the trash.
void TestDownloadBrowser::shiftDeleteSaysItIsForGood() {
    cBrowserFixture fixture;
    for (const char* name : {"gone1.txt", "gone2.txt", "kept.txt"}) {
        fixture.Write(name);
    }
    auto browser = fixture.NewBrowser();
    browser->show();
    QTreeView* list = ListOf(*browser);
    fixture.prompts.yesNoAnswer = false;
    Select(*browser, {"gone1.txt"});
    // Shift must change the question itself, not only what happens afterwards: its text differs
    // from that of a plain Delete for one file as well as for several.
    QTest::keyClick(list, Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(fixture.prompts.questions,
             QStringList{"Are you certain you wish to delete 'gone1.txt' for good? It does not go "
                         "to the trash and cannot be restored."});
    QCOMPARE(browser->ListModel().rowCount(), 3);

    fixture.prompts.yesNoAnswer = true;
    Select(*browser, {"gone1.txt", "gone2.txt"});
    QTest::keyClick(list, Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(fixture.prompts.questions.last(),
             "Are you certain you wish to delete these 2 files for good? They do not go to the "
             "trash and cannot be restored.");
    QCOMPARE(fixture.prompts.warningCaptions.last(), "Delete Confirmation");
    QCOMPARE(Captions(*browser), QStringList{"kept.txt"});
    for (const char* name : {"gone1.txt", "gone2.txt"}) {
        QVERIFY(!QFile::exists(QString::fromStdString(fixture.File(name))));
        // Looks in the same trash folder where the plain Delete leaves its files, so a
        // Shift+Delete that still used the trash would be found out.
        QVERIFY(!QFile::exists(QString::fromStdString(data_.Path() + "/Trash/files/") + name));
    }
}

// A desktop without a file manager cannot open the folder: the user is
// told, where before nothing happened.
void TestDownloadBrowser::folderWithoutAProgramToOpenIt() {
    // Records the request through the base class and then reports failure, so the test sees both
    // that opening was tried and how a refusal is handled.
    struct cNoOpener : TFakeUserPrompts {
        bool OpenUrl(const QUrl& url) override {
            TFakeUserPrompts::OpenUrl(url);
            return false;
        }
    };
    cBrowserFixture fixture;
    cNoOpener prompts;
    TfrmDownloadBrowser browser(fixture.paths, prompts);
    browser.lblBrowsedFolderClick();
    QCOMPARE(prompts.openedUrls.size(), 1);
    QCOMPARE(prompts.messages,
             QStringList{QString("No program is set to open folders, so %1 cannot be shown.")
                             .arg(browser.BrowsedFolderText())});
    fixture.prompts.openedUrls.clear();
    // The counterpart: with the ordinary fake prompts the opening succeeds, and no message may
    // appear.
    TfrmDownloadBrowser opened(fixture.paths, fixture.prompts);
    opened.lblBrowsedFolderClick();
    QVERIFY(fixture.prompts.messages.isEmpty());
}

void TestDownloadBrowser::renameInPlace() {
    cBrowserFixture fixture;
    fixture.Write("a.txt", "a");
    fixture.Write("b.txt", "b");
    auto browser = fixture.NewBrowser();
    browser->show();
    QVERIFY(QTest::qWaitForWindowExposed(browser.get()));
    QTreeView* list = ListOf(*browser);
    // Renames as a user would: F2, a new text, Return. The checks inside return from the lambda
    // only, so after a failure the test goes on with its next step.
    const auto rename = [&](const QString& from, const QString& to) {
        Select(*browser, {from});
        QTest::keyClick(list, Qt::Key_F2);
        // The pointer turns null when the view deletes the editor. Waiting for that makes sure the
        // edit has really ended before the result is looked at.
        QPointer<QLineEdit> editor = list->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->setText(to);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(editor.isNull());
        // The Enter that ended the edit opens nothing, under either name.
        QCoreApplication::processEvents();
        QVERIFY(OpenViewers().isEmpty());
        QVERIFY(fixture.prompts.openedUrls.isEmpty());
    };

    // Refused by the file system: the name stays and the user is told why.
    rename("a.txt", "b.txt");
    QCOMPARE(Captions(*browser), (QStringList{"a.txt", "b.txt"}));
    QCOMPARE(fixture.prompts.errors, QStringList{"Unable to rename a.txt to b.txt: File exists"});
    QCOMPARE(TempFolder::ReadFile(fixture.File("b.txt")), "b");
    // A slash would turn the rename into a move to another folder, so the name is refused, with a
    // message of its own.
    rename("a.txt", "sub/c.txt");
    QCOMPARE(Captions(*browser), (QStringList{"a.txt", "b.txt"}));
    QCOMPARE(fixture.prompts.errors.size(), 2);
    QVERIFY(fixture.prompts.errors.last().contains("cannot be empty or contain \"/\""));

    // Done: the row takes the name and its place, the file its new name.
    // (a.txt is a text file: Enter on its row would open a viewer.)
    rename("a.txt", "c.JPG");
    QCOMPARE(Captions(*browser), (QStringList{"b.txt", "c.JPG"}));
    QCOMPARE(TempFolder::ReadFile(fixture.File("c.JPG")), "a");
    const int row = browser->ListModel().Find("c.JPG");
    // The type follows the new extension: the content is still the text "a", yet the row now
    // counts as an image.
    QCOMPARE(browser->ListModel().index(row, TDownloadListModel::colType).data().toString(),
             "Image");
    QCOMPARE(fixture.prompts.errors.size(), 2);
}

void TestDownloadBrowser::followsTheFolder() {
    cBrowserFixture fixture;
    fixture.Write("medium.bin", std::string(500, 'm'));
    auto browser = fixture.NewBrowser();
    browser->show();
    // One click is enough for descending, since the list starts out ascending by name.
    browser->ListViewColumnClick(TDownloadListModel::colSize); // size, descending

    // F5 reads the folder at once.
    fixture.Write("large.bin", std::string(900, 'l'));
    QTest::keyClick(ListOf(*browser), Qt::Key_F5);
    // Compared at once, because F5 has to do its reading before it returns. The changes further
    // down come through the folder watch and are waited for.
    QCOMPARE(Captions(*browser), (QStringList{"large.bin", "medium.bin"}));
    QCOMPARE(browser->FileCountText(), " 2 file(s) present");

    // Without F5 the list follows within a moment.
    fixture.Write("small.bin", std::string(10, 's'));
    QTRY_COMPARE(Captions(*browser), (QStringList{"large.bin", "medium.bin", "small.bin"}));
    QVERIFY(QFile::remove(QString::fromStdString(fixture.File("large.bin"))));
    // From 500 to 5 bytes, now below the 10 of small.bin. The row must take its new size and also
    // change places, although its name is the same.
    fixture.Write("medium.bin", std::string(5, 'm')); // rewritten smaller
    QTRY_COMPARE(Captions(*browser), (QStringList{"small.bin", "medium.bin"}));
    QCOMPARE(browser->FileCountText(), " 2 file(s) present");
}

void TestDownloadBrowser::opensFilesInTheViewerOrWithTheDesktop() {
    cBrowserFixture fixture;
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(QString::fromStdString(fixture.File("PIC.JPG")), "JPEG"));
    fixture.Write("notes.NFO", "hello\n");
    fixture.Write("x.zip", "PK");
    auto browser = fixture.NewBrowser();
    browser->show();
    QTreeView* list = ListOf(*browser);

    list->clearSelection();
    QTest::keyClick(list, Qt::Key_Return); // nothing selected: nothing opens
    QVERIFY(OpenViewers().isEmpty());
    QVERIFY(fixture.prompts.openedUrls.isEmpty());

    Select(*browser, {"PIC.JPG"});
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_COMPARE(OpenViewers().size(), 1);
    // With a single picture in the folder the title carries no position such as "(2 of 3)".
    QCOMPARE(OpenViewers().first()->windowTitle(), "Viewing PIC.JPG");

    Select(*browser, {"notes.NFO"});
    // Select has made the row current, so this is the place of notes.NFO on the screen.
    const QRect rect = list->visualRect(list->currentIndex());
    // As the desktop delivers it: a click, then the second press as a double click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTRY_COMPARE(OpenViewers().size(), 2);

    Select(*browser, {"x.zip"});
    // Key_Enter is the key on the keypad and Key_Return the main one; both must open the file. An
    // archive goes to the desktop, so the number of viewers stays at 2.
    QTest::keyClick(list, Qt::Key_Enter);
    QCOMPARE(OpenViewers().size(), 2);
    QCOMPARE(fixture.prompts.openedUrls,
             QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(fixture.File("x.zip")))});
    QVERIFY(fixture.prompts.errors.isEmpty());
}

// The viewer opened from the list steps through the folder's pictures in
// the order the list shows them, past the files that are no pictures.
void TestDownloadBrowser::viewerStepsThroughThePicturesInTheListsOrder() {
    cBrowserFixture fixture;
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    for (const char* name : {"a.png", "c.jpg", "e.bmp"}) {
        QVERIFY(picture.save(QString::fromStdString(fixture.File(name))));
    }
    // These two lie between the pictures in the order by name, so stepping must pass over them,
    // and they must not count in "of 3".
    fixture.Write("b.txt", "text");
    fixture.Write("d.zip", "PK");
    auto browser = fixture.NewBrowser();
    browser->show();
    browser->ListViewColumnClick(TDownloadListModel::colFileName); // by name, descending
    QCOMPARE(Captions(*browser), (QStringList{"e.bmp", "d.zip", "c.jpg", "b.txt", "a.png"}));
    Select(*browser, {"c.jpg"});
    QTest::keyClick(ListOf(*browser), Qt::Key_Return);
    QTRY_COMPARE(OpenViewers().size(), 1);
    TfrmFileViewer* viewer = OpenViewers().first();
    // Descending by name, the pictures are e.bmp, c.jpg and a.png, which makes c.jpg the second.
    QCOMPARE(viewer->windowTitle(), "Viewing c.jpg (2 of 3)");
    QTest::keyClick(viewer, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(viewer->windowTitle(), "Viewing a.png (3 of 3)");
    // Two steps back from the third picture: a.png to c.jpg, then past d.zip to e.bmp.
    QTest::keyClick(viewer, Qt::Key_P);
    QTest::keyClick(viewer, Qt::Key_P);
    QCOMPARE(viewer->windowTitle(), "Viewing e.bmp (1 of 3)");
    QVERIFY(fixture.prompts.errors.isEmpty());
}

void TestDownloadBrowser::mainWindowToggle() {
    cMainWindowFixture fixture;
    {
        auto window = fixture.NewWindow();
        QVERIFY(window->DownloadBrowser() == nullptr); // made on first use
        cMainWindowControls c(*window);
        QToolButton* toggle = c.Button("tbBrowseDownloads");
        toggle->click();
        TfrmDownloadBrowser* browser = window->DownloadBrowser();
        QVERIFY(browser != nullptr);
        QVERIFY(browser->isVisible());
        QVERIFY(browser->parent() == nullptr); // not kept in front of the main window

        browser->close(); // hides and releases the button
        QVERIFY(!browser->isVisible());
        QVERIFY(!toggle->isChecked());
        toggle->click();
        QCOMPARE(window->DownloadBrowser(), browser); // the same one again
        QVERIFY(browser->isVisible());
        toggle->click();
        QVERIFY(!browser->isVisible());
        // Shown again so that the browser is open when the main window closes. Closing hides it,
        // but the stored state must still say that it was visible.
        toggle->click();
        window->close();
        // The browser has no parent window, so it does not close with the main window by itself;
        // the main window has to see to it.
        QVERIFY(!browser->isVisible());
    }
    TIniFile ini(fixture.paths.OptionsINIFile);
    // Read after the block has destroyed the window. The default is false, so a missing key would
    // fail here. The last check of the test uses true as its default for the same reason.
    QVERIFY(ini.ReadBool("BrowseWindow", "LastVisibleState", false));
    QCOMPARE(ini.ReadInteger("BrowseWindow", "Width", -1), 409); // the browser's own keys

    auto again = fixture.NewWindow();
    QVERIFY(again->DownloadBrowser() != nullptr);
    QVERIFY(again->DownloadBrowser()->isVisible());
    QVERIFY(cMainWindowControls(*again).Button("tbBrowseDownloads")->isChecked());
    // The other order: the browser is closed first and the main window after it, so the stored
    // state must become false.
    again->DownloadBrowser()->close();
    again->close();
    QVERIFY(
        !TIniFile(fixture.paths.OptionsINIFile).ReadBool("BrowseWindow", "LastVisibleState", true));
}

void TestDownloadBrowser::decodedFileJoinsTheList() {
    InnServer inn;
    // Needs a real news server. Without one the test is reported as skipped, not as failed.
    if (!inn.Configured()) {
        QSKIP(InnServer::kSkipMessage);
    }
    // A name of its own keeps articles from other runs out of the group, which the count of one
    // row below depends on.
    const std::string group = inn.UniqueGroupName("browser");
    QVERIFY(inn.CreateGroup(group));
    InnFeeder feeder(inn);
    const std::string data(30000, 'z');
    // 30000 bytes spread over 3 articles, which the main list has to join into a single row.
    QVERIFY(PostUuencodedBinary(feeder, group, "decoded.jpg", data, 3));

    cMainWindowFixture fixture;
    fixture.AddServer("local", {group}, inn.Host(), std::to_string(inn.Port()));
    auto window = fixture.NewWindow();
    // Opened before the download starts, so the file has to reach a list that has already read its
    // folder.
    cMainWindowControls(*window).Button("tbBrowseDownloads")->click();
    TfrmDownloadBrowser* browser = window->DownloadBrowser();
    QVERIFY(browser != nullptr);
    QCOMPARE(browser->ListModel().rowCount(), 0);
    QStringList decoded;
    connect(&fixture.queues, &TDownloadQueues::FileDecoded,
            [&](const QString& path) { decoded << path; });

    window->tbFetchHeadersClick();
    QTRY_VERIFY_WITH_TIMEOUT(!window->Fetching(), kDownloadTimeoutMs);
    QCOMPARE(window->ListModel().rowCount(), 1);
    cMainWindowControls(*window).list->selectAll();
    window->tbDecodeClick();
    QTRY_COMPARE_WITH_TIMEOUT(decoded.size(), 1, kDownloadTimeoutMs);
    // Listed as soon as the worker handed it over, not only once the folder
    // settles, and only once.
    QCOMPARE(Captions(*browser), QStringList{"decoded.jpg"});
    // The row must hold the full size of 30000 bytes, not that of a file still being written.
    QCOMPARE(browser->ListModel().Row(0).File.Size, static_cast<int64_t>(data.size()));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.queues.RunningCount(), 0, kDownloadTimeoutMs);
    // Three settling times give the folder watch the chance to read the folder again. Were the
    // file added a second time by that, the next check would find two rows.
    QTest::qWait(3 * TfrmDownloadBrowser::kFolderSettleMs);
    QCOMPARE(Captions(*browser), QStringList{"decoded.jpg"});
    window->close();
}

QTEST_MAIN(TestDownloadBrowser)
#include "tst_DownloadBrowser.moc"
