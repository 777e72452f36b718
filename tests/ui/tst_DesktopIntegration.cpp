// The main window's place on the desktop: files handed to the program are
// queued on the chosen server, or on the one the user picks; the watch
// folder queues what settles in it; the tray icon's menu and tooltip; the
// state a job-end notice tells.
#include "MainWindowFixture.h"
#include "desktop/TDesktopNotifier.h"
#include "desktop/TSingleInstance.h"
#include "desktop/TWatchFolder.h"
#include "nzb/NzbWriter.h"
#include "support/ScriptedPeer.h"
#include "ui/TDesktopIntegration.h"
#include "ui/TTrayIcon.h"
#include "ui/TfrmDownload.h"

#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>

class TestDesktopIntegration : public QObject {
    Q_OBJECT

  private slots:
    void filesGoToTheChosenServer();
    void withNoServerChosenTheUserPicksOne();
    void secondStartsFileIsQueuedHere();
    void watchFolderQueuesSettledFilesOnTheChosenServer();
    void trayMenuShowsAndQuits();
    void pauseAllAndResumeAllActOnEveryQueue();
    void queueEndStates();
    void noNoticeOnceTheWindowCloses();
};

namespace {

// One file with one segment is enough to make one queue entry. The subject is carried over to that
// entry, which is how a test recognises its file in the queue.
std::string OneFileNzb(const std::string& subject) {
    cNzbFile file;
    file.Subject = subject;
    file.Groups = {"alt.binaries.nzb"};
    file.Segments = {{100, 1, "a1@x"}};
    return NzbDocument({file});
}

// The result goes on working with the fixture and the window after this call, so both must outlive
// it. The tests declare it after them, which destroys it first.
std::unique_ptr<TDesktopIntegration> Integrate(cMainWindowFixture& fixture, TfrmMain& window) {
    return std::make_unique<TDesktopIntegration>(fixture.paths, fixture.store, fixture.queues,
                                                 window, fixture.prompts, nullptr);
}

} // namespace

void TestDesktopIntegration::filesGoToTheChosenServer() {
    // Silent servers: their workers wait for a greeting, the queues stay.
    ScriptedPeer silent;
    QVERIFY(silent.Start());
    cMainWindowFixture fixture;
    // Servers have to be added before the window is made: the window chooses its server at that
    // point and stays without one if there is none.
    fixture.AddServer("one", {"alt.a"}, "127.0.0.1", std::to_string(silent.Port()));
    fixture.AddServer("two", {"alt.b"}, "127.0.0.1", std::to_string(silent.Port()));
    auto window = fixture.NewWindow();
    auto desktop = Integrate(fixture, *window);
    const std::string first = fixture.folder / "first.nzb";
    const std::string second = fixture.folder / "second.nzb";
    TempFolder::WriteFile(first, OneFileNzb("first (1/1)"));
    TempFolder::WriteFile(second, OneFileNzb("second (1/1)"));
    // Taken from the window, so the test does not depend on which of the two servers is chosen at
    // the start.
    const std::string chosen = window->SelectedServer().toStdString();
    QVERIFY(!chosen.empty());

    // Both files go in by one call and land in one queue. As a server is already chosen, no
    // question may come up.
    desktop->OpenFiles({QString::fromStdString(first), QString::fromStdString(second)});
    QVERIFY(fixture.prompts.choiceQuestions.isEmpty());
    TfrmDownload* queue = fixture.queues.Window(chosen);
    QVERIFY(queue != nullptr);
    QCOMPARE(queue->QueuedCount(), 2);
    QVERIFY(window->isVisible());
    // The status text names the last file handed in, and may arrive a moment later than the queue
    // entries, so it is waited for.
    QTRY_VERIFY(
        window->StatusText().contains("second.nzb queued on " + QString::fromStdString(chosen)));
    QVERIFY2(fixture.prompts.errors.isEmpty(), qPrintable(fixture.prompts.errors.join("|")));
    // The workers are still waiting for a greeting that does not come, so they are stopped here,
    // while the objects they work with exist.
    fixture.queues.StopAll();
}

// Goes through no server, one server and two servers with the same window. The window has no
// chosen server throughout, because it was made before any was added. The prompts add up over the
// test, so the later counts include the earlier calls.
void TestDesktopIntegration::withNoServerChosenTheUserPicksOne() {
    ScriptedPeer silent;
    QVERIFY(silent.Start());
    cMainWindowFixture fixture;
    auto window = fixture.NewWindow(); // made with no server: none is chosen
    auto desktop = Integrate(fixture, *window);
    const QString nzb = QString::fromStdString(fixture.folder / "a.nzb");
    TempFolder::WriteFile(nzb.toStdString(), OneFileNzb("a (1/1)"));

    desktop->OpenFiles({nzb});
    QCOMPARE(fixture.prompts.errors.size(), 1);
    QVERIFY(fixture.prompts.errors[0].contains("Add a news server"));

    fixture.AddServer("only", {}, "127.0.0.1", std::to_string(silent.Port()));
    desktop->OpenFiles({nzb});
    QVERIFY(fixture.prompts.choiceQuestions.isEmpty()); // the only one, without asking
    QVERIFY(fixture.queues.Window("only") != nullptr);

    fixture.AddServer("other", {}, "127.0.0.1", std::to_string(silent.Port()));
    // No answer has been set for the fake prompt yet, which counts as cancelling: the question is
    // recorded, but nothing is queued.
    desktop->OpenFiles({nzb, nzb}); // cancelled
    QCOMPARE(fixture.prompts.choiceQuestions.size(), 1);
    QCOMPARE(fixture.prompts.choiceItems[0], QStringList({"only", "other"}));
    QVERIFY(fixture.queues.Window("other") == nullptr);

    fixture.prompts.choiceAnswer = "other";
    desktop->OpenFiles({nzb, nzb});
    // The two are the cancelled question and this one. Asking per file would have made it three.
    QCOMPARE(fixture.prompts.choiceQuestions.size(), 2); // once for both files
    QVERIFY(fixture.queues.Window("other") != nullptr);
    // The same file handed in twice gives two entries; duplicates are not merged.
    QCOMPARE(fixture.queues.Window("other")->QueuedCount(), 2);
    // Still the one error from the call made without a server.
    QCOMPARE(fixture.prompts.errors.size(), 1);
    fixture.queues.StopAll();
}

// This process is the running program, wired as main() wires it; a second
// process (the probe, claiming the same store as the program does at start)
// hands it an NZB file.
void TestDesktopIntegration::secondStartsFileIsQueuedHere() {
    ScriptedPeer silent;
    QVERIFY(silent.Start());
    cMainWindowFixture fixture;
    fixture.AddServer("one", {"alt.a"}, "127.0.0.1", std::to_string(silent.Port()));
    auto window = fixture.NewWindow();
    auto desktop = Integrate(fixture, *window);
    // The work folder identifies the running program. The probe below is given the same folder,
    // and so finds this instance instead of becoming the first itself.
    TSingleInstance instance(QString::fromStdString(fixture.paths.WorkFolder));
    QCOMPARE(instance.Claim({}), TSingleInstance::eClaim::First);
    // The received arguments go straight to OpenFiles. With desktop as the receiver, the
    // connection ends when it is destroyed.
    connect(&instance, &TSingleInstance::ArgumentsReceived, desktop.get(),
            &TDesktopIntegration::OpenFiles);
    const QString nzb = QString::fromStdString(fixture.folder / "handed.nzb");
    TempFolder::WriteFile(nzb.toStdString(), OneFileNzb("handed (1/1)"));

    QProcess second;
    // The probe is looked up next to the test's own executable, so it must be built into the same
    // folder.
    second.start(QCoreApplication::applicationDirPath() + "/hz_instance_probe",
                 {QString::fromStdString(fixture.paths.WorkFolder), nzb});
    // The probe waits for this process to take the arguments, which needs
    // this event loop running.
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000);
    QCOMPARE(second.readAllStandardOutput().trimmed(), QByteArray("handed"));
    QVERIFY(fixture.queues.Window("one") != nullptr);
    // Read without waiting: once the probe has ended, the file must already be in the queue. at()
    // throws on an empty queue instead of reading past its end.
    QCOMPARE(fixture.queues.Window("one")->QueuedRows().at(0).Subject, std::string("handed (1/1)"));
    QVERIFY(window->isVisible());
    fixture.queues.StopAll();
}

void TestDesktopIntegration::watchFolderQueuesSettledFilesOnTheChosenServer() {
    ScriptedPeer silent;
    QVERIFY(silent.Start());
    cMainWindowFixture fixture;
    fixture.AddServer("one", {"alt.a"}, "127.0.0.1", std::to_string(silent.Port()));
    const std::string watched = fixture.folder / "watched";
    QVERIFY(QDir().mkpath(QString::fromStdString(watched)));
    // Written before the desktop part is made, because it reads its settings from the file at that
    // point.
    fixture.WriteOption("Desktop", "WatchFolderEnabled", "1");
    fixture.WriteOption("Desktop", "WatchFolder", watched);
    auto window = fixture.NewWindow();
    // Off until asked for, read from the options file.
    auto desktop = Integrate(fixture, *window);
    QVERIFY(desktop->Settings().WatchFolderEnabled);
    // A copy: changing it has no effect until ApplySettings takes it. Switching the folder off
    // leaves no watcher at all, which the null check shows.
    cDesktopSettings settings = desktop->Settings();
    settings.WatchFolderEnabled = false;
    desktop->ApplySettings(settings);
    QVERIFY(desktop->WatchFolder() == nullptr);

    // Set while no watcher exists, so the one made by the next ApplySettings starts with the short
    // settling time and the test need not wait long.
    desktop->SetWatchSettleMs(10);
    settings.WatchFolderEnabled = true;
    desktop->ApplySettings(settings);
    QVERIFY(desktop->WatchFolder() != nullptr);
    TempFolder::WriteFile(watched + "/dropped.nzb", OneFileNzb("dropped (1/1)"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.queues.Window("one") != nullptr, 30000);
    QCOMPARE(fixture.queues.Window("one")->QueuedCount(), 1);
    // Moving the file into the queued folder is waited for separately, since the entry can be in
    // the queue before the file has been moved.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QString::fromStdString(watched + "/queued/dropped.nzb")),
                             30000);
    fixture.queues.StopAll();
}

void TestDesktopIntegration::trayMenuShowsAndQuits() {
    cMainWindowFixture fixture;
    auto window = fixture.NewWindow();
    auto desktop = Integrate(fixture, *window);
    QMenu* menu = desktop->Tray().Menu();
    QStringList items;
    // Separators are actions too, with no text of their own, so they are skipped before the texts
    // are compared.
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            items << action->text();
        }
    }
    QCOMPARE(items, QStringList({"&Show", "&Pause all", "&Resume all", "&Quit"}));
    QVERIFY(!window->isVisible());
    // The actions are found by object name, so these names must stay the same even if the texts
    // change.
    menu->findChild<QAction*>("mnuTray_Show")->trigger();
    QVERIFY(window->isVisible());
    // The spy must exist before Quit is triggered, as it records only what is sent from then on.
    // One Quit must close the window exactly once.
    QSignalSpy closed(window.get(), &TfrmMain::Closed);
    menu->findChild<QAction*>("mnuTray_Quit")->trigger();
    QCOMPARE(closed.size(), 1);

    QCOMPARE(desktop->Tray().ToolTip(), QString("Halvorn Zarvo\nNothing to download"));
    // The values are downloads, files left and MB/s. 3.45 is shown with one decimal as 3.5, and
    // the second case below covers the singular forms and a speed of zero.
    QCOMPARE(TTrayIcon::ToolTipText({2, 14, 3.45}),
             QString("Halvorn Zarvo\n2 downloads, 14 files left, 3.5 MB/s"));
    QCOMPARE(TTrayIcon::ToolTipText({1, 1, 0}),
             QString("Halvorn Zarvo\n1 download, 1 file left, 0.0 MB/s"));
}

// The tray's Pause all and Resume all, and the main window's Download menu:
// every server's worker stops and its queue stays with its window, then
// each gets a worker again. Silent servers keep the workers waiting.
void TestDesktopIntegration::pauseAllAndResumeAllActOnEveryQueue() {
    ScriptedPeer silent;
    QVERIFY(silent.Start());
    cMainWindowFixture fixture;
    fixture.AddServer("one", {"alt.a"}, "127.0.0.1", std::to_string(silent.Port()));
    fixture.AddServer("two", {"alt.b"}, "127.0.0.1", std::to_string(silent.Port()));
    auto window = fixture.NewWindow();
    auto desktop = Integrate(fixture, *window);
    const std::vector<std::string> servers = {"one", "two"};
    for (const std::string& server : servers) {
        cQueuedBinary row;
        row.Newsgroup = "alt.a";
        row.Subject = server + ".bin";
        row.Info.TotalSize = 1000;
        row.Info.ArticleNumbers = {1, 2};
        // The same row twice gives each server one file to work on and one that waits behind it.
        fixture.queues.QueueSelectedBinaries(server, {row, row});
    }
    QCOMPARE(fixture.queues.RunningCount(), 2);
    QMenu* menu = desktop->Tray().Menu();
    // Both menus must have the same effect, so the steps below run once for each pair of actions.
    // findChild gives null for an unknown name, which the loop checks before it uses a pair.
    const struct {
        QAction* pause;
        QAction* resume;
    } ways[] = {
        {menu->findChild<QAction*>("mnuTray_PauseAll"),
         menu->findChild<QAction*>("mnuTray_ResumeAll")},
        {window->findChild<QAction*>("mnuDownload_PauseAll"),
         window->findChild<QAction*>("mnuDownload_ResumeAll")},
    };
    for (const auto& way : ways) {
        QVERIFY(way.pause && way.resume);
        way.pause->trigger();
        // Triggering Pause only asks the workers to stop; they end a little later, so the count is
        // waited for. After Resume the new workers are counted at once, so that check needs no
        // wait.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.queues.RunningCount(), 0, 10000);
        for (const std::string& server : servers) {
            // The pause is kept in two places, with the queues and with the server's window, and
            // both must agree. The second pass pauses queues that were already resumed once.
            QVERIFY(fixture.queues.Paused(server));
            TfrmDownload* queue = fixture.queues.Window(server);
            QVERIFY(queue && queue->Paused());
            QCOMPARE(queue->QueuedCount(), 2); // kept, the first one again
        }
        QCOMPARE(fixture.queues.Totals().Running, 0);
        way.resume->trigger();
        QCOMPARE(fixture.queues.RunningCount(), 2);
        for (const std::string& server : servers) {
            QVERIFY(!fixture.queues.Paused(server));
            QVERIFY(!fixture.queues.Window(server)->Paused());
        }
    }
    fixture.queues.StopAll();
}

void TestDesktopIntegration::queueEndStates() {
    // Counts that are zero are left out of the text, and damaged comes before failed. In the
    // fourth case the 3 files stay 3 beside 2 damaged and 1 failed: neither number is added or
    // subtracted. Stopped changes the first word, and the files left are then told as well.
    const struct {
        cQueueSummary summary;
        const char* state;
    } rows[] = {
        {{.Server = "news", .Decoded = 3, .Jobs = {}}, "done: 3 files"},
        {{.Server = "news", .Decoded = 1, .Jobs = {}}, "done: 1 file"},
        {{.Server = "news", .Decoded = 2, .Failed = 1, .Jobs = {}}, "done: 2 files, 1 failed"},
        {{.Server = "news", .Decoded = 3, .Failed = 1, .Damaged = 2, .Jobs = {}},
         "done: 3 files, 2 damaged, 1 failed"},
        {{.Server = "news", .Decoded = 2, .Left = 4, .Stopped = true, .Jobs = {}},
         "stopped: 2 files, 4 left"},
    };
    for (const auto& row : rows) {
        QCOMPARE(TDesktopIntegration::QueueEndState(row.summary), QString(row.state));
    }
}

void TestDesktopIntegration::noNoticeOnceTheWindowCloses() {
    cMainWindowFixture fixture;
    auto window = fixture.NewWindow();
    auto desktop = Integrate(fixture, *window);
    // Hidden (in the tray, say): the user does not see the end there.
    QVERIFY(!window->isVisible());
    // A hidden window alone does not hold notices back. The check after Quit finds them held back
    // with the same fixture, so it is the closing that makes the difference.
    QVERIFY(!desktop->NoticesHeldBack());
    // Quitting stops the queues, and their ends are no news.
    desktop->Tray().Menu()->findChild<QAction*>("mnuTray_Quit")->trigger();
    QVERIFY(desktop->NoticesHeldBack());
}

QTEST_MAIN(TestDesktopIntegration)
#include "tst_DesktopIntegration.moc"
