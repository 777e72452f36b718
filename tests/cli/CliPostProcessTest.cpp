// A release as posters make them (7z volumes with a par2 set, made here by
// 7zz and par2 create), posted to the private news server with articles
// missing, downloaded by the companion: it ends as its content, or says why
// it could not.
#include "CliRunner.h"
#include "support/InnServer.h"
#include "support/TempFolder.h"
#include "support/TestBytes.h"
#include "support/YEncFixtures.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kPartSize = 16384;

bool HavePrograms() {
    return std::system("command -v par2 >/dev/null 2>&1 && command -v 7zz >/dev/null 2>&1") == 0;
}

// The release: two files packed into four 7z volumes, and a par2 set of
// 8 KB blocks over the volumes with 8 recovery blocks in volumes of
// +1, +2, +4 and +1.
struct cRelease {
    TempFolder Folder;
    std::string A = RandomBytes(200000, 31);
    std::string B;

    // sevenZip: more options for 7zz ("-pSECRET").
    bool Make(const std::string& sevenZip = "") {
        for (int i = 1; i <= 9000; ++i) {
            B += std::to_string(i) + "\n";
        }
        TempFolder::WriteFile(Folder / "a.bin", A);
        TempFolder::WriteFile(Folder / "b.txt", B);
        const std::string command = "cd '" + Folder.Path() + "' && 7zz a -mx0 -v64k " + sevenZip +
                                    " rel.7z a.bin b.txt >/dev/null && "
                                    "par2 create -q -q -s8192 -c8 rel.par2 rel.7z.* >/dev/null";
        if (std::system(command.c_str()) != 0) {
            return false;
        }
        std::filesystem::remove(Folder / "a.bin");
        std::filesystem::remove(Folder / "b.txt");
        return true;
    }
};

// Posts every file of the release to group, leaving out the parts named in
// skip ("rel.7z.002" -> {2}), and returns the NZB file naming them all.
// With obfuscate the archive volumes go under random names, as some
// posters do: only the par2 set knows what they are.
std::string PostRelease(InnFeeder& feeder, const std::string& group, const cRelease& release,
                        const std::string& token,
                        const std::vector<std::pair<std::string, std::vector<int>>>& skip,
                        bool obfuscate) {
    std::string nzb =
        "<?xml version=\"1.0\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n";
    int volume = 0;
    for (const std::string& file : TempFolder::FileNames(release.Folder.Path())) {
        const std::string data = TempFolder::ReadFile(release.Folder / file);
        const bool archive = file.find(".7z.") != std::string::npos;
        const std::string name =
            obfuscate && archive ? "q" + std::to_string(7919 * ++volume) + "x.bin" : file;
        const int parts = static_cast<int>((data.size() + kPartSize - 1) / kPartSize);
        const std::vector<std::string> bodies = YEncodeParts(name, data, parts);
        std::vector<int> skipped;
        for (const auto& [skippedFile, numbers] : skip) {
            if (skippedFile == file) {
                skipped = numbers;
            }
        }
        const std::string subject =
            "&quot;" + name + "&quot; yEnc (1/" + std::to_string(parts) + ")";
        nzb += "<file poster=\"p\" date=\"1700000000\" subject=\"" + subject +
               "\">\n<groups><group>" + group + "</group></groups>\n<segments>\n";
        for (int k = 1; k <= parts; ++k) {
            const std::string id = token + "." + name + "." + std::to_string(k) + "@pp.test";
            nzb += "<segment bytes=\"" + std::to_string(kPartSize) + "\" number=\"" +
                   std::to_string(k) + "\">" + id + "</segment>\n";
            if (std::find(skipped.begin(), skipped.end(), k) != skipped.end()) {
                continue;
            }
            InnArticle article;
            article.newsgroups = group;
            article.subject =
                "\"" + name + "\" yEnc (" + std::to_string(k) + "/" + std::to_string(parts) + ")";
            article.body = bodies[static_cast<std::size_t>(k - 1)];
            article.messageId = "<" + id + ">";
            if (!feeder.Feed(article)) {
                ADD_FAILURE() << feeder.LastReply();
                return "";
            }
        }
        nzb += "</segments>\n</file>\n";
    }
    return nzb + "</nzb>\n";
}

// The tests post a release to the private server and run the companion on
// it, so they need the server and the programs that make the release.
class CliPostProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!inn.Configured()) {
            GTEST_SKIP() << InnServer::kSkipMessage;
        }
        if (!HavePrograms()) {
            GTEST_SKIP() << "par2 and 7zz are needed (scripts/lib/deps.sh installs them)";
        }
    }
    InnServer inn;
};

// The job's folder holds the release's content and nothing else, byte for byte.
void ExpectContent(const std::string& folder, const cRelease& release, const cRun& run) {
    EXPECT_EQ(TempFolder::FileNames(folder), (std::vector<std::string>{"a.bin", "b.txt"}))
        << Describe(run);
    EXPECT_TRUE(TempFolder::ReadFile(folder + "a.bin") == release.A);
    EXPECT_TRUE(TempFolder::ReadFile(folder + "b.txt") == release.B);
}

} // namespace

TEST_F(CliPostProcess, ReleaseEndsAsItsContent) {
    cRelease release;
    ASSERT_TRUE(release.Make());

    struct {
        const char* Name;
        std::vector<std::pair<std::string, std::vector<int>>> Skip;
        int ExitCode;
        const char* Err; // on stderr; "" for none
        bool Fetches;    // recovery volumes fetched
        std::vector<std::string> Options = {};
        // What the folder holds besides a.bin and b.txt.
        std::vector<std::string> Kept = {};
        bool Obfuscate = false; // the volumes posted under random names
    } const cases[] = {
        // The second article of a volume is missing: two blocks, the +2 volume.
        {"damaged", {{"rel.7z.002", {2}}}, 0, "", true},
        {"sound", {}, 0, "", false},
        // A whole volume (8 blocks) and two more: 10 blocks, 8 posted.
        {"beyond repair",
         {{"rel.7z.001", {1, 2, 3, 4}}, {"rel.7z.002", {2}}},
         1,
         "needs 10 recovery blocks, 8 posted",
         false},
        // The volumes and the par2 index stay; the volumes held back were never fetched.
        {"kept",
         {},
         0,
         "",
         false,
         {"--keep-archives"},
         {"rel.7z.001", "rel.7z.002", "rel.7z.003", "rel.7z.004", "rel.par2"}},
        // Posted under random names, damaged too: the par2 set names them back.
        {"obfuscated", {{"rel.7z.003", {3}}}, 0, "", true, {}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string group = inn.UniqueGroupName("postprocess");
        ASSERT_TRUE(inn.CreateGroup(group));
        InnFeeder feeder(inn);
        const std::string nzb = PostRelease(feeder, group, release, group, c.Skip, c.Obfuscate);
        ASSERT_FALSE(nzb.empty());

        TempFolder home;
        const cRun add =
            RunCli(home.Path(), {"add-server", "main", inn.Host(), std::to_string(inn.Port())});
        ASSERT_EQ(add.ExitCode, 0) << Describe(add);
        const std::string nzbFile = home.Path() + "holiday.nzb";
        TempFolder::WriteFile(nzbFile, nzb);
        std::vector<std::string> args = {"download-nzb", "main", nzbFile};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        const cRun run = RunCli(home.Path(), args);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << Describe(run);
        EXPECT_EQ(run.Err.find("fetching") != std::string::npos, c.Fetches) << Describe(run);
        // A release found sound says so, and how soon after its download;
        // one that needed par2 was repaired, not verified.
        EXPECT_EQ(run.Err.find(" s after its download") != std::string::npos,
                  !c.Fetches && c.ExitCode == 0)
            << Describe(run);
        if (*c.Err) {
            EXPECT_NE(run.Err.find(c.Err), std::string::npos) << Describe(run);
            continue;
        }
        // The job's folder is printed, then its content, which is all it holds.
        const std::vector<std::string> out = Lines(run.Out);
        const auto folderLine = std::find_if(out.begin(), out.end(), [](const std::string& line) {
            return line.ends_with("/holiday/");
        });
        ASSERT_NE(folderLine, out.end()) << Describe(run);
        const std::string folder = *folderLine;
        std::vector<std::string> expected = {"a.bin", "b.txt"};
        expected.insert(expected.end(), c.Kept.begin(), c.Kept.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(TempFolder::FileNames(folder), expected) << Describe(run);
        EXPECT_NE(std::find(out.begin(), out.end(), folder + "a.bin"), out.end()) << Describe(run);
        EXPECT_TRUE(TempFolder::ReadFile(folder + "a.bin") == release.A);
        EXPECT_TRUE(TempFolder::ReadFile(folder + "b.txt") == release.B);
        EXPECT_NE(run.Err.find("holiday: done: 2 files"), std::string::npos) << Describe(run);
    }
}

// --no-verify fetches the release as posted, recovery volumes too, and
// leaves it so: nothing is checked, repaired, unpacked or deleted.
TEST_F(CliPostProcess, NoVerifyLeavesTheFilesAsPosted) {
    cRelease release;
    ASSERT_TRUE(release.Make());
    const std::string group = inn.UniqueGroupName("noverify");
    ASSERT_TRUE(inn.CreateGroup(group));
    InnFeeder feeder(inn);
    // A missing article too: without a verify it stays missing.
    const std::string nzb =
        PostRelease(feeder, group, release, group, {{"rel.7z.002", {2}}}, false);
    ASSERT_FALSE(nzb.empty());

    TempFolder home;
    const cRun add =
        RunCli(home.Path(), {"add-server", "main", inn.Host(), std::to_string(inn.Port())});
    ASSERT_EQ(add.ExitCode, 0) << Describe(add);
    const std::string nzbFile = home.Path() + "holiday.nzb";
    TempFolder::WriteFile(nzbFile, nzb);
    const cRun run = RunCli(home.Path(), {"download-nzb", "main", nzbFile, "--no-verify"});
    EXPECT_EQ(run.ExitCode, 1) << Describe(run); // one file has a gap
    EXPECT_EQ(run.Err.find("verified"), std::string::npos) << Describe(run);
    EXPECT_EQ(run.Err.find("fetching"), std::string::npos) << Describe(run);
    const std::string folder = home.Path() + "Download/holiday/";
    EXPECT_EQ(TempFolder::FileNames(folder), TempFolder::FileNames(release.Folder.Path()))
        << Describe(run);
    EXPECT_TRUE(TempFolder::ReadFile(folder + "rel.7z.001") ==
                TempFolder::ReadFile(release.Folder / "rel.7z.001"));
}

// A damaged release queued while its server could not be reached stays
// queued on disk with its recovery volumes held back; resumed once the
// server answers, it fetches the fewest volumes it needs, repairs and ends
// as its content.
TEST_F(CliPostProcess, AResumedJobRepairsWithTheVolumesItHeldBack) {
    cRelease release;
    ASSERT_TRUE(release.Make());
    const std::string group = inn.UniqueGroupName("resume");
    ASSERT_TRUE(inn.CreateGroup(group));
    InnFeeder feeder(inn);
    // Two blocks missing: the +2 volume alone makes up for them.
    const std::string nzb =
        PostRelease(feeder, group, release, group, {{"rel.7z.002", {2}}}, false);
    ASSERT_FALSE(nzb.empty());

    TempFolder home;
    ASSERT_EQ(RunCli(home.Path(), {"add-server", "main", "127.0.0.1", "1"}).ExitCode, 0);
    const std::string nzbFile = home.Path() + "holiday.nzb";
    TempFolder::WriteFile(nzbFile, nzb);
    const cRun failed = RunCli(home.Path(), {"download-nzb", "main", nzbFile});
    EXPECT_EQ(failed.ExitCode, 1) << Describe(failed);
    // The four archive volumes and the par2 index; the recovery volumes wait apart.
    const cRun listed = RunCli(home.Path(), {"queue", "main"});
    EXPECT_EQ(listed.Out, "holiday: queued, 0/5 files done\n") << Describe(listed);

    ASSERT_EQ(RunCli(home.Path(), {"set-server", "main", inn.Host(), std::to_string(inn.Port())})
                  .ExitCode,
              0);
    const cRun resumed = RunCli(home.Path(), {"queue", "main", "--resume"});
    EXPECT_EQ(resumed.ExitCode, 0) << Describe(resumed);
    // One volume of two articles: the +2 (the +4 takes three).
    const std::size_t fetching = resumed.Err.find("holiday: fetching 1 recovery volume\n");
    ASSERT_NE(fetching, std::string::npos) << Describe(resumed);
    EXPECT_NE(resumed.Err.find("main: 2 articles\n", fetching), std::string::npos)
        << Describe(resumed);
    EXPECT_NE(resumed.Err.find("holiday: done: 2 files"), std::string::npos) << Describe(resumed);
    const std::string folder = home.Path() + "Download/holiday/";
    ExpectContent(folder, release, resumed);
    const cRun empty = RunCli(home.Path(), {"queue", "main"});
    EXPECT_EQ(empty.Out, "") << Describe(empty);
}

namespace {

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

} // namespace

// A 7z release packed with a password: the password given with the job (in
// the NZB file's name, or in its head) unpacks it byte for byte; none, or a
// wrong one, says so and keeps the volumes. The password shows nowhere: not
// in the job's name or folder, the output, the queue's journal or the
// history (here without a keyring: it lives in the run's memory).
TEST_F(CliPostProcess, PasswordProtected7zUnpacksWithTheJobsPassword) {
    const std::string secret = "SECRET-7f3a";
    cRelease release;
    ASSERT_TRUE(release.Make("-p" + secret));

    struct {
        const char* Name;
        std::string NzbName;
        std::string Head; // the NZB 1.1 head, "" for none
        int ExitCode;
        const char* Err; // "" when the job ends done
    } const cases[] = {
        {"password in the file name", "holiday{{" + secret + "}}.nzb", "", 0, ""},
        {"password in the head", "holiday.nzb",
         "<head><meta type=\"password\">" + secret + "</meta></head>\n", 0, ""},
        {"no password", "holiday.nzb", "", 1,
         "holiday: failed: password-protected archive: not unpacked"},
        {"wrong password", "holiday{{WRONG}}.nzb",
         "<head><meta type=\"password\">" + secret + "</meta></head>\n", 1,
         "holiday: failed: password-protected archive: the password given does not open it"},
    };
    const cRunSetting noKeyring{
        {}, {{"DBUS_SESSION_BUS_ADDRESS", std::nullopt}, {"DISPLAY", std::nullopt}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string group = inn.UniqueGroupName("password");
        ASSERT_TRUE(inn.CreateGroup(group));
        InnFeeder feeder(inn);
        std::string nzb = PostRelease(feeder, group, release, group, {}, false);
        ASSERT_FALSE(nzb.empty());
        nzb.insert(nzb.find('\n', nzb.find("<nzb")) + 1, c.Head);

        TempFolder home;
        const cRun add =
            RunCli(home.Path(), {"add-server", "main", inn.Host(), std::to_string(inn.Port())});
        ASSERT_EQ(add.ExitCode, 0) << Describe(add);
        const std::string nzbFile = home.Path() + "nzb/" + c.NzbName;
        std::filesystem::create_directories(home.Path() + "nzb");
        TempFolder::WriteFile(nzbFile, nzb);
        const cRun run = RunCli(home.Path(), {"download-nzb", "main", nzbFile}, noKeyring);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << Describe(run);
        EXPECT_EQ(run.Out.find(secret), std::string::npos) << Describe(run);
        EXPECT_EQ(run.Err.find(secret), std::string::npos) << Describe(run);
        const bool given = c.NzbName.find("{{") != std::string::npos || !c.Head.empty();
        EXPECT_EQ(run.Err.find("kept until this run ends") != std::string::npos, given)
            << Describe(run);
        // The queue's journal and the history held the job, never its password.
        bool journalSeen = false;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Path())) {
            const std::string name = entry.path().filename().string();
            if (name == "queue.journal" || name == "history") {
                const std::string bytes = TempFolder::ReadFile(entry.path().string());
                EXPECT_NE(bytes.find("holiday"), std::string::npos) << name;
                EXPECT_EQ(bytes.find(secret), std::string::npos) << name;
                journalSeen = journalSeen || name == "queue.journal";
            }
        }
        EXPECT_TRUE(journalSeen);
        const std::string folder = home.Path() + "Download/holiday/";
        const std::vector<std::string> out = Lines(run.Out);
        ASSERT_NE(std::find(out.begin(), out.end(), folder), out.end()) << Describe(run);
        EXPECT_FALSE(AnyFileHolds(folder, secret));
        if (*c.Err) {
            EXPECT_NE(run.Err.find(c.Err), std::string::npos) << Describe(run);
            for (const char* volume : {"rel.7z.001", "rel.7z.002", "rel.7z.003", "rel.7z.004"}) {
                EXPECT_TRUE(std::filesystem::exists(folder + volume)) << volume;
            }
            EXPECT_FALSE(std::filesystem::exists(folder + "a.bin"));
            continue;
        }
        ExpectContent(folder, release, run);
        EXPECT_NE(run.Err.find("holiday: done: 2 files"), std::string::npos) << Describe(run);
    }
}

// A job whose downloads ended stays queued on disk until it became its
// content: the companion killed while par2 repairs it (a stand-in par2
// kills its parent) leaves it queued as repairing, and resumed it is
// repaired from the files on disk, read back, with the recovery volume
// the first run fetched, and unpacked.
TEST_F(CliPostProcess, AJobKilledDuringItsRepairIsRepairedWhenResumed) {
    cRelease release;
    ASSERT_TRUE(release.Make());
    const std::string group = inn.UniqueGroupName("cutrepair");
    ASSERT_TRUE(inn.CreateGroup(group));
    InnFeeder feeder(inn);
    const std::string nzb =
        PostRelease(feeder, group, release, group, {{"rel.7z.002", {2}}}, false);
    ASSERT_FALSE(nzb.empty());

    TempFolder home;
    ASSERT_EQ(RunCli(home.Path(), {"add-server", "main", inn.Host(), std::to_string(inn.Port())})
                  .ExitCode,
              0);
    const std::string nzbFile = home.Path() + "holiday.nzb";
    TempFolder::WriteFile(nzbFile, nzb);
    TempFolder programs;
    TempFolder::WriteFile(programs / "par2", "#!/bin/sh\nkill -KILL $PPID\nsleep 5\n");
    std::filesystem::permissions(programs / "par2", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    cRunSetting cut;
    cut.Env["PATH"] = programs.Path() + ":" + (path ? path : "/usr/bin:/bin");
    const cRun killed = RunCli(home.Path(), {"download-nzb", "main", nzbFile}, cut);
    ASSERT_EQ(killed.ExitCode, -1) << Describe(killed); // killed, not ended
    EXPECT_NE(killed.Err.find("holiday: fetching 1 recovery volume\n"), std::string::npos)
        << Describe(killed);
    const cRun listed = RunCli(home.Path(), {"queue", "main"});
    EXPECT_EQ(listed.Out, "holiday: repairing, 5/5 files done\n") << Describe(listed);

    const cRun resumed = RunCli(home.Path(), {"queue", "main", "--resume"});
    EXPECT_EQ(resumed.ExitCode, 0) << Describe(resumed);
    EXPECT_EQ(resumed.Err.find("fetching"), std::string::npos) << Describe(resumed);
    EXPECT_NE(resumed.Err.find("holiday: done: 2 files"), std::string::npos) << Describe(resumed);
    const std::string folder = home.Path() + "Download/holiday/";
    ExpectContent(folder, release, resumed);
    const cRun empty = RunCli(home.Path(), {"queue", "main"});
    EXPECT_EQ(empty.Out, "") << Describe(empty);
}
