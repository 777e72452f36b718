// The coordinator's moves between stages, with fake stages: which volumes
// it asks for, when it stops, what the job ends saying.
#include "postprocess/TJobPostProcess.h"
#include "support/TempFolder.h"

#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A verify verdict on a set protecting x.7z: the number of damaged blocks, and the number of
// recovery blocks on hand at that moment. The coordinator has to work out from these two how many
// blocks it still needs.
cVerifyResult Verified(uint64_t damaged, uint32_t recoveryBlocks) {
    cVerifyResult result;
    result.HasSet = true;
    result.IndexFile = "x.par2";
    result.Set.HasMain = true;
    result.Set.SliceSize = 1024;
    result.Set.RecoveryBlocks = recoveryBlocks;
    result.Damaged = damaged;
    result.SetFiles = {"x.7z"};
    return result;
}

// One scripted run: the first fields say what the fake stages answer, the ones from State on say
// what the coordinator must make of it.
struct cCase {
    const char* Name;
    // The last result is never used up, so a case may list fewer results than the coordinator asks
    // for, but it needs at least one.
    std::vector<cVerifyResult> Verifies; // one per verify, in order
    std::vector<std::string> Held;
    // One outcome is taken per repair, so the list must be as long as the expected number of
    // repairs; a further repair would read from an empty queue.
    std::vector<TRepairOutcome> Repairs;
    eUnpackStatus Unpack = eUnpackStatus::Done;
    bool RepairOn = true;
    // What it should come to:
    eJobState State;
    std::string Text;
    // One inner list per call of Fetch, so asking for two volumes at once differs from asking for
    // them in turn.
    std::vector<std::vector<std::string>> Fetched;
    int RepairRuns = 0;
    bool CleanedUp = false;
};

} // namespace

TEST(JobPostProcess, MovesThroughTheStages) {
    // The number after the plus is the count of recovery blocks in a volume: 1 + 2 + 4 + 8 = 15 in
    // all. Five damaged blocks are met exactly by +1 and +4. When only one block of those arrives,
    // four are still needed; +2 would not be enough, so +8 is fetched. Twenty damaged blocks
    // exceed the 15, so nothing is fetched.
    const std::vector<std::string> held = {"x.vol00+01.par2", "x.vol01+02.par2", "x.vol03+04.par2",
                                           "x.vol07+08.par2"};
    const cCase cases[] = {
        {"sound: verified at once, nothing fetched",
         {Verified(0, 0)},
         held,
         {},
         eUnpackStatus::Done,
         true,
         eJobState::Done,
         "1 file",
         {},
         0,
         true},
        {"five damaged: +1 and +4 fetched, repaired",
         {Verified(5, 0), Verified(5, 5)},
         held,
         {TRepairOutcome::Repaired},
         eUnpackStatus::Done,
         true,
         eJobState::Done,
         "1 file",
         {{"x.vol00+01.par2", "x.vol03+04.par2"}},
         1,
         true},
        {"fetched volumes short: the next smallest",
         {Verified(5, 0), Verified(5, 1), Verified(5, 9)},
         held,
         {TRepairOutcome::Repaired},
         eUnpackStatus::Done,
         true,
         eJobState::Done,
         "1 file",
         {{"x.vol00+01.par2", "x.vol03+04.par2"}, {"x.vol07+08.par2"}},
         1,
         true},
        {"too few posted: nothing fetched",
         {Verified(20, 0)},
         held,
         {},
         eUnpackStatus::Done,
         true,
         eJobState::Damaged,
         "needs 20 recovery blocks, 15 posted",
         {},
         0,
         false},
        {"repair off",
         {Verified(2, 0)},
         held,
         {},
         eUnpackStatus::Done,
         false,
         eJobState::Damaged,
         "2 damaged blocks, repair with par2 is off",
         {},
         0,
         false},
        {"par2 finds fewer than needed and none is left",
         {Verified(1, 1)},
         {},
         {TRepairOutcome::Damaged},
         eUnpackStatus::Done,
         true,
         eJobState::Damaged,
         "needs 3 recovery blocks, 1 posted",
         {},
         1,
         false},
        {"unpack stopped: nothing cleaned up",
         {Verified(0, 0)},
         held,
         {},
         eUnpackStatus::Stopped,
         true,
         eJobState::Stopped,
         "stopped",
         {},
         0,
         false},
        {"password-protected archive",
         {Verified(0, 0)},
         held,
         {},
         eUnpackStatus::PasswordProtected,
         true,
         eJobState::Failed,
         "password-protected archive: not unpacked",
         {},
         0,
         false},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder folder;
        // The files are really on disk in a fresh folder for each case, so nothing carries over
        // from one case to the next.
        TempFolder::WriteFile(folder / "x.7z", "archive");
        TempFolder::WriteFile(folder / "x.par2", "index");

        // Copies, because the fake stages use up their answers while the case itself stays const.
        std::deque<cVerifyResult> verifies(c.Verifies.begin(), c.Verifies.end());
        std::deque<TRepairOutcome> repairs(c.Repairs.begin(), c.Repairs.end());
        std::vector<std::vector<std::string>> fetched;
        int repairRuns = 0;
        bool cleanedUp = false;
        std::vector<eJobState> shown;

        cPostProcessStages stages;
        stages.Verify = [&](const cPostProcessInput&) {
            cVerifyResult result = verifies.front();
            // Keeps the final verdict in the queue, so front() stays valid however many times the
            // coordinator verifies.
            if (verifies.size() > 1) {
                verifies.pop_front();
            }
            return result;
        };
        // Every fetch reports full success. Whether enough blocks really came is told by the next
        // scripted verify, as in the case where two volumes bring just one block.
        stages.Fetch = [&](const std::vector<std::string>& names) {
            fetched.push_back(names);
            return names;
        };
        stages.Repair = [&](const cRepairInput&, const TRepairProgress& progress) {
            ++repairRuns;
            // Reports progress from inside the repair, so the coordinator's own progress handler
            // runs as well.
            progress(50);
            cRepairResult result;
            result.Outcome = repairs.front();
            // Set for every outcome, but it shows only in the case that ends Damaged: 1 block on
            // hand and 2 short gives "needs 3 recovery blocks, 1 posted".
            result.BlocksShort = 2;
            repairs.pop_front();
            return result;
        };
        stages.Unpack = [&](const cUnpackInput&) {
            cUnpackResult result;
            result.Status = c.Unpack;
            if (c.Unpack == eUnpackStatus::PasswordProtected) {
                result.Message = "password-protected archive: not unpacked";
            }
            result.Files = {"content.bin"};
            return result;
        };
        stages.CleanUp = [&](const cCleanUpInput& input) {
            cleanedUp = true;
            // x.7z is the one archive in the job, so one set is expected; x.par2 and the unpacked
            // content.bin must not add another.
            EXPECT_EQ(input.Sets.size(), 1u);
            return cCleanUpResult();
        };

        cPostProcessInput input;
        input.Folder = folder.Path();
        input.Files = {"x.7z", "x.par2"};
        input.Held = c.Held;
        input.Settings.Repair = c.RepairOn;
        // The callback writes to a local of this loop pass, which is declared earlier and so
        // outlives the coordinator.
        TJobPostProcess coordinator(std::move(input), stages,
                                    [&shown](eJobState state, int) { shown.push_back(state); });
        const cPostProcessOutcome outcome = coordinator.Run();
        EXPECT_EQ(outcome.State, c.State);
        EXPECT_EQ(outcome.Text, c.Text);
        EXPECT_EQ(fetched, c.Fetched);
        EXPECT_EQ(repairRuns, c.RepairRuns);
        EXPECT_EQ(cleanedUp, c.CleanedUp);
        // The moment of the verdict is kept only when a verify found the
        // set sound; a repaired job was never verified as it came.
        EXPECT_EQ(outcome.VerifiedAt.has_value(), c.Verifies.front().Damaged == 0);
        // Stops here when no state was shown, since front() on an empty vector is undefined.
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), eJobState::Verifying);
        // Checks that the repair was shown at some point, not where in the sequence it came.
        if (c.RepairRuns > 0) {
            EXPECT_NE(std::find(shown.begin(), shown.end(), eJobState::Repairing), shown.end());
        }
    }
}
