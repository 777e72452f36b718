// The window program's runs: a job whose downloads ended moves on in its
// queue, where the download window reads it.
#include "postprocess/TPostProcessIntake.h"
#include "postprocess/TPostProcessRunner.h"
#include "support/TempFolder.h"

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>

// A one-file archive goes through the queue by hand, then through the runner, and the outcome is
// read twice: from the callback's job and from the queue's own entry.
TEST(PostProcessRunner, JobEndsAsItsContentInItsQueue) {
    if (std::system("command -v 7zz >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "7zz is needed (scripts/lib/deps.sh installs it)";
    }
    TempFolder downloads;
    std::filesystem::create_directory(downloads / "job");
    const std::string folder = downloads / "job/";
    TempFolder::WriteFile(folder + "a.txt", "content\n");
    // The cd makes the archive hold the bare name a.txt, so it unpacks straight into the job's
    // folder.
    ASSERT_EQ(std::system(("cd '" + folder + "' && 7zz a -mx0 x.7z a.txt >/dev/null").c_str()), 0);
    // With the source gone, the a.txt read at the end can only have come out of the archive.
    std::filesystem::remove(folder + "a.txt");

    auto queue = std::make_shared<TDownloadQueue>();
    cQueuedBinary binary;
    binary.Subject = "\"x.7z\" yEnc (1/1)";
    cDownloadJob job;
    job.Name = "job";
    job.Folder = "job";
    job.Files.push_back({binary, eJobFileState::Waiting, ""});
    const uint64_t id = queue->AppendJob(job);
    std::optional<cDownloadJob> started = queue->Job(id);
    // The binary's id is read from the queue's copy of the job, as the local one was never given
    // an id.
    ASSERT_TRUE(started && queue->Start(started->Files[0].Binary.Id));
    std::optional<cDownloadJob> ended =
        queue->EndFile(started->Files[0].Binary.Id, eJobFileState::Decoded, folder + "x.7z");
    ASSERT_TRUE(ended);

    std::mutex mutex;
    std::condition_variable done;
    std::optional<cDownloadJob> result;
    // Declared after the mutex, the condition and the result that its callback refers to, so it is
    // destroyed before them.
    TPostProcessRunner runner;
    runner.Start(queue, *ended, TPostProcessIntake().InputFor(*ended, downloads.Path()),
                 [&](const cDownloadJob& end) {
                     std::lock_guard lock(mutex);
                     result = end;
                     done.notify_all();
                 });
    {
        std::unique_lock lock(mutex);
        // The predicate covers a callback that ran before this wait began, as well as spurious
        // wake-ups.
        done.wait(lock, [&] { return result.has_value(); });
    }
    EXPECT_EQ(result->State, eJobState::Done);
    EXPECT_EQ(result->StateText, "1 file");
    const std::optional<cDownloadJob> listed = queue->Job(id);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->State, eJobState::Done);
    EXPECT_EQ(listed->StateText, "1 file");
    // The archive went once unpacked; the session's end leaves the job as it is.
    EXPECT_EQ(TempFolder::ReadFile(folder + "a.txt"), "content\n");
    EXPECT_FALSE(std::filesystem::exists(folder + "x.7z"));
    queue->EndSession(false);
    EXPECT_EQ(queue->Job(id)->StateText, "1 file");
}
