// What a queue keeps of a job while it downloads: its recovery volumes held
// back, and block verifiers for its files that make reading them back
// needless, except for a file whose decoding resumed what an earlier run
// wrote.
#include "Par2Fixture.h"
#include "download/DownloadJob.h"
#include "postprocess/HeldRecoveryVolumes.h"
#include "postprocess/TPostProcessIntake.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

cQueuedBinary Posted(const std::string& name) {
    cQueuedBinary binary;
    binary.Subject = "\"" + name + "\" yEnc (1/1)";
    return binary;
}

// Feeds bytes [begin, end) of content to observer, as a decoder would.
void Decode(IDecodedBytesObserver& observer, const std::string& content, std::size_t begin,
            std::size_t end) {
    observer.Written(
        static_cast<int64_t>(begin),
        std::span(reinterpret_cast<const unsigned char*>(content.data()) + begin, end - begin));
}

// One byte of the file changed on disk, behind the download's back.
void Spoil(const std::string& path) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(100);
    file.put('\x5a' ^ static_cast<char>(TempFolder::ReadFile(path)[100]));
}

} // namespace

TEST(PostProcessIntake, FilesDecodedAfterTheIndexNeedNoReadingBackUnlessResumed) {
    if (!par2fixture::HavePar2()) {
        GTEST_SKIP() << "par2 is needed (scripts/lib/deps.sh installs it)";
    }
    TempFolder downloads;
    const std::string folder = downloads / "job/";
    std::filesystem::create_directory(folder);
    const std::string a = par2fixture::RandomBytes(20000, 1);
    const std::string b = par2fixture::RandomBytes(30000, 2);
    TempFolder::WriteFile(folder + "a.bin", a);
    TempFolder::WriteFile(folder + "b.bin", b);
    ASSERT_EQ(std::system(("cd '" + folder +
                           "' && par2 create -q -q -s4096 -c2 -n2 x.par2 a.bin b.bin >/dev/null")
                              .c_str()),
              0);
    std::vector<cQueuedBinary> rows{Posted("a.bin"), Posted("b.bin")};
    std::vector<std::string> volumes;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "x.par2" && name.ends_with(".par2")) {
            volumes.push_back(name);
            rows.push_back(Posted(name));
        }
    }
    ASSERT_EQ(volumes.size(), 2U);
    rows.push_back(Posted("x.par2"));
    cDownloadJob job = MakeDownloadJob("job", "job", rows);
    for (std::size_t i = 0; i < job.Files.size(); ++i) {
        job.Files[i].Binary.Id = i + 1;
    }

    TPostProcessIntake intake;
    intake.Take(job);
    ASSERT_EQ(job.Files.size(), 3U);
    EXPECT_EQ(PostedFileName(job.Files[0].Binary.Subject), "x.par2");
    ASSERT_EQ(job.Held.size(), 2U);
    // What a repair fetches stops being held.
    std::vector<cQueuedBinary> held = job.Held;
    const std::vector<cQueuedBinary> taken = TakeHeldVolumes(held, {volumes[1], "a.bin"});
    ASSERT_EQ(taken.size(), 1U);
    EXPECT_EQ(PostedFileName(taken[0].Subject), volumes[1]);
    ASSERT_EQ(held.size(), 1U);
    EXPECT_EQ(PostedFileName(held[0].Subject), volumes[0]);
    const cQueuedBinary& index = job.Files[0].Binary;
    const cQueuedBinary& aRow = job.Files[1].Binary;
    const cQueuedBinary& bRow = job.Files[2].Binary;

    // Nothing to check against before the index is in.
    EXPECT_EQ(intake.ObserverFor(index, false), nullptr);
    intake.BinaryEnded(index, folder + "x.par2");
    IDecodedBytesObserver* aObserver = intake.ObserverFor(aRow, false);
    ASSERT_NE(aObserver, nullptr);
    Decode(*aObserver, a, 0, a.size());
    intake.BinaryEnded(aRow, folder + "a.bin");
    // b.bin's first run stopped halfway; the next resumed it.
    IDecodedBytesObserver* bFirst = intake.ObserverFor(bRow, false);
    ASSERT_NE(bFirst, nullptr);
    Decode(*bFirst, b, 0, b.size() / 2);
    EXPECT_EQ(intake.ObserverFor(bRow, true), nullptr);
    intake.BinaryEnded(bRow, folder + "b.bin");

    for (cJobFile& file : job.Files) {
        file.State = eJobFileState::Decoded;
        file.Path = folder + PostedFileName(file.Binary.Subject);
    }
    cPostProcessInput input = intake.InputFor(job, downloads.Path());
    EXPECT_EQ(input.Folder, folder);
    EXPECT_EQ(input.Files, (std::vector<std::string>{"x.par2", "a.bin", "b.bin"}));
    EXPECT_EQ(input.Held.size(), 2U);
    ASSERT_EQ(input.Verifiers.size(), 1U);
    EXPECT_TRUE(input.Verifiers.contains("a.bin"));

    // The files as decoded are sound; b.bin, read back, is too, where half
    // a verifier would have called it damaged.
    for (const std::string& name : volumes) {
        std::filesystem::remove(folder + name);
    }
    EXPECT_EQ(VerifyJobFolder(input).Damaged, 0U);
    // Spoiled on disk after their download: a.bin's verdict is the one from
    // its decoding, b.bin is read back and found out.
    Spoil(folder + "a.bin");
    EXPECT_EQ(VerifyJobFolder(input).Damaged, 0U);
    Spoil(folder + "b.bin");
    EXPECT_EQ(VerifyJobFolder(input).Damaged, 1U);

    intake.Forget("job");
    EXPECT_TRUE(intake.InputFor(job, downloads.Path()).Verifiers.empty());
}
