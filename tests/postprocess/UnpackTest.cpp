// The unpack stage against archives made at test time: 7z and zip by 7zz,
// rar 5 by the test support's writer of stored volumes.
#include "postprocess/TUnpack.h"
#include "support/Rar5Writer.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/mount.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tNames = std::vector<std::string>;

std::string RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(rng());
    return bytes;
}

std::string Text(size_t lines) {
    std::string text;
    for (size_t i = 0; i < lines; ++i)
        text += "line " + std::to_string(i) + " of a compressible text\n";
    return text;
}

bool Have7zz() {
    return std::system("command -v 7zz >/dev/null 2>&1") == 0;
}

// A command in `folder`, quietly; false when it failed.
bool Shell(const std::string& folder, const std::string& command) {
    std::string line = "cd '" + folder + "' && " + command + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

// 7zz in `folder`.
bool SevenZip(const std::string& folder, const std::string& arguments) {
    return Shell(folder, "7zz " + arguments);
}

tNames Listing(const std::string& folder) {
    tNames names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every path under `folder`, relative, files and folders, sorted.
tNames Tree(const std::string& folder) {
    tNames names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

bool AnyPartialFile(const std::string& folder) {
    for (const std::string& name : Tree(folder))
        if (name.find(".hzpart-") != std::string::npos ||
            name.find(".hz-unpack") != std::string::npos)
            return true;
    return false;
}

// The one set among the folder's names.
cArchiveSet OnlySet(const std::string& folder) {
    std::vector<cArchiveSet> sets = FindArchiveSets(Listing(folder));
    EXPECT_EQ(sets.size(), 1u);
    return sets.empty() ? cArchiveSet{} : sets.front();
}

// The content of a job: files written here, archived, then removed.
struct cContent {
    std::string Big = RandomBytes(700 * 1024, 1);
    std::string Small = Text(2000);
};

void WriteContent(const TempFolder& folder, const cContent& content) {
    fs::create_directory(folder / "sub");
    TempFolder::WriteFile(folder / "big.bin", content.Big);
    TempFolder::WriteFile(folder / "sub/small.txt", content.Small);
}

void RemoveContent(const TempFolder& folder) {
    fs::remove(folder / "big.bin");
    fs::remove_all(folder / "sub");
}

void ExpectContent(const TempFolder& folder, const cContent& content, const char* what) {
    EXPECT_EQ(TempFolder::ReadFile(folder / "big.bin"), content.Big) << what;
    EXPECT_EQ(TempFolder::ReadFile(folder / "sub/small.txt"), content.Small) << what;
}

cUnpackResult Unpack(const TempFolder& folder, const cArchiveSet& set, std::string password = {},
                     const std::atomic<bool>* stop = nullptr,
                     std::function<void(uint64_t, uint64_t)> progress = {}) {
    cUnpackInput input;
    input.Folder = folder.Path();
    input.Set = set;
    input.Password = std::move(password);
    input.Stop = stop;
    input.Progress = std::move(progress);
    return TUnpack(std::move(input)).Run();
}

void WriteRar(const TempFolder& folder, const cContent& content, size_t perVolume) {
    WriteRar5(folder.Path(), "x",
              {{"big.bin", content.Big}, {"sub", "", true}, {"sub/small.txt", content.Small}},
              perVolume);
}

// Each format and split set: the content comes out whole, the volumes stay
// (clean-up is a later step), the result lists the files made. The split 7z
// sets keep their header in the last volume, so reading them seeks from the
// last volume back to the first: libarchive's multi-volume reading does.
TEST(Unpack, EachFormatAndSplitSets) {
    struct cCase {
        const char* What;
        std::string Command; // in the folder; empty: the rar 5 writer
        size_t RarPerVolume;
        size_t Volumes;
        bool OldRarNames = false; // x.rar, x.r00, x.r01 instead of x.partN.rar
    };
    const std::vector<cCase> cases = {
        {"7z", "7zz a x.7z big.bin sub", 0, 1},
        {"7z split, compressed", "7zz a -v300k x.7z big.bin sub", 0, 3},
        {"7z split, stored", "7zz a -mx0 -v200k x.7z big.bin sub", 0, 4},
        {"zip", "7zz a -tzip x.zip big.bin sub", 0, 1},
        {"zip split by bytes", "7zz a -tzip -v300k x.zip big.bin sub", 0, 3},
        {"zip spanned (x.z01, x.z02, x.zip)", "zip -q -r -s 300k x.zip big.bin sub", 0, 3},
        {"rar 5", "", 0, 1},
        {"rar 5 in volumes, a file across three", "", 300 * 1024, 3},
        {"rar 5 in volumes named the old way", "", 300 * 1024, 3, true},
    };
    const cContent content;
    for (const cCase& c : cases) {
        TempFolder folder;
        std::string program = c.Command.substr(0, c.Command.find(' '));
        if (!program.empty() &&
            std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) != 0) {
            ADD_FAILURE() << c.What << ": " << program << " is missing (scripts/lib/deps.sh, test)";
            continue;
        }
        WriteContent(folder, content);
        if (c.Command.empty())
            WriteRar(folder, content, c.RarPerVolume);
        else
            ASSERT_TRUE(Shell(folder.Path(), c.Command)) << c.What;
        if (c.OldRarNames) {
            fs::rename(folder / "x.part1.rar", folder / "x.rar");
            fs::rename(folder / "x.part2.rar", folder / "x.r00");
            fs::rename(folder / "x.part3.rar", folder / "x.r01");
        }
        RemoveContent(folder);
        tNames volumes = Listing(folder.Path());
        cArchiveSet set = OnlySet(folder.Path());
        EXPECT_EQ(set.Volumes.size(), c.Volumes) << c.What;

        uint64_t lastWritten = 0, lastTotal = 0;
        cUnpackResult result =
            Unpack(folder, set, {}, nullptr, [&](uint64_t written, uint64_t total) {
                lastWritten = written;
                lastTotal = total;
            });
        EXPECT_EQ(result.Status, eUnpackStatus::Done) << c.What << ": " << result.Message;
        ExpectContent(folder, content, c.What);
        tNames files = result.Files;
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (tNames{"big.bin", "sub/small.txt"})) << c.What;
        EXPECT_EQ(lastTotal, content.Big.size() + content.Small.size()) << c.What;
        EXPECT_EQ(lastWritten, lastTotal) << c.What;
        for (const std::string& volume : volumes)
            EXPECT_TRUE(fs::exists(folder / volume)) << c.What << ": " << volume;
        EXPECT_FALSE(AnyPartialFile(folder.Path())) << c.What;
    }
}

// Without a password a protected archive is reported and nothing is touched;
// with the right one a 7z set unpacks through 7zz, also with its headers
// encrypted; a wrong one, or any password for rar, is reported too.
TEST(Unpack, PasswordProtectedArchives) {
    if (!Have7zz())
        GTEST_SKIP() << "7zz is missing (package 7zip)";
    const cContent content;
    struct cCase {
        const char* What;
        std::string Arguments; // empty: an encrypted rar 5 entry
        std::string Password;
        eUnpackStatus Status;
    };
    const std::vector<cCase> cases = {
        {"7z, no password", "a -psecret -v300k x.7z big.bin sub", "",
         eUnpackStatus::PasswordProtected},
        {"7z, password", "a -psecret -v300k x.7z big.bin sub", "secret", eUnpackStatus::Done},
        {"7z, stored, encrypted headers", "a -mx0 -mhe -psecret x.7z big.bin sub", "secret",
         eUnpackStatus::Done},
        {"7z, encrypted headers, no password", "a -mhe -psecret x.7z big.bin sub", "",
         eUnpackStatus::PasswordProtected},
        {"7z, wrong password", "a -psecret x.7z big.bin sub", "public",
         eUnpackStatus::PasswordProtected},
        {"zip, no password", "a -tzip -psecret x.zip big.bin sub", "",
         eUnpackStatus::PasswordProtected},
        {"zip, wrong password", "a -tzip -psecret x.zip big.bin sub", "public",
         eUnpackStatus::PasswordProtected},
        {"zip, password (libarchive decrypts zip)", "a -tzip -psecret x.zip big.bin sub", "secret",
         eUnpackStatus::Done},
        {"rar, password", "", "secret", eUnpackStatus::PasswordProtected},
    };
    for (const cCase& c : cases) {
        TempFolder folder;
        WriteContent(folder, content);
        if (c.Arguments.empty()) {
            WriteRar5(folder.Path(), "x", {{"big.bin", content.Big, false, true}});
        } else {
            ASSERT_TRUE(SevenZip(folder.Path(), c.Arguments)) << c.What;
        }
        RemoveContent(folder);
        tNames before = Listing(folder.Path());
        cUnpackResult result = Unpack(folder, OnlySet(folder.Path()), c.Password);
        EXPECT_EQ(result.Status, c.Status) << c.What << ": " << result.Message;
        if (c.Status == eUnpackStatus::Done) {
            ExpectContent(folder, content, c.What);
            EXPECT_EQ(result.Files.size(), 2u) << c.What;
        } else {
            EXPECT_EQ(Listing(folder.Path()), before) << c.What;
            EXPECT_TRUE(result.Message.starts_with("password-protected archive")) << result.Message;
        }
        if (c.Password.empty()) {
            EXPECT_EQ(result.Message, "password-protected archive: not unpacked") << c.What;
        }
        EXPECT_FALSE(AnyPartialFile(folder.Path())) << c.What;
    }
}

TEST(Unpack, MissingSevenZipProgramIsNamedWithItsPackage) {
    if (!Have7zz())
        GTEST_SKIP() << "7zz is missing (package 7zip)";
    TempFolder folder;
    TempFolder::WriteFile(folder / "a.txt", "text");
    ASSERT_TRUE(SevenZip(folder.Path(), "a -psecret x.7z a.txt"));
    fs::remove(folder / "a.txt");
    cUnpackInput input;
    input.Folder = folder.Path();
    input.Set = OnlySet(folder.Path());
    input.Password = "secret";
    input.SevenZipProgram = "hz-no-such-7zz";
    cUnpackResult result = TUnpack(input).Run();
    EXPECT_EQ(result.Status, eUnpackStatus::ProgramMissing);
    EXPECT_NE(result.Message.find("package 7zip"), std::string::npos) << result.Message;
}

// Entries that would land outside the folder are refused by name, the rest
// is unpacked: "../" and absolute names (rar), and a path through a symlink
// the archive itself made (zip, written by Python's zipfile).
TEST(Unpack, EntriesLeavingTheFolderAreRefused) {
    struct cCase {
        const char* What;
        std::string ZipScript; // empty: the rar fixture
        tNames Refused;
        tNames Made;
    };
    const std::vector<cCase> cases = {
        {"rar: .. and an absolute name",
         "",
         {"../escaped.txt", "/tmp/hz-absolute-escape.txt"},
         {"ok.txt"}},
        {"zip: through a symlink to ..",
         "import zipfile\n"
         "with zipfile.ZipFile('x.zip', 'w') as z:\n"
         "    link = zipfile.ZipInfo('link'); link.create_system = 3\n"
         "    link.external_attr = 0o120777 << 16\n"
         "    z.writestr(link, '..')\n"
         "    z.writestr('link/escaped.txt', 'out')\n"
         "    z.writestr('ok.txt', 'in')\n",
         {"link/escaped.txt"},
         {"link", "ok.txt"}},
    };
    for (const cCase& c : cases) {
        TempFolder outer;
        fs::create_directory(outer / "job");
        const std::string job = outer / "job/";
        if (c.ZipScript.empty()) {
            WriteRar5(job, "x",
                      {{"../escaped.txt", "out"},
                       {"/tmp/hz-absolute-escape.txt", "abs"},
                       {"ok.txt", "in"}});
        } else {
            TempFolder::WriteFile(outer / "make.py", c.ZipScript);
            ASSERT_TRUE(Shell(job, "python3 ../make.py")) << c.What;
        }
        cUnpackInput input;
        input.Folder = job;
        input.Set = OnlySet(job);
        cUnpackResult result = TUnpack(input).Run();
        EXPECT_EQ(result.Status, eUnpackStatus::EntriesRefused) << c.What;
        for (const std::string& name : c.Refused)
            EXPECT_NE(result.Message.find("entry " + name + " refused"), std::string::npos)
                << c.What << ": " << result.Message;
        EXPECT_EQ(result.Files, c.Made) << c.What;
        EXPECT_FALSE(fs::exists(outer / "escaped.txt")) << c.What;
        EXPECT_FALSE(fs::exists("/tmp/hz-absolute-escape.txt")) << c.What;
        EXPECT_EQ(TempFolder::ReadFile(job + "ok.txt"), "in") << c.What;
        EXPECT_FALSE(AnyPartialFile(job)) << c.What;
    }
}

TEST(Unpack, MissingAndDamagedVolumesAreNamed) {
    const cContent content;
    {
        TempFolder folder;
        WriteRar(folder, content, 300 * 1024);
        fs::remove(folder / "x.part2.rar");
        cUnpackResult result = Unpack(folder, OnlySet(folder.Path()));
        EXPECT_EQ(result.Status, eUnpackStatus::MissingVolume);
        EXPECT_EQ(result.Message, "volume x.part2.rar is missing");
    }
    // A volume cut short: named when its size gives it away (volumes but the
    // last have one size), else the set is.
    for (const auto& [cut, named] :
         {std::pair{"x.part2.rar", "x.part2.rar"}, {"x.part3.rar", "x"}}) {
        TempFolder folder;
        WriteRar(folder, content, 300 * 1024);
        fs::resize_file(folder / cut, 1000);
        tNames volumes = Listing(folder.Path());
        cUnpackResult result = Unpack(folder, OnlySet(folder.Path()));
        EXPECT_EQ(result.Status, eUnpackStatus::Damaged) << result.Message;
        EXPECT_TRUE(result.Message.starts_with("damaged volume: " + std::string(named) + " ("))
            << result.Message;
        EXPECT_FALSE(AnyPartialFile(folder.Path()));
        for (const std::string& volume : volumes)
            EXPECT_TRUE(fs::exists(folder / volume)) << volume;
    }
}

// Stop from the progress callback, in the middle of a large entry: the
// result says stopped, the volumes are all there, and no file is left
// half-written (the entry in progress is gone, those before are whole).
TEST(Unpack, StopLeavesVolumesAndNoHalfWrittenFile) {
    TempFolder folder;
    const std::string first = Text(100);
    const std::string big = RandomBytes(12 << 20, 7);
    WriteRar5(folder.Path(), "x", {{"first.txt", first}, {"big.bin", big}}, 5 << 20);
    tNames volumes = Listing(folder.Path());
    std::atomic<bool> stop{false};
    cUnpackResult result =
        Unpack(folder, OnlySet(folder.Path()), {}, &stop, [&](uint64_t written, uint64_t) {
            if (written > first.size())
                stop = true;
        });
    EXPECT_EQ(result.Status, eUnpackStatus::Stopped);
    EXPECT_EQ(result.Files, tNames{"first.txt"});
    EXPECT_EQ(TempFolder::ReadFile(folder / "first.txt"), first);
    tNames after = volumes;
    after.push_back("first.txt");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(Tree(folder.Path()), after);
}

// A fake 7zz that writes half a file, reports 5 % and waits in a child
// process: Stop ends the whole process group and removes what it wrote.
TEST(Unpack, StopEndsSevenZipAndItsChildren) {
    if (!Have7zz())
        GTEST_SKIP() << "7zz is missing (package 7zip)";
    TempFolder folder, tools;
    TempFolder::WriteFile(folder / "a.txt", "text");
    ASSERT_TRUE(SevenZip(folder.Path(), "a -psecret x.7z a.txt"));
    fs::remove(folder / "a.txt");
    const std::string fake = tools / "fake7zz";
    const std::string pidFile = tools / "child.pid";
    TempFolder::WriteFile(fake, "#!/bin/sh\n"
                                "for a; do case $a in -o*) out=${a#-o};; esac; done\n"
                                "head -c 1000 /dev/zero > \"$out/a.txt\"\n"
                                "sleep 60 & echo $! > '" +
                                    pidFile +
                                    "'\n"
                                    "echo ' 5% 1 - a.txt'\n"
                                    "wait\n");
    fs::permissions(fake, fs::perms::owner_all);
    tNames before = Listing(folder.Path());
    std::atomic<bool> stop{false};
    cUnpackInput input{folder.Path(),
                       OnlySet(folder.Path()),
                       "secret",
                       &stop,
                       [&](uint64_t, uint64_t) { stop = true; },
                       fake};
    cUnpackResult result = TUnpack(input).Run();
    EXPECT_EQ(result.Status, eUnpackStatus::Stopped) << result.Message;
    EXPECT_EQ(Listing(folder.Path()), before);
    std::string pid = TempFolder::ReadFile(pidFile);
    ASSERT_FALSE(pid.empty());
    // The child was killed with its group; reaped by init or a zombie at most.
    // A signal is delivered when the child next runs: on a busy machine that
    // takes a moment, so its end is waited for (within a bound).
    const std::string statFile = "/proc/" + std::to_string(std::stoi(pid)) + "/stat";
    std::string state = TempFolder::ReadFile(statFile);
    for (int i = 0; i < 500 && !state.empty() && state.find(") Z") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        state = TempFolder::ReadFile(statFile);
    }
    EXPECT_TRUE(state.empty() || state.find(") Z") != std::string::npos) << state;
}

// A small tmpfs as the job's folder. Root can mount one; elsewhere the test
// is skipped.
class cSmallDisk {
  public:
    explicit cSmallDisk(const std::string& path, const char* size) : mPath(path) {
        std::string options = std::string("size=") + size;
        mMounted = mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~cSmallDisk() {
        if (mMounted)
            umount2(mPath.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mMounted; }

  private:
    std::string mPath;
    bool mMounted = false;
};

// A full disk stops the unpack with a message and deletes nothing: up front
// when the archive's total does not fit, and per entry when the disk fills
// while unpacking (here a file written from the progress callback).
TEST(Unpack, FullDiskStopsAndDeletesNothing) {
    TempFolder outer;
    const std::string disk = outer / "disk/";
    fs::create_directory(disk);
    cSmallDisk small(disk, "4m");
    if (!small.Mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    const std::string a = Text(20000); // ~0.7 MB, stored
    const std::string b = RandomBytes(600000, 3);

    for (bool upFront : {true, false}) {
        for (const auto& name : Listing(disk))
            fs::remove_all(disk + name);
        std::vector<cRar5Entry> entries = {{"a.txt", a}, {"b.bin", b}};
        if (upFront)
            entries.push_back({"c.bin", RandomBytes(1800000, 4)});
        WriteRar5(disk, "x", entries);
        tNames before = Listing(disk);
        std::atomic<bool> stop{false};
        cUnpackInput input{disk, OnlySet(disk), {}, &stop, [&](uint64_t written, uint64_t) {
                               // After a.txt: leave 64 KB free.
                               if (!upFront && written >= a.size() &&
                                   !fs::exists(disk + "filler")) {
                                   auto space = fs::space(disk);
                                   TempFolder::WriteFile(disk + "filler",
                                                         std::string(space.available - 65536, 'f'));
                               }
                           }};
        cUnpackResult result = TUnpack(input).Run();
        EXPECT_EQ(result.Status, eUnpackStatus::DiskFull) << upFront << ": " << result.Message;
        EXPECT_TRUE(result.Message.starts_with("disk full")) << result.Message;
        for (const std::string& name : before)
            EXPECT_TRUE(fs::exists(disk + name)) << name;
        EXPECT_FALSE(AnyPartialFile(disk));
        if (upFront) {
            EXPECT_EQ(Listing(disk), before);
        } else {
            EXPECT_EQ(result.Files, tNames{"a.txt"});
            EXPECT_EQ(TempFolder::ReadFile(disk + "a.txt"), a);
            EXPECT_NE(result.Message.find("b.bin"), std::string::npos) << result.Message;
        }
    }
}

} // namespace
