// The main window's NZB commands: "Save as NZB..." writes the selected rows
// in the list's order; "Open NZB..." and a dropped file queue an NZB's files
// on the chosen server, whose download window lists their subjects; faults
// are shown, not queued.
#include "MainWindowFixture.h"
#include "download/TDownloadQueue.h"
#include "nzb/NzbReader.h"
#include "nzb/NzbWriter.h"
#include "support/ScriptedPeer.h"
#include "ui/TfrmDownload.h"

#include <QFileInfo>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>

// Each slot builds its own fixture and window, so the slots share no state and can run alone. NZB
// input is written into fixture.folder, and the outcome is read back from the recorded prompts,
// the status text and the queue's rows.
class TestMainWindowNzb : public QObject {
    Q_OBJECT

  private slots:
    void saveAsNzbWritesTheSelectedRows();
    void openNzbQueuesOnTheChosenServer();
    void faultyNzbFilesAreShownNotQueued();
};

namespace {

// The sample rows with an id and a size per part; "gamma" lacks one id.
std::vector<cBinaryRow> RowsWithIds() {
    std::vector<cBinaryRow> rows = SampleRows();
    for (cBinaryRow& row : rows) {
        const bool gamma = row.Caption == "gamma.jpg (1/2)";
        for (int64_t number : row.Info.ArticleNumbers) {
            // The missing id is stored as an empty string rather than skipped, so MessageIds stays
            // in step with ArticleNumbers, index for index.
            const bool lacking = gamma && number == row.Info.ArticleNumbers.back();
            row.Info.MessageIds.push_back(lacking ? std::string()
                                                  : "<" + std::to_string(number) + "@example.com>");
            row.Info.PartSizes.push_back(static_cast<int32_t>(number * 10));
        }
    }
    return rows;
}

std::string TwoFileNzb() {
    cNzbFile first;
    first.Subject = "first \"a.bin\" yEnc (1/2)";
    first.Groups = {"alt.binaries.nzb"};
    // Part 2 stands before part 1 here, while the queued row is expected to hold a1 before a2: the
    // part numbers must decide, not the order of the list.
    first.Segments = {{100, 2, "a2@x"}, {100, 1, "a1@x"}};
    cNzbFile second = first;
    // The ampersand here and the quotes in the first subject are special in XML, so they come back
    // unchanged only if writing and reading agree on their escaping.
    second.Subject = "second & last (1/1)";
    second.Segments = {{50, 1, "b1@x"}};
    return NzbDocument({first, second});
}

} // namespace

void TestMainWindowNzb::saveAsNzbWritesTheSelectedRows() {
    cMainWindowFixture fixture;
    fixture.AddServer("alpha", {"alt.a"});
    auto window = fixture.NewWindow();
    cMainWindowControls c(*window);
    fixture.FillList(*window, RowsWithIds());
    QAction* save = c.Action("mnuFile_SaveNzb");
    QVERIFY(!save->isEnabled());
    QVERIFY(c.list->actions().contains(save));
    QCOMPARE(c.list->contextMenuPolicy(), Qt::ActionsContextMenu);

    c.list->selectAll();
    QVERIFY(save->isEnabled());
    fixture.prompts.saveFileName = QString::fromStdString(fixture.folder / "chosen");
    save->trigger();
    // The dialog starts in the download folder, named after the first row's file.
    const QString firstFile = c.Captions().first().section(QLatin1Char('.'), 0, 0);
    QCOMPARE(fixture.prompts.saveStartPaths,
             QStringList{QString::fromStdString(fixture.paths.DecodeFolder) + firstFile + ".nzb"});

    // The extension is added; the row lacking an id is named, the others
    // are written top to bottom.
    QCOMPARE(fixture.prompts.errors.size(), 1);
    QVERIFY(fixture.prompts.errors[0].contains("gamma.jpg (1/2)"));
    std::vector<cNzbFile> files;
    std::string error;
    QVERIFY2(ReadNzbFile(fixture.folder / "chosen.nzb", files, error), error.c_str());
    QStringList subjects;
    for (const cNzbFile& file : files) {
        subjects << QString::fromStdString(file.Subject);
        QCOMPARE(file.Groups, std::vector<std::string>{"alt.a"});
    }
    QStringList expected = c.Captions();
    expected.removeAll("gamma.jpg (1/2)");
    QCOMPARE(subjects, expected);
    const cNzbFile& alpha = files[static_cast<size_t>(subjects.indexOf("ALPHA.jpg (1/3)"))];
    QCOMPARE(alpha.Segments, (std::vector<cNzbSegment>{{410, 1, "41@example.com"},
                                                       {420, 2, "42@example.com"},
                                                       {430, 3, "43@example.com"}}));
    QCOMPARE(window->StatusText(), QString(" 3 binaries saved to chosen.nzb"));

    // Cancelling the dialog writes nothing.
    fixture.prompts.saveFileName.clear();
    save->trigger();
    QCOMPARE(window->StatusText(), QString(" 3 binaries saved to chosen.nzb"));
}

void TestMainWindowNzb::openNzbQueuesOnTheChosenServer() {
    // A server that accepts and stays silent: the worker waits for its
    // greeting, and the queue stays as it was filled.
    ScriptedPeer silent;
    QVERIFY(silent.Start());
    cMainWindowFixture fixture;
    fixture.AddServer("silent", {"alt.test"}, "127.0.0.1", std::to_string(silent.Port()));
    auto window = fixture.NewWindow();
    cMainWindowControls c(*window);
    const std::string path = fixture.folder / "two.nzb";
    TempFolder::WriteFile(path, TwoFileNzb());

    fixture.prompts.openFileName = QString::fromStdString(path);
    c.Action("mnuFile_OpenNzb")->trigger();
    TfrmDownload* queue = fixture.queues.Window("silent");
    QVERIFY(queue != nullptr);
    std::vector<cQueuedBinary> rows = queue->QueuedRows();
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].Subject, std::string("first \"a.bin\" yEnc (1/2)"));
    QCOMPARE(rows[0].Newsgroup, std::string("alt.binaries.nzb"));
    QCOMPARE(rows[0].Info.MessageIds.ToVector(), (std::vector<std::string>{"<a1@x>", "<a2@x>"}));
    QCOMPARE(rows[1].Subject, std::string("second & last (1/1)"));
    QCOMPARE(window->StatusText(), QString(" 2 files of two.nzb queued on silent"));
    // The NZB file is one job, in a folder named after it.
    QCOMPARE(queue->Queue().Jobs().size(), size_t(1));
    QCOMPARE(queue->Queue().Jobs()[0].Name, std::string("two"));
    QCOMPARE(rows[0].Folder, std::string("two"));
    QVERIFY(QFileInfo(QString::fromStdString(fixture.paths.DecodeFolder + "two")).isDir());

    // A dropped NZB file joins the same queue; other files are not taken.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path)),
                  QUrl::fromLocalFile(QString::fromStdString(fixture.folder / "notes.txt"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    QCOMPARE(queue->QueuedCount(), 4);
    // Dropped again, it is a second job in a folder of its own.
    QCOMPARE(queue->Queue().Jobs().size(), size_t(2));
    QCOMPARE(queue->Queue().Jobs()[1].Folder, std::string("two (2)"));
    QMimeData other;
    other.setUrls({QUrl::fromLocalFile(QString::fromStdString(fixture.folder / "notes.txt"))});
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    refused.setAccepted(false);
    QApplication::sendEvent(window.get(), &refused);
    QVERIFY(!refused.isAccepted());
    QVERIFY2(fixture.prompts.errors.isEmpty(), qPrintable(fixture.prompts.errors.join("|")));
    fixture.queues.StopAll();
}

void TestMainWindowNzb::faultyNzbFilesAreShownNotQueued() {
    cMainWindowFixture fixture;
    fixture.AddServer("alpha", {"alt.a"});
    auto window = fixture.NewWindow();
    const std::string broken = fixture.folder / "broken.nzb";
    TempFolder::WriteFile(broken, "<?xml version=\"1.0\"?>\n<nzb>\n <file>\n</nzb>\n");
    const std::string good = fixture.folder / "good.nzb";
    TempFolder::WriteFile(good, TwoFileNzb());
    // The spy is set up before the first file is opened, so its final count of 0 covers the
    // broken, the absent and the good file.
    QSignalSpy started(&fixture.queues, &TDownloadQueues::WorkerStarted);

    window->OpenNzbFile(QString::fromStdString(broken));
    window->OpenNzbFile(QString::fromStdString(fixture.folder / "absent.nzb"));
    QCOMPARE(fixture.prompts.errors.size(), 2);
    QVERIFY2(fixture.prompts.errors[0].startsWith("Malformed NZB file (line 4, column"),
             qPrintable(fixture.prompts.errors[0]));
    QVERIFY2(fixture.prompts.errors[1].contains("absent.nzb"),
             qPrintable(fixture.prompts.errors[1]));

    // No server chosen: nothing to queue on.
    fixture.store.DeleteServer("alpha");
    window->FillServersCombo();
    QVERIFY(window->SelectedServer().isEmpty());
    // This file is well formed, which leaves the missing server as the reason for the third error.
    window->OpenNzbFile(QString::fromStdString(good));
    QCOMPARE(fixture.prompts.errors.size(), 3);
    QVERIFY(fixture.prompts.errors[2].contains("Choose the server"));
    QCOMPARE(started.size(), 0);
}

QTEST_MAIN(TestMainWindowNzb)
#include "tst_MainWindowNzb.moc"
