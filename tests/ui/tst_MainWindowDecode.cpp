// "Decode selected" from the main window to the file on disk: a binary
// fetched from the private news server, queued twice on the same server
// (one worker, one window), decoded into the download folder. Skipped
// without HZ_NNTP_HOST, and in a build without the download window.
#include "MainWindowFixture.h"
#include "support/InnServer.h"

#if __has_include("ui/TfrmDownload.h")
#include "ui/TfrmDownload.h"
#define HZ_HAVE_DOWNLOAD_WINDOW 1
#endif

#include <QSignalSpy>
#include <random>

class TestMainWindowDecode : public QObject {
    Q_OBJECT

  private slots:
    void decodeSelectedWritesTheFile();
};

void TestMainWindowDecode::decodeSelectedWritesTheFile() {
#ifndef HZ_HAVE_DOWNLOAD_WINDOW
    QSKIP("the download window is not part of this build yet");
#else
    InnServer inn;
    if (!inn.Configured()) {
        QSKIP(InnServer::kSkipMessage);
    }
    const std::string group = inn.UniqueGroupName("mainwindecode");
    QVERIFY(inn.CreateGroup(group));
    std::mt19937 random(7);
    std::string data(20000, '\0');
    for (char& c : data) {
        c = static_cast<char>(random() & 0xff);
    }
    InnFeeder feeder(inn);
    QVERIFY(PostUuencodedBinary(feeder, group, "photo.bin", data, 3, "", {2, 3, 1}));

    cMainWindowFixture fixture;
    fixture.AddServer("inn", {group}, inn.Host(), std::to_string(inn.Port()));
    auto window = fixture.NewWindow();
    cMainWindowControls c(*window);
    window->tbFetchHeadersClick();
    QTRY_VERIFY_WITH_TIMEOUT(!window->Fetching(), 20000);
    QCOMPARE(c.Captions(), QStringList{"photo.bin (1/3)"});
    c.list->selectAll();
    QSignalSpy started(&fixture.queues, &TDownloadQueues::WorkerStarted);
    c.Button("tbDecode")->click();
    QVERIFY(fixture.queues.Window("inn") != nullptr);
    window->tbDecodeClick(); // joins the running queue: still one worker
    QCOMPARE(started.size(), 1);
    QCOMPARE(fixture.queues.RunningCount(), 1);

    const std::string path = fixture.paths.DecodeFolder + "photo.bin";
    QTRY_VERIFY_WITH_TIMEOUT(fixture.queues.RunningCount() == 0, 30000);
    QCOMPARE(TempFolder::ReadFile(path), data);
    QVERIFY2(fixture.prompts.errors.isEmpty(), qPrintable(fixture.prompts.errors.join("|")));
    // The main list is left as it was.
    QCOMPARE(c.list->model()->rowCount(), 1);
    QVERIFY(window->close());
#endif
}

QTEST_MAIN(TestMainWindowDecode)
#include "tst_MainWindowDecode.moc"
