// A release posted with an article missing, queued from the window program
// against the private INN server: the job fetches the recovery volume its
// repair needs and ends, in its folder, as its content.
#include "FakeUserPrompts.h"
#include "download/TJobHistory.h"
#include "store/TServerStore.h"
#include "support/InnServer.h"
#include "support/TempFolder.h"
#include "support/YEncFixtures.h"
#include "ui/TDownloadQueueModel.h"
#include "ui/TDownloadQueues.h"
#include "ui/TfrmDownload.h"

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace {

constexpr int kTimeoutMs = 60000;
constexpr std::size_t kPartSize = 16384;

std::string RandomBytes(std::size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(rng());
    }
    return bytes;
}

std::vector<std::string> FileNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

class TestPostProcessWindowInn : public QObject {
    Q_OBJECT
  private slots:
    void aDamagedReleaseEndsAsItsContent();
};

void TestPostProcessWindowInn::aDamagedReleaseEndsAsItsContent() {
    InnServer inn;
    if (!inn.Configured()) {
        QSKIP(InnServer::kSkipMessage);
    }
    if (std::system("command -v par2 >/dev/null 2>&1 && command -v 7zz >/dev/null 2>&1") != 0) {
        QSKIP("par2 and 7zz are needed (scripts/lib/deps.sh installs them)");
    }
    // The release: a file in two 7z volumes with a par2 set of 8 KB blocks.
    TempFolder release;
    const std::string content = RandomBytes(100000, 7);
    TempFolder::WriteFile(release / "a.bin", content);
    const std::string make = "cd '" + release.Path() +
                             "' && 7zz a -mx0 -v64k rel.7z a.bin >/dev/null && "
                             "par2 create -q -q -s8192 -c4 rel.par2 rel.7z.* >/dev/null";
    QCOMPARE(std::system(make.c_str()), 0);
    std::filesystem::remove(release / "a.bin");

    // Posted into a group of its own, so the i-th article fed is article i;
    // the second article of rel.7z.001 is missing.
    const std::string group = inn.UniqueGroupName("postprocess-window");
    QVERIFY(inn.CreateGroup(group));
    InnFeeder feeder(inn);
    int32_t next = 1;
    std::vector<cQueuedBinary> rows;
    for (const std::string& name : FileNames(release.Path())) {
        const std::string data = TempFolder::ReadFile(release / name);
        const int parts = static_cast<int>((data.size() + kPartSize - 1) / kPartSize);
        const std::vector<int> skip =
            name == "rel.7z.001" ? std::vector<int>{2} : std::vector<int>{};
        QVERIFY(PostYEncodedBinary(feeder, group, name, data, parts, {}, skip));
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

    TempFolder home;
    const cAppPaths paths = cAppPaths::FromAppFolder(home.Path());
    CreateWorkingFolders(paths);
    TServerStore store(paths.WorkFolder);
    cServerSettings settings;
    settings.Host = inn.Host();
    settings.Port = inn.Port();
    settings.Connections = 1;
    QVERIFY(store.CreateServer("alpha", settings));
    TFakeUserPrompts prompts;
    TDownloadQueues queues(paths, store, &prompts);
    QVERIFY(queues.QueueJob("alpha", "holiday", rows));
    QPointer<TfrmDownload> window = queues.Window("alpha");
    QVERIFY(window);
    TDownloadQueueModel& model = window->QueueModel();

    // The job ends saying what it made and goes to the history; its folder
    // holds just that.
    const std::string folder = paths.DecodeFolder + "holiday/";
    QTRY_COMPARE_WITH_TIMEOUT(queues.History().Entries("alpha").size(), std::size_t{1}, kTimeoutMs);
    const cHistoryEntry ended = queues.History().Entries("alpha").front();
    QCOMPARE(ended.Job.State, eJobState::Done);
    QCOMPARE(QString::fromStdString(ended.Job.StateText), QString("1 file"));
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(FileNames(folder), std::vector<std::string>{"a.bin"});
    QVERIFY(TempFolder::ReadFile(folder + "a.bin") == content);
}

QTEST_MAIN(TestPostProcessWindowInn)
#include "tst_PostProcessWindowInn.moc"
