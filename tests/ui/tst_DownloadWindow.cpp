// The download window on its own: its controls, its size kept in the
// options file, deleting queued rows, the progress bar with sizes past the
// int range, and a worker whose server cannot be reached.
#include "FakeUserPrompts.h"
#include "OpenReports.h"
#include "download/DownloadJob.h"
#include "store/TServerStore.h"
#include "support/ScriptedPeer.h"
#include "support/TempFolder.h"
#include "ui/DownloadFigures.h"
#include "ui/TDownloadQueueModel.h"
#include "ui/TDownloadQueues.h"
#include "ui/TfrmDownload.h"
#include "ui/TfrmErrorDisplay.h"
#include "util/IniFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTreeView>
#include <functional>
#include <memory>

namespace {

cQueuedBinary Row(const std::string& group, const std::string& subject) {
    cQueuedBinary row;
    row.Newsgroup = group;
    row.Subject = subject;
    row.Info.TotalSize = 1000;
    row.Info.ArticleNumbers = {1, 2};
    return row;
}

QStringList Subjects(const TfrmDownload& window) {
    QStringList subjects;
    for (const cQueuedBinary& row : window.QueuedRows()) {
        subjects.append(QString::fromStdString(row.Subject));
    }
    return subjects;
}

} // namespace

class TestDownloadWindow : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void designedLayout();
    void sizeRoundTrip_data();
    void sizeRoundTrip();
    void unwritableOptionsReported();
    void deleteKey_data();
    void deleteKey();
    void deleteAfterWorkerTookFirstRow();
    void progressBeyondIntRange_data();
    void progressBeyondIntRange();
    void figureTexts_data();
    void figureTexts();
    void totalsOfTheWholeQueue();
    void stopButtonAndEscape();
    void unknownServerReportsAndEnds();
    void stopAllWithWorkersRunning();
    void stopAllRunsNoEventLoop();
    void workerEndsWhileDeleteIsAsked();
    void failuresOfARunGrowOneReport();
    void closingWhileTheServerIsSilentEndsAtOnce();
    void deleteRemovesJobsAndGivesBackTheirFolders();
    void jobRowsShowWhatFillServersGave();

  private:
    std::unique_ptr<TempFolder> folder_;
    std::unique_ptr<TFakeUserPrompts> prompts_;
    std::string options_;
};

void TestDownloadWindow::init() {
    folder_ = std::make_unique<TempFolder>();
    prompts_ = std::make_unique<TFakeUserPrompts>();
    options_ = *folder_ / "Options.ini";
}

void TestDownloadWindow::cleanup() {
    for (TfrmErrorDisplay* report : OpenReports()) {
        report->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    prompts_.reset();
    folder_.reset();
}

void TestDownloadWindow::designedLayout() {
    TfrmDownload window(options_, *prompts_);
    auto label = [&](const char* name) { return window.findChild<QLabel*>(name); };

    QCOMPARE(window.windowTitle(), QString(" Fetching posts"));
    // The designed sizes, or what the desktop's font needs: every label
    // shows its whole text.
    QCOMPARE(window.minimumSize(), QSize(350, 358).expandedTo(window.layout()->minimumSize()));
    QCOMPARE(window.size(), QSize(350, 389).expandedTo(window.minimumSize()));
    window.layout()->activate();
    for (const char* name : {"lblAccount", "Label1", "Label11"}) {
        QVERIFY2(label(name)->width() >= label(name)->minimumSizeHint().width(), name);
    }
    QVERIFY(window.isWindow() && window.parentWidget() == nullptr);
    QVERIFY(!window.isVisible());
    QVERIFY(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!window.testAttribute(Qt::WA_QuitOnClose));

    QCOMPARE(label("lblAccount")->text(), QString("Account name"));
    QVERIFY(label("lblAccount")->font().bold());
    // The desktop's font, a step larger for the heading.
    QVERIFY(label("lblAccount")->font().pointSizeF() > QGuiApplication::font().pointSizeF());
    QCOMPARE(label("Label3")->font().pointSizeF(), QGuiApplication::font().pointSizeF());
    QCOMPARE(label("lblAccount")->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    QCOMPARE(label("Label1")->text(), QString("Downloading and combining posts..."));
    QCOMPARE(label("Label11")->text(), QString("Message info"));
    QCOMPARE(label("Label3")->text(), QString("Subject:"));
    QCOMPARE(label("Label9")->text(), QString("Newsgroup:"));
    QCOMPARE(label("Label7")->text(), QString("Date&time:"));
    QCOMPARE(label("Label4")->text(), QString("Total size:"));
    QVERIFY(label("lblSubject")->font().bold());
    QCOMPARE(label("lblStatus")->text(), QString("Connecting to server..."));
    QCOMPARE(label("Label2")->text(), QString("Queued Posts"));
    // Speed and connections show once the worker sends its first figures.
    QCOMPARE(label("lblTransfer")->text(), QString());
    window.ShowTransferRate(12.44, 8);
    QCOMPARE(label("lblTransfer")->text(), QString("12.4 MB/s over 8 connections"));
    window.ShowTransferRate(0.96, 1);
    QCOMPARE(label("lblTransfer")->text(), QString("983 KB/s over 1 connection"));
    QCOMPARE(label("lblTotals")->text(), QString()); // until rows are queued
    QCOMPARE(label("lblSummary")->text(), QString());
    auto* stop = window.findChild<QPushButton*>("btnStop");
    QVERIFY(stop && stop->isEnabled());
    QCOMPARE(stop->text(), QString("&Stop"));
    QVERIFY(!label("Image1")->pixmap().isNull());

    auto* bar = window.findChild<QProgressBar*>("ProgressBar");
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    auto* list = window.findChild<QTreeView*>("QueueList");
    QCOMPARE(list->model()->headerData(0, Qt::Horizontal).toString(), QString("Newsgroup"));
    QCOMPARE(list->model()->headerData(1, Qt::Horizontal).toString(), QString("Subject"));
    QCOMPARE(list->columnWidth(0), 100);
    QVERIFY(list->header()->stretchLastSection());
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
}

void TestDownloadWindow::sizeRoundTrip_data() {
    QTest::addColumn<QSize>("closedAt");
    QTest::addColumn<QSize>("reopensAt");
    QTest::newRow("larger") << QSize(520, 610) << QSize(520, 610);
    QTest::newRow("designed") << QSize(350, 389) << QSize(350, 389);
    QTest::newRow("minimum") << QSize(350, 358) << QSize(350, 358);
}

void TestDownloadWindow::sizeRoundTrip() {
    QFETCH(QSize, closedAt);
    QFETCH(QSize, reopensAt);
    {
        TfrmDownload window(options_, *prompts_);
        // Never below what the desktop's font needs.
        closedAt = closedAt.expandedTo(window.minimumSize());
        reopensAt = reopensAt.expandedTo(window.minimumSize());
        window.show();
        window.resize(closedAt);
        window.close();
        QVERIFY(!window.isVisible());
    }
    TIniFile ini(options_);
    QCOMPARE(ini.ReadInteger("DownloadWindow", "Width", 0), closedAt.width());
    QCOMPARE(ini.ReadInteger("DownloadWindow", "Height", 0), closedAt.height());
    TfrmDownload reopened(options_, *prompts_);
    QCOMPARE(reopened.size(), reopensAt);
    QVERIFY(prompts_->errors.isEmpty());
}

// The close goes on (the worker may be waiting for it); the failure is
// told afterwards, once per window.
void TestDownloadWindow::unwritableOptionsReported() {
    options_ = *folder_ / "missing/Options.ini"; // its folder does not exist
    TfrmDownload window(options_, *prompts_);
    QCOMPARE(window.size(), QSize(350, 389).expandedTo(window.minimumSize()));
    window.show();
    window.close();
    window.CloseWindow(); // the worker finishing closes it again
    QVERIFY(!window.isVisible());
    QVERIFY(prompts_->errors.isEmpty());
    QTRY_COMPARE(prompts_->errors,
                 QStringList{QString::fromStdString("Unable to write to " + options_)});
    QCoreApplication::processEvents();
    QCOMPARE(prompts_->errors.size(), 1);
}

void TestDownloadWindow::deleteKey_data() {
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("yes") << true << QStringList{"a.bin", "c.bin"};
    QTest::newRow("no") << false << QStringList{"a.bin", "b.bin", "c.bin", "d.bin"};
}

void TestDownloadWindow::deleteKey() {
    QFETCH(bool, answer);
    QFETCH(QStringList, left);
    TfrmDownload window(options_, *prompts_);
    auto* list = window.findChild<QTreeView*>("QueueList");
    prompts_->yesNoAnswer = answer;

    // An empty list asks nothing, and neither does a list with nothing
    // selected (only a current row).
    QTest::keyClick(list, Qt::Key_Delete);
    QVERIFY(prompts_->questions.isEmpty());
    window.QueueRows({Row("alt.test", "a.bin"), Row("alt.test", "b.bin"), Row("alt.other", "c.bin"),
                      Row("alt.other", "d.bin")});
    list->selectionModel()->setCurrentIndex(list->model()->index(0, 0),
                                            QItemSelectionModel::NoUpdate);
    list->clearSelection();
    QTest::keyClick(list, Qt::Key_Delete);
    QVERIFY(prompts_->questions.isEmpty());
    QCOMPARE(window.QueuedCount(), 4);

    QCOMPARE(list->model()->index(2, 0).data().toString(), QString("alt.other"));
    QCOMPARE(list->model()->index(2, 1).data().toString(), QString("c.bin"));
    for (int row : {1, 3}) {
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QTest::keyClick(list, Qt::Key_Return); // other keys do nothing
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(prompts_->questions,
             QStringList{"Are you certain you wish to delete the selected item(s) from the queue "
                         "list?"});
    QCOMPARE(Subjects(window), left);
    QCOMPARE(list->model()->rowCount(), left.size());
}

// The worker removes the row it starts on; deleting afterwards touches only
// the rows still waiting, and the worker's late removal of a row the user
// deleted meanwhile does nothing.
void TestDownloadWindow::deleteAfterWorkerTookFirstRow() {
    TfrmDownload window(options_, *prompts_);
    auto* list = window.findChild<QTreeView*>("QueueList");
    window.QueueRows({Row("g", "a.bin"), Row("g", "b.bin"), Row("g", "c.bin")});

    std::optional<cQueuedBinary> first = window.PeekFirstQueued();
    QVERIFY(first);
    QCOMPARE(first->Subject, std::string("a.bin"));
    const std::optional<cQueuedBinary> second = window.QueuedRows()[1];
    window.RemoveQueued(first->Id);
    QCOMPARE(Subjects(window), (QStringList{"b.bin", "c.bin"}));

    list->selectAll();
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(window.QueuedCount(), 0);
    window.RemoveQueued(second->Id);
    QVERIFY(!window.Finishing());
    QVERIFY(!window.PeekFirstQueued());
    QVERIFY(window.Finishing()); // an empty queue ends the worker
}

void TestDownloadWindow::progressBeyondIntRange_data() {
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<double>("fraction");
    QTest::newRow("small") << qint64(1000) << qint64(250) << 0.25;
    QTest::newRow("past the end") << qint64(1000) << qint64(5000) << 1.0;
    QTest::newRow("4 GiB half") << (qint64(1) << 32) << (qint64(1) << 31) << 0.5;
    QTest::newRow("huge full") << qint64(9'000'000'000'000) << qint64(9'000'000'000'000) << 1.0;
    QTest::newRow("empty binary") << qint64(0) << qint64(0) << 0.0;
}

void TestDownloadWindow::progressBeyondIntRange() {
    QFETCH(qint64, maximum);
    QFETCH(qint64, position);
    QFETCH(double, fraction);
    TfrmDownload window(options_, *prompts_);
    auto* bar = window.findChild<QProgressBar*>("ProgressBar");
    window.SetProgressMax(maximum);
    window.SetProgress(position);
    const double shown = bar->maximum() == 0 ? 0.0 : double(bar->value()) / double(bar->maximum());
    QVERIFY2(qAbs(shown - fraction) < 1e-6, qPrintable(QString::number(shown)));
}

// Speeds below 1 MB/s read in KB/s; sizes and times grow coarser.
void TestDownloadWindow::figureTexts_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("expected");
    QTest::newRow("slow") << SpeedText(51.0 * 1024) << "51 KB/s";
    QTest::newRow("nothing") << SpeedText(0) << "0 KB/s";
    QTest::newRow("just below 1 MB/s") << SpeedText(1023.4 * 1024) << "1,023 KB/s";
    QTest::newRow("rounds to 1 MB/s") << SpeedText(1023.6 * 1024) << "1.0 MB/s";
    QTest::newRow("fast") << SpeedText(12.44 * 1024 * 1024) << "12.4 MB/s";
    QTest::newRow("bytes") << ShortSize(512) << "512 bytes";
    QTest::newRow("KB") << ShortSize(850 * 1024) << "850 KB";
    QTest::newRow("MB") << ShortSize(int64_t(45.2 * 1024 * 1024)) << "45.2 MB";
    QTest::newRow("GB") << ShortSize(int64_t(1.3 * 1024 * 1024 * 1024)) << "1.3 GB";
    QTest::newRow("seconds") << DurationText(14) << "14 s";
    QTest::newRow("minutes") << DurationText(125) << "2 min 5 s";
    QTest::newRow("hours") << DurationText(3780) << "1 h 3 min";
    cRunSummary run;
    run.Decoded = 21;
    run.Damaged = 1;
    run.Seconds = 14;
    QTest::newRow("summary") << SummaryText(run)
                             << "21 files decoded, 1 damaged, 0 failed, in 14 s";
    run.Decoded = 1;
    run.Damaged = 0;
    run.Failed = 2;
    run.Stopped = true;
    run.Left = 3;
    QTest::newRow("stopped") << SummaryText(run)
                             << "1 file decoded, 0 damaged, 2 failed, in 14 s; stopped, 3 left in "
                                "the queue";
}

void TestDownloadWindow::figureTexts() {
    QFETCH(QString, shown);
    QFETCH(QString, expected);
    QLocale::setDefault(QLocale::c());
    QCOMPARE(shown, expected);
}

// Files and bytes of the whole queue: rows queued count, rows deleted leave
// the totals, the binary in progress counts by its bytes received, and the
// time left follows the speed.
void TestDownloadWindow::totalsOfTheWholeQueue() {
    QLocale::setDefault(QLocale::c());
    TfrmDownload window(options_, *prompts_);
    auto label = [&](const char* name) { return window.findChild<QLabel*>(name)->text(); };
    std::vector<cQueuedBinary> rows;
    for (const char* subject : {"a.bin", "b.bin", "c.bin", "d.bin"}) {
        rows.push_back(Row("g", subject));
        rows.back().Info.TotalSize = 1024 * 1024;
    }
    window.QueueRows(rows);
    QCOMPARE(label("lblTotals"), QString("0 of 4 files, 0 bytes of 4.0 MB"));
    // The user deletes one row: it leaves the totals.
    prompts_->yesNoAnswer = true;
    auto* list = window.findChild<QTreeView*>("QueueList");
    list->selectionModel()->select(list->model()->index(3, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    window.QueueListKeyDown(Qt::Key_Delete);
    QCOMPARE(label("lblTotals"), QString("0 of 3 files, 0 bytes of 3.0 MB"));

    // The first binary: taken, half received, done.
    window.RemoveQueued(window.QueuedRows().front().Id);
    window.SetProgressMax(1024 * 1024);
    window.SetProgress(512 * 1024);
    QCOMPARE(label("lblTotals"), QString("0 of 3 files, 512 KB of 3.0 MB"));
    window.ShowTransferRate(0.5, 2);
    QCOMPARE(label("lblTransfer"), QString("512 KB/s over 2 connections, 5 s left"));
    window.FileDecoded("/downloads/a.bin");
    QCOMPARE(label("lblTotals"), QString("1 of 3 files, 1.0 MB of 3.0 MB"));
    QCOMPARE(label("lblTransfer"), QString("512 KB/s over 2 connections, 4 s left"));
    // One that gives no file is done as well.
    window.RemoveQueued(window.QueuedRows().front().Id);
    window.SetProgressMax(1024 * 1024);
    window.FileDecoded("");
    window.ShowTransferRate(0.01, 1);
    QCOMPARE(label("lblTotals"), QString("2 of 3 files, 2.0 MB of 3.0 MB"));
    QCOMPARE(label("lblTransfer"), QString("10 KB/s over 1 connection, 1 min 40 s left"));
    QLocale::setDefault(QLocale::system());
}

// Stop (or Escape) asks the worker to stop as closing the window does, but
// the window stays; once the run is over the same button closes it.
void TestDownloadWindow::stopButtonAndEscape() {
    for (const bool escape : {false, true}) {
        QPointer<TfrmDownload> window = new TfrmDownload(options_, *prompts_);
        int stops = 0;
        window->SetCloseHandler([&stops] { ++stops; });
        window->show();
        auto* stop = window->findChild<QPushButton*>("btnStop");
        if (escape) {
            // From the queue list, where the focus usually is.
            QTest::keyClick(window->findChild<QTreeView*>("QueueList"), Qt::Key_Escape);
        } else {
            QTest::mouseClick(stop, Qt::LeftButton);
        }
        QCOMPARE(stops, 1);
        QVERIFY(window->Finishing());
        QVERIFY(window->isVisible());
        QVERIFY(!stop->isEnabled());
        QCOMPARE(window->findChild<QLabel*>("lblStatus")->text(), QString("Stopping..."));
        QTest::keyClick(window, Qt::Key_Escape); // asked once is enough
        QCOMPARE(stops, 1);

        // The worker has ended: the summary, and Close.
        window->CloseWindow();
        window->SetCloseHandler(nullptr);
        cRunSummary run;
        run.Decoded = 2;
        run.Stopped = true;
        run.Left = 5;
        run.Seconds = 3;
        window->ShowSummary(run);
        QCOMPARE(window->findChild<QLabel*>("lblSummary")->text(),
                 QString("2 files decoded, 0 damaged, 0 failed, in 3 s; stopped, 5 left in the "
                         "queue"));
        QVERIFY(stop->isEnabled());
        QCOMPARE(stop->text(), QString("&Close"));
        if (escape) {
            QTest::keyClick(window, Qt::Key_Escape);
        } else {
            QTest::mouseClick(stop, Qt::LeftButton);
        }
        QVERIFY(!window->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window); // it stayed only for the summary
        QCOMPARE(stops, 1);
    }
    QVERIFY(TIniFile(options_).ReadInteger("DownloadWindow", "Width", 0) > 0);
}

// Through the real worker and its thread: the failure reaches the status
// line and an error report, the worker ends, its window stays with the
// run's summary until Escape closes it.
void TestDownloadWindow::unknownServerReportsAndEnds() {
    const cAppPaths paths = cAppPaths::FromAppFolder(folder_->Path());
    CreateWorkingFolders(paths);
    TServerStore store(paths.WorkFolder);
    TDownloadQueues queues(paths, store, prompts_.get());
    QStringList statuses;
    QList<QString> decoded;
    connect(&queues, &TDownloadQueues::FileDecoded, this, [&](const QString& p) { decoded << p; });

    queues.QueueSelectedBinaries("nosuch", {});
    QCOMPARE(queues.RunningCount(), 0); // nothing selected, nothing started

    queues.QueueSelectedBinaries("nosuch", {Row("alt.test", "a.bin")});
    QCOMPARE(queues.RunningCount(), 1);
    QPointer<TfrmDownload> window = queues.Window("nosuch");
    QVERIFY(window);
    connect(window, &TfrmDownload::StatusShown, this, [&](const QString& s) { statuses << s; });
    QTRY_COMPARE_WITH_TIMEOUT(queues.RunningCount(), 0, 30000);
    // The window stays with how the run went until the user closes it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window && window->isVisible() && window->ShowsSummary());
    QVERIFY2(QRegularExpression("^0 files decoded, 0 damaged, 0 failed, in \\d+ s$")
                 .match(window->findChild<QLabel*>("lblSummary")->text())
                 .hasMatch(),
             qPrintable(window->findChild<QLabel*>("lblSummary")->text()));
    auto* close = window->findChild<QPushButton*>("btnStop");
    QCOMPARE(close->text(), QString("&Close"));
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!window);

    QCOMPARE(statuses, (QStringList{"Connecting to ''...", "Connection failed!"}));
    const QList<TfrmErrorDisplay*> reports = OpenReports();
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.first()->Text(), QString("Could not connect to server 'nosuch'!"));
    QVERIFY(decoded.isEmpty());
    QVERIFY(TIniFile(paths.OptionsINIFile).ReadInteger("DownloadWindow", "Width", 0) > 0);
}

// Closing the program while workers are busy: every worker is told to
// stop and StopAll waits until all have ended; the destructor does the
// same for workers still running.
void TestDownloadWindow::stopAllWithWorkersRunning() {
    const cAppPaths paths = cAppPaths::FromAppFolder(folder_->Path());
    CreateWorkingFolders(paths);
    TServerStore store(paths.WorkFolder);
    {
        TDownloadQueues queues(paths, store, prompts_.get());
        queues.QueueSelectedBinaries("one", {Row("g", "a.bin")});
        queues.QueueSelectedBinaries("two", {Row("g", "b.bin")});
        QCOMPARE(queues.RunningCount(), 2);
        queues.StopAll();
        QCOMPARE(queues.RunningCount(), 0);
        queues.QueueSelectedBinaries("three", {Row("g", "c.bin")});
        QCOMPARE(queues.RunningCount(), 1); // usable again afterwards
    }                                       // the destructor waits for "three"
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        QVERIFY(!qobject_cast<TfrmDownload*>(widget));
    }
}

// One worker waits for a server that never greets, the other for the
// user-interface thread to show its failure (this thread is busy and serves
// nothing): StopAll releases both at once, without an event loop of its
// own (what was posted before it has not run when it returns), and
// reports each queue's end.
void TestDownloadWindow::stopAllRunsNoEventLoop() {
    ScriptedPeer silent;
    QVERIFY(silent.Start());
    const cAppPaths paths = cAppPaths::FromAppFolder(folder_->Path());
    CreateWorkingFolders(paths);
    TServerStore store(paths.WorkFolder);
    QVERIFY(store.CreateServer("silent", "127.0.0.1", std::to_string(silent.Port())).ok);
    TDownloadQueues queues(paths, store, prompts_.get());
    QStringList ended;
    connect(&queues, &TDownloadQueues::QueueEnded, this,
            [&](const cQueueSummary& summary) { ended << QString::fromStdString(summary.Server); });
    queues.QueueSelectedBinaries("silent", {Row("g", "a.bin")});
    QTRY_VERIFY(silent.Connected());
    // Queued only now: while the wait above runs events, a report handed
    // over would be shown before the stop.
    queues.QueueSelectedBinaries("nosuch", {Row("g", "b.bin")});
    QThread::msleep(300); // "nosuch" fails meanwhile and waits for its report

    bool postedRan = false;
    QMetaObject::invokeMethod(
        this, [&] { postedRan = true; }, Qt::QueuedConnection);
    QElapsedTimer timer;
    timer.start();
    queues.StopAll();
    QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!postedRan);
    QCOMPARE(queues.RunningCount(), 0);
    ended.sort();
    QCOMPARE(ended, (QStringList{"nosuch", "silent"}));

    // What the workers handed over before the stop is dropped, not shown.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(postedRan);
    QVERIFY(OpenReports().isEmpty());
    QVERIFY(TIniFile(paths.OptionsINIFile).ReadInteger("DownloadWindow", "Width", 0) > 0);
}

namespace {

// A confirmation that keeps the user-interface thread busy in an event loop
// of its own while it is open, as a message box does.
class TSlowToAnswerPrompts : public TFakeUserPrompts {
  public:
    std::function<void()> whileAsking;
    bool AskYesNo(QWidget* parent, const QString& text) override {
        whileAsking();
        return TFakeUserPrompts::AskYesNo(parent, text);
    }
};

} // namespace

// The worker ends (and its end is handled) while the window's Delete
// confirmation is open: the window outlives the question and goes once the
// key handler has returned.
void TestDownloadWindow::workerEndsWhileDeleteIsAsked() {
    const cAppPaths paths = cAppPaths::FromAppFolder(folder_->Path());
    CreateWorkingFolders(paths);
    TServerStore store(paths.WorkFolder);
    TSlowToAnswerPrompts prompts;
    // The window goes with its worker, as the option has it.
    QVERIFY(
        TIniFile(paths.OptionsINIFile).WriteBool("Options", "CloseDownloadWindowsWhenDone", true));
    TDownloadQueues queues(paths, store, &prompts);
    queues.QueueSelectedBinaries("nosuch", {Row("g", "a.bin"), Row("g", "b.bin")});
    QPointer<TfrmDownload> window = queues.Window("nosuch");
    bool aliveAfterEnd = false;
    prompts.whileAsking = [&] {
        QEventLoop loop;
        while (queues.RunningCount() > 0) {
            loop.processEvents(QEventLoop::AllEvents, 20);
        }
        // Whatever the loop level, nothing deferred may take the window now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        aliveAfterEnd = !window.isNull();
    };
    auto* list = window->findChild<QTreeView*>("QueueList");
    list->selectionModel()->select(list->model()->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    window->QueueListKeyDown(Qt::Key_Delete);

    QVERIFY(aliveAfterEnd);
    QVERIFY(window);
    QCOMPARE(Subjects(*window), QStringList{"a.bin"});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window);
}

// Each failure of one queue run goes into the same report window, below the
// last; once the user has closed it, the next failure opens a new one.
void TestDownloadWindow::failuresOfARunGrowOneReport() {
    TfrmDownload window(options_, *prompts_);
    window.ShowErrorReport("'a.jpg (1/2)' does not contain an attachment or a valid UUE binary!");
    window.ShowErrorReport("Coult not download part #1/3 (430 No such article)");
    QList<TfrmErrorDisplay*> reports = OpenReports();
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.first()->Text(),
             QString("'a.jpg (1/2)' does not contain an attachment or a valid UUE binary!\r\n"
                     "Coult not download part #1/3 (430 No such article)"));
    reports.first()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.ShowErrorReport("third");
    reports = OpenReports();
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.first()->Text(), QString("third"));
}

// A server that accepts and never greets: closing the download window ends
// the worker within a fraction of the 30 s time-out, with no report.
void TestDownloadWindow::closingWhileTheServerIsSilentEndsAtOnce() {
    ScriptedPeer silent;
    QVERIFY(silent.Start());
    const cAppPaths paths = cAppPaths::FromAppFolder(folder_->Path());
    CreateWorkingFolders(paths);
    TServerStore store(paths.WorkFolder);
    QVERIFY(store.CreateServer("silent", "127.0.0.1", std::to_string(silent.Port())).ok);
    TDownloadQueues queues(paths, store, prompts_.get());
    cQueueSummary summary;
    connect(&queues, &TDownloadQueues::QueueEnded, this,
            [&](const cQueueSummary& ended) { summary = ended; });
    queues.QueueSelectedBinaries("silent", {Row("alt.test", "a.bin"), Row("alt.test", "b.bin")});
    QPointer<TfrmDownload> window = queues.Window("silent");
    QVERIFY(window);
    QTRY_VERIFY(silent.Connected());
    QTest::qWait(200);
    QElapsedTimer timer;
    timer.start();
    window->close();
    QTRY_COMPARE_WITH_TIMEOUT(queues.RunningCount(), 0, 10000);
    QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(OpenReports().isEmpty());
    QCOMPARE(summary.Server, std::string("silent"));
    QVERIFY(summary.Stopped);
    QCOMPARE(summary.Decoded + summary.Failed, 0);
    QCOMPARE(summary.Left, 2);
}

// Delete on a job's row removes the job with its files (and its folder,
// while that is still empty); on a file's row, that file alone. The
// totals lose what waited.
void TestDownloadWindow::deleteRemovesJobsAndGivesBackTheirFolders() {
    TfrmDownload window(options_, *prompts_);
    const std::string downloads = folder_->Path();
    window.SetDownloadFolder(downloads);
    std::string error;
    const std::string empty = MakeJobFolder(downloads, "empty", error);
    const std::string used = MakeJobFolder(downloads, "used", error);
    TempFolder::WriteFile(downloads + used + "/kept.bin", "x");
    window.QueueJobs({MakeDownloadJob("empty", empty, {Row("g", "a.bin"), Row("g", "b.bin")}),
                      MakeDownloadJob("used", used, {Row("g", "c.bin"), Row("g", "d.bin")})});
    window.QueueRows({Row("g", "e.bin")});
    QCOMPARE(window.QueuedCount(), 5);
    QCOMPARE(window.Totals().Files(), 5);

    prompts_->yesNoAnswer = true;
    auto* list = window.findChild<QTreeView*>("QueueList");
    QAbstractItemModel* model = list->model();
    list->selectionModel()->select(model->index(0, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->selectionModel()->select(model->index(1, 0, model->index(1, 0)),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    window.QueueListKeyDown(Qt::Key_Delete);
    QCOMPARE(window.QueuedCount(), 2);
    QCOMPARE(window.Totals().Files(), 2);
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->rowCount(model->index(0, 0)), 1);
    QVERIFY(!QFileInfo::exists(QString::fromStdString(downloads + empty)));

    list->selectionModel()->clearSelection();
    list->selectionModel()->select(model->index(0, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    window.QueueListKeyDown(Qt::Key_Delete);
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->index(0, 1).data().toString(), QString("e.bin"));
    // A folder with a file in it stays.
    QVERIFY(QFileInfo::exists(QString::fromStdString(downloads + used + "/kept.bin")));
}

// A job's row says what the fill servers gave its files as the worker tells
// of each file's end, naming them once more than one gave any; a job they
// gave nothing says nothing of them. Read before the ended jobs' hand-off
// to the user-interface thread moves them on.
void TestDownloadWindow::jobRowsShowWhatFillServersGave() {
    TfrmDownload window(options_, *prompts_);
    window.SetDownloadFolder("/d/");
    window.QueueJobs({MakeDownloadJob("filled", "filled", {Row("g", "a.bin"), Row("g", "b.bin")}),
                      MakeDownloadJob("plain", "plain", {Row("g", "c.bin")})});
    const QAbstractItemModel* model = window.findChild<QTreeView*>("QueueList")->model();
    const auto status = [model](int row) {
        return model->index(row, TDownloadQueueModel::colStatus).data().toString();
    };
    const std::vector<cArticleSourceCount> given[] = {
        {{"main", 1, false}, {"block", 1, true}},
        {{"main", 0, false}, {"block", 2, true}, {"other", 1, true}},
        {{"main", 2, false}},
    };
    QStringList shown;
    for (const std::vector<cArticleSourceCount>& sources : given) {
        const cQueuedBinary row = window.QueuedRows().front();
        window.RemoveQueued(row.Id);
        window.BinaryEnded(row, eJobFileState::Decoded, "/d/" + row.Folder + "/" + row.Subject,
                           sources);
        shown << status(0);
    }
    QVERIFY2(shown[0].endsWith(", from fill: 1 article"), qPrintable(shown[0]));
    QCOMPARE(shown[1], QString("done, 2 files decoded, 0 damaged or incomplete, 0 failed, from "
                               "fill: 4 articles (block: 3, other: 1), in /d/filled/"));
    QCOMPARE(status(1),
             QString("done, 1 file decoded, 0 damaged or incomplete, 0 failed, in /d/plain/"));
}

QTEST_MAIN(TestDownloadWindow)
#include "tst_DownloadWindow.moc"
