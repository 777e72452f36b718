// A 7z release packed with a password, posted to the private INN server and
// queued from the window program as an NZB file whose name carries the
// password ("holiday{{...}}.nzb"): the job unpacks it with that password,
// which shows nowhere and is written nowhere but the keyring. After a
// restart the job finds it in the keyring; without a keyring it has none,
// and its archive stays packed.
//
// Outside tests/support/keyring-session the session bus is taken away, as
// on a headless machine; the keyring half runs inside it (keyring.ui).
#include "FakeUserPrompts.h"
#include "download/TJobHistory.h"
#include "download/TQueueRecorder.h"
#include "store/TPasswordVault.h"
#include "store/TServerStore.h"
#include "support/InnServer.h"
#include "support/TempFolder.h"
#include "support/TestBytes.h"
#include "support/YEncFixtures.h"
#include "ui/TDownloadQueues.h"
#include "ui/TNzbFileActions.h"

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr int kTimeoutMs = 60000;
constexpr std::size_t kPartSize = 16384;
const std::string kSecret = "SECRET-91c4";

// Whether a file below folder holds text.
bool AnyFileHolds(const std::string& folder, const std::string& text) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() &&
            TempFolder::ReadFile(entry.path().string()).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The release (a.bin in two 7z volumes packed with kSecret), posted to a
// group of its own; returns the NZB document naming its articles.
std::string PostRelease(InnServer& inn, const std::string& content) {
    TempFolder release;
    TempFolder::WriteFile(release / "a.bin", content);
    const std::string make =
        "cd '" + release.Path() + "' && 7zz a -mx0 -v64k -p" + kSecret + " rel.7z a.bin >/dev/null";
    if (std::system(make.c_str()) != 0) {
        return "";
    }
    std::filesystem::remove(release / "a.bin");
    const std::string group = inn.UniqueGroupName("job-password");
    if (!inn.CreateGroup(group)) {
        return "";
    }
    InnFeeder feeder(inn);
    std::string nzb = "<?xml version=\"1.0\"?>\n<nzb>\n";
    for (const std::string& name : TempFolder::FileNames(release.Path())) {
        const std::string data = TempFolder::ReadFile(release / name);
        const int parts = static_cast<int>((data.size() + kPartSize - 1) / kPartSize);
        const std::vector<std::string> bodies = YEncodeParts(name, data, parts);
        nzb += "<file poster=\"p\" date=\"1700000000\" subject=\"&quot;" + name +
               "&quot; yEnc (1/" + std::to_string(parts) + ")\"><groups><group>" + group +
               "</group></groups><segments>\n";
        for (int k = 1; k <= parts; ++k) {
            InnArticle article;
            article.newsgroups = group;
            article.subject =
                "\"" + name + "\" yEnc (" + std::to_string(k) + "/" + std::to_string(parts) + ")";
            article.body = bodies[static_cast<std::size_t>(k - 1)];
            article.messageId = "<" + group + "." + name + "." + std::to_string(k) + "@pw.test>";
            if (!feeder.Feed(article)) {
                return "";
            }
            nzb += "<segment bytes=\"" + std::to_string(kPartSize) + "\" number=\"" +
                   std::to_string(k) + "\">" +
                   article.messageId.substr(1, article.messageId.size() - 2) + "</segment>\n";
        }
        nzb += "</segments></file>\n";
    }
    return nzb + "</nzb>\n";
}

// The program's folders with the server alpha on the INN server.
struct cProgram {
    TempFolder Home;
    cAppPaths Paths = cAppPaths::FromAppFolder(Home.Path());
    std::unique_ptr<TServerStore> Store;
    std::string Nzb; // the NZB file, its name carrying the password

    bool Make(const InnServer& inn, const std::string& document) {
        CreateWorkingFolders(Paths);
        Store = std::make_unique<TServerStore>(Paths.WorkFolder);
        cServerSettings settings;
        settings.Host = inn.Host();
        settings.Port = inn.Port();
        settings.Connections = 1;
        Nzb = Home.Path() + "holiday{{" + kSecret + "}}.nzb";
        TempFolder::WriteFile(Nzb, document);
        return static_cast<bool>(Store->CreateServer("alpha", settings));
    }
    std::string Folder() const { return Paths.DecodeFolder + "holiday/"; }
};

} // namespace

class TestJobPasswordWindowInn : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void aPasswordInTheNzbNameUnpacksTheArchive();
    void afterARestartThePasswordComesOnlyFromTheKeyring();

  private:
    bool inSession_ = false;
};

void TestJobPasswordWindowInn::init() {
    inSession_ = std::getenv("HZ_KEYRING_SESSION") != nullptr;
    if (!inSession_) {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

void TestJobPasswordWindowInn::aPasswordInTheNzbNameUnpacksTheArchive() {
    InnServer inn;
    if (!inn.Configured()) {
        QSKIP(InnServer::kSkipMessage);
    }
    if (std::system("command -v 7zz >/dev/null 2>&1") != 0) {
        QSKIP("7zz is needed (scripts/lib/deps.sh installs it)");
    }
    const std::string content = RandomBytes(100000, 11);
    const std::string document = PostRelease(inn, content);
    QVERIFY(!document.empty());
    cProgram program;
    QVERIFY(program.Make(inn, document));

    TFakeUserPrompts prompts;
    TDownloadQueues queues(program.Paths, *program.Store, &prompts);
    TNzbFileActions nzb(prompts, queues);
    const QString status = nzb.QueueNzbFile(nullptr, "alpha", QString::fromStdString(program.Nzb));
    QCOMPARE(status, QString("2 files of holiday{{***}}.nzb queued on alpha"));
    // Queued and on disk: the journal holds the job, not its password.
    const std::string serverFolder = program.Store->GetServerFolder("alpha");
    const std::string journal = TempFolder::ReadFile(serverFolder + "queue.journal");
    QVERIFY(journal.find("holiday") != std::string::npos);
    QVERIFY(journal.find(kSecret) == std::string::npos);
    // Without a keyring the user hears the password lasts this run only.
    QCOMPARE(prompts.messages.size(), inSession_ ? 0 : 1);
    if (!inSession_) {
        QVERIFY2(prompts.messages.front().contains("kept until the program ends"),
                 qPrintable(prompts.messages.front()));
    }

    QTRY_COMPARE_WITH_TIMEOUT(queues.History().Entries("alpha").size(), std::size_t{1}, kTimeoutMs);
    const cHistoryEntry ended = queues.History().Entries("alpha").front();
    QCOMPARE(QString::fromStdString(ended.Job.StateText), QString("1 file"));
    QCOMPARE(ended.Job.State, eJobState::Done);
    QCOMPARE(QString::fromStdString(ended.Job.Name), QString("holiday"));
    QCOMPARE(TempFolder::FileNames(program.Folder()), std::vector<std::string>{"a.bin"});
    QVERIFY(TempFolder::ReadFile(program.Folder() + "a.bin") == content);
    QVERIFY(!AnyFileHolds(serverFolder, kSecret));
    QVERIFY(prompts.errors.isEmpty());
}

// Queued paused and the program closed: the next start brings the job back
// with the key of its password. With a keyring the job unpacks and its
// password leaves the keyring; without one it ends with its archive packed,
// the volumes kept.
void TestJobPasswordWindowInn::afterARestartThePasswordComesOnlyFromTheKeyring() {
    InnServer inn;
    if (!inn.Configured()) {
        QSKIP(InnServer::kSkipMessage);
    }
    if (std::system("command -v 7zz >/dev/null 2>&1") != 0) {
        QSKIP("7zz is needed (scripts/lib/deps.sh installs it)");
    }
    const std::string content = RandomBytes(100000, 11);
    const std::string document = PostRelease(inn, content);
    QVERIFY(!document.empty());
    cProgram program;
    QVERIFY(program.Make(inn, document));
    TFakeUserPrompts prompts;
    {
        TDownloadQueues queues(program.Paths, *program.Store, &prompts);
        queues.SetStartPaused(true);
        TNzbFileActions nzb(prompts, queues);
        QVERIFY(!nzb.QueueNzbFile(nullptr, "alpha", QString::fromStdString(program.Nzb)).isEmpty());
    }
    std::string key;
    {
        TQueueRecorder kept;
        TQueueRecorder::cOpenResult opened;
        QVERIFY(kept.Open(program.Store->GetServerFolder("alpha"), "alpha", opened));
        const std::vector<cDownloadJob> jobs = kept.KeptJobs();
        QCOMPARE(jobs.size(), std::size_t{1});
        key = jobs.front().PasswordKey;
    }
    QVERIFY(!key.empty());
    QVERIFY(key.find(kSecret) == std::string::npos);

    // The close may have listed the job as stopped in the history; it
    // comes back from the queue and ends there again.
    TDownloadQueues queues(program.Paths, *program.Store, &prompts);
    queues.RestoreKeptQueues();
    const auto endedEntry = [&queues]() -> std::optional<cHistoryEntry> {
        for (const cHistoryEntry& entry : queues.History().Entries("alpha")) {
            if (entry.Job.State != eJobState::Stopped) {
                return entry;
            }
        }
        return std::nullopt;
    };
    QTRY_VERIFY_WITH_TIMEOUT(endedEntry().has_value(), kTimeoutMs);
    const cHistoryEntry ended = *endedEntry();
    if (inSession_) {
        QCOMPARE(QString::fromStdString(ended.Job.StateText), QString("1 file"));
        QVERIFY(TempFolder::ReadFile(program.Folder() + "a.bin") == content);
        QTRY_COMPARE(TPasswordVault().ReadKey("job:" + key).Status,
                     TPasswordVault::Outcome::NotFound);
    } else {
        QCOMPARE(QString::fromStdString(ended.Job.StateText),
                 QString("password-protected archive: not unpacked"));
        QCOMPARE(TempFolder::FileNames(program.Folder()),
                 (std::vector<std::string>{"rel.7z.001", "rel.7z.002"}));
    }
}

QTEST_MAIN(TestJobPasswordWindowInn)
#include "tst_JobPasswordWindowInn.moc"
