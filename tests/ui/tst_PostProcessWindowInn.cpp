// Releases queued from the window program against the private INN server,
// becoming their content after their downloads: a release with an article
// missing fetches the recovery volume its repair needs, also when it was
// queued before a restart; a sound one is
// verified from its bytes as they were decoded; Stop during the repair or
// the unpack leaves the job stopped with its files as they were. A fetch of
// recovery volumes cut off by a restart or a Stop is the job's again.
#include "FakeUserPrompts.h"
#include "download/TJobHistory.h"
#include "store/TServerStore.h"
#include "support/InnServer.h"
#include "support/TempFolder.h"
#include "support/TestBytes.h"
#include "support/YEncFixtures.h"
#include "ui/TDownloadQueueModel.h"
#include "ui/TDownloadQueues.h"
#include "ui/TfrmDownload.h"
#include "util/AppOptions.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTreeView>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace {

constexpr int kTimeoutMs = 60000;

bool HavePar2And7zz() {
    return std::system("command -v par2 >/dev/null 2>&1 && command -v 7zz >/dev/null 2>&1") == 0;
}

// A release made at test time in a folder by a shell command (7zz, par2).
struct cRelease {
    TempFolder folder;
    std::string content; // of a.bin, the release's content
    bool made = false;   // the command succeeded

    cRelease(std::size_t size, const std::string& make) : content(RandomBytes(size, 7)) {
        TempFolder::WriteFile(folder / "a.bin", content);
        made =
            std::system(("cd '" + folder.Path() + "' && (" + make + ") >/dev/null").c_str()) == 0;
    }
};

// The program's home with one server "alpha" on the INN server, and its
// download queues.
struct cHome {
    TempFolder home;
    cAppPaths paths = cAppPaths::FromAppFolder(home.Path());
    std::unique_ptr<TServerStore> store;
    TFakeUserPrompts prompts;
    std::unique_ptr<TDownloadQueues> queues;
    bool serverCreated = false;

    explicit cHome(const InnServer& inn) {
        CreateWorkingFolders(paths);
        store = std::make_unique<TServerStore>(paths.WorkFolder);
        cServerSettings settings;
        settings.Host = inn.Host();
        settings.Port = inn.Port();
        settings.Connections = 1;
        serverCreated = store->CreateServer("alpha", settings).ok;
        queues = std::make_unique<TDownloadQueues>(paths, *store, &prompts);
    }
};

// Posts the files of folder into a group of its own, so the i-th article
// fed is article i; the parts in missing (by file name) are left out. The
// rows queue them. The files named in later are not posted: their rows
// name the articles they become when PostLater posts them after the rest.
std::vector<cQueuedBinary> PostRelease(const InnServer& inn, const std::string& folder,
                                       std::size_t partSize,
                                       const std::map<std::string, std::vector<int>>& missing,
                                       const std::vector<std::string>& later = {}) {
    const std::string group = inn.UniqueGroupName("postprocess-window");
    if (!inn.CreateGroup(group)) {
        return {};
    }
    InnFeeder feeder(inn);
    int32_t next = 1;
    std::vector<cQueuedBinary> rows;
    for (const std::string& name : TempFolder::FileNames(folder)) {
        const std::string data = TempFolder::ReadFile(folder + name);
        const int parts = static_cast<int>((data.size() + partSize - 1) / partSize);
        const auto found = missing.find(name);
        const std::vector<int> skip = found != missing.end() ? found->second : std::vector<int>{};
        if (std::find(later.begin(), later.end(), name) == later.end() &&
            !PostYEncodedBinary(feeder, group, name, data, parts, {}, skip)) {
            return {};
        }
        cQueuedBinary row;
        row.Newsgroup = group;
        row.Subject = "\"" + name + "\" yEnc (1/" + std::to_string(parts) + ")";
        row.Info.TotalSize = static_cast<int64_t>(data.size());
        for (int k = 1; k <= parts; ++k) {
            // A missing article: a number the group never had.
            row.Info.ArticleNumbers.push_back(
                std::find(skip.begin(), skip.end(), k) != skip.end() ? 900000 : next++);
        }
        rows.push_back(row);
    }
    // The articles of the files held for later follow the others'.
    std::stable_partition(rows.begin(), rows.end(), [&](const cQueuedBinary& row) {
        return std::none_of(later.begin(), later.end(), [&](const std::string& name) {
            return row.Subject.starts_with("\"" + name + "\"");
        });
    });
    int64_t number = 1;
    for (cQueuedBinary& row : rows) {
        for (int64_t& article : row.Info.ArticleNumbers) {
            article = article == 900000 ? article : number++;
        }
    }
    return rows;
}

// Posts the files PostRelease left for later, in the order their rows
// name their articles.
bool PostLater(const InnServer& inn, const std::string& folder, const std::string& group,
               std::size_t partSize, const std::vector<std::string>& later) {
    InnFeeder feeder(inn);
    for (const std::string& name : later) {
        const std::string data = TempFolder::ReadFile(folder + name);
        const int parts = static_cast<int>((data.size() + partSize - 1) / partSize);
        if (!PostYEncodedBinary(feeder, group, name, data, parts, {}, {})) {
            return false;
        }
    }
    return true;
}

// Holds the stage it is called from until the run is stopped: a Stop then
// comes while the stage is under way, whatever the machine's speed. A Stop
// that never comes lets the stage go on after a while, and the job ends as
// if none was asked for.
void HoldUntilStopped(const std::atomic<bool>* stop) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!stop->load() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Slows every download to 1 KB/s the moment a repair's fetch joins the
// queue (a second job in it; the fetch is queued from this thread): one
// recovery volume then takes seconds, and the test acts while it comes.
void SlowDownTheFetch(TDownloadQueues& queues, TDownloadQueue& queue, const cAppPaths& paths,
                      std::atomic<bool>& slowed) {
    queue.SetChangeCallback(
        [&queues, &queue, paths, &slowed] {
            if (QThread::currentThread() != qApp->thread() || queue.Jobs().size() < 2 ||
                slowed.exchange(true)) {
                return;
            }
            cAppOptions options = cAppOptions::Read(paths.OptionsINIFile);
            options.SpeedLimitKB = 1;
            std::string error;
            QVERIFY2(options.Write(paths.OptionsINIFile, error), error.c_str());
            queues.ApplyOptions();
        },
        &slowed);
}

bool HasFileNamed(const std::vector<std::string>& names, const std::string& part) {
    return std::any_of(names.begin(), names.end(), [&part](const std::string& name) {
        return name.find(part) != std::string::npos;
    });
}

} // namespace

// A release of four 64 KB 7z volumes with 4 recovery blocks of 8 KB.
constexpr const char* kVolumesWithPar2 = "7zz a -mx0 -v64k rel.7z a.bin && rm a.bin && "
                                         "par2 create -q -q -s8192 -c4 rel.par2 rel.7z.*";

class TestPostProcessWindowInn : public QObject {
    Q_OBJECT
  private slots:
    // Every test posts a release made by par2 and 7zz to the private server.
    void init();
    void aDamagedReleaseEndsAsItsContent();
    void aReleaseQueuedBeforeARestartRepairsWithTheVolumesItHeldBack();
    void aSoundReleaseIsVerifiedFromItsDecodedBytes();
    void aReleaseRepairedWhenTheProgramClosedIsRepairedAtTheNextStart();
    void aDamagedReleaseRetriedFromTheHistoryFetchesAndRepairs();
    void stopDuringRepairOrUnpackLeavesTheJobStopped_data();
    void stopDuringRepairOrUnpackLeavesTheJobStopped();
    void aJobWhoseFetchWasCutOffByTheProgramsEndOwnsItsVolumesAtTheNextStart();
    void stopDuringARepairsFetchTakesTheFetchOutOfTheQueue();
};

void TestPostProcessWindowInn::init() {
    if (!InnServer().Configured()) {
        QSKIP(InnServer::kSkipMessage);
    }
    if (!HavePar2And7zz()) {
        QSKIP("par2 and 7zz are needed (scripts/lib/deps.sh installs them)");
    }
}

void TestPostProcessWindowInn::aDamagedReleaseEndsAsItsContent() {
    InnServer inn;
    // A file in two 7z volumes with a par2 set of 8 KB blocks; the second
    // article of rel.7z.001 is missing.
    cRelease release(100000, kVolumesWithPar2);
    QVERIFY(release.made);
    const std::vector<cQueuedBinary> rows =
        PostRelease(inn, release.folder.Path(), 16384, {{"rel.7z.001", {2}}});
    QVERIFY(!rows.empty());

    cHome home(inn);
    QVERIFY(home.serverCreated);
    TDownloadQueues& queues = *home.queues;
    QVERIFY(queues.QueueJob("alpha", "holiday", rows));
    QPointer<TfrmDownload> window = queues.Window("alpha");
    QVERIFY(window);
    TDownloadQueueModel& model = window->QueueModel();

    // The job ends saying what it made and goes to the history; its folder
    // holds just that.
    const std::string folder = home.paths.DecodeFolder + "holiday/";
    QTRY_COMPARE_WITH_TIMEOUT(queues.History().Entries("alpha").size(), std::size_t{1}, kTimeoutMs);
    const cHistoryEntry ended = queues.History().Entries("alpha").front();
    QCOMPARE(ended.Job.State, eJobState::Done);
    QCOMPARE(QString::fromStdString(ended.Job.StateText), QString("1 file"));
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(TempFolder::FileNames(folder), std::vector<std::string>{"a.bin"});
    QVERIFY(TempFolder::ReadFile(folder + "a.bin") == release.content);
}

// Queued while downloads start paused, the job is kept on disk with the
// recovery volumes it holds back; after a restart it downloads, fetches
// the one volume its repair needs and ends as its content.
void TestPostProcessWindowInn::aReleaseQueuedBeforeARestartRepairsWithTheVolumesItHeldBack() {
    InnServer inn;
    cRelease release(100000, kVolumesWithPar2);
    QVERIFY(release.made);
    const std::vector<cQueuedBinary> rows =
        PostRelease(inn, release.folder.Path(), 16384, {{"rel.7z.001", {2}}});
    QVERIFY(!rows.empty());

    cHome home(inn);
    QVERIFY(home.serverCreated);
    home.queues->SetStartPaused(true);
    QVERIFY(home.queues->QueueJob("alpha", "holiday", rows));
    QVERIFY(home.queues->Window("alpha"));
    home.queues.reset();

    TDownloadQueues queues(home.paths, *home.store, &home.prompts);
    queues.RestoreKeptQueues();
    // The closing left the job queued, not in the history: it enters it
    // once, as it ended.
    QTRY_COMPARE_WITH_TIMEOUT(queues.History().Entries("alpha").size(), std::size_t{1}, kTimeoutMs);
    const cHistoryEntry ended = queues.History().Entries("alpha").front();
    QCOMPARE(ended.Job.State, eJobState::Done);
    QCOMPARE(QString::fromStdString(ended.Job.StateText), QString("1 file"));
    const std::string folder = home.paths.DecodeFolder + "holiday/";
    QCOMPARE(TempFolder::FileNames(folder), std::vector<std::string>{"a.bin"});
    QVERIFY(TempFolder::ReadFile(folder + "a.bin") == release.content);
}

// The program closes while par2 repairs a release whose downloads ended:
// the job stays queued on disk, out of the history, and at the next start
// it is repaired from its files and ends as its content, once in the
// history.
void TestPostProcessWindowInn::aReleaseRepairedWhenTheProgramClosedIsRepairedAtTheNextStart() {
    InnServer inn;
    cRelease release(100000, kVolumesWithPar2);
    QVERIFY(release.made);
    const std::vector<cQueuedBinary> rows =
        PostRelease(inn, release.folder.Path(), 16384, {{"rel.7z.001", {2}}});
    QVERIFY(!rows.empty());

    std::atomic<bool> holding{false}; // outlives the queues, whose runs use it
    cHome home(inn);
    QVERIFY(home.serverCreated);
    home.queues->PostProcess().SetStages([&holding](const std::atomic<bool>* stop) {
        cPostProcessStages stages = RealPostProcessStages(stop);
        stages.Repair = [real = stages.Repair, stop, &holding](const cRepairInput& input,
                                                               const TRepairProgress& progress) {
            holding = true;
            HoldUntilStopped(stop);
            return real(input, progress);
        };
        return stages;
    });
    QVERIFY(home.queues->QueueJob("alpha", "holiday", rows));
    QTRY_VERIFY_WITH_TIMEOUT(holding.load(), kTimeoutMs);
    home.queues.reset();

    TDownloadQueues queues(home.paths, *home.store, &home.prompts);
    QVERIFY(queues.History().Entries("alpha").empty());
    queues.RestoreKeptQueues();
    QTRY_COMPARE_WITH_TIMEOUT(queues.History().Entries("alpha").size(), std::size_t{1}, kTimeoutMs);
    const cHistoryEntry ended = queues.History().Entries("alpha").front();
    QCOMPARE(ended.Job.State, eJobState::Done);
    QCOMPARE(QString::fromStdString(ended.Job.StateText), QString("1 file"));
    const std::string folder = home.paths.DecodeFolder + "holiday/";
    QCOMPARE(TempFolder::FileNames(folder), std::vector<std::string>{"a.bin"});
    QVERIFY(TempFolder::ReadFile(folder + "a.bin") == release.content);
    // It left the queue on disk with its end.
    QTRY_VERIFY(!queues.Window("alpha") || queues.Window("alpha")->Queue().Jobs().empty());
}

// The recovery volumes of a release with an article missing are not on
// the server yet: the repair fetches them in vain and the job ends damaged.
// Once they are posted, Retry in the History tab fetches what the repair
// needs, without decoding again what the folder holds, and the job ends as
// its content.
void TestPostProcessWindowInn::aDamagedReleaseRetriedFromTheHistoryFetchesAndRepairs() {
    InnServer inn;
    cRelease release(100000, kVolumesWithPar2);
    QVERIFY(release.made);
    std::vector<std::string> volumes;
    for (const std::string& name : TempFolder::FileNames(release.folder.Path())) {
        if (name.find(".vol") != std::string::npos) {
            volumes.push_back(name);
        }
    }
    QVERIFY(!volumes.empty());
    const std::vector<cQueuedBinary> rows =
        PostRelease(inn, release.folder.Path(), 16384, {{"rel.7z.001", {2}}}, volumes);
    QVERIFY(!rows.empty());

    cHome home(inn);
    QVERIFY(home.serverCreated);
    TDownloadQueues& queues = *home.queues;
    QVERIFY(queues.QueueJob("alpha", "holiday", rows));
    QPointer<TfrmDownload> window = queues.Window("alpha");
    QVERIFY(window);
    QTRY_COMPARE_WITH_TIMEOUT(queues.History().Entries("alpha").size(), std::size_t{1}, kTimeoutMs);
    const cHistoryEntry damaged = queues.History().Entries("alpha").front();
    QCOMPARE(damaged.Job.State, eJobState::Damaged);
    QVERIFY(!damaged.Job.StateText.empty());

    QVERIFY(PostLater(inn, release.folder.Path(), rows.front().Newsgroup, 16384, volumes));
    QVERIFY(window);
    auto* list = window->findChild<QTreeView*>(QStringLiteral("HistoryList"));
    auto* retry = window->findChild<QPushButton*>(QStringLiteral("btnRetry"));
    QVERIFY(list && retry);
    QCOMPARE(list->model()->rowCount(), 1);
    list->selectionModel()->select(list->model()->index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    retry->click();

    QTRY_VERIFY_WITH_TIMEOUT(queues.History().Entries("alpha").size() == 1 &&
                                 queues.History().Entries("alpha").front().Id != damaged.Id,
                             kTimeoutMs);
    const cHistoryEntry ended = queues.History().Entries("alpha").front();
    QCOMPARE(ended.Job.State, eJobState::Done);
    QCOMPARE(QString::fromStdString(ended.Job.StateText), QString("1 file"));
    const std::string folder = home.paths.DecodeFolder + "holiday/";
    QCOMPARE(TempFolder::FileNames(folder), std::vector<std::string>{"a.bin"});
    QVERIFY(TempFolder::ReadFile(folder + "a.bin") == release.content);
}

// a.bin is changed on disk the moment it is decoded, before the job's
// post-processing starts: a verdict from its bytes as they were decoded
// finds the job sound; one from reading the file back would find a damaged
// block and fetch a recovery volume to repair it.
void TestPostProcessWindowInn::aSoundReleaseIsVerifiedFromItsDecodedBytes() {
    InnServer inn;
    cRelease release(100000, "par2 create -q -q -s8192 -c4 rel.par2 a.bin");
    QVERIFY(release.made);
    const std::vector<cQueuedBinary> rows = PostRelease(inn, release.folder.Path(), 16384, {});
    QVERIFY(!rows.empty());

    cHome home(inn);
    QVERIFY(home.serverCreated);
    TDownloadQueues& queues = *home.queues;
    const std::string folder = home.paths.DecodeFolder + "holiday/";
    std::string spoiled;
    connect(&queues, &TDownloadQueues::FileDecoded, this, [&](const QString& path) {
        if (path.toStdString() == folder + "a.bin") {
            std::fstream file(path.toStdString(), std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(5000);
            file.put(static_cast<char>(release.content[5000] ^ 0x5a));
            file.close();
            spoiled = TempFolder::ReadFile(path.toStdString());
        }
    });
    std::vector<cDownloadJob> postProcessed;
    connect(&queues, &TDownloadQueues::JobPostProcessed, this,
            [&](const cDownloadJob& job) { postProcessed.push_back(job); });
    QVERIFY(queues.QueueJob("alpha", "holiday", rows));

    QTRY_COMPARE_WITH_TIMEOUT(queues.History().Entries("alpha").size(), std::size_t{1}, kTimeoutMs);
    const cHistoryEntry ended = queues.History().Entries("alpha").front();
    QCOMPARE(ended.Job.State, eJobState::Done);
    QCOMPARE(QString::fromStdString(ended.Job.StateText), QString("1 file"));
    QVERIFY(!spoiled.empty() && spoiled != release.content);
    QVERIFY(TempFolder::ReadFile(folder + "a.bin") == spoiled);
    QCOMPARE(TempFolder::FileNames(folder), std::vector<std::string>{"a.bin"});
    QCOMPARE(postProcessed.size(), std::size_t{1});
    QCOMPARE(postProcessed.front().State, eJobState::Done);
}

void TestPostProcessWindowInn::stopDuringRepairOrUnpackLeavesTheJobStopped_data() {
    QTest::addColumn<bool>("repair");
    QTest::newRow("repair") << true;
    QTest::newRow("unpack") << false;
}

void TestPostProcessWindowInn::stopDuringRepairOrUnpackLeavesTheJobStopped() {
    QFETCH(bool, repair);
    InnServer inn;
    // One entry of 5 MB in 1 MB volumes: the unpack reports its progress
    // within the entry, while a half-written file of it is on disk. For the
    // repair, an article of the first volume is missing.
    cRelease release(5 << 20, "7zz a -mx0 -v1m rel.7z a.bin && rm a.bin && "
                              "par2 create -q -q -s65536 -c8 rel.par2 rel.7z.*");
    QVERIFY(release.made);
    const std::vector<std::string> posted = TempFolder::FileNames(release.folder.Path());
    std::map<std::string, std::vector<int>> missing;
    if (repair) {
        missing["rel.7z.001"] = {3};
    }
    const std::vector<cQueuedBinary> rows =
        PostRelease(inn, release.folder.Path(), 131072, missing);
    QVERIFY(!rows.empty());

    // The first progress report of the repair or the unpack holds it.
    std::atomic<bool> holding{false}; // outlives the queues, whose runs use it
    cHome home(inn);
    QVERIFY(home.serverCreated);
    TDownloadQueues& queues = *home.queues;
    queues.PostProcess().SetStages([&holding](const std::atomic<bool>* stop) {
        cPostProcessStages stages = RealPostProcessStages(stop);
        stages.Repair = [real = stages.Repair, stop, &holding](const cRepairInput& input,
                                                               const TRepairProgress& progress) {
            return real(input, [&](int percent) {
                if (!holding.exchange(true)) {
                    HoldUntilStopped(stop);
                }
                progress(percent);
            });
        };
        stages.Unpack = [real = stages.Unpack, stop, &holding](const cUnpackInput& input) {
            cUnpackInput held = input;
            held.Progress = [&, progress = input.Progress](uint64_t written, uint64_t total) {
                if (!holding.exchange(true)) {
                    HoldUntilStopped(stop);
                }
                if (progress) {
                    progress(written, total);
                }
            };
            return real(held);
        };
        return stages;
    });
    QVERIFY(queues.QueueJob("alpha", "holiday", rows));
    QPointer<TfrmDownload> window = queues.Window("alpha");
    QVERIFY(window);
    const std::string folder = home.paths.DecodeFolder + "holiday/";

    QTRY_VERIFY_WITH_TIMEOUT(holding.load(), kTimeoutMs);
    const eJobState stage = repair ? eJobState::Repairing : eJobState::Unpacking;
    QTRY_VERIFY(window && window->Queue().Jobs().size() == 1 &&
                window->Queue().Jobs().front().State == stage);
    window->btnStopClick();

    QTRY_COMPARE_WITH_TIMEOUT(queues.History().Entries("alpha").size(), std::size_t{1}, kTimeoutMs);
    const cHistoryEntry ended = queues.History().Entries("alpha").front();
    QCOMPARE(ended.Job.State, eJobState::Stopped);
    QCOMPARE(QString::fromStdString(ended.Job.StateText), QString("stopped"));
    // Every volume and the index are there as they came; nothing else is:
    // no half-written file of the unpack, no backup par2 made of a volume
    // it rewrote. The recovery volumes the repair fetched stay too.
    const std::vector<std::string> names = TempFolder::FileNames(folder);
    for (const std::string& name : posted) {
        const bool recovery = name.find(".vol") != std::string::npos;
        QVERIFY2(recovery || std::find(names.begin(), names.end(), name) != names.end(),
                 name.c_str());
    }
    for (const std::string& name : names) {
        QVERIFY2(std::find(posted.begin(), posted.end(), name) != posted.end(), name.c_str());
        if (!repair) {
            QVERIFY(name.find(".vol") == std::string::npos); // a sound job fetched none
        }
    }
    for (int k = 2; k <= 5; ++k) {
        const std::string volume = "rel.7z.00" + std::to_string(k);
        QVERIFY(TempFolder::ReadFile(folder + volume) ==
                TempFolder::ReadFile(release.folder / volume));
    }
}

// The program closes while the recovery volume a repair asked for is being
// fetched: at the next start the job owns that volume again, is
// post-processed once (the fetch is no job of its own), fetches it and ends
// as its content.
void TestPostProcessWindowInn::
    aJobWhoseFetchWasCutOffByTheProgramsEndOwnsItsVolumesAtTheNextStart() {
    InnServer inn;
    cRelease release(100000, kVolumesWithPar2);
    QVERIFY(release.made);
    const std::vector<cQueuedBinary> rows =
        PostRelease(inn, release.folder.Path(), 16384, {{"rel.7z.001", {2}}});
    QVERIFY(!rows.empty());

    std::atomic<bool> slowed{false};
    cHome home(inn);
    QVERIFY(home.serverCreated);
    QVERIFY(home.queues->QueueJob("alpha", "holiday", rows));
    QVERIFY(home.queues->Window("alpha"));
    TDownloadQueue& queue = home.queues->Window("alpha")->Queue();
    SlowDownTheFetch(*home.queues, queue, home.paths, slowed);
    QTRY_VERIFY_WITH_TIMEOUT(slowed.load(), kTimeoutMs);
    // The fetch is under way, its first article trickling in (a file shows
    // as downloading only once an article of it is whole), when the program
    // closes.
    QTest::qWait(1000);
    QCOMPARE(queue.Jobs().size(), std::size_t{2});
    queue.ClearChangeCallback(&slowed);
    home.queues.reset();
    cAppOptions options = cAppOptions::Read(home.paths.OptionsINIFile);
    options.SpeedLimitKB = 0;
    std::string error;
    QVERIFY2(options.Write(home.paths.OptionsINIFile, error), error.c_str());

    std::atomic<int> runs{0}; // outlives the queues, whose runs use it
    TDownloadQueues queues(home.paths, *home.store, &home.prompts);
    queues.PostProcess().SetStages([&runs](const std::atomic<bool>* stop) {
        ++runs;
        return RealPostProcessStages(stop);
    });
    std::vector<cDownloadJob> postProcessed;
    connect(&queues, &TDownloadQueues::JobPostProcessed,
            [&postProcessed](const cDownloadJob& job) { postProcessed.push_back(job); });
    queues.RestoreKeptQueues();
    QTRY_COMPARE_WITH_TIMEOUT(queues.History().Entries("alpha").size(), std::size_t{1}, kTimeoutMs);
    // Whatever a second run in the folder would do, it has had time to.
    QTest::qWait(1000);
    QCOMPARE(runs.load(), 1);
    QCOMPARE(postProcessed.size(), std::size_t{1});
    QCOMPARE(queues.History().Entries("alpha").size(), std::size_t{1});
    const cHistoryEntry ended = queues.History().Entries("alpha").front();
    QCOMPARE(ended.Job.State, eJobState::Done);
    QCOMPARE(QString::fromStdString(ended.Job.StateText), QString("1 file"));
    const std::string folder = home.paths.DecodeFolder + "holiday/";
    QCOMPARE(TempFolder::FileNames(folder), std::vector<std::string>{"a.bin"});
    QVERIFY(TempFolder::ReadFile(folder + "a.bin") == release.content);
}

// Stop while a repair's recovery volume is being fetched: the fetch leaves
// the queue with the job, which is stopped holding that volume again (for a
// later run to fetch), its files as they came.
void TestPostProcessWindowInn::stopDuringARepairsFetchTakesTheFetchOutOfTheQueue() {
    InnServer inn;
    cRelease release(100000, kVolumesWithPar2);
    QVERIFY(release.made);
    const std::vector<std::string> posted = TempFolder::FileNames(release.folder.Path());
    const std::vector<cQueuedBinary> rows =
        PostRelease(inn, release.folder.Path(), 16384, {{"rel.7z.001", {2}}});
    QVERIFY(!rows.empty());

    std::atomic<bool> slowed{false};
    cHome home(inn);
    QVERIFY(home.serverCreated);
    TDownloadQueues& queues = *home.queues;
    QVERIFY(queues.QueueJob("alpha", "holiday", rows));
    QVERIFY(queues.Window("alpha"));
    TDownloadQueue& queue = queues.Window("alpha")->Queue();
    SlowDownTheFetch(queues, queue, home.paths, slowed);
    QTRY_VERIFY_WITH_TIMEOUT(slowed.load(), kTimeoutMs);
    QTRY_VERIFY(queues.Window("alpha"));
    QPointer<TfrmDownload> window = queues.Window("alpha");
    queue.ClearChangeCallback(&slowed);
    window->btnStopClick();

    QTRY_COMPARE_WITH_TIMEOUT(queues.History().Entries("alpha").size(), std::size_t{1}, kTimeoutMs);
    const cHistoryEntry ended = queues.History().Entries("alpha").front();
    QCOMPARE(ended.Job.State, eJobState::Stopped);
    QVERIFY(queue.Jobs().empty());
    QVERIFY(HasFileNamed(
        [&ended] {
            std::vector<std::string> held;
            for (const cQueuedBinary& volume : ended.Job.Held) {
                held.push_back(volume.Subject);
            }
            return held;
        }(),
        ".vol"));
    // The download it was on ends with the stop; no file is left cut short
    // beside the job's own.
    QTest::qWait(500);
    QCOMPARE(queues.RunningCount(), 0);
    const std::string folder = home.paths.DecodeFolder + "holiday/";
    for (const std::string& name : TempFolder::FileNames(folder)) {
        QVERIFY2(std::find(posted.begin(), posted.end(), name) != posted.end(), name.c_str());
    }
    for (int k = 1; k <= 2; ++k) {
        const std::string volume = "rel.7z.00" + std::to_string(k);
        QVERIFY(std::filesystem::exists(folder + volume));
    }
}

QTEST_MAIN(TestPostProcessWindowInn)
#include "tst_PostProcessWindowInn.moc"
