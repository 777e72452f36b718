#include "download/Crc32.h"
#include "download/DownloadJob.h"
#include "download/TDownloadQueue.h"
#include "download/TQueueJournal.h"
#include "download/TQueueRecorder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

cQueuedBinary Binary(const std::string& subject, int parts) {
    cQueuedBinary row;
    row.Newsgroup = "alt.test";
    row.Subject = subject;
    for (int k = 1; k <= parts; ++k) {
        row.Info.MessageIds.push_back("<" + subject + "." + std::to_string(k) + "@t>");
        row.Info.PartSizes.push_back(100);
        row.Info.TotalSize += 100;
    }
    return row;
}

std::vector<std::string> Names(const std::vector<cDownloadJob>& jobs) {
    std::vector<std::string> names;
    for (const cDownloadJob& job : jobs) {
        names.push_back(job.Name);
    }
    return names;
}

// The queue of one run of the program: its recorder opened on the server's
// folder, the jobs kept given back.
struct cRun {
    TDownloadQueue Queue;
    TQueueRecorder Recorder;
    std::string Error;

    bool Open(const std::string& folder, const std::string& downloads = "") {
        TQueueRecorder::cOpenResult opened;
        if (!Recorder.Open(folder, "inn", opened)) {
            Error = opened.Error;
            return false;
        }
        Recorder.SetDownloadFolder(downloads);
        Recorder.Restore(Queue);
        return true;
    }
    ~cRun() { Recorder.Detach(Queue); }
};

} // namespace

// What the user does to a queue comes back in the next run: jobs added,
// moved, one removed, a file taken out of a job, a file decoded with what
// each server gave it.
TEST(QueueRecorder, TheQueueComesBackAsItWasLeft) {
    TempFolder folder;
    {
        cRun run;
        ASSERT_TRUE(run.Open(folder.Path()));
        cDownloadJob queued =
            MakeDownloadJob("a", "a", {Binary("a1", 2), Binary("a2", 3), Binary("a3", 1)});
        queued.Held = {Binary("a.vol0+1.par2", 1), Binary("a.vol1+2.par2", 2)};
        const uint64_t a = run.Queue.AppendJob(std::move(queued));
        const uint64_t b = run.Queue.AppendJob(MakeDownloadJob("b", "b", {Binary("b1", 2)}));
        const std::vector<uint64_t> singles = run.Queue.Append({Binary("c", 1), Binary("d", 1)});
        ASSERT_TRUE(run.Queue.Move(b, 0));          // b a c d
        ASSERT_TRUE(run.Queue.Move(singles[1], 1)); // b d a c
        ASSERT_TRUE(run.Queue.Remove(singles[0]));  // b d a
        const cDownloadJob job = *run.Queue.Job(a);
        ASSERT_TRUE(run.Queue.Remove(job.Files[1].Binary.Id)); // a2 goes
        const uint64_t a1 = job.Files[0].Binary.Id;
        ASSERT_TRUE(run.Queue.Start(a1));
        run.Queue.EndFile(a1, eJobFileState::Decoded, "/x/a1",
                          {{"inn", 1, false}, {"block", 1, true}});
    }
    cRun again;
    ASSERT_TRUE(again.Open(folder.Path()));
    const std::vector<cDownloadJob> jobs = again.Queue.Jobs();
    ASSERT_EQ(Names(jobs), (std::vector<std::string>{"b", "d", "a"}));
    const cDownloadJob& a = jobs[2];
    ASSERT_EQ(a.Files.size(), 2u);
    EXPECT_EQ(a.Files[0].Binary.Subject, "a1");
    EXPECT_EQ(a.Files[0].State, eJobFileState::Decoded);
    EXPECT_EQ(a.Files[1].Binary.Subject, "a3");
    EXPECT_EQ(a.Files[1].State, eJobFileState::Waiting);
    EXPECT_EQ(a.State, eJobState::Queued);
    EXPECT_EQ(a.Folder, "a");
    EXPECT_EQ(a.Sources, (std::vector<cArticleSourceCount>{{"inn", 1, false}, {"block", 1, true}}));
    // Its recovery volumes are still held back, through the file taken out.
    ASSERT_EQ(a.Held.size(), 2u);
    EXPECT_EQ(a.Held[1].Subject, "a.vol1+2.par2");
    EXPECT_EQ(std::string(a.Held[1].Info.MessageIds[1]), "<a.vol1+2.par2.2@t>");
    // Parts by message-id, with their sizes.
    const cNodeInfo& b1 = jobs[0].Files[0].Binary.Info;
    EXPECT_TRUE(b1.ByMessageId());
    ASSERT_EQ(b1.MessageIds.size(), 2u);
    EXPECT_EQ(std::string(b1.MessageIds[1]), "<b1.2@t>");
    EXPECT_EQ(b1.TotalSize, 200u);
    // What comes back is recorded again: it survives one more run, and the
    // counts go on from where they were.
    again.Queue.Remove(jobs[0].Id);
    ASSERT_TRUE(again.Queue.Start(a.Files[1].Binary.Id));
    again.Queue.EndFile(a.Files[1].Binary.Id, eJobFileState::Decoded, "/x/a3",
                        {{"inn", 0, false}, {"block", 1, true}});
    // A repair fetched the first volume: it is held no more.
    ASSERT_TRUE(again.Queue.SetHeld(a.Id, {a.Held[1]}));
    again.Recorder.Detach(again.Queue);
    const std::vector<cDownloadJob> kept = again.Recorder.KeptJobs();
    EXPECT_EQ(Names(kept), (std::vector<std::string>{"d", "a"}));
    EXPECT_EQ(kept[1].Sources,
              (std::vector<cArticleSourceCount>{{"inn", 1, false}, {"block", 2, true}}));
    ASSERT_EQ(kept[1].Held.size(), 1u);
    EXPECT_EQ(kept[1].Held[0].Subject, "a.vol1+2.par2");
}

// A stopped run keeps what it did not finish; a file queued by itself that
// the stop cut short stays on disk though the list lets it go.
TEST(QueueRecorder, AStopKeepsWhatIsUnfinished) {
    TempFolder folder;
    {
        cRun run;
        ASSERT_TRUE(run.Open(folder.Path()));
        run.Queue.AppendJob(MakeDownloadJob("a", "a", {Binary("a1", 1), Binary("a2", 1)}));
        const std::vector<uint64_t> single = run.Queue.Append({Binary("s", 1)});
        const uint64_t a1 = run.Queue.PeekFirst()->Id;
        ASSERT_TRUE(run.Queue.Start(a1));
        run.Queue.EndFile(a1, eJobFileState::Decoded, "/x/a1");
        ASSERT_TRUE(run.Queue.Start(run.Queue.PeekFirst()->Id));
        ASSERT_TRUE(run.Queue.Start(single[0]));
        run.Queue.EndSession(true);
    }
    cRun again;
    ASSERT_TRUE(again.Open(folder.Path()));
    const std::vector<cDownloadJob> jobs = again.Queue.Jobs();
    ASSERT_EQ(Names(jobs), (std::vector<std::string>{"a", "s"}));
    EXPECT_EQ(jobs[0].State, eJobState::Queued);
    EXPECT_EQ(jobs[0].Files[1].State, eJobFileState::Waiting);
    EXPECT_EQ(jobs[1].Files[0].State, eJobFileState::Waiting);
}

// A job given a password keeps the key its password is filed under, across
// a file taken out of it, a compaction and a restart; when the job leaves
// (removed, or the queue cleared) the key is handed on, so the password
// goes too. A job without one hands on nothing.
TEST(QueueRecorder, APasswordKeyStaysWithItsJobAndIsHandedOnWhenTheJobGoes) {
    TempFolder folder;
    std::vector<std::string> gone;
    {
        cRun run;
        ASSERT_TRUE(run.Open(folder.Path()));
        run.Recorder.SetPasswordGoneCallback(
            [&gone](const std::string& key) { gone.push_back(key); });
        cDownloadJob withKey = MakeDownloadJob("p", "p", {Binary("p1", 1), Binary("p2", 1)});
        withKey.PasswordKey = "k1";
        const uint64_t p = run.Queue.AppendJob(withKey);
        cDownloadJob other = MakeDownloadJob("q", "q", {Binary("q1", 1)});
        other.PasswordKey = "k2";
        const uint64_t q = run.Queue.AppendJob(other);
        const uint64_t plain = run.Queue.AppendJob(MakeDownloadJob("r", "r", {Binary("r1", 1)}));
        ASSERT_TRUE(run.Queue.Remove(run.Queue.Job(p)->Files[1].Binary.Id));
        ASSERT_TRUE(run.Queue.Remove(plain));
        EXPECT_TRUE(gone.empty());
        ASSERT_TRUE(run.Queue.Remove(q));
        EXPECT_EQ(gone, std::vector<std::string>{"k2"});
    }
    {
        TQueueJournal journal(folder.Path() + TQueueJournal::kFileName);
        ASSERT_TRUE(journal.Open().Ok);
        std::string message;
        ASSERT_TRUE(journal.Compact(message)) << message;
    }
    gone.clear();
    cRun again;
    ASSERT_TRUE(again.Open(folder.Path()));
    again.Recorder.SetPasswordGoneCallback(
        [&gone](const std::string& key) { gone.push_back(key); });
    const std::vector<cDownloadJob> jobs = again.Queue.Jobs();
    ASSERT_EQ(Names(jobs), std::vector<std::string>{"p"});
    EXPECT_EQ(jobs[0].PasswordKey, "k1");
    again.Recorder.Detach(again.Queue);
    std::string message;
    ASSERT_TRUE(again.Recorder.Clear(message)) << message;
    EXPECT_EQ(gone, std::vector<std::string>{"k1"});
}

// One writer at a time: a second program is told who holds the queue.
TEST(QueueRecorder, TheSecondProgramIsToldTheQueueIsInUse) {
    TempFolder folder;
    cRun first;
    ASSERT_TRUE(first.Open(folder.Path()));
    cRun second;
    EXPECT_FALSE(second.Open(folder.Path()));
    EXPECT_EQ(second.Error, "the queue of inn is in use by another running program");
}

// A yEnc binary's parts recorded done come back with their places in its
// work file when the bytes there still give their CRCs; one whose bytes
// were lost is fetched again, and a binary renamed before its end was
// recorded is found whole in its job's folder.
TEST(QueueRecorder, DonePartsComeBackCheckedAgainstTheirCrcs) {
    TempFolder folder;
    const std::string work = folder.Path() + ".hzdecode0.tmp";
    const std::string bytes(300, 'x');
    TempFolder::WriteFile(work, bytes);
    const std::string whole = "0123456789";
    ::mkdir((folder.Path() + "b").c_str(), 0777);
    TempFolder::WriteFile(folder.Path() + "b/b1.bin", whole);
    const auto crc = [](const std::string& s, std::size_t at, std::size_t n) {
        return Crc32(0, s.data() + at, n);
    };
    {
        cRun run;
        ASSERT_TRUE(run.Open(folder.Path()));
        run.Queue.AppendJob(MakeDownloadJob("a", "", {Binary("a1", 3)}));
        run.Queue.AppendJob(MakeDownloadJob("b", "b", {Binary("b1", 2)}));
        const std::vector<cQueuedBinary> rows = run.Queue.Snapshot();
        run.Recorder.WorkFileOpened(rows[0], work);
        run.Recorder.PartWritten(rows[0], {work, 1, 0, 100, crc(bytes, 0, 100)});
        run.Recorder.PartWritten(rows[0], {work, 2, 100, 100, crc("y", 0, 1)}); // lost
        run.Recorder.WorkFileOpened(rows[1], folder.Path() + ".hzdecode1.tmp");
        run.Recorder.PartWritten(rows[1], {"", 1, 0, 5, crc(whole, 0, 5)});
        run.Recorder.PartWritten(rows[1], {"", 2, 5, 5, crc(whole, 5, 5)});
        EXPECT_TRUE(run.Recorder.NamesWorkFile(rows[0]));
        EXPECT_EQ(run.Recorder.KeptWorkFiles(),
                  (std::set<std::string>{work, folder.Path() + ".hzdecode1.tmp"}));
    }
    cRun again;
    ASSERT_TRUE(again.Open(folder.Path(), folder.Path()));
    const std::vector<cDownloadJob> jobs = again.Queue.Jobs();
    ASSERT_EQ(jobs.size(), 2u);
    const cResumePoint point = again.Recorder.ResumePointOf(jobs[0].Files[0].Binary);
    EXPECT_EQ(point.WorkFile, work);
    ASSERT_EQ(point.Done.size(), 1u);
    EXPECT_EQ(point.Done[0].Part, 1u);
    EXPECT_EQ(point.Done[0].Length, 100);
    EXPECT_EQ(jobs[1].Files[0].State, eJobFileState::Decoded);
    EXPECT_NE(jobs[1].State, eJobState::Queued);
}
