// Which of a job's files wait: its recovery volumes, until a repair asks.
#include "postprocess/HeldRecoveryVolumes.h"

#include <gtest/gtest.h>

namespace {

// Builds a job whose files all wait. Each name sits in quotes inside the subject, where
// PostedFileName finds it, and the size goes into TotalSize, which is what makes one volume the
// smallest.
cDownloadJob JobOf(const std::vector<std::pair<std::string, int64_t>>& files, std::string folder) {
    cDownloadJob job;
    job.Folder = std::move(folder);
    for (const auto& [name, size] : files) {
        cQueuedBinary binary;
        binary.Subject = "[1/9] - \"" + name + "\" yEnc (1/3)";
        binary.Info.TotalSize = size;
        job.Files.push_back({binary, eJobFileState::Waiting, ""});
    }
    return job;
}

// Reads the names back out of the subjects in queue order, so a comparison also checks which file
// goes first.
std::vector<std::string> Names(const std::vector<cJobFile>& files) {
    std::vector<std::string> names;
    for (const cJobFile& file : files) {
        names.push_back(PostedFileName(file.Binary.Subject));
    }
    return names;
}

} // namespace

TEST(HeldRecoveryVolumes, IndexFirstVolumesHeld) {
    // Files is the posted order; Queued and Held are the two lists it must split into. In the case
    // without an index, the volume of size 20 is queued and the one of size 80 is held, although
    // the larger was posted first.
    struct {
        const char* Name;
        std::vector<std::pair<std::string, int64_t>> Files;
        std::string Folder;
        std::vector<std::string> Queued;
        std::vector<std::string> Held;
    } const cases[] = {
        {"the index goes first, the volumes wait",
         {{"x.7z.001", 900}, {"x.vol0+1.par2", 20}, {"x.par2", 5}, {"x.vol1+2.par2", 40}},
         "x",
         {"x.par2", "x.7z.001"},
         {"x.vol0+1.par2", "x.vol1+2.par2"}},
        {"no index: the smallest volume stands for it",
         {{"x.rar", 900}, {"x.vol03+04.PAR2", 80}, {"x.vol00+01.par2", 20}},
         "x",
         {"x.vol00+01.par2", "x.rar"},
         {"x.vol03+04.PAR2"}},
        {"no par2 files: left as it is",
         {{"x.rar", 900}, {"x.r00", 900}},
         "x",
         {"x.rar", "x.r00"},
         {}},
        {"no folder (a file queued by itself): left as it is",
         {{"x.vol0+1.par2", 20}},
         "",
         {"x.vol0+1.par2"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        cDownloadJob job = JobOf(c.Files, c.Folder);
        // The job is changed in place and the volumes taken out of it are returned, so both sides
        // are compared: a file lost or listed twice would show.
        const std::vector<cQueuedBinary> held = HoldRecoveryVolumes(job);
        EXPECT_EQ(Names(job.Files), c.Queued);
        std::vector<std::string> heldNames;
        for (const cQueuedBinary& binary : held) {
            heldNames.push_back(PostedFileName(binary.Subject));
        }
        EXPECT_EQ(heldNames, c.Held);
    }
    // A subject without quotes comes back whole.
    EXPECT_EQ(PostedFileName("no quotes here"), "no quotes here");
}
