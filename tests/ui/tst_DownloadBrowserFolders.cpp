// The downloads browser's folders (a job's folder): one entry with the size
// of its files, opened with Enter or a double click, left by the breadcrumb
// or Backspace and never above the download folder; renamed and deleted as
// files are.
#include "FakeUserPrompts.h"
#include "download/DownloadFolder.h"
#include "support/TempFolder.h"
#include "ui/TDownloadListModel.h"
#include "ui/TfrmDownloadBrowser.h"
#include "util/AppPaths.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTreeView>
#include <filesystem>

namespace {

// Drives a real TfrmDownloadBrowser over a temporary download folder and compares its list, its
// place and its texts with what is on disk. Each test writes files through its own cFolderFixture
// first, then builds the browser, since files written later are announced with AddFileToList.
// Captions, Select and Cell reach the entries by name, so no test depends on a row number. The
// browser is declared after the fixture and so goes before the paths, prompts and folder it was
// built with. The trash is the one place the tests share.
struct cFolderFixture {
    TempFolder folder;
    cAppPaths paths = cAppPaths::FromAppFolder(folder.Path());
    TFakeUserPrompts prompts;

    cFolderFixture() { CreateWorkingFolders(paths); }

    // Plain joining, so DecodeFolder has to end with a slash and the name is relative to it.
    std::string File(const std::string& name) const { return paths.DecodeFolder + name; }
    // The parent folders are made first, so "holiday/extra/notes.nfo" needs no setup of its own.
    // The content is just the letter x repeated, which lets a test check both size and bytes.
    void Write(const std::string& name, size_t size) const {
        std::filesystem::create_directories(std::filesystem::path(File(name)).parent_path());
        TempFolder::WriteFile(File(name), std::string(size, 'x'));
    }
    std::unique_ptr<TfrmDownloadBrowser> NewBrowser() {
        auto browser = std::make_unique<TfrmDownloadBrowser>(paths, prompts);
        // The tester checks the model's signals and indexes on every change and reports a breach
        // as a test failure. The browser is its parent and deletes it.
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

// Makes the row both current and selected, the state the key presses and ListViewDblClick start
// from. Find gives a negative row for a name that is not listed.
void Select(TfrmDownloadBrowser& browser, const QString& name) {
    QTreeView* list = ListOf(browser);
    list->clearSelection();
    const int row = browser.ListModel().Find(name.toStdString());
    QVERIFY2(row >= 0, qPrintable(name));
    list->selectionModel()->setCurrentIndex(browser.ListModel().index(row, 0),
                                            QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
}

// SortRole gives the size as a bare number, where the default role gives the cell's display value.
QVariant Cell(const TfrmDownloadBrowser& browser, const QString& name, int column,
              int role = Qt::DisplayRole) {
    const int row = browser.ListModel().Find(name.toStdString());
    return browser.ListModel().index(row, column).data(role);
}

} // namespace

// Qt Test runs initTestCase once before the other slots, so the trash is redirected before a
// browser exists.
class TestDownloadBrowserFolders : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void folderIsOneEntryOpenedAndLeft();
    void foldersAreRenamedAndDeletedAsFiles();
    void aFileDecodedIntoAFolderGrowsItsEntry();

  private:
    // A member and not a local, because the trash in it must last until the deletion test looks
    // inside.
    TempFolder data_;
};

void TestDownloadBrowserFolders::initTestCase() {
    // The trash of a folder of the test's own.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data_.Path()));
}

void TestDownloadBrowserFolders::folderIsOneEntryOpenedAndLeft() {
    cFolderFixture fixture;
    fixture.Write("a.txt", 1000);
    fixture.Write("holiday/holiday.part1.rar", 300);
    fixture.Write("holiday/extra/notes.nfo", 200);
    fixture.Write("holiday/dnl1.uue", 5000); // a work file adds nothing
    fixture.Write(".hidden/secret.bin", 10);
    // A link to a folder elsewhere is no way out of the download folder.
    std::filesystem::create_directory_symlink(fixture.folder.Path(), fixture.File("outside"));
    auto browser = fixture.NewBrowser();
    browser->show();
    QTreeView* list = ListOf(*browser);

    // The hidden folder and the link are on disk too, but neither may be listed.
    QCOMPARE(Captions(*browser), (QStringList{"holiday", "a.txt"})); // folders first
    // 300 for the archive plus 200 for the file one level deeper makes 500; the 5000 of dnl1.uue
    // are left out.
    QCOMPARE(Cell(*browser, "holiday", TDownloadListModel::colSize, TDownloadListModel::SortRole)
                 .toLongLong(),
             500);
    QCOMPARE(Cell(*browser, "holiday", TDownloadListModel::colType).toString(), QString("Folder"));
    QVERIFY(!Cell(*browser, "holiday", 0, Qt::DecorationRole).isNull());
    QVERIFY(browser->BreadcrumbText().isEmpty());
    // Folders stay first when the size sort flips.
    browser->ListViewColumnClick(TDownloadListModel::colSize);
    // With 500 against 1000, a sort by size alone would put a.txt first in one of the two
    // directions.
    browser->ListViewColumnClick(TDownloadListModel::colSize);
    QCOMPARE(Captions(*browser), (QStringList{"holiday", "a.txt"}));

    Select(*browser, "holiday");
    QTest::keyClick(list, Qt::Key_Return);
    // Subfolder is relative to the download folder and ends with a slash; at the top it is empty.
    QCOMPARE(browser->Subfolder(), std::string("holiday/"));
    QCOMPARE(Captions(*browser), (QStringList{"extra", "holiday.part1.rar"}));
    const QString root = QDir(QString::fromStdString(fixture.paths.DecodeFolder)).dirName();
    QCOMPARE(browser->BreadcrumbText(), root + " \u203a holiday");
    QVERIFY(browser->BrowsedFolderText().endsWith("/holiday"));

    // A double click goes further down; a link of the breadcrumb back.
    Select(*browser, "extra");
    browser->ListViewDblClick();
    QCOMPARE(browser->Subfolder(), std::string("holiday/extra/"));
    QCOMPARE(Captions(*browser), QStringList{"notes.nfo"});
    auto* breadcrumb = browser->findChild<QLabel*>("lblBreadcrumb");
    // The link's number is the depth below the download folder: from "holiday/extra/", 1 leads to
    // "holiday/".
    QVERIFY(breadcrumb->text().contains("href=\"1\""));
    emit breadcrumb->linkActivated("1");
    QCOMPARE(browser->Subfolder(), std::string("holiday/"));

    // Backspace goes up, onto the folder just left; never above the top.
    QTest::keyClick(list, Qt::Key_Backspace);
    QCOMPARE(browser->Subfolder(), std::string());
    QCOMPARE(list->currentIndex().row(), browser->ListModel().Find("holiday"));
    QTest::keyClick(list, Qt::Key_Backspace);
    browser->GoUp();
    QCOMPARE(browser->Subfolder(), std::string());
    // OpenFolder takes the name of one entry. The parent and a path of two steps are both ignored,
    // although "holiday/extra" exists.
    browser->OpenFolder("..");
    browser->OpenFolder("holiday/extra");
    QCOMPARE(browser->Subfolder(), std::string());
    QCOMPARE(Captions(*browser), (QStringList{"holiday", "a.txt"}));

    // A browsed folder removed meanwhile: the list shows the one above.
    browser->OpenFolder("holiday");
    std::filesystem::remove_all(fixture.File("holiday"));
    browser->RefreshFileList();
    QCOMPARE(browser->Subfolder(), std::string());
    QCOMPARE(Captions(*browser), QStringList{"a.txt"});
}

void TestDownloadBrowserFolders::foldersAreRenamedAndDeletedAsFiles() {
    cFolderFixture fixture;
    fixture.Write("holiday/a.rar", 10);
    fixture.Write("trip/b.rar", 10);
    fixture.Write("taken/c.rar", 10);
    auto browser = fixture.NewBrowser();
    browser->show();
    QVERIFY(QTest::qWaitForWindowExposed(browser.get()));
    QTreeView* list = ListOf(*browser);
    // Renames through the list's own inline editor. The view deletes that editor later, from the
    // event loop, so the wait for the null pointer keeps the next call from finding the old one.
    const auto rename = [&](const QString& from, const QString& to) {
        Select(*browser, from);
        QTest::keyClick(list, Qt::Key_F2);
        QPointer<QLineEdit> editor = list->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->setText(to);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(editor.isNull());
    };
    // "taken" already exists, so the rename is refused with one error and "holiday" keeps its name
    // for the next attempt.
    rename("holiday", "taken");
    QCOMPARE(fixture.prompts.errors.size(), 1);
    QVERIFY(fixture.prompts.errors[0].contains("Unable to rename holiday to taken"));
    rename("holiday", "summer");
    QCOMPARE(Captions(*browser), (QStringList{"summer", "taken", "trip"}));
    QCOMPARE(TempFolder::ReadFile(fixture.File("summer/a.rar")), std::string(10, 'x'));
    // The Enter that ended the edit did not open the folder.
    QCOMPARE(browser->Subfolder(), std::string());

    // Delete: to the trash, with its files.
    Select(*browser, "summer");
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(fixture.prompts.questions.last(),
             QString("Are you certain you wish to delete 'summer'?"));
    QCOMPARE(Captions(*browser), (QStringList{"taken", "trip"}));
    QVERIFY(!QFile::exists(QString::fromStdString(fixture.File("summer"))));
    // Trashed entries lie under Trash/files in the data folder that initTestCase set.
    QVERIFY(QFile::exists(QString::fromStdString(data_.Path() + "/Trash/files/summer/a.rar")));
    // Shift+Delete: away for good.
    Select(*browser, "trip");
    QTest::keyClick(list, Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(Captions(*browser), QStringList{"taken"});
    QVERIFY(!QFile::exists(QString::fromStdString(fixture.File("trip"))));
    QVERIFY(!QFile::exists(QString::fromStdString(data_.Path() + "/Trash/files/trip")));
    // Still the one error of the refused rename, so neither deletion reported another.
    QCOMPARE(fixture.prompts.errors.size(), 1);
}

void TestDownloadBrowserFolders::aFileDecodedIntoAFolderGrowsItsEntry() {
    cFolderFixture fixture;
    fixture.Write("job/one.bin", 100);
    auto browser = fixture.NewBrowser();
    fixture.Write("job/two.bin", 50);
    // The file lies in a folder already listed, so no second entry appears; the size of "job" goes
    // from 100 to 150.
    browser->AddFileToList(QString::fromStdString(fixture.File("job/two.bin")));
    QCOMPARE(Captions(*browser), QStringList{"job"});
    QCOMPARE(Cell(*browser, "job", TDownloadListModel::colSize, TDownloadListModel::SortRole)
                 .toLongLong(),
             150);
    // Inside the folder, a file decoded into the download folder itself
    // is not one of the list's.
    browser->OpenFolder("job");
    fixture.Write("loose.bin", 5);
    browser->AddFileToList(QString::fromStdString(fixture.File("loose.bin")));
    QCOMPARE(Captions(*browser), (QStringList{"one.bin", "two.bin"}));
    fixture.Write("job/three.bin", 5);
    browser->AddFileToList(QString::fromStdString(fixture.File("job/three.bin")));
    // The new file takes its sorted place between the two others instead of the end.
    QCOMPARE(Captions(*browser), (QStringList{"one.bin", "three.bin", "two.bin"}));
}

// Supplies main with the QApplication that widgets need. The moc file is included below because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestDownloadBrowserFolders)
#include "tst_DownloadBrowserFolders.moc"
