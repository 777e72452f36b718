// Header cache files as damage or a hostile hand leaves them: a flipped bit
// inside, blocks whose checksums hold but whose numbers do not fit, kept
// rows that point outside the cache, a FIFO or a folder in a file's place,
// a huge sparse file. Never a crash or a hang; what can be cut around is
// cut, the rest is set aside, the user hears of it, and the next open
// serves again.
#include "assembly/CachedAssembly.h"
#include "assembly/TBinaryAssembler.h"
#include "store/HeaderCacheFormat.h"
#include "store/RegularFile.h"
#include "store/StoredAssemblyFile.h"
#include "store/THeaderCache.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace HeaderCacheFormat;

namespace {

// Posts from..to, each the one part of a file of its own, so every post is
// a row.
cPostsArray Batch(int64_t from, int64_t to) {
    cPostsArray posts;
    for (int64_t n = from; n <= to; ++n) {
        cPost post;
        post.ArticleNo = n;
        post.Size = 1000;
        post.Author = "poster@example.net";
        post.Subject = "file" + std::to_string(n) + ".jpg (1/1)";
        post.DateTime = 46000.5;
        post.MessageId = "<" + std::to_string(n) + "@example.net>";
        posts.push_back(post);
    }
    return posts;
}

// A cache of three blocks: 1..20, 21..30 and 31..40; the author is the
// first block's, each subject a template of its own.
std::string ThreeBlocks(const TempFolder& folder) {
    const std::string file = THeaderCache::FileIn(folder.Path());
    auto cache = THeaderCache::ForFile(file);
    EXPECT_EQ(cache->Open(), THeaderCache::eOpenResult::Empty);
    cache->Add(1, 20, Batch(1, 20));
    cache->Add(21, 30, Batch(21, 30));
    cache->Add(31, 40, Batch(31, 40));
    return file;
}

struct cBlockPlace {
    size_t At = 0; // of its header
    size_t Length = 0;
};

std::vector<cBlockPlace> Blocks(const std::string& content) {
    std::vector<cBlockPlace> blocks;
    for (size_t at = kFileHeaderSize; at + kBlockHeaderSize <= content.size();) {
        const auto length = static_cast<size_t>(GetI64(content.data() + at + 8));
        blocks.push_back({at, length});
        at += kBlockHeaderSize + length;
    }
    return blocks;
}

// Changes the second block's payload with edit and writes its checksum
// (and length) anew, as a writer that meant it would.
void RewriteMiddleBlock(const std::string& file, const std::function<void(std::string&)>& edit) {
    std::string content = TempFolder::ReadFile(file);
    const cBlockPlace middle = Blocks(content).at(1);
    std::string payload = content.substr(middle.At + kBlockHeaderSize, middle.Length);
    edit(payload);
    std::string header = content.substr(middle.At, 8);
    PutI64(header, static_cast<int64_t>(payload.size()));
    PutI64(header, static_cast<int64_t>(Checksum(payload.data(), payload.size())));
    content.replace(middle.At, kBlockHeaderSize + middle.Length, header + payload);
    TempFolder::WriteFile(file, content);
}

void PatchI64(std::string& payload, size_t at, int64_t value) {
    std::string bytes;
    PutI64(bytes, value);
    payload.replace(at, 8, bytes);
}

class TRowRecorder : public IAssemblySink {
  public:
    void AppendRows(std::vector<cBinaryRow>&& rows) override {
        for (cBinaryRow& row : rows) {
            Rows.push_back(std::move(row));
        }
    }
    std::vector<cBinaryRow> Rows;
};

struct cOpened {
    THeaderCache::eOpenResult Result;
    std::string OpenMessage;
    bool Ok = false;
    bool Replayed = false;
    bool Kept = false;
    std::string Message; // after the assembly was kept
    size_t Rows = 0;
};

// What choosing the group does: open, assemble (or replay the kept rows),
// keep the assembly.
cOpened OpenAndAssemble(const std::string& file) {
    auto cache = THeaderCache::ForFile(file);
    cOpened opened;
    opened.Result = cache->Open();
    opened.OpenMessage = cache->Message();
    TRowRecorder rows;
    TBinaryAssembler assembler(rows);
    const cCachedAssemblyResult result = AssembleFromCache(*cache, cache->Low(), assembler);
    opened.Ok = result.Ok;
    opened.Replayed = result.Replayed;
    opened.Kept = KeepAssembly(*cache, result);
    opened.Message = cache->Message();
    opened.Rows = rows.Rows.size();
    return opened;
}

} // namespace

// A flipped bit inside, or a block whose checksum holds but whose numbers
// overflow or point past its text: the blocks before it serve, it and the
// ones after it are cut off (and fetched again), the user hears of it.
TEST(HeaderCacheDamage, InnerBlockIsCutWithTheBlocksAfterIt) {
    struct cCase {
        const char* Name;
        std::function<void(const std::string&)> Damage;
    };
    const auto flip = [](const std::string& file) {
        std::string content = TempFolder::ReadFile(file);
        const cBlockPlace middle = Blocks(content).at(1);
        content[middle.At + kBlockHeaderSize + middle.Length - 6] ^= 0x10;
        TempFolder::WriteFile(file, content);
    };
    const auto number = [](size_t at, int64_t value) {
        return [=](const std::string& file) {
            RewriteMiddleBlock(file, [&](std::string& payload) { PatchI64(payload, at, value); });
        };
    };
    const std::vector<cCase> cases = {
        {"a bit flipped in a record", flip},
        {"from near the top", number(0, INT64_MAX - 5)},
        {"from near the bottom", number(0, INT64_MIN + 5)},
        {"to near the top", number(8, INT64_MAX)},
        {"records past the top", number(0, kMostArticleNo - 3)},
        {"date base near the top", number(16, INT64_MAX - 1)},
        {"date base near the bottom", number(16, INT64_MIN)},
        {"a template's %d past its text",
         [](const std::string& file) {
             // The block's first subject: u8 kind, varint part count, then
             // the varint place of "%d".
             RewriteMiddleBlock(file, [](std::string& payload) {
                 ASSERT_EQ(payload[kPostsBlockFixed], static_cast<char>(kSubjectTemplate));
                 payload.replace(kPostsBlockFixed + 2, 1, "\xff\xff\xff\xff\x0f");
             });
         }},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder folder;
        const std::string file = ThreeBlocks(folder);
        c.Damage(file);
        const cOpened first = OpenAndAssemble(file);
        EXPECT_NE(first.Result, THeaderCache::eOpenResult::Unusable);
        EXPECT_TRUE(first.Ok);
        // Said at the open (a block that does not parse) or when the walk
        // met it (a record), before the rows are kept.
        EXPECT_NE(first.OpenMessage + first.Message, "");

        auto cache = THeaderCache::ForFile(file);
        EXPECT_EQ(cache->Open(), THeaderCache::eOpenResult::Loaded);
        EXPECT_EQ(cache->Message(), "");
        EXPECT_EQ(cache->Count(), 20u);
        EXPECT_EQ(cache->High(), 20);
        EXPECT_EQ(cache->At(19).Subject, "file20.jpg (1/1)");
        // The fetch asks for the rest again, and it is kept.
        EXPECT_TRUE(cache->Add(21, 40, Batch(21, 40)));
        const cOpened again = OpenAndAssemble(file);
        EXPECT_EQ(again.Message, "");
        EXPECT_EQ(again.Rows, 40u);
    }
}

// Damage a walk met is cut when the assembly is kept; a batch added or a
// compaction in between lies after the cut and goes with it, so the cache
// never claims posts it lacks.
TEST(HeaderCacheDamage, ChangesAfterTheDamageGoWithTheCut) {
    for (const bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compacted" : "added");
        TempFolder folder;
        const std::string file = ThreeBlocks(folder);
        std::string content = TempFolder::ReadFile(file);
        content[Blocks(content).at(1).At + kBlockHeaderSize + 50] ^= 0x01;
        TempFolder::WriteFile(file, content);
        auto cache = THeaderCache::ForFile(file);
        ASSERT_EQ(cache->Open(), THeaderCache::eOpenResult::Loaded);
        TRowRecorder rows;
        TBinaryAssembler assembler(rows);
        const cCachedAssemblyResult result = AssembleFromCache(*cache, 1, assembler);
        EXPECT_EQ(rows.Rows.size(), 30u);
        if (compact) {
            // Most posts expired: the file is written anew, without the
            // damaged block.
            EXPECT_TRUE(cache->DropBelow(39));
        } else {
            EXPECT_TRUE(cache->Add(41, 50, Batch(41, 50)));
        }
        // Kept or not, the user hears of the cut; an assembly made before
        // it names posts that are gone, and is not kept.
        EXPECT_EQ(KeepAssembly(*cache, result), compact);
        EXPECT_NE(cache->Message().find("cut"), std::string::npos) << cache->Message();
        EXPECT_FALSE(fs::exists(StoredAssemblyFile::FileFor(file)));
        cache.reset();
        auto reopened = THeaderCache::ForFile(file);
        EXPECT_EQ(reopened->Open(), THeaderCache::eOpenResult::Loaded);
        EXPECT_EQ(reopened->Low(), 1);
        EXPECT_EQ(reopened->High(), 20);
        EXPECT_EQ(reopened->Count(), 20u);
    }
}

// A drop mark out of bounds is damage at the open: cut there.
TEST(HeaderCacheDamage, DropMarkOutOfBoundsIsCut) {
    for (const int64_t mark : {INT64_MAX, INT64_MIN, kMostArticleNo + 1}) {
        SCOPED_TRACE(mark);
        TempFolder folder;
        const std::string file = ThreeBlocks(folder);
        {
            auto cache = THeaderCache::ForFile(file);
            cache->Open();
            ASSERT_TRUE(cache->DropBelow(5));
            cache->Add(41, 50, Batch(41, 50));
        }
        std::string content = TempFolder::ReadFile(file);
        const cBlockPlace drop = Blocks(content).at(3);
        ASSERT_EQ(drop.Length, 8u);
        std::string payload;
        PutI64(payload, mark);
        content.replace(drop.At + kBlockHeaderSize, 8, payload);
        std::string sum;
        PutI64(sum, static_cast<int64_t>(Checksum(payload.data(), 8)));
        content.replace(drop.At + 16, 8, sum);
        TempFolder::WriteFile(file, content);

        auto cache = THeaderCache::ForFile(file);
        EXPECT_EQ(cache->Open(), THeaderCache::eOpenResult::Loaded);
        EXPECT_NE(cache->Message(), "");
        EXPECT_EQ(cache->Low(), 1);
        EXPECT_EQ(cache->High(), 40);
        EXPECT_EQ(cache->Count(), 40u);
    }
}

// A damaged header cannot be cut around: the file is set aside, said so,
// and a fresh one serves.
TEST(HeaderCacheDamage, DamagedHeaderIsSetAside) {
    TempFolder folder;
    const std::string file = ThreeBlocks(folder);
    std::string content = TempFolder::ReadFile(file);
    content[20] ^= 0x01;
    TempFolder::WriteFile(file, content);
    auto cache = THeaderCache::ForFile(file);
    EXPECT_EQ(cache->Open(), THeaderCache::eOpenResult::Rebuilt);
    EXPECT_NE(cache->Message().find(file + ".damaged"), std::string::npos) << cache->Message();
    EXPECT_EQ(TempFolder::ReadFile(file + ".damaged"), content);
    EXPECT_EQ(cache->Count(), 0u);
    EXPECT_TRUE(cache->Add(1, 5, Batch(1, 5)));
    std::string message;
    ASSERT_TRUE(THeaderCache::Remove(file, message)) << message;
    EXPECT_FALSE(fs::exists(file + ".damaged"));
}

// Kept rows whose checksum holds but which point outside the cache, list a
// row of no parts or an article number past the bounds: the open that
// meets them fails once and sets them aside; the next one assembles the
// cache and keeps sound rows.
TEST(HeaderCacheDamage, DamagedKeptRowsAreSetAsideAndMadeAnew) {
    struct cCase {
        const char* Name;
        std::function<void(StoredAssemblyFile::TWriter&)> Write;
    };
    const std::vector<cCase> cases = {
        {"author outside the cache",
         [](StoredAssemblyFile::TWriter& w) {
             w.AddRow("a", uint64_t{1} << 40, 5, 46000, 1, 0);
             w.AddPart(1, 40, 5, 10);
         }},
        {"id outside the cache",
         [](StoredAssemblyFile::TWriter& w) {
             w.AddRow("a", 40, 5, 46000, 1, 0);
             w.AddPart(1, UINT64_MAX - 2, 5, 10);
         }},
        {"no parts", [](StoredAssemblyFile::TWriter& w) { w.AddRow("a", 40, 5, 46000, 0, 0); }},
        {"article past the top",
         [](StoredAssemblyFile::TWriter& w) {
             w.AddRow("a", 40, 5, 46000, 2, 0);
             w.AddPart(kMostArticleNo, 40, 5, 10);
             w.AddPart(INT64_MAX, 40, 5, 10);
         }},
        {"a row missing a part among the complete ones",
         [](StoredAssemblyFile::TWriter& w) {
             w.AddRow("a", 40, 5, 46000, 2, 1);
             w.AddPart(1, 40, 5, 10);
             w.AddMissing();
             w.AddRow("b", 40, 5, 46000, 1, 0);
             w.AddPart(2, 40, 5, 10);
         }},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder folder;
        const std::string file = ThreeBlocks(folder);
        const std::string rows = StoredAssemblyFile::FileFor(file);
        ASSERT_TRUE(OpenAndAssemble(file).Kept);
        ASSERT_TRUE(OpenAndAssemble(file).Replayed);
        // Rows for the cache as it is (its stamp), written wrong.
        const std::string sound = TempFolder::ReadFile(rows);
        const auto stamp = static_cast<uint64_t>(GetI64(sound.data() + 20));
        StoredAssemblyFile::TWriter writer(1, 40, 40);
        c.Write(writer);
        std::string why;
        ASSERT_TRUE(writer.Write(rows, stamp, why)) << why;

        const cOpened met = OpenAndAssemble(file);
        EXPECT_TRUE(met.Replayed);
        EXPECT_FALSE(met.Ok);
        EXPECT_TRUE(fs::exists(rows + ".damaged"));
        const cOpened next = OpenAndAssemble(file);
        EXPECT_FALSE(next.Replayed);
        EXPECT_TRUE(next.Ok);
        EXPECT_EQ(next.Rows, 40u);
        EXPECT_TRUE(OpenAndAssemble(file).Replayed);
    }
}

// A FIFO or a folder in place of either file is refused at once.
TEST(HeaderCacheDamage, FilesThatAreNotRegularAreRefusedWithoutWaiting) {
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "folder");
        TempFolder folder;
        const std::string file = THeaderCache::FileIn(folder.Path());
        const auto make = [&](const std::string& path) {
            ASSERT_EQ(fifo ? ::mkfifo(path.c_str(), 0600) : ::mkdir(path.c_str(), 0700), 0);
        };
        make(file);
        auto cache = THeaderCache::ForFile(file);
        EXPECT_EQ(cache->Open(), THeaderCache::eOpenResult::Unusable);
        EXPECT_NE(cache->Message().find(file), std::string::npos);
        EXPECT_TRUE(cache->Add(1, 5, Batch(1, 5)));
        cache.reset();
        fs::remove(file);

        // The kept rows: passed by, the cache is walked instead.
        const std::string cacheFile = ThreeBlocks(folder);
        make(StoredAssemblyFile::FileFor(cacheFile));
        const cOpened opened = OpenAndAssemble(cacheFile);
        EXPECT_TRUE(opened.Ok);
        EXPECT_FALSE(opened.Replayed);
        EXPECT_EQ(opened.Rows, 40u);
    }
}

// A sparse file of many gigabytes behind a sound header: what follows the
// header is cut, and only what was read came into memory.
TEST(HeaderCacheDamage, HugeSparseFileIsNotBroughtIntoMemory) {
    const auto physical = static_cast<uint64_t>(::sysconf(_SC_PHYS_PAGES)) *
                          static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    const uint64_t huge = std::max<uint64_t>(uint64_t{10} << 30, physical);
    EXPECT_FALSE(RegularFile::MapFlags(huge) & MAP_POPULATE);
    EXPECT_TRUE(RegularFile::MapFlags(1 << 20) & MAP_POPULATE);

    TempFolder folder;
    const std::string file = THeaderCache::FileIn(folder.Path());
    TempFolder::WriteFile(file, FileHeader(1, 10));
    ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(huge)), 0);
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    {
        auto cache = THeaderCache::ForFile(file);
        EXPECT_EQ(cache->Open(), THeaderCache::eOpenResult::Loaded);
        EXPECT_NE(cache->Message(), "");
        EXPECT_EQ(cache->Count(), 0u);
    }
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 512 * 1024) << "KB";
    EXPECT_EQ(fs::file_size(file), kFileHeaderSize);
}
