// The download queues against the private INN server: rows joining a
// running queue, two servers side by side, the decoded files, closing the
// window in the middle of a binary and rows that come while a worker is
// finishing.
#include "FakeUserPrompts.h"
#include "OpenReports.h"
#include "download/TDownloadQueue.h"
#include "nntp/TLiteNNTP.h"
#include "store/TServerStore.h"
#include "support/InnServer.h"
#include "support/TempFolder.h"
#include "ui/TDownloadQueueModel.h"
#include "ui/TDownloadQueues.h"
#include "ui/TJobHistoryModel.h"
#include "ui/TfrmDownload.h"
#include "ui/TfrmErrorDisplay.h"
#include "util/AppOptions.h"
#include "util/IniFile.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QTreeView>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>

namespace {

constexpr int kTimeoutMs = 60000;

struct cPostedBinary {
    cQueuedBinary row;
    std::string data;
};

// Posts uuencoded binaries of random bytes into groups only this test
// fills, so the i-th article fed into a group is article i.
class TPoster {
  public:
    explicit TPoster(const InnServer& inn) : inn_(inn), feeder_(inn) {}

    std::string NewGroup(const char* role) {
        std::string group = inn_.UniqueGroupName(role);
        if (!inn_.CreateGroup(group)) {
            return {};
        }
        next_[group] = 1;
        return group;
    }

    // Empty data on failure.
    cPostedBinary Post(const std::string& group, const std::string& name, int size, int parts) {
        cPostedBinary binary;
        QRandomGenerator random(static_cast<quint32>(qHash(QByteArray::fromStdString(name))));
        std::string data(static_cast<std::size_t>(size), '\0');
        for (char& c : data) {
            c = static_cast<char>(random.bounded(256));
        }
        if (!PostUuencodedBinary(feeder_, group, name, data, parts)) {
            qWarning("feeding %s failed: %s", name.c_str(), feeder_.LastReply().c_str());
            return binary;
        }
        binary.data = data;
        binary.row.Newsgroup = group;
        binary.row.Subject = name + " (1/" + std::to_string(parts) + ")";
        binary.row.Info.TotalSize = size * 4 / 3;
        for (int k = 0; k < parts; ++k) {
            binary.row.Info.ArticleNumbers.push_back(next_[group]++);
        }
        return binary;
    }

  private:
    const InnServer& inn_;
    InnFeeder feeder_;
    std::map<std::string, int32_t> next_;
};

// What the queues and their connections did, from the test's side.
struct TWatch {
    QStringList decoded;
    int workersStarted = 0;
    int maxRunning = 0;
    std::atomic<int> connections{0};
    std::atomic<int> articleCommands{0};
    std::atomic<int> groupCommands{0};
    // The connection stops right after sending article request number holdAt
    // until Release or its cancelling, so the test acts while it is known to
    // be there (the worker does not wait for the window to show its status).
    int holdAt = 0;
    std::atomic<bool> held{false};

    ~TWatch() { Release(); }
    void Release() {
        std::call_once(released_, [this] { release_.set_value(); });
    }

    void Attach(TDownloadQueues& queues) {
        queues.OnConnectionCreated = [this](const std::string&, TLiteNNTP& nntp) {
            ++connections;
            nntp.OnWriteToSocket = [this](TLiteNNTP& connection, std::string_view text) {
                const QByteArray command =
                    QByteArray(text.data(), qsizetype(text.size())).toUpper();
                if (command.startsWith("BODY ")) {
                    if (++articleCommands == holdAt) {
                        held = true;
                        while (releasedFuture_.wait_for(std::chrono::milliseconds(5)) !=
                                   std::future_status::ready &&
                               !connection.Cancelled()) {
                        }
                    }
                } else if (command.startsWith("GROUP ")) {
                    ++groupCommands;
                }
            };
        };
        QObject::connect(&queues, &TDownloadQueues::FileDecoded,
                         [this](const QString& path) { decoded << path; });
        QObject::connect(&queues, &TDownloadQueues::WorkerStarted, [this, &queues] {
            ++workersStarted;
            maxRunning = std::max(maxRunning, queues.RunningCount());
        });
    }

  private:
    std::promise<void> release_;
    std::shared_future<void> releasedFuture_ = release_.get_future().share();
    std::once_flag released_;
};

QStringList ReportTexts() {
    QStringList texts;
    for (TfrmErrorDisplay* report : OpenReports()) {
        texts << report->Text();
    }
    return texts;
}

QStringList Subjects(const TfrmDownload& window) {
    QStringList subjects;
    for (const cQueuedBinary& row : window.QueuedRows()) {
        subjects << QString::fromStdString(row.Subject);
    }
    return subjects;
}

} // namespace

class TestDownloadWindowInn : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void sameServerTwiceJoinsOneQueue();
    void twoServersInParallel();
    void closeInTheMiddleOfABinary();
    void rowsForAFinishingWorkerGetANewOne();
    void stopAllInTheMiddleOfAQueue();
    void aRefusedCertificateIsOfferedForTrust();
    void aJobIsListedWithItsFilesAndEndsInItsFolder();

  private:
    std::string Name(const char* base) const;
    QString DecodedPath(const cPostedBinary& binary) const;
    void VerifyDecoded(const cPostedBinary& binary) const;
    QStringList DownloadFolderEntries() const;

    std::unique_ptr<InnServer> inn_;
    std::unique_ptr<TempFolder> folder_;
    std::unique_ptr<TFakeUserPrompts> prompts_;
    std::unique_ptr<TServerStore> store_;
    std::unique_ptr<TPoster> poster_;
    cAppPaths paths_;
};

void TestDownloadWindowInn::init() {
    inn_ = std::make_unique<InnServer>();
    if (!inn_->Configured()) {
        QSKIP(InnServer::kSkipMessage);
    }
    folder_ = std::make_unique<TempFolder>();
    prompts_ = std::make_unique<TFakeUserPrompts>();
    paths_ = cAppPaths::FromAppFolder(folder_->Path());
    CreateWorkingFolders(paths_);
    store_ = std::make_unique<TServerStore>(paths_.WorkFolder);
    // Two accounts on the same server stand for two servers, each with one
    // connection, so the commands counted are those of one queue in order.
    for (const char* server : {"alpha", "beta"}) {
        cServerSettings settings;
        settings.Host = inn_->Host();
        settings.Port = inn_->Port();
        settings.Connections = 1;
        QVERIFY(store_->CreateServer(server, settings));
    }
    poster_ = std::make_unique<TPoster>(*inn_);
}

void TestDownloadWindowInn::cleanup() {
    for (TfrmErrorDisplay* report : OpenReports()) {
        report->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    poster_.reset();
    store_.reset();
    prompts_.reset();
    folder_.reset();
}

// File names differ per test, so a test cannot pass on another's files.
std::string TestDownloadWindowInn::Name(const char* base) const {
    return std::string(QTest::currentTestFunction()) + "-" + base;
}

QString TestDownloadWindowInn::DecodedPath(const cPostedBinary& binary) const {
    const std::string subject = binary.row.Subject;
    return QString::fromStdString(paths_.DecodeFolder + subject.substr(0, subject.find(" (")));
}

void TestDownloadWindowInn::VerifyDecoded(const cPostedBinary& binary) const {
    const std::string decoded = TempFolder::ReadFile(DecodedPath(binary).toStdString());
    QVERIFY2(decoded == binary.data, qPrintable(DecodedPath(binary)));
}

QStringList TestDownloadWindowInn::DownloadFolderEntries() const {
    return QDir(QString::fromStdString(paths_.DecodeFolder))
        .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

void TestDownloadWindowInn::sameServerTwiceJoinsOneQueue() {
    const std::string g1 = poster_->NewGroup("dlq1");
    const std::string g2 = poster_->NewGroup("dlq2");
    QVERIFY(!g1.empty() && !g2.empty());
    const cPostedBinary a = poster_->Post(g1, Name("a.bin"), 40000, 3);
    const cPostedBinary b = poster_->Post(g1, Name("b.bin"), 1234, 1);
    const cPostedBinary c = poster_->Post(g1, Name("c.bin"), 9000, 2);
    const cPostedBinary d = poster_->Post(g2, Name("d.bin"), 20000, 2);
    const cPostedBinary e = poster_->Post(g2, Name("e.bin"), 77, 1);
    for (const cPostedBinary* binary : {&a, &b, &c, &d, &e}) {
        QVERIFY(!binary->data.empty());
    }

    TDownloadQueues queues(paths_, *store_, prompts_.get());
    TWatch watch;
    watch.Attach(queues);
    watch.holdAt = 4;
    queues.QueueSelectedBinaries("alpha", {a.row, b.row});
    queues.QueueSelectedBinaries("alpha", {c.row});
    QPointer<TfrmDownload> window = queues.Window("alpha");
    QVERIFY(window);
    QCOMPARE(queues.RunningCount(), 1);
    QCOMPARE(Subjects(*window).size(), 3);
    QCOMPARE(Subjects(*window).last(), QString::fromStdString(c.row.Subject));

    // Once the worker is fetching (a's three articles and b's one asked
    // for, b ahead of its turn), rows queued now join the back of the same
    // queue.
    QTRY_VERIFY_WITH_TIMEOUT(watch.held.load(), kTimeoutMs);
    queues.QueueSelectedBinaries("alpha", {d.row, e.row});
    QVERIFY(queues.Window("alpha") == window);
    const QStringList waiting = Subjects(*window);
    QVERIFY(waiting.size() >= 3);
    QCOMPARE(waiting.mid(waiting.size() - 3), (QStringList{QString::fromStdString(c.row.Subject),
                                                           QString::fromStdString(d.row.Subject),
                                                           QString::fromStdString(e.row.Subject)}));
    watch.Release();
    QTRY_COMPARE_WITH_TIMEOUT(queues.RunningCount(), 0, kTimeoutMs);

    QCOMPARE(watch.decoded, (QStringList{DecodedPath(a), DecodedPath(b), DecodedPath(c),
                                         DecodedPath(d), DecodedPath(e)}));
    for (const cPostedBinary* binary : {&a, &b, &c, &d, &e}) {
        VerifyDecoded(*binary);
    }
    QCOMPARE(watch.workersStarted, 1);
    QCOMPARE(watch.connections.load(), 1);
    QCOMPARE(watch.groupCommands.load(), 2); // g1 once for a, b, c; then g2
    QCOMPARE(watch.articleCommands.load(), 3 + 1 + 2 + 2 + 1);
    QCOMPARE(DownloadFolderEntries().size(), 5); // no scratch file left
    QCOMPARE(ReportTexts(), QStringList());
    // The window stays with the whole queue's totals and the run's summary
    // until the user closes it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window && window->isVisible());
    const TDownloadTotals& totals = window->Totals();
    QCOMPARE(totals.FilesDone(), 5);
    QCOMPARE(totals.Files(), 5);
    QCOMPARE(totals.BytesDone(), totals.Bytes());
    QCOMPARE(totals.Bytes(), a.row.Info.TotalSize + b.row.Info.TotalSize + c.row.Info.TotalSize +
                                 d.row.Info.TotalSize + e.row.Info.TotalSize);
    const QString summary = window->findChild<QLabel*>("lblSummary")->text();
    QVERIFY2(QRegularExpression("^5 files decoded, 0 damaged, 0 failed, in \\d+ s$")
                 .match(summary)
                 .hasMatch(),
             qPrintable(summary));
    QVERIFY(window->findChild<QLabel*>("lblTotals")->text().startsWith("5 of 5 files, "));
    window->close();
    QTRY_VERIFY(!window);
}

void TestDownloadWindowInn::twoServersInParallel() {
    const std::string group = poster_->NewGroup("dlpar");
    QVERIFY(!group.empty());
    const cPostedBinary a = poster_->Post(group, Name("one.bin"), 60000, 3);
    const cPostedBinary b = poster_->Post(group, Name("two.bin"), 50000, 4);
    QVERIFY(!a.data.empty() && !b.data.empty());

    TDownloadQueues queues(paths_, *store_, prompts_.get());
    TWatch watch;
    watch.Attach(queues);
    QStringList accounts;
    queues.QueueSelectedBinaries("alpha", {a.row});
    queues.QueueSelectedBinaries("beta", {b.row});
    QCOMPARE(queues.RunningCount(), 2);
    TfrmDownload* alphaWindow = queues.Window("alpha");
    TfrmDownload* betaWindow = queues.Window("beta");
    QVERIFY(alphaWindow && betaWindow && alphaWindow != betaWindow);
    for (TfrmDownload* window : {alphaWindow, betaWindow}) {
        connect(window, &TfrmDownload::StatusShown, this, [&accounts, window](const QString& s) {
            if (s == "Connected") {
                accounts << window->findChild<QLabel*>("lblAccount")->text();
            }
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(queues.RunningCount(), 0, kTimeoutMs);

    accounts.sort();
    QCOMPARE(accounts, (QStringList{"Using account 'alpha'", "Using account 'beta'"}));
    QCOMPARE(watch.maxRunning, 2);
    QCOMPARE(watch.connections.load(), 2);
    QCOMPARE(watch.decoded.size(), 2);
    VerifyDecoded(a);
    VerifyDecoded(b);
    QCOMPARE(ReportTexts(), QStringList());
}

// The user closes the window while part 1 of 5 is decoded and the others
// are asked for (the pipeline): they are dropped at once, nothing is
// decoded or reported, and the scratch file with part 1 stays for the
// queue, which is kept paused; the window's size is saved. Resumed, the
// binary goes on with that file: parts 2 to 5 are asked for again, part 1
// not, and the file decodes whole.
void TestDownloadWindowInn::closeInTheMiddleOfABinary() {
    const std::string group = poster_->NewGroup("dlclose");
    QVERIFY(!group.empty());
    const cPostedBinary big = poster_->Post(group, Name("big.bin"), 100000, 5);
    QVERIFY(!big.data.empty());

    TDownloadQueues queues(paths_, *store_, prompts_.get());
    TWatch watch;
    watch.Attach(queues);
    watch.holdAt = 5; // parts 1 to 4 asked for at once, part 5 once part 1 came
    queues.QueueSelectedBinaries("alpha", {big.row});
    QPointer<TfrmDownload> window = queues.Window("alpha");
    QStringList statuses;
    connect(window, &TfrmDownload::StatusShown, this,
            [&](const QString& status) { statuses << status; });
    QTRY_VERIFY_WITH_TIMEOUT(watch.held.load(), kTimeoutMs);
    QTRY_VERIFY(!statuses.isEmpty() && statuses.last().startsWith("Downloading part 1/5"));
    const QStringList scratch = DownloadFolderEntries();
    QCOMPARE(scratch.size(), 1);
    window->resize(430, 480);
    window->close();
    watch.Release();
    QTRY_COMPARE_WITH_TIMEOUT(queues.RunningCount(), 0, kTimeoutMs);

    QCOMPARE(watch.articleCommands.load(), 5);
    QCOMPARE(DownloadFolderEntries(), scratch);
    QCOMPARE(watch.decoded, QStringList());
    QVERIFY(statuses.size() >= 2);
    QVERIFY(statuses.last().startsWith("Downloading part 1/5"));
    TIniFile ini(paths_.OptionsINIFile);
    QCOMPARE(ini.ReadInteger("DownloadWindow", "Width", 0), 430);
    QCOMPARE(ini.ReadInteger("DownloadWindow", "Height", 0), 480);
    QCOMPARE(ReportTexts(), QStringList());

    QVERIFY(queues.Paused("alpha"));
    queues.Resume("alpha");
    QTRY_COMPARE_WITH_TIMEOUT(queues.RunningCount(), 0, kTimeoutMs);
    QCOMPARE(watch.articleCommands.load(), 9);
    VerifyDecoded(big);
    QCOMPARE(DownloadFolderEntries().size(), 1); // the decoded file only
    QCOMPARE(ReportTexts(), QStringList());
}

// Rows queued after the worker found its queue empty, but before its end
// was handled, get a worker and window of their own once the old one has
// gone: never two at a time for one server.
void TestDownloadWindowInn::rowsForAFinishingWorkerGetANewOne() {
    const std::string group = poster_->NewGroup("dllate");
    QVERIFY(!group.empty());
    const cPostedBinary first = poster_->Post(group, Name("first.bin"), 5000, 2);
    const cPostedBinary late = poster_->Post(group, Name("late.bin"), 6000, 2);
    QVERIFY(!first.data.empty() && !late.data.empty());

    TDownloadQueues queues(paths_, *store_, prompts_.get());
    TWatch watch;
    watch.Attach(queues);
    queues.QueueSelectedBinaries("alpha", {first.row});
    TfrmDownload* window = queues.Window("alpha");
    bool queuedLate = false;
    connect(window, &TfrmDownload::StatusShown, this, [&](const QString& status) {
        if (status == "Queue list processed, closing up." && !queuedLate) {
            queuedLate = true;
            queues.QueueSelectedBinaries("alpha", {late.row});
        }
    });
    // The new worker starts while the old one's end is handled, so the
    // count never drops to 0 in between.
    QTRY_COMPARE_WITH_TIMEOUT(queues.RunningCount(), 0, kTimeoutMs);

    QVERIFY(queuedLate);
    QCOMPARE(watch.decoded, (QStringList{DecodedPath(first), DecodedPath(late)}));
    QCOMPARE(watch.workersStarted, 2);
    QCOMPARE(watch.maxRunning, 1);
    QCOMPARE(watch.connections.load(), 2);
    VerifyDecoded(first);
    VerifyDecoded(late);
}

// Closing the program while a queue runs: StopAll stops the worker within
// its current part; nothing is decoded and no scratch file stays behind.
void TestDownloadWindowInn::stopAllInTheMiddleOfAQueue() {
    const std::string group = poster_->NewGroup("dlstop");
    QVERIFY(!group.empty());
    const cPostedBinary a = poster_->Post(group, Name("a.bin"), 100000, 5);
    const cPostedBinary b = poster_->Post(group, Name("b.bin"), 100000, 5);
    QVERIFY(!a.data.empty() && !b.data.empty());

    TDownloadQueues queues(paths_, *store_, prompts_.get());
    TWatch watch;
    watch.Attach(queues);
    watch.holdAt = 2;
    queues.QueueSelectedBinaries("alpha", {a.row, b.row});
    QTRY_VERIFY_WITH_TIMEOUT(watch.held.load(), kTimeoutMs);
    // As the main window's close: no event loop runs while it waits. The
    // stop itself lets the held connection go, so the binary cannot finish
    // before the stop is asked for.
    queues.StopAll();

    QCOMPARE(queues.RunningCount(), 0);
    // The pipeline may have asked for every part of both binaries ahead;
    // none was asked for twice.
    QVERIFY(watch.articleCommands.load() <= 10);
    QCOMPARE(watch.decoded, QStringList());
    QCOMPARE(DownloadFolderEntries(), QStringList());
}

// A download from the encrypted port: the private CA's certificate is
// refused, and instead of a report line the window asks whether to trust
// it. Trusted, the next download connects.
void TestDownloadWindowInn::aRefusedCertificateIsOfferedForTrust() {
    if (inn_->TlsPort() == 0) {
        QSKIP(InnServer::kSkipMessage);
    }
    const std::string group = poster_->NewGroup("dltls");
    QVERIFY(!group.empty());
    const cPostedBinary a = poster_->Post(group, Name("a.bin"), 5000, 2);
    QVERIFY(!a.data.empty());
    cServerSettings settings;
    settings.Host = inn_->Host();
    settings.Port = inn_->TlsPort();
    settings.Tls = true;
    settings.User = inn_->User();
    QVERIFY(store_->CreateServer("paid", settings));
    store_->Passwords().Remember("paid", inn_->Password());

    TDownloadQueues queues(paths_, *store_, prompts_.get());
    prompts_->yesNoAnswer = true;
    queues.QueueSelectedBinaries("paid", {a.row});
    QTRY_COMPARE_WITH_TIMEOUT(queues.RunningCount(), 0, kTimeoutMs);
    QCOMPARE(prompts_->questions.size(), 1);
    QVERIFY(prompts_->questions[0].contains(QString::fromStdString(inn_->TlsFingerprint())));
    QCOMPARE(store_->ReadServerSettings("paid").TrustedFingerprint, inn_->TlsFingerprint());
    for (const QString& text : ReportTexts()) {
        QVERIFY2(!text.contains("issuer"), qPrintable(text)); // asked, not reported
    }

    queues.QueueSelectedBinaries("paid", {a.row});
    QTRY_COMPARE_WITH_TIMEOUT(queues.RunningCount(), 0, kTimeoutMs);
    VerifyDecoded(a);
    QCOMPARE(prompts_->questions.size(), 1);
}

QTEST_MAIN(TestDownloadWindowInn)
#include "tst_DownloadWindowInn.moc"

// A release queued as a job is one row with its files beneath, next to a
// file queued by itself; a waiting file of the job can be removed. Its
// files land in the job's folder, and once it is done it leaves the list
// for the History tab, its summary kept for the status bar.
void TestDownloadWindowInn::aJobIsListedWithItsFilesAndEndsInItsFolder() {
    const std::string group = poster_->NewGroup("dljob");
    QVERIFY(!group.empty());
    std::vector<cPostedBinary> files;
    for (const char* name : {"r.part1.rar", "r.part2.rar", "r.part3.rar"}) {
        files.push_back(poster_->Post(group, Name(name), 20000, 2));
        QVERIFY(!files.back().data.empty());
    }
    const cPostedBinary alone = poster_->Post(group, Name("alone.bin"), 3000, 1);

    // The volumes hold random bytes, not archives: they are left packed.
    cAppOptions options = cAppOptions::Read(paths_.OptionsINIFile);
    options.UnpackArchives = false;
    std::string written;
    QVERIFY(options.Write(paths_.OptionsINIFile, written));

    TDownloadQueues queues(paths_, *store_, prompts_.get());
    TWatch watch;
    watch.Attach(queues);
    watch.holdAt = 1;
    QVERIFY(queues.QueueJob("alpha", "My release", {files[0].row, files[1].row, files[2].row}));
    queues.QueueSelectedBinaries("alpha", {alone.row});
    QPointer<TfrmDownload> window = queues.Window("alpha");
    QVERIFY(window);
    TDownloadQueueModel& model = window->QueueModel();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QTRY_VERIFY_WITH_TIMEOUT(watch.held.load(), kTimeoutMs);
    QCOMPARE(model.rowCount(), 2);
    const QModelIndex job = model.index(0, TDownloadQueueModel::colSubject);
    QCOMPARE(job.data().toString(), QString("My release"));
    QCOMPARE(model.rowCount(model.index(0, 0)), 3);
    QCOMPARE(model.index(2, TDownloadQueueModel::colSubject, model.index(0, 0)).data().toString(),
             QString::fromStdString(files[2].row.Subject));
    QCOMPARE(model.index(1, TDownloadQueueModel::colSubject).data().toString(),
             QString::fromStdString(alone.row.Subject));

    // The job's last file goes from the queue, the job stays.
    auto* list = window->findChild<QTreeView*>("QueueList");
    list->selectionModel()->select(model.index(2, 0, model.index(0, 0)),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    window->QueueListKeyDown(Qt::Key_Delete);
    QCOMPARE(model.rowCount(model.index(0, 0)), 2);
    watch.Release();
    QTRY_COMPARE_WITH_TIMEOUT(queues.RunningCount(), 0, kTimeoutMs);

    const std::string folder = paths_.DecodeFolder + "My release/";
    for (int i = 0; i < 2; ++i) {
        const std::string subject = files[static_cast<std::size_t>(i)].row.Subject;
        QVERIFY(TempFolder::ReadFile(folder + subject.substr(0, subject.find(" ("))) ==
                files[static_cast<std::size_t>(i)].data);
    }
    VerifyDecoded(alone);
    QCOMPARE(ReportTexts(), QStringList());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window && window->isVisible());
    // The job that ended becomes its content (here: nothing to repair or
    // unpack), then goes to the history, its files with it.
    QTRY_COMPARE_WITH_TIMEOUT(window->HistoryModel()->rowCount(), 1, kTimeoutMs);
    QCOMPARE(model.rowCount(), 0);
    const std::vector<cHistoryEntry> history = queues.History().Entries("alpha");
    QCOMPARE(history.size(), std::size_t{1});
    QCOMPARE(history[0].Job.State, eJobState::Done);
    QCOMPARE(QString::fromStdString(history[0].Job.StateText), QString("2 files"));
    QCOMPARE(history[0].Folder + "/", folder);
    QCOMPARE(history[0].Job.Files.size(), std::size_t{2});
    QCOMPARE(history[0].Job.Files[1].State, eJobFileState::Decoded);
    const QString expected = QString::fromStdString(
        "done, 2 files decoded, 0 damaged or incomplete, 0 failed, in " + folder);
    QCOMPARE(window->EndedJobSummaries(),
             std::vector<std::string>{"My release: " + expected.toStdString()});
    window->close();
    QTRY_VERIFY(!window);
}
