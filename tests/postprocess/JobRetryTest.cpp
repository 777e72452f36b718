// A job of the history queued again: what a damaged one keeps from its
// folder and what it fetches, and that any other job starts over.
#include "postprocess/JobRetry.h"

#include "postprocess/HeldRecoveryVolumes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

cQueuedBinary Posted(const std::string& name) {
    cQueuedBinary binary;
    binary.Subject = "\"" + name + "\" yEnc (1/1)";
    return binary;
}

// "name=state" per file of the job, then "held:name" per volume held.
std::vector<std::string> Shape(const cDownloadJob& job) {
    std::vector<std::string> shape;
    for (const cJobFile& file : job.Files) {
        shape.push_back(PostedFileName(file.Binary.Subject) + "=" +
                        std::to_string(static_cast<int>(file.State)) +
                        (file.Path.empty() ? "" : "@"));
    }
    for (const cQueuedBinary& volume : job.Held) {
        shape.push_back("held:" + PostedFileName(volume.Subject));
    }
    return shape;
}

} // namespace

// In the folder: rel.par2 and rel.7z.001 (decoded), rel.vol0+1.par2
// (fetched for the last repair). rel.7z.002 decoded damaged but was
// removed since; rel.7z.003 gave nothing; rel.vol1+2.par2 was held back.
TEST(JobRetry, ADamagedJobKeepsWhatItsFolderHoldsAndAnyOtherStartsOver) {
    TempFolder folder;
    for (const char* name : {"rel.par2", "rel.7z.001", "rel.vol0+1.par2"}) {
        TempFolder::WriteFile(folder / name, "x");
    }
    cDownloadJob ended;
    ended.Name = "rel";
    ended.Folder = "rel";
    ended.PasswordKey = "k";
    ended.Files = {{Posted("rel.par2"), eJobFileState::Decoded, ""},
                   {Posted("rel.7z.001"), eJobFileState::Damaged, folder / "rel.7z.001"},
                   {Posted("rel.7z.002"), eJobFileState::Damaged, folder / "rel.7z.002"},
                   {Posted("rel.7z.003"), eJobFileState::Failed, ""}};
    ended.Held = {Posted("rel.vol0+1.par2"), Posted("rel.vol1+2.par2")};

    const struct {
        eJobState state;
        std::vector<std::string> shape;
    } cases[] = {
        {eJobState::Damaged,
         {"rel.par2=2@", "rel.7z.001=3@", "rel.7z.002=0", "rel.7z.003=0", "rel.vol0+1.par2=2@",
          "held:rel.vol1+2.par2"}},
        {eJobState::Stopped,
         {"rel.par2=0", "rel.7z.001=0", "rel.7z.002=0", "rel.7z.003=0", "held:rel.vol0+1.par2",
          "held:rel.vol1+2.par2"}},
    };
    for (const auto& c : cases) {
        ended.State = c.state;
        const cDownloadJob job = JobToRetry(ended, folder.Path());
        EXPECT_EQ(Shape(job), c.shape) << static_cast<int>(c.state);
        EXPECT_EQ(job.State, eJobState::Queued);
        EXPECT_EQ(job.PasswordKey, "");
        EXPECT_FALSE(NothingToDownload(job));
        for (const cJobFile& file : job.Files) {
            EXPECT_EQ(file.Binary.Folder, "rel");
        }
    }
}
