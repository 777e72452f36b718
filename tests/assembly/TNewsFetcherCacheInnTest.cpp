// The header fetch through the group's cache, against the private INN2
// server: a second fetch asks only for what is new, expired articles leave
// the cache, a raised fetch limit fills the older range, and the rows are
// always those of one full fetch of the same range.
#include "TFetchRecorder.h"
#include "assembly/TNewsFetcher.h"
#include "store/StoredAssemblyFile.h"
#include "store/THeaderCache.h"
#include "store/TServerStore.h"
#include "support/InnServer.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class CachedFetchAgainstInn : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!inn.Configured()) {
            GTEST_SKIP() << InnServer::kSkipMessage;
        }
        group = inn.UniqueGroupName("cache");
        ASSERT_TRUE(inn.CreateGroup(group));
        ASSERT_TRUE(store.CreateServer("inn", inn.Host(), std::to_string(inn.Port())));
    }

    void Feed(const std::vector<std::string>& subjects) {
        for (const std::string& subject : subjects) {
            InnArticle article;
            article.newsgroups = group;
            article.subject = subject;
            article.body = "begin 644 x\n`\nend\n";
            ASSERT_TRUE(feeder.Feed(article)) << feeder.LastReply();
            messageIds.push_back(article.messageId);
        }
    }

    void SetLimit(bool fetchLimit, int32_t fetchCount) {
        ASSERT_TRUE(store.ChangeServer("inn", inn.Host(), std::to_string(inn.Port()), fetchLimit,
                                       std::to_string(fetchCount)));
    }

    // One fetch through cache; its rows, and the overviews it received.
    // Chunked: one overview a chunk over three connections.
    std::vector<cBinaryRow> Fetch(THeaderCache& cache, int64_t* received = nullptr,
                                  bool chunked = false) {
        TFetchRecorder recorder;
        TNewsFetcher fetcher(store, "inn", group, recorder);
        fetcher.UseCache(&cache);
        if (chunked) {
            fetcher.SetConnections(3);
            fetcher.SetChunkSize(1);
        }
        fetcher.Execute();
        EXPECT_EQ(recorder.Count("end"), 1);
        if (received) {
            *received = fetcher.OverviewsReceived();
        }
        lastStatuses = recorder.Statuses();
        return recorder.Rows();
    }

    // What one fetch of the same range without anything cached shows.
    std::vector<cBinaryRow> FullFetch() {
        const auto fresh = THeaderCache::InMemory();
        return Fetch(*fresh);
    }

    static std::vector<std::string> Captions(const std::vector<cBinaryRow>& rows) {
        std::vector<std::string> captions;
        for (const cBinaryRow& row : rows) {
            captions.push_back(row.Caption);
        }
        return captions;
    }

    InnServer inn;
    InnFeeder feeder{inn};
    std::string group;
    std::vector<std::string> messageIds;
    std::vector<std::string> lastStatuses;
    TempFolder folder;
    TServerStore store{folder.Path()};
    std::unique_ptr<THeaderCache> cache = THeaderCache::InMemory();
};

TEST_F(CachedFetchAgainstInn, SecondFetchAsksOnlyForNewArticlesAndShowsTheFullFetchsRows) {
    SetLimit(false, 2500);
    // Parts of one file on both sides of the cached range, and a repost
    // whose second copy only the new articles complete: the rows depend on
    // the order the posts are assembled in.
    Feed({"a.jpg (1/3)", "a.jpg (2/3)", "song.mp3 (1/1)", "b.rar (1/2)"});
    int64_t received = 0;
    EXPECT_EQ(Captions(Fetch(*cache, &received)), std::vector<std::string>{"song.mp3 (1/1)"});
    EXPECT_EQ(received, 4);

    Feed({"a.jpg (3/3)", "b.rar (1/2)", "b.rar (2/2)", "song.mp3 (1/1)", "b.rar (2/2)"});
    const std::vector<cBinaryRow> rows = Fetch(*cache, &received, true);
    EXPECT_EQ(received, 5);
    EXPECT_EQ(cache->Low(), 1);
    EXPECT_EQ(cache->High(), 9);
    EXPECT_EQ(cache->Count(), 9u);
    EXPECT_EQ(lastStatuses.back(), " 9 posts processed, 5 displayed.");
    EXPECT_NE(std::find(lastStatuses.begin(), lastStatuses.end(), " Fetching new headers (5/5)..."),
              lastStatuses.end());
    EXPECT_EQ(rows, FullFetch());
    EXPECT_EQ(rows.size(), 5u);

    // Nothing new: nothing asked, the same rows.
    EXPECT_EQ(Fetch(*cache, &received), rows);
    EXPECT_EQ(received, 0);
}

// With the cache in a file, as a subscribed group has it: the list shown
// when the group is chosen again is made from the assembly the fetch kept
// (a walk would write the kept file anew), and it is the fetch's list.
TEST_F(CachedFetchAgainstInn, ChoosingTheGroupAgainMakesTheRowsTheFetchKept) {
    SetLimit(true, 3);
    Feed({"a.jpg (1/2)", "a.jpg (2/2)", "b.jpg (1/1)", "c.jpg (1/2)", "c.jpg (2/2)"});
    TempFolder cacheFolder;
    const std::string file = THeaderCache::FileIn(cacheFolder.Path());
    const auto opened = [&] {
        auto fileCache = THeaderCache::ForFile(file);
        fileCache->Open();
        return fileCache;
    };
    const std::vector<cBinaryRow> fetched = Fetch(*opened());
    ASSERT_EQ(Captions(fetched), (std::vector<std::string>{"b.jpg (1/1)", "c.jpg (1/2)"}));
    const std::string kept = StoredAssemblyFile::FileFor(file);
    const auto inode = [&] {
        struct stat info {};
        EXPECT_EQ(::stat(kept.c_str(), &info), 0) << kept;
        return info.st_ino;
    };
    const auto keptBefore = inode();

    const auto reopened = opened();
    TFetchRecorder recorder;
    TNewsFetcher fetcher(store, "inn", group, recorder);
    fetcher.UseCache(reopened.get());
    fetcher.SetShowCachedOnly(true);
    fetcher.Execute();
    EXPECT_EQ(recorder.Rows(), fetched);
    EXPECT_EQ(inode(), keptBefore) << "the posts were walked again";
}

TEST_F(CachedFetchAgainstInn, ArticlesBelowTheServersNewLowMarkLeaveTheCache) {
    SetLimit(false, 2500);
    Feed({"one.jpg (1/1)", "two.jpg (1/1)", "three.jpg (1/1)", "four.jpg (1/1)"});
    EXPECT_EQ(Fetch(*cache).size(), 4u);
    std::string error;
    ASSERT_TRUE(inn.CancelArticle(messageIds[0], &error)) << error;
    ASSERT_TRUE(inn.CancelArticle(messageIds[1], &error)) << error;
    ASSERT_TRUE(inn.RaiseLowMark(group, &error)) << error;

    int64_t received = 0;
    const std::vector<cBinaryRow> rows = Fetch(*cache, &received);
    EXPECT_EQ(Captions(rows), (std::vector<std::string>{"three.jpg (1/1)", "four.jpg (1/1)"}));
    EXPECT_EQ(received, 0);
    EXPECT_EQ(cache->Low(), 3);
    EXPECT_EQ(cache->Count(), 2u);
    EXPECT_EQ(cache->At(0).ArticleNo, 3);
    EXPECT_EQ(rows, FullFetch());
}

TEST_F(CachedFetchAgainstInn, RaisingTheFetchLimitFillsTheOlderRange) {
    // Part 1 of the file is older than the first limit reaches.
    Feed({"old.jpg (1/1)", "f.jpg (1/2)", "mid.jpg (1/1)", "f.jpg (2/2)", "new.jpg (1/1)"});
    SetLimit(true, 1); // articles 4..5
    int64_t received = 0;
    EXPECT_EQ(Captions(Fetch(*cache, &received)), std::vector<std::string>{"new.jpg (1/1)"});
    EXPECT_EQ(received, 2);

    SetLimit(true, 2); // articles 3..5: only 3 is asked
    std::vector<cBinaryRow> rows = Fetch(*cache, &received);
    EXPECT_EQ(received, 1);
    EXPECT_EQ(cache->Low(), 3);
    EXPECT_EQ(Captions(rows), (std::vector<std::string>{"mid.jpg (1/1)", "new.jpg (1/1)"}));
    EXPECT_EQ(rows, FullFetch());

    SetLimit(false, 2); // everything: 1..2 is asked, in chunks
    rows = Fetch(*cache, &received, true);
    EXPECT_EQ(received, 2);
    EXPECT_EQ(cache->Low(), 1);
    EXPECT_EQ(Captions(rows), (std::vector<std::string>{"old.jpg (1/1)", "mid.jpg (1/1)",
                                                        "f.jpg (1/2)", "new.jpg (1/1)"}));
    EXPECT_EQ(rows, FullFetch());

    // A lower limit again shows the newest articles only; the older ones
    // stay cached.
    SetLimit(true, 1);
    EXPECT_EQ(Captions(Fetch(*cache, &received)), (std::vector<std::string>{"new.jpg (1/1)"}));
    EXPECT_EQ(received, 0);
    EXPECT_EQ(cache->Count(), 5u);
}

} // namespace
