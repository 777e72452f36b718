// The download window's control over its queue: pause, resume and stop
// from the keyboard, the order of jobs and files, Clear queue with its
// question, and the speed limit shared by every worker.
#include "FakeUserPrompts.h"
#include "download/DownloadJob.h"
#include "download/TDownloadQueue.h"
#include "download/TRateLimit.h"
#include "store/TServerStore.h"
#include "support/ScriptedPeer.h"
#include "support/TempFolder.h"
#include "ui/TDownloadQueueModel.h"
#include "ui/TDownloadQueues.h"
#include "ui/TJobHistoryModel.h"
#include "ui/TfrmDownload.h"
#include "ui/TfrmOptions.h"
#include "util/AppOptions.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeView>
#include <memory>

class TestDownloadControl : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void pauseResumeAndStopFromTheKeyboard();
    void startPausedWaitsForResume();
    void queueKeptAcrossARestart();
    void historyKeptAcrossARestart();
    void movesFromTheKeyboardAndButtons();
    void dragMovesJobsAndFiles();
    void clearQueueAsksFirst();
    void speedLimitFromTheMenuAndTheOptions();
    void historyRetryAndRemove();

  private:
    std::unique_ptr<TempFolder> folder_;
    std::unique_ptr<TFakeUserPrompts> prompts_;
};

namespace {

cQueuedBinary Row(const std::string& subject) {
    cQueuedBinary row;
    row.Newsgroup = "alt.test";
    row.Subject = subject;
    row.Info.TotalSize = 1000;
    row.Info.ArticleNumbers = {1, 2};
    return row;
}

// The queue's jobs and files top to bottom: "one[a,b] c".
QString Order(const TDownloadQueue& queue) {
    QStringList jobs;
    for (const cDownloadJob& job : queue.Jobs()) {
        if (!job.HasFolder()) {
            jobs << QString::fromStdString(job.Name);
            continue;
        }
        QStringList files;
        for (const cJobFile& file : job.Files) {
            files << QString::fromStdString(file.Binary.Subject);
        }
        jobs << QString::fromStdString(job.Name) + "[" + files.join(",") + "]";
    }
    return jobs.join(" ");
}

} // namespace

void TestDownloadControl::init() {
    folder_ = std::make_unique<TempFolder>();
    prompts_ = std::make_unique<TFakeUserPrompts>();
}

void TestDownloadControl::cleanup() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    prompts_.reset();
    folder_.reset();
}

// A server that never greets keeps the worker waiting. Space pauses (the
// worker ends, the queue stays whole), Space resumes; Stop and Escape pause
// too; Escape on a paused window closes it and keeps the queue paused.
void TestDownloadControl::pauseResumeAndStopFromTheKeyboard() {
    ScriptedPeer silent;
    QVERIFY(silent.Start());
    const cAppPaths paths = cAppPaths::FromAppFolder(folder_->Path());
    CreateWorkingFolders(paths);
    TServerStore store(paths.WorkFolder);
    QVERIFY(store.CreateServer("silent", "127.0.0.1", std::to_string(silent.Port())).ok);
    TDownloadQueues queues(paths, store, prompts_.get());
    std::vector<cQueueSummary> ends;
    connect(&queues, &TDownloadQueues::QueueEnded, this,
            [&](const cQueueSummary& summary) { ends.push_back(summary); });
    queues.QueueSelectedBinaries("silent", {Row("a.bin"), Row("b.bin")});
    QPointer<TfrmDownload> window = queues.Window("silent");
    QVERIFY(window);
    QTRY_VERIFY(window->isVisible());
    auto* list = window->findChild<QTreeView*>("QueueList");
    auto* pause = window->findChild<QPushButton*>("btnPause");
    auto* stop = window->findChild<QPushButton*>("btnStop");

    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Escape}) {
        QTest::keyClick(list, key);
        QTRY_COMPARE_WITH_TIMEOUT(queues.RunningCount(), 0, 10000);
        QVERIFY(window && window->Paused() && window->isVisible());
        QCOMPARE(window->QueuedCount(), 2);
        QCOMPARE(pause->text(), QString("&Resume"));
        QCOMPARE(window->findChild<QLabel*>("lblStatus")->text(), QString("Paused"));
        // The status bar hears of it as a pause, with what waits.
        QVERIFY(!ends.empty() && ends.back().Paused && ends.back().Stopped);
        QCOMPARE(ends.back().Left, 2);
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(queues.RunningCount(), 1);
        QVERIFY(!window->Paused());
        QCOMPARE(pause->text(), QString("&Pause"));
        QTRY_VERIFY(silent.Connected());
    }
    QTest::mouseClick(stop, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(queues.RunningCount(), 0, 10000);
    QVERIFY(window->Paused());
    QCOMPARE(stop->text(), QString("&Close"));
    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(window && !window->isVisible());
    QVERIFY(queues.Paused("silent"));
    QCOMPARE(window->QueuedCount(), 2);
    // Closing a running window pauses it the same way.
    queues.ResumeAll();
    QTRY_VERIFY(window->isVisible());
    window->close();
    QTRY_COMPARE_WITH_TIMEOUT(queues.RunningCount(), 0, 10000);
    QVERIFY(queues.Paused("silent"));
    QVERIFY(window && !window->isVisible());
    queues.StopAll();
}

// With "Start downloads paused" the queues that come back wait: the
// window shows them paused and no worker connects until Resume. Closed,
// the window comes back from the Download menu's Show download windows.
void TestDownloadControl::startPausedWaitsForResume() {
    ScriptedPeer silent;
    QVERIFY(silent.Start());
    const cAppPaths paths = cAppPaths::FromAppFolder(folder_->Path());
    CreateWorkingFolders(paths);
    TServerStore store(paths.WorkFolder);
    QVERIFY(store.CreateServer("silent", "127.0.0.1", std::to_string(silent.Port())).ok);
    TDownloadQueues queues(paths, store, prompts_.get());
    queues.SetStartPaused(true);
    queues.QueueSelectedBinaries("silent", {Row("a.bin")});
    QPointer<TfrmDownload> window = queues.Window("silent");
    QVERIFY(window && window->isVisible() && window->Paused());
    QCOMPARE(queues.RunningCount(), 0);
    QVERIFY(queues.Paused("silent"));
    queues.QueueSelectedBinaries("silent", {Row("b.bin")}); // joins the paused queue
    QCOMPARE(window->QueuedCount(), 2);
    window->close();
    QVERIFY(!window->isVisible() && queues.Paused("silent"));
    queues.ShowWindows();
    QVERIFY(window->isVisible());
    queues.SetStartPaused(false);
    QTest::mouseClick(window->findChild<QPushButton*>("btnPause"), Qt::LeftButton);
    QCOMPARE(queues.RunningCount(), 1);
    QTRY_VERIFY(silent.Connected());
    queues.StopAll();
}

// The queue is kept on disk: made again (the program quit and started
// again), the queues come back as they were left, a paused one paused, a
// running one running unless downloads start paused. The pause that
// option makes is not kept: quit without a Resume, the queue runs at the
// next start without it; the user's own Pause after a Resume is kept.
// While one program holds a server's queue, another cannot queue on it.
void TestDownloadControl::queueKeptAcrossARestart() {
    ScriptedPeer silent;
    QVERIFY(silent.Start());
    const cAppPaths paths = cAppPaths::FromAppFolder(folder_->Path());
    CreateWorkingFolders(paths);
    TServerStore store(paths.WorkFolder);
    QVERIFY(store.CreateServer("silent", "127.0.0.1", std::to_string(silent.Port())).ok);
    {
        TDownloadQueues queues(paths, store, prompts_.get());
        queues.QueueSelectedBinaries("silent", {Row("a.bin")});
        QVERIFY(queues.QueueJob("silent", "release", {Row("b.bin"), Row("c.bin")}));
        QVERIFY(queues.Window("silent"));
        TDownloadQueues other(paths, store, prompts_.get());
        other.QueueSelectedBinaries("silent", {Row("d.bin")});
        QVERIFY(!other.Window("silent"));
        QCOMPARE(prompts_->errors.value(0),
                 QString("the queue of silent is in use by another running program"));
        queues.Pause("silent");
        QTRY_COMPARE_WITH_TIMEOUT(queues.RunningCount(), 0, 10000);
    }
    struct cRestart {
        bool StartPaused;
        bool Running;            // how it comes back
        bool Resume;             // resumed before quitting
        bool PauseAfter = false; // and paused again by the user
    };
    for (const cRestart& restart :
         {cRestart{false, false, true}, cRestart{true, false, false}, cRestart{false, true, false},
          cRestart{true, false, true, true}, cRestart{false, false, false}}) {
        TDownloadQueues queues(paths, store, prompts_.get());
        queues.SetStartPaused(restart.StartPaused);
        queues.RestoreKeptQueues();
        queues.SetStartPaused(false);
        QPointer<TfrmDownload> window = queues.Window("silent");
        QVERIFY(window);
        QTRY_VERIFY(window->isVisible());
        QCOMPARE(Order(window->Queue()), QString("a.bin release[b.bin,c.bin]"));
        QCOMPARE(window->QueuedCount(), 3);
        QCOMPARE(queues.Paused("silent"), !restart.Running);
        QCOMPARE(queues.RunningCount(), restart.Running ? 1 : 0);
        if (restart.Running) {
            QTRY_VERIFY(silent.Connected());
        }
        if (restart.Resume) {
            queues.Resume("silent");
            QCOMPARE(queues.RunningCount(), 1);
        }
        if (restart.PauseAfter) {
            queues.Pause("silent");
            QTRY_COMPARE_WITH_TIMEOUT(queues.RunningCount(), 0, 10000);
        }
    }
    QCOMPARE(prompts_->errors.size(), 1);
}

// The ended jobs are kept in their server's folder: a new start lists
// them again, a removed one stays removed.
void TestDownloadControl::historyKeptAcrossARestart() {
    const cAppPaths paths = cAppPaths::FromAppFolder(folder_->Path());
    CreateWorkingFolders(paths);
    TServerStore store(paths.WorkFolder);
    QVERIFY(store.CreateServer("news", "127.0.0.1", "119").ok);
    {
        TDownloadQueues queues(paths, store, prompts_.get());
        for (const char* name : {"one", "two"}) {
            queues.History().Add("news", MakeDownloadJob(name, name, {Row("a.bin")}),
                                 paths.DecodeFolder + name, 1767225600);
        }
    }
    {
        TDownloadQueues queues(paths, store, prompts_.get());
        const std::vector<cHistoryEntry> entries = queues.History().Entries("news");
        QCOMPARE(entries.size(), std::size_t{2});
        QCOMPARE(entries[1].Job.Name, std::string("two"));
        QCOMPARE(entries[1].Job.Files.at(0).Binary.Info.ArticleNumbers,
                 (std::vector<int64_t>{1, 2}));
        QVERIFY(queues.History().Remove(entries[0].Id));
    }
    TDownloadQueues queues(paths, store, prompts_.get());
    const std::vector<cHistoryEntry> entries = queues.History().Entries("news");
    QCOMPARE(entries.size(), std::size_t{1});
    QCOMPARE(entries[0].Job.Name, std::string("two"));
    QVERIFY(prompts_->errors.isEmpty());
}

// Ctrl+Up/Down and Ctrl+Home/End on a job move it among the jobs, on a
// file among its job's files; the buttons do the same. The worker takes
// them in that order.
void TestDownloadControl::movesFromTheKeyboardAndButtons() {
    const std::string options = *folder_ / "Options.ini";
    TfrmDownload window(options, *prompts_);
    window.QueueJobs({MakeDownloadJob("one", "one", {Row("a"), Row("b"), Row("c")})});
    window.QueueRows({Row("d"), Row("e")});
    window.show();
    auto* list = window.findChild<QTreeView*>("QueueList");
    TDownloadQueueModel& model = window.QueueModel();
    const auto select = [&](const QModelIndex& index) {
        list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
    };
    select(model.index(0, 0));
    const uint64_t moving = model.ItemId(list->currentIndex());
    const struct {
        Qt::Key key;
        const char* button; // nullptr: the key with Ctrl
        QString order;
    } steps[] = {
        {Qt::Key_Down, nullptr, "d one[a,b,c] e"},     {Qt::Key_End, nullptr, "d e one[a,b,c]"},
        {Qt::Key_Up, "btnUp", "d one[a,b,c] e"},       {Qt::Key_Home, nullptr, "one[a,b,c] d e"},
        {Qt::Key_Up, nullptr, "one[a,b,c] d e"}, // at the top already
        {Qt::Key_Down, "btnBottom", "d e one[a,b,c]"},
    };
    for (const auto& step : steps) {
        if (step.button) {
            QTest::mouseClick(window.findChild<QPushButton*>(step.button), Qt::LeftButton);
        } else {
            QTest::keyClick(list, step.key, Qt::ControlModifier);
        }
        QCOMPARE(Order(window.Queue()), step.order);
        QCOMPARE(model.ItemId(list->currentIndex()), moving); // the selection follows
    }
    // A file among its job's files, the selection going with it.
    const QModelIndex job = model.index(2, 0);
    select(model.index(0, 0, job)); // a
    const uint64_t a = model.ItemId(list->currentIndex());
    QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(Order(window.Queue()), QString("d e one[b,c,a]"));
    QCOMPARE(model.ItemId(list->currentIndex()), a);
    QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(Order(window.Queue()), QString("d e one[b,a,c]"));
    QCOMPARE(window.Queue().PeekFirst()->Subject, std::string("d"));
}

// What a drag within the list drops: a job between the top rows or on a
// job's row, a file among its own job's files; a file dropped under
// another job, or something from elsewhere, is refused.
void TestDownloadControl::dragMovesJobsAndFiles() {
    const std::string options = *folder_ / "Options.ini";
    TfrmDownload window(options, *prompts_);
    window.QueueJobs({MakeDownloadJob("one", "one", {Row("a"), Row("b"), Row("c")})});
    window.QueueJobs({MakeDownloadJob("two", "two", {Row("x")})});
    window.QueueRows({Row("d")});
    TDownloadQueueModel& model = window.QueueModel();
    const auto drag = [&](const QModelIndex& index) {
        return std::unique_ptr<QMimeData>(model.mimeData({index}));
    };
    const QModelIndex none;
    // "one" between "two" and "d": below its own place it takes the row above the gap.
    std::unique_ptr<QMimeData> data = drag(model.index(0, 0));
    QVERIFY(model.canDropMimeData(data.get(), Qt::MoveAction, 2, 0, none));
    model.dropMimeData(data.get(), Qt::MoveAction, 2, 0, none);
    QCOMPARE(Order(window.Queue()), QString("two[x] one[a,b,c] d"));
    // "d" dropped on the row of "two" takes its place.
    data = drag(model.index(2, 0));
    model.dropMimeData(data.get(), Qt::MoveAction, -1, -1, model.index(0, 0));
    QCOMPARE(Order(window.Queue()), QString("d two[x] one[a,b,c]"));
    // "a" to the end of its own files, then back between nothing and "b".
    const QModelIndex one = model.index(2, 0);
    data = drag(model.index(0, 0, one));
    model.dropMimeData(data.get(), Qt::MoveAction, -1, -1, one);
    QCOMPARE(Order(window.Queue()), QString("d two[x] one[b,c,a]"));
    data = drag(model.index(2, 0, model.index(2, 0)));
    model.dropMimeData(data.get(), Qt::MoveAction, 0, 0, model.index(2, 0));
    QCOMPARE(Order(window.Queue()), QString("d two[x] one[a,b,c]"));
    // Refused: a file into another job, a drop of foreign data.
    data = drag(model.index(0, 0, model.index(2, 0)));
    QVERIFY(!model.canDropMimeData(data.get(), Qt::MoveAction, 0, 0, model.index(1, 0)));
    QMimeData foreign;
    foreign.setText("one");
    QVERIFY(!model.canDropMimeData(&foreign, Qt::MoveAction, 0, 0, none));
    QCOMPARE(Order(window.Queue()), QString("d two[x] one[a,b,c]"));
}

// Clear queue asks first; No keeps every job, Yes removes what waits and
// gives back a job's empty folder.
void TestDownloadControl::clearQueueAsksFirst() {
    const std::string options = *folder_ / "Options.ini";
    const std::string downloads = folder_->Path() + "/downloads/";
    QVERIFY(QDir().mkpath(QString::fromStdString(downloads + "one")));
    TfrmDownload window(options, *prompts_);
    window.SetDownloadFolder(downloads);
    window.QueueJobs({MakeDownloadJob("one", "one", {Row("a"), Row("b")})});
    window.QueueRows({Row("c")});
    auto* clear = window.findChild<QAction*>("mnuQueue_Clear");
    QVERIFY(clear);
    prompts_->yesNoAnswer = false;
    clear->trigger();
    QCOMPARE(prompts_->questions.size(), 1);
    QCOMPARE(window.QueuedCount(), 3);
    prompts_->yesNoAnswer = true;
    clear->trigger();
    QCOMPARE(prompts_->questions.size(), 2);
    QCOMPARE(window.QueuedCount(), 0);
    QVERIFY(window.Queue().Jobs().empty());
    QVERIFY(!QFileInfo::exists(QString::fromStdString(downloads + "one")));
    QCOMPARE(window.findChild<QLabel*>("lblTotals")->text(),
             QString("0 of 0 files, 0 bytes of 0 bytes"));
}

// The options dialog's row and the window's "Speed limit..." both write
// the limit; the queues' one limit, which every worker shares, follows at
// once. Cancel changes nothing.
void TestDownloadControl::speedLimitFromTheMenuAndTheOptions() {
    const cAppPaths paths = cAppPaths::FromAppFolder(folder_->Path());
    CreateWorkingFolders(paths);
    TServerStore store(paths.WorkFolder);
    {
        cAppOptions options;
        options.SpeedLimitKB = 300;
        std::string error;
        QVERIFY(options.Write(paths.OptionsINIFile, error));
    }
    TDownloadQueues queues(paths, store, prompts_.get());
    QCOMPARE(queues.RateLimit().Limit(), int64_t{300 * 1024});

    // The menu of a window (one of a server that does not exist: its worker
    // fails, the window stays for its summary).
    queues.QueueSelectedBinaries("nosuch", {Row("a.bin")});
    QPointer<TfrmDownload> window = queues.Window("nosuch");
    QVERIFY(window);
    auto* limit = window->findChild<QAction*>("mnuQueue_SpeedLimit");
    QVERIFY(limit);
    prompts_->numberAnswer = std::nullopt;
    limit->trigger();
    QCOMPARE(prompts_->numberQuestions.size(), 1);
    QCOMPARE(queues.RateLimit().Limit(), int64_t{300 * 1024});
    prompts_->numberAnswer = 500;
    limit->trigger();
    QCOMPARE(queues.RateLimit().Limit(), int64_t{500 * 1024});
    QCOMPARE(cAppOptions::Read(paths.OptionsINIFile).SpeedLimitKB, 500);

    // The options dialog's row shows it and writes a new one, 0 for none,
    // with the other rows kept.
    TfrmOptions dialog(paths.OptionsINIFile, *prompts_);
    auto* spin = dialog.findChild<QSpinBox*>("edtSpeedLimit");
    QVERIFY(spin);
    QCOMPARE(spin->value(), 500);
    spin->setValue(0);
    dialog.btnOKClick();
    QCOMPARE(cAppOptions::Read(paths.OptionsINIFile).SpeedLimitKB, 0);
    queues.ApplyOptions();
    QCOMPARE(queues.RateLimit().Limit(), int64_t{0});
    QTRY_COMPARE_WITH_TIMEOUT(queues.RunningCount(), 0, 30000);
    queues.StopAll();
}

// A job that ended (here: failed, its server unknown) leaves the queue for
// the History tab with its state, folder and size; Retry queues it again
// on a new worker and takes it out, and once it ended again Remove takes it
// out for good. The history sees each change (the seam for keeping it).
void TestDownloadControl::historyRetryAndRemove() {
    const cAppPaths paths = cAppPaths::FromAppFolder(folder_->Path());
    CreateWorkingFolders(paths);
    TServerStore store(paths.WorkFolder);
    TDownloadQueues queues(paths, store, prompts_.get());
    QStringList recorded;
    queues.History().SetRecorder([&](const cHistoryEntry& entry, bool added) {
        recorded << QString::fromStdString((added ? "+" : "-") + entry.Job.Name);
    });
    QVERIFY(queues.QueueJob("nosuch", "release", {Row("a.bin"), Row("b.bin")}));
    QPointer<TfrmDownload> window = queues.Window("nosuch");
    QVERIFY(window);
    QTRY_COMPARE_WITH_TIMEOUT(queues.RunningCount(), 0, 30000);
    QVERIFY(window->Queue().Jobs().empty());
    QCOMPARE(queues.History().Entries("nosuch").size(), std::size_t{1});
    const cHistoryEntry entry = queues.History().Entries("nosuch").front();
    QCOMPARE(entry.Job.State, eJobState::Failed);
    QCOMPARE(entry.Folder, paths.DecodeFolder + "release");
    QCOMPARE(entry.Size, int64_t{2000});
    QVERIFY(entry.EndedAt > 0);
    TJobHistoryModel* model = window->HistoryModel();
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->index(0, TJobHistoryModel::colState).data().toString(), QString("failed"));
    auto* list = window->findChild<QTreeView*>("HistoryList");
    list->selectionModel()->select(model->index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::mouseClick(window->findChild<QPushButton*>("btnRetry"), Qt::LeftButton);
    QCOMPARE(queues.RunningCount(), 1);
    QVERIFY(queues.History().Entries("nosuch").empty());
    QPointer<TfrmDownload> again = queues.Window("nosuch");
    QVERIFY(again);
    QCOMPARE(again->QueuedCount(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(queues.RunningCount(), 0, 30000);
    QCOMPARE(again->HistoryModel()->rowCount(), 1);
    again->findChild<QTreeView*>("HistoryList")
        ->selectionModel()
        ->select(again->HistoryModel()->index(0, 0),
                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::mouseClick(again->findChild<QPushButton*>("btnRemoveHistory"), Qt::LeftButton);
    QVERIFY(queues.History().Entries("nosuch").empty());
    QCOMPARE(again->HistoryModel()->rowCount(), 0);
    QCOMPARE(recorded, QStringList({"+release", "-release", "+release", "-release"}));
    queues.StopAll();
}

QTEST_MAIN(TestDownloadControl)
#include "tst_DownloadControl.moc"
