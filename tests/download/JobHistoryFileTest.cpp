// The history file: what is written comes back whole, and a file cut
// short or of another kind gives back what came before the damage.
#include "download/JobHistoryFile.h"

#include "support/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// Fills an entry with values that are hard to store as text. With byNumber false the article
// numbers stay empty, so the files are known by message-id alone.
cHistoryEntry Entry(const std::string& name, bool byNumber) {
    cHistoryEntry entry;
    entry.Server = "news";
    entry.Folder = "/downloads/" + name;
    entry.EndedAt = 1767225600;
    // Two files of 1500 bytes each; the 800 of the held volume are not in it.
    entry.Size = 3000;
    entry.Job.Name = name;
    entry.Job.Folder = name;
    entry.Job.State = eJobState::Damaged;
    entry.Job.Summary = {2, 1, 0};
    // Texts are stored as length, colon and bytes. The first subject has quotes, a colon after a
    // word and a line break, so a reader that looked for separators instead of counting bytes
    // would go wrong; the path built from it has them too.
    for (const char* subject : {"a \"x:1\" yEnc\n(1/2)", "b.bin"}) {
        cJobFile file;
        file.State = eJobFileState::Damaged;
        file.Path = "/downloads/" + name + "/" + subject;
        file.Binary.Newsgroup = "alt.test";
        file.Binary.Subject = subject;
        file.Binary.Folder = name;
        file.Binary.Info.TotalSize = 1500;
        if (byNumber) {
            file.Binary.Info.ArticleNumbers = {7, 0};
        }
        file.Binary.Info.MessageIds.push_back("<a@b>");
        // An empty id has to keep its place in the list, or the ids after it would belong to the
        // wrong parts.
        file.Binary.Info.MessageIds.push_back("");
        file.Binary.Info.PartSizes = {1000, 500};
        entry.Job.Files.push_back(file);
    }
    entry.Job.StateText = "needs 12 recovery blocks, 4 posted";
    // Later only whether a key is set is compared, not its text.
    entry.Job.PasswordKey = "k1";
    cQueuedBinary volume;
    volume.Newsgroup = "alt.test";
    volume.Subject = "\"x.vol03+04.par2\" yEnc (1/1)";
    volume.Folder = name;
    volume.Info.TotalSize = 800;
    volume.Info.MessageIds.push_back("<v@b>");
    volume.Info.PartSizes = {800};
    entry.Job.Held = {volume};
    return entry;
}

// The ASSERT size checks guard the indexing below them. They leave just this helper, not the
// calling test, and need it to return void.
void ExpectSame(const cHistoryEntry& got, const cHistoryEntry& want) {
    EXPECT_EQ(got.Server, want.Server);
    EXPECT_EQ(got.Folder, want.Folder);
    EXPECT_EQ(got.EndedAt, want.EndedAt);
    EXPECT_EQ(got.Size, want.Size);
    EXPECT_EQ(got.Job.Name, want.Job.Name);
    EXPECT_EQ(got.Job.Folder, want.Job.Folder);
    EXPECT_EQ(got.Job.State, want.Job.State);
    EXPECT_EQ(got.Job.Summary.Damaged, want.Job.Summary.Damaged);
    ASSERT_EQ(got.Job.Files.size(), want.Job.Files.size());
    for (std::size_t f = 0; f < got.Job.Files.size(); ++f) {
        const cJobFile& g = got.Job.Files[f];
        const cJobFile& w = want.Job.Files[f];
        EXPECT_EQ(g.State, w.State);
        EXPECT_EQ(g.Path, w.Path);
        EXPECT_EQ(g.Binary.Subject, w.Binary.Subject);
        EXPECT_EQ(g.Binary.Folder, w.Binary.Folder);
        EXPECT_EQ(g.Binary.Info.TotalSize, w.Binary.Info.TotalSize);
        EXPECT_EQ(g.Binary.Info.ArticleNumbers, w.Binary.Info.ArticleNumbers);
        // The count takes in the empty second id; of the texts, the first is compared.
        ASSERT_EQ(g.Binary.Info.MessageIds.size(), w.Binary.Info.MessageIds.size());
        if (!w.Binary.Info.MessageIds.empty()) {
            EXPECT_EQ(g.Binary.Info.MessageIds[0], w.Binary.Info.MessageIds[0]);
        }
        EXPECT_EQ(g.Binary.Info.PartSizes, w.Binary.Info.PartSizes);
    }
    EXPECT_EQ(got.Job.StateText, want.Job.StateText);
    // A password came with it; the key read back names none.
    EXPECT_EQ(got.Job.PasswordKey.empty(), want.Job.PasswordKey.empty());
    ASSERT_EQ(got.Job.Held.size(), want.Job.Held.size());
    for (std::size_t v = 0; v < got.Job.Held.size(); ++v) {
        EXPECT_EQ(got.Job.Held[v].Subject, want.Job.Held[v].Subject);
        EXPECT_EQ(got.Job.Held[v].Folder, want.Job.Held[v].Folder);
        EXPECT_EQ(got.Job.Held[v].Info.MessageIds.size(), want.Job.Held[v].Info.MessageIds.size());
        EXPECT_EQ(got.Job.Held[v].Info.PartSizes, want.Job.Held[v].Info.PartSizes);
    }
}

} // namespace

TEST(JobHistoryFileTest, WrittenEntriesComeBackWhole) {
    TempFolder folder;
    std::string message;
    // With no history written yet, the result is empty and there is no message; a file that exists
    // but is empty counts as damaged in the next test.
    EXPECT_TRUE(JobHistoryFile::Read(folder.Path(), "news", message).empty());
    EXPECT_EQ(message, "");
    const std::vector<cHistoryEntry> entries = {Entry("one", true), Entry("two", false)};
    ASSERT_TRUE(JobHistoryFile::Write(folder.Path(), entries, message)) << message;
    // The name passed here is the one the entries have as their server, which ExpectSame compares.
    const std::vector<cHistoryEntry> read = JobHistoryFile::Read(folder.Path(), "news", message);
    EXPECT_EQ(message, "");
    ASSERT_EQ(read.size(), 2u);
    ExpectSame(read[0], entries[0]);
    ExpectSame(read[1], entries[1]);
    // No file of this name may be left beside the history once a write has succeeded.
    EXPECT_FALSE(std::filesystem::exists(folder / "history.new"));
}

// Damage keeps the entries before it and says so.
TEST(JobHistoryFileTest, DamageKeepsWhatCameBefore) {
    TempFolder folder;
    std::string message;
    ASSERT_TRUE(
        JobHistoryFile::Write(folder.Path(), {Entry("one", true), Entry("two", false)}, message));
    const std::string path = folder / "history";
    std::string whole;
    {
        // Binary mode keeps the bytes as they are, so the cuts below fall where they are meant to.
        // The block closes the file before it is written again.
        std::ifstream in(path, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Cutting a single byte already costs the last entry, because its line end is missing. In the
    // third case 999 bytes are promised but two follow, so nothing is kept; in the fourth the
    // entries are intact, but the first line names a kind that is not read.
    const struct {
        const char* what;
        std::string bytes;
        std::size_t kept;
    } cases[] = {
        {"torn last entry", whole.substr(0, whole.size() - 5), 1},
        {"no end of line", whole.substr(0, whole.size() - 1), 1},
        {"a length past the end", whole.substr(0, whole.find('\n') + 1) + "1 2 999:x\n", 0},
        {"another kind of file", "hz-history 9\n" + whole.substr(whole.find('\n') + 1), 0},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before Read opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        // Without this, the message of the case before could satisfy the check below.
        message.clear();
        EXPECT_EQ(JobHistoryFile::Read(folder.Path(), "news", message).size(), c.kept) << c.what;
        EXPECT_NE(message, "") << c.what;
    }
}

// A history written before the entries kept their recovery volumes still
// reads: its entries have none, no last word and no password.
TEST(JobHistoryFileTest, AnOlderHistoryStillReads) {
    TempFolder folder;
    // Nothing separates a text from what follows it: '12:/downloads/x' takes 12 bytes and the next
    // '1:' starts at once. In the same way '8:x.7z.001' ends right before 1500, the total size,
    // which is followed by a count of 2 and the article numbers 7 and 8.
    std::ofstream(folder / "history", std::ios::binary)
        << "hz-history 1\n"
           "1767225600 3000 12:/downloads/x1:x1:x3 1 1 0 1 3 0:8:alt.test8:x.7z.0011500 2 7 8 0 "
           "2 1000 500 \n";
    std::string message;
    const std::vector<cHistoryEntry> read = JobHistoryFile::Read(folder.Path(), "news", message);
    EXPECT_EQ(message, "");
    ASSERT_EQ(read.size(), 1u);
    const cDownloadJob& job = read[0].Job;
    EXPECT_EQ(read[0].Folder, "/downloads/x");
    EXPECT_EQ(job.State, eJobState::Damaged);
    ASSERT_EQ(job.Files.size(), 1u);
    EXPECT_EQ(job.Files[0].Binary.Subject, "x.7z.001");
    EXPECT_EQ(job.Files[0].Binary.Info.ArticleNumbers, (std::vector<int64_t>{7, 8}));
    EXPECT_TRUE(job.Held.empty());
    EXPECT_EQ(job.StateText, "");
    EXPECT_EQ(job.PasswordKey, "");
    // Written again, it is of the newer kind and reads the same.
    ASSERT_TRUE(JobHistoryFile::Write(folder.Path(), read, message)) << message;
    // Here two readings are compared, one of the older kind and one of the rewritten file. at(0)
    // throws if nothing came back, where an index would be undefined.
    ExpectSame(JobHistoryFile::Read(folder.Path(), "news", message).at(0), read[0]);
}
