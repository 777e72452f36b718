#include "store/THeaderCache.h"

#include "assembly/CachedAssembly.h"
#include "assembly/TBinaryAssembler.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

cPost Post(int64_t articleNo, std::string subject, std::string author = "poster@example.net",
           TDateTime date = 46000.5, int32_t size = 4000, std::string messageId = "") {
    cPost post;
    post.ArticleNo = articleNo;
    post.Size = size;
    post.Author = std::move(author);
    post.Subject = std::move(subject);
    post.DateTime = date;
    post.MessageId =
        messageId.empty() ? "<" + std::to_string(articleNo) + "@news.example.net>" : messageId;
    return post;
}

// Every post a cache hands out, in its order, as plain values.
cPostsArray Contents(const THeaderCache& cache) {
    cPostsArray posts;
    for (size_t i = 0; i < cache.Count(); ++i) {
        const cCachedPostView view = cache.At(i);
        posts.push_back({view.ArticleNo, view.Size, std::string(view.Author),
                         std::string(view.Subject), view.DateTime, std::string(view.MessageId)});
    }
    return posts;
}

void ExpectSamePosts(const cPostsArray& got, const cPostsArray& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(expected[i].ArticleNo);
        EXPECT_EQ(got[i].ArticleNo, expected[i].ArticleNo);
        EXPECT_EQ(got[i].Size, expected[i].Size);
        EXPECT_EQ(got[i].Author, expected[i].Author);
        EXPECT_EQ(got[i].Subject, expected[i].Subject);
        EXPECT_EQ(std::bit_cast<uint64_t>(got[i].DateTime),
                  std::bit_cast<uint64_t>(expected[i].DateTime));
        EXPECT_EQ(got[i].MessageId, expected[i].MessageId);
    }
}

// Subjects of every kind the file stores differently: templates of both
// analyses, leading zeros, "%20", a literal "%d", texts that are no part.
cPostsArray MixedPosts(int64_t first, int count) {
    const std::vector<std::string> subjects = {
        "[1/5] - \"trip.part01.rar\" yEnc (%/73) 7.5 MB",
        "holiday.jpg (%/5)",
        "pics [0%/12] - beach.jpg",
        "new%20file (%/3)",
        "100%d sure (%/4)",
        "just talking",
        "Re: which reader?",
        "big (99999999999%/2)",
        "",
    };
    const std::vector<TDateTime> dates = {46000.5, 0, 46001.123456789, -1.25, 46002.0 + 1.0 / 3};
    cPostsArray posts;
    for (int i = 0; i < count; ++i) {
        std::string subject = subjects[static_cast<size_t>(i) % subjects.size()];
        if (const size_t at = subject.find("%/"); at != std::string::npos) {
            subject.replace(at, 1, std::to_string(1 + i % 4));
        }
        posts.push_back(Post(first + i, subject, i % 3 ? "poster@example.net" : "",
                             dates[static_cast<size_t>(i) % dates.size()], i % 5 ? 4000 + i : -7,
                             i % 7 ? "" : "not an id"));
    }
    return posts;
}

std::unique_ptr<THeaderCache> Reopen(const std::string& file, THeaderCache::eOpenResult expected) {
    auto cache = THeaderCache::ForFile(file);
    EXPECT_EQ(cache->Open(), expected);
    return cache;
}

} // namespace

// Batches above, below and overlapping what is cached, out of order and
// with an article given twice, read back after a reopen exactly as the
// in-memory cache holds them.
TEST(HeaderCacheFile, RoundTripKeepsPostsRangeAndOrder) {
    TempFolder folder;
    const std::string file = THeaderCache::FileIn(folder.Path());
    auto memory = THeaderCache::InMemory();
    {
        auto cache = THeaderCache::ForFile(file);
        ASSERT_EQ(cache->Open(), THeaderCache::eOpenResult::Empty);
        cPostsArray middle = MixedPosts(100, 60);
        std::swap(middle[3], middle[40]);
        middle.push_back(Post(120, "a second overview of 120"));
        const std::vector<std::tuple<int64_t, int64_t, cPostsArray>> batches = {
            {100, 199, middle},
            {200, 260, MixedPosts(200, 50)},
            {40, 99, MixedPosts(60, 40)},
            {150, 300, MixedPosts(190, 100)}, // only 261..289 are new
            {301, 310, {}},                   // nothing there: the range grows all the same
        };
        for (const auto& [from, to, posts] : batches) {
            EXPECT_TRUE(cache->Add(from, to, posts));
            memory->Add(from, to, posts);
        }
        ExpectSamePosts(Contents(*cache), Contents(*memory));
        EXPECT_GT(cache->BytesOnDisk(), 0u);
    }
    auto cache = Reopen(file, THeaderCache::eOpenResult::Loaded);
    EXPECT_EQ(cache->Low(), 40);
    EXPECT_EQ(cache->High(), 310);
    EXPECT_EQ(cache->Message(), "");
    EXPECT_EQ(cache->BytesOnDisk(), fs::file_size(file));
    EXPECT_EQ(Contents(*cache)[6].Subject, "Re: which reader?");
    ExpectSamePosts(Contents(*cache), Contents(*memory));
    EXPECT_EQ(cache->NewestDate(), memory->NewestDate());

    // Adding to a reopened file shares the texts it holds already.
    EXPECT_TRUE(cache->Add(311, 330, MixedPosts(311, 20)));
    memory->Add(311, 330, MixedPosts(311, 20));
    cache = Reopen(file, THeaderCache::eOpenResult::Loaded);
    ExpectSamePosts(Contents(*cache), Contents(*memory));
}

// Expired posts leave, before and after a reopen; once they are most of the
// file it is written anew, smaller.
TEST(HeaderCacheFile, DropBelowForgetsExpiredPosts) {
    TempFolder folder;
    const std::string file = THeaderCache::FileIn(folder.Path());
    auto memory = THeaderCache::InMemory();
    auto cache = Reopen(file, THeaderCache::eOpenResult::Empty);
    for (int64_t from = 1; from < 400; from += 100) {
        cache->Add(from, from + 99, MixedPosts(from, 100));
        memory->Add(from, from + 99, MixedPosts(from, 100));
    }
    const uint64_t before = cache->BytesOnDisk();
    for (int64_t low : {50, 150, 149, 330}) {
        SCOPED_TRACE(low);
        EXPECT_TRUE(cache->DropBelow(low));
        memory->DropBelow(low);
        EXPECT_EQ(cache->Low(), memory->Low());
        ExpectSamePosts(Contents(*cache), Contents(*memory));
        auto reopened = Reopen(file, THeaderCache::eOpenResult::Loaded);
        EXPECT_EQ(reopened->Low(), memory->Low());
        EXPECT_EQ(reopened->High(), 400);
        ExpectSamePosts(Contents(*reopened), Contents(*memory));
    }
    EXPECT_LT(cache->BytesOnDisk(), before / 2);
    EXPECT_EQ(cache->BytesOnDisk(), fs::file_size(file));

    EXPECT_TRUE(cache->Clear());
    EXPECT_EQ(cache->Count(), 0u);
    auto cleared = Reopen(file, THeaderCache::eOpenResult::Empty);
    EXPECT_EQ(cleared->High(), 0);
}

// What a crash, a full disk, another version or a damaged header leave:
// never a crash, the intact part kept where there is one, a word for the user.
TEST(HeaderCacheFile, DamagedFilesAreCutOrStartedAnew) {
    struct cCase {
        const char* Name;
        std::function<void(const std::string&)> Damage;
        THeaderCache::eOpenResult Result;
        size_t Kept; // posts left
        int64_t High;
    };
    const auto rewrite = [](const std::string& file, size_t at, std::string bytes) {
        std::string content = TempFolder::ReadFile(file);
        content.replace(at, bytes.size(), bytes);
        TempFolder::WriteFile(file, content);
    };
    const std::vector<cCase> cases = {
        {"torn last batch",
         [](const std::string& file) { fs::resize_file(file, fs::file_size(file) - 5); },
         THeaderCache::eOpenResult::Loaded, 20, 20},
        {"last batch's bytes zeroed",
         [&](const std::string& file) {
             rewrite(file, fs::file_size(file) - 30, std::string(30, '\0'));
         },
         THeaderCache::eOpenResult::Loaded, 20, 20},
        {"garbage after the batches",
         [](const std::string& file) {
             TempFolder::WriteFile(file, TempFolder::ReadFile(file) + "\x01\x02garbage");
         },
         THeaderCache::eOpenResult::Loaded, 30, 30},
        {"another version", [&](const std::string& file) { rewrite(file, 8, "\x07"); },
         THeaderCache::eOpenResult::Rebuilt, 0, 0},
        {"damaged range", [&](const std::string& file) { rewrite(file, 20, "\x55"); },
         THeaderCache::eOpenResult::Rebuilt, 0, 0},
        {"another kind of file",
         [](const std::string& file) { TempFolder::WriteFile(file, "[Settings]\nName=1\n"); },
         THeaderCache::eOpenResult::Rebuilt, 0, 0},
        {"shorter than a header", [](const std::string& file) { fs::resize_file(file, 10); },
         THeaderCache::eOpenResult::Rebuilt, 0, 0},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder folder;
        const std::string file = THeaderCache::FileIn(folder.Path());
        {
            auto cache = Reopen(file, THeaderCache::eOpenResult::Empty);
            cache->Add(1, 20, MixedPosts(1, 20));
            cache->Add(21, 30, MixedPosts(21, 10));
        }
        c.Damage(file);
        auto cache = Reopen(file, c.Result);
        EXPECT_NE(cache->Message(), "");
        // Another version is told as such, not as damage.
        EXPECT_EQ(cache->Message().find("another version") != std::string::npos,
                  std::string(c.Name) == "another version")
            << cache->Message();
        EXPECT_EQ(cache->Count(), c.Kept);
        EXPECT_EQ(cache->High(), c.High);
        // The file serves again, and the next open finds nothing to say.
        EXPECT_TRUE(cache->Add(c.High + 1, 40, MixedPosts(c.High + 1, 40 - c.High)));
        auto again = Reopen(file, THeaderCache::eOpenResult::Loaded);
        EXPECT_EQ(again->Message(), "");
        EXPECT_EQ(again->Count(), c.Kept + static_cast<size_t>(40 - c.High));
    }
}

// A cache that cannot be written works in memory for the run and says why.
TEST(HeaderCacheFile, UnwritableFolderKeepsTheCacheInMemory) {
    TempFolder folder;
    std::vector<std::string> files = {folder / "a file/Headers.cache"};
    TempFolder::WriteFile(folder / "a file", "not a folder");
    if (geteuid() != 0) { // permissions do not stop root
        fs::create_directory(folder / "read-only");
        fs::permissions(folder / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
        files.push_back(THeaderCache::FileIn(folder / "read-only"));
    }
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        auto cache = Reopen(file, THeaderCache::eOpenResult::Unusable);
        EXPECT_NE(cache->Message().find(file), std::string::npos);
        EXPECT_TRUE(cache->Add(5, 14, MixedPosts(5, 10)));
        EXPECT_TRUE(cache->DropBelow(7));
        EXPECT_EQ(cache->Count(), 8u);
        EXPECT_EQ(cache->Low(), 7);
        EXPECT_EQ(cache->BytesOnDisk(), 0u);
    }
}

namespace {

class TRowRecorder : public IAssemblySink {
  public:
    void AppendRows(std::vector<cBinaryRow>&& rows) override {
        for (cBinaryRow& row : rows) {
            Rows.push_back(std::move(row));
        }
    }
    std::vector<cBinaryRow> Rows;
};

// Posts of binaries with reposts, a part given twice, parts out of order and
// "%20" subjects.
cPostsArray MixedBinaryPosts() {
    std::mt19937 rng(5);
    const std::vector<std::string> names = {"a.jpg", "b%20c.jpg", "b c.jpg", "A.JPG", "d.rar"};
    cPostsArray posts;
    for (int i = 1; i <= 3000; ++i) {
        const int count = 1 + static_cast<int>(rng() % 6);
        const int part = 1 + static_cast<int>(rng() % (static_cast<uint32_t>(count) + 1));
        const std::string& name = names[rng() % names.size()];
        std::string subject =
            rng() % 2 ? name + " (" + std::to_string(part) + "/" + std::to_string(count) + ")"
                      : "\"" + name + "\" yEnc (" + std::to_string(part) + "/" +
                            std::to_string(count) + ")";
        posts.push_back(Post(i, subject, "u" + std::to_string(rng() % 4), 46000 + rng() % 9,
                             static_cast<int32_t>(rng() % 9000)));
    }
    return posts;
}

} // namespace

// Rows assembled from a reopened cache equal those of the fetched posts;
// their message-ids stay readable after the cache was cleared and closed.
TEST(HeaderCacheFile, AssemblyFromTheFileGivesTheFetchsRows) {
    const cPostsArray posts = MixedBinaryPosts();
    TempFolder folder;
    const std::string file = THeaderCache::FileIn(folder.Path());
    const auto addBatches = [&](THeaderCache& cache, size_t first, size_t end) {
        for (size_t from = first; from < end; from += 700) {
            const size_t to = std::min(end, from + 700);
            cache.Add(static_cast<int64_t>(from + 1), static_cast<int64_t>(to),
                      cPostsArray(posts.begin() + static_cast<std::ptrdiff_t>(from),
                                  posts.begin() + static_cast<std::ptrdiff_t>(to)));
        }
    };
    addBatches(*Reopen(file, THeaderCache::eOpenResult::Empty), 0, 2100);
    // The newest posts come in this run: the rows read them from what was
    // written while open, the others from the file's mapping. Clearing and
    // closing the cache takes neither from under the rows.
    auto cache = Reopen(file, THeaderCache::eOpenResult::Loaded);
    addBatches(*cache, 2100, posts.size());
    // The files missing a part too, after the complete ones.
    TRowRecorder fromFile;
    TBinaryAssembler fileAssembler(fromFile);
    fileAssembler.KeepIncomplete(true);
    fileAssembler.AssembleCache(*cache);
    ASSERT_TRUE(cache->Clear());
    cache.reset();
    TRowRecorder fetched;
    cPostsArray copy = posts;
    TBinaryAssembler fetchAssembler(fetched);
    fetchAssembler.KeepIncomplete(true);
    fetchAssembler.AssemblePosts(copy);
    EXPECT_GT(fetched.Rows.size(), 100u);
    EXPECT_GT(fetchAssembler.IncompleteRowsAppended(), 10);
    EXPECT_EQ(fromFile.Rows, fetched.Rows);
}

// The assembly a fetch ends with is kept beside the cache: the next open
// makes the same rows from it, in the same order, without walking the
// posts. Once the cache changes, or the kept file is damaged, the posts are
// walked again.
TEST(HeaderCacheFile, KeptAssemblyGivesTheSameRowsUntilTheCacheChanges) {
    const cPostsArray posts = MixedBinaryPosts();
    // Rows of the posts walked, those missing a part included when asked.
    const auto assembled = [&](size_t from, size_t to, bool incomplete = false) {
        TRowRecorder rows;
        cPostsArray some(posts.begin() + static_cast<std::ptrdiff_t>(from),
                         posts.begin() + static_cast<std::ptrdiff_t>(to));
        TBinaryAssembler assembler(rows);
        assembler.KeepIncomplete(incomplete);
        assembler.AssemblePosts(some);
        return rows.Rows;
    };
    TempFolder folder;
    const std::string file = THeaderCache::FileIn(folder.Path());
    const auto open = [&](int64_t low, bool replayed, bool incomplete = false) {
        auto cache = Reopen(file, THeaderCache::eOpenResult::Loaded);
        TRowRecorder rows;
        TBinaryAssembler assembler(rows);
        assembler.KeepIncomplete(incomplete);
        const cCachedAssemblyResult result = AssembleFromCache(*cache, low, assembler);
        EXPECT_TRUE(result.Ok);
        EXPECT_EQ(result.Replayed, replayed) << "from " << low;
        EXPECT_EQ(result.ToKeep, !replayed);
        EXPECT_TRUE(KeepAssembly(*cache, result));
        cache.reset(); // the rows' ids outlive it
        return rows.Rows;
    };
    {
        auto cache = Reopen(file, THeaderCache::eOpenResult::Empty);
        cache->Add(1, 2000, cPostsArray(posts.begin(), posts.begin() + 2000));
    }
    const std::vector<cBinaryRow> first = assembled(0, 2000);
    const std::vector<cBinaryRow> firstAll = assembled(0, 2000, true);
    ASSERT_GT(firstAll.size(), first.size());
    EXPECT_EQ(open(1, false), first);
    // The kept rows hold the incomplete files, whoever asks for them.
    EXPECT_EQ(open(1, true, true), firstAll);
    EXPECT_EQ(open(1, true), first);
    // Another range is walked, and kept in place of the first.
    const std::vector<cBinaryRow> newer = assembled(1199, 2000);
    ASSERT_FALSE(newer.empty());
    EXPECT_EQ(open(1200, false), newer);
    EXPECT_EQ(open(1200, true), newer);

    {
        auto cache = Reopen(file, THeaderCache::eOpenResult::Loaded);
        cache->Add(2001, 3000, cPostsArray(posts.begin() + 2000, posts.end()));
    }
    const std::vector<cBinaryRow> whole = assembled(0, posts.size());
    const std::vector<cBinaryRow> wholeAll = assembled(0, posts.size(), true);
    EXPECT_EQ(open(1, false, true), wholeAll);
    EXPECT_EQ(open(1, true), whole);
    EXPECT_EQ(open(1, true, true), wholeAll);

    // A damaged kept file is passed by; the walk keeps a sound one again.
    const std::string kept = StoredAssemblyFile::FileFor(file);
    {
        std::fstream damage(kept, std::ios::in | std::ios::out | std::ios::binary);
        damage.seekp(static_cast<std::streamoff>(fs::file_size(kept) / 2));
        damage.put('\x7f');
    }
    EXPECT_EQ(open(1, false), whole);
    EXPECT_EQ(open(1, true), whole);

    // Removing the cache takes the kept file along.
    std::string message;
    ASSERT_TRUE(THeaderCache::Remove(file, message)) << message;
    EXPECT_FALSE(fs::exists(kept));
}
