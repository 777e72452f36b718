// The repair stage running Debian's par2 over sets made at test time.
#include "Par2Fixture.h"
#include "postprocess/TJobPostProcess.h"
#include "postprocess/TPar2Repair.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace par2fixture;

namespace {

constexpr std::size_t kSlice = 16384;

std::vector<std::string> Names(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A job's folder: a.bin and b.bin with a par2 set of recovery blocks,
// a.bin damaged in the given blocks.
struct cJobFolder {
    TempFolder Folder;
    std::string A, B; // the originals
    cRepairInput Input;

    cJobFolder(std::size_t aSize, int recoveryBlocks, const std::vector<std::size_t>& damage) {
        A = RandomBytes(aSize, 21);
        B = RandomBytes(300'000, 22);
        TempFolder::WriteFile(Folder / "a.bin", A);
        TempFolder::WriteFile(Folder / "b.bin", B);
        EXPECT_TRUE(Create(Folder, "-s" + std::to_string(kSlice) + " -c" +
                                       std::to_string(recoveryBlocks) +
                                       " -n2 set.par2 a.bin b.bin"));
        std::string damaged = A;
        for (std::size_t block : damage) {
            damaged[block * kSlice + 5] ^= 0x55;
        }
        TempFolder::WriteFile(Folder / "a.bin", damaged);
        Input.Folder = Folder.Path();
        Input.IndexFile = "set.par2";
        for (const std::string& name : Names(Folder)) {
            if (name.find(".vol") != std::string::npos) {
                Input.Volumes.push_back(name);
            }
        }
        Input.Files = {"a.bin", "b.bin"};
        Input.Set = ReadSet(Folder, {"set.par2"});
        Input.Threads = 2;
    }
};

} // namespace

TEST(Par2Repair, DamagedFileIsRepairedAndItsBackupGoes) {
    if (!HavePar2()) {
        GTEST_SKIP() << "par2 is not installed";
    }
    cJobFolder job(1'000'000, 8, {0, 7, 60});
    const std::vector<std::string> before = Names(job.Folder);
    std::vector<int> percents;
    TPar2Repair repair;
    const cRepairResult result = repair.Run(job.Input, [&](int p) { percents.push_back(p); });
    EXPECT_EQ(result.Outcome, TRepairOutcome::Repaired) << result.Text;
    EXPECT_EQ(result.Text, "repaired");
    EXPECT_TRUE(TempFolder::ReadFile(job.Folder / "a.bin") == job.A);
    EXPECT_TRUE(TempFolder::ReadFile(job.Folder / "b.bin") == job.B);
    EXPECT_EQ(Names(job.Folder), before); // no "a.bin.1" left
    ASSERT_FALSE(percents.empty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_GE(percents.back(), 90);
    EXPECT_LE(percents.back(), 100);
}

TEST(Par2Repair, TooFewRecoveryBlocksLeaveTheFilesAlone) {
    if (!HavePar2()) {
        GTEST_SKIP() << "par2 is not installed";
    }
    cJobFolder job(1'000'000, 2, {1, 2, 3, 4, 5});
    const std::string damaged = TempFolder::ReadFile(job.Folder / "a.bin");
    const std::vector<std::string> before = Names(job.Folder);
    TPar2Repair repair;
    const cRepairResult result = repair.Run(job.Input, {});
    EXPECT_EQ(result.Outcome, TRepairOutcome::Damaged) << result.Text;
    EXPECT_EQ(result.BlocksShort, 3u);
    EXPECT_EQ(result.Text, "needs 3 more recovery blocks");
    EXPECT_TRUE(TempFolder::ReadFile(job.Folder / "a.bin") == damaged);
    EXPECT_EQ(Names(job.Folder), before);
}

// Stopped once repairing has begun (par2 has moved the damaged file to its
// backup by then): par2 ends at once and the files are as they were. Also
// when par2 gets to finish before the stop lands, the result is the same.
TEST(Par2Repair, StopLeavesTheFilesAsTheyWere) {
    if (!HavePar2()) {
        GTEST_SKIP() << "par2 is not installed";
    }
    cJobFolder job(6'000'000, 40, {3, 100, 200, 300});
    job.Input.Threads = 1;
    const std::string damaged = TempFolder::ReadFile(job.Folder / "a.bin");
    const std::vector<std::string> before = Names(job.Folder);
    TPar2Repair repair;
    const cRepairResult result = repair.Run(job.Input, [&repair](int percent) {
        if (percent > 10) {
            repair.Stop();
        }
    });
    EXPECT_EQ(result.Outcome, TRepairOutcome::Stopped) << result.Text;
    EXPECT_TRUE(TempFolder::ReadFile(job.Folder / "a.bin") == damaged);
    EXPECT_EQ(Names(job.Folder), before);

    TPar2Repair stoppedFirst;
    stoppedFirst.Stop();
    EXPECT_EQ(stoppedFirst.Run(job.Input, {}).Outcome, TRepairOutcome::Stopped);
}

TEST(Par2Repair, MissingProgramNamesThePackage) {
    TempFolder empty;
    cRepairInput input;
    input.Folder = empty.Path();
    input.IndexFile = "set.par2";
    input.ProgramFolders = {empty.Path()};
    const cRepairResult result = TPar2Repair().Run(input, {});
    EXPECT_EQ(result.Outcome, TRepairOutcome::Failed);
    EXPECT_EQ(result.Text,
              "cannot repair: the par2 program is not installed (Debian's package par2)");
}

// A repair cut off (the program killed while par2 wrote the file anew)
// leaves the original as "a.bin.1" beside a half-written a.bin. The next
// verify puts the original back, so the job is judged by what was
// downloaded, and the repair then mends it as if it had never been cut off.
TEST(Par2Repair, RepairCutOffIsPutBackAndDoneAgain) {
    if (!HavePar2()) {
        GTEST_SKIP() << "par2 is needed (scripts/lib/deps.sh installs it)";
    }
    cJobFolder job(200'000, 4, {2});
    const std::string damaged = TempFolder::ReadFile(job.Folder / "a.bin");
    fs::rename(job.Folder / "a.bin", job.Folder / "a.bin.1");
    TempFolder::WriteFile(job.Folder / "a.bin", job.A.substr(0, 70'000));

    cPostProcessInput input;
    input.Folder = job.Folder.Path();
    const cVerifyResult verified = VerifyJobFolder(input);
    EXPECT_EQ(verified.Damaged, 1U);
    EXPECT_TRUE(TempFolder::ReadFile(job.Folder / "a.bin") == damaged);
    EXPECT_FALSE(fs::exists(job.Folder / "a.bin.1"));
    EXPECT_EQ(verified.Notes,
              (std::vector<std::string>{"'a.bin' put back as it was before a repair cut off"}));

    const cRepairResult result = TPar2Repair().Run(job.Input, {});
    EXPECT_EQ(result.Outcome, TRepairOutcome::Repaired) << result.Text;
    EXPECT_TRUE(TempFolder::ReadFile(job.Folder / "a.bin") == job.A);
    EXPECT_FALSE(fs::exists(job.Folder / "a.bin.1"));
}
