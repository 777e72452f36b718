// The header fetch's use of the cache without a real server: what it asks a
// scripted server for given what is cached, what a Stop leaves cached, the
// cached rows shown without a connection, and the cache's status text.
#include "TFetchRecorder.h"
#include "assembly/CacheSummaryText.h"
#include "assembly/TNewsFetcher.h"
#include "store/THeaderCache.h"
#include "store/TServerStore.h"
#include "support/ScriptedPeer.h"
#include "support/TempFolder.h"

#include <atomic>
#include <gtest/gtest.h>
#include <strings.h>

namespace {

std::string Overview(int64_t number, const std::string& subject) {
    // Fields are separated by tabs in the overview order of NNTP; the two tabs in a row leave the
    // references field empty.
    return std::to_string(number) + "\t" + subject +
           "\tPoster <p@example.com>\tMon, 14 Dec 2026 10:20:30 +0000\t<" + std::to_string(number) +
           "@x>\t\t1000\t10\r\n";
}

constexpr const char* kGreeting = "200 news.example ready\r\n";
// A multi-line reply, ended by the line with a single dot. The scripts send it in answer to the
// client's first command.
constexpr const char* kCapabilities = "101 Capability list:\r\nVERSION 2\r\nREADER\r\n.\r\n";

// A cache holding one single-part post at each number of [low, high].
std::unique_ptr<THeaderCache> CacheOf(int64_t low, int64_t high) {
    auto cache = THeaderCache::InMemory();
    cache->Open();
    cPostsArray posts;
    for (int64_t n = low; n <= high; ++n) {
        // Each subject is a complete one-part post, so each number gives a row of its own. Dates
        // rise by a day per number, which makes the highest number the newest post.
        posts.push_back({n, 1000, "Poster <p@example.com>", "p" + std::to_string(n) + " (1/1)",
                         46000.0 + static_cast<double>(n), "<" + std::to_string(n) + "@x>"});
    }
    cache->Add(low, high, posts);
    return cache;
}

// The store is built from the folder's path, so folder must stay declared before it; members are
// also destroyed in reverse order, the store first.
class CachedFetchAgainstPeer : public ::testing::Test {
  protected:
    void AddServer(const std::string& name, int32_t port, bool fetchLimit, int32_t fetchCount) {
        ASSERT_TRUE(store.CreateServer(name, "127.0.0.1", std::to_string(port)));
        // CreateServer takes no fetch limit, so the limit and its count are set by this second
        // call.
        ASSERT_TRUE(store.ChangeServer(name, "127.0.0.1", std::to_string(port), fetchLimit,
                                       std::to_string(fetchCount)));
    }
    static std::vector<std::string> XoverRanges(const ScriptedPeer& peer) {
        std::vector<std::string> ranges;
        for (const std::string& command : peer.Lines()) {
            // Case is ignored because the client's spelling of the command doesn't matter here.
            // The six characters cut off are the command and its space: "XOVER 11-15" gives
            // "11-15".
            if (strncasecmp(command.c_str(), "XOVER ", 6) == 0) {
                ranges.push_back(command.substr(6));
            }
        }
        return ranges;
    }

    TempFolder folder;
    TServerStore store{folder.Path()};
};

// Each case starts with a filled cache and a scripted group reply, then compares the ranges asked
// for and the cache's bounds afterwards. The overview replies carry no records, so CountAfter is
// the number of old posts that survived.
TEST_F(CachedFetchAgainstPeer, AsksOnlyForWhatTheCacheLacks) {
    struct cCase {
        const char* Name;
        int64_t CachedLow, CachedHigh;
        const char* GroupReply;
        bool FetchLimit;
        int32_t FetchCount;
        std::vector<std::string> Asked;
        int64_t LowAfter, HighAfter;
        size_t CountAfter;
    };
    // A limit reaches back from the group's last article by FetchCount, so the wanted range holds
    // one number more than the count. With articles 1 to 12 and a limit of 9 it starts at 12 - 9 =
    // 3; the cache holds 5 to 10, so 11-12 is asked for first and then 3-4, and the six old posts
    // remain. With 1 to 100 and a limit of 3 it starts at 97, which does not touch a cache ending
    // at 10, so the old posts go and only 97-100 is asked for.
    const cCase cases[] = {
        {"new articles", 1, 10, "211 15 1 15 g\r\n", false, 0, {"11-15"}, 1, 15, 10},
        {"nothing new", 1, 10, "211 10 1 10 g\r\n", false, 0, {}, 1, 10, 10},
        {"expired below the low mark", 1, 10, "211 8 3 10 g\r\n", false, 0, {}, 3, 10, 8},
        {"expired and new", 1, 10, "211 10 6 15 g\r\n", false, 0, {"11-15"}, 6, 15, 5},
        {"limit within the cache", 5, 10, "211 12 1 12 g\r\n", true, 7, {"11-12"}, 5, 12, 6},
        {"limit raised past the cache",
         5,
         10,
         "211 12 1 12 g\r\n",
         true,
         9,
         {"11-12", "3-4"},
         3,
         12,
         6},
        {"limit turned off", 5, 10, "211 12 2 12 g\r\n", false, 0, {"11-12", "2-4"}, 2, 12, 6},
        // A cache that cannot be joined to the wanted range is started anew.
        {"renumbered group", 1, 10, "211 3 1 3 g\r\n", false, 0, {"1-3"}, 1, 3, 0},
        {"cache far behind the limit",
         1,
         10,
         "211 100 1 100 g\r\n",
         true,
         3,
         {"97-100"},
         97,
         100,
         0},
        {"group emptied", 1, 10, "211 0 1 0 g\r\n", false, 0, {}, 0, 0, 0},
    };
    int n = 0;
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptedPeer peer;
        peer.Send(kGreeting).ExpectLine().Send(kCapabilities).ExpectLine().Send(c.GroupReply);
        // One empty reply for each expected range. A range answered without records still counts
        // as covered: in the first case the high mark moves to 15 while the count stays at 10.
        for (size_t i = 0; i < c.Asked.size(); ++i) {
            peer.ExpectLine().Send("224 overview follows\r\n.\r\n");
        }
        ASSERT_TRUE(peer.Start());
        // The store is shared by all cases, so each needs a server name of its own.
        const std::string server = "s" + std::to_string(++n);
        AddServer(server, peer.Port(), c.FetchLimit, c.FetchCount);
        const auto cache = CacheOf(c.CachedLow, c.CachedHigh);
        TFetchRecorder recorder;
        TNewsFetcher fetcher(store, server, "g", recorder);
        // The script serves a single connection, and the order of the ranges is compared too.
        fetcher.SetConnections(1);
        fetcher.UseCache(cache.get());
        fetcher.Execute();
        EXPECT_EQ(XoverRanges(peer), c.Asked);
        EXPECT_EQ(cache->Low(), c.LowAfter);
        EXPECT_EQ(cache->High(), c.HighAfter);
        EXPECT_EQ(cache->Count(), c.CountAfter);
        EXPECT_EQ(recorder.Count("end"), 1);
        for (const std::string& status : recorder.Statuses()) {
            EXPECT_FALSE(status.starts_with(" XOver")) << status;
        }
    }
}

// What arrived before a Stop stays cached; the range ends at the last
// article received, so the next fetch asks for the rest.
TEST_F(CachedFetchAgainstPeer, StopDuringTheTransferKeepsWhatArrived) {
    // Atomic because the fetch's thread sets it in OnStatus while the peer's script waits for it.
    std::atomic<bool> stopPressed = false;
    ScriptedPeer peer;
    // Three of the five records are sent, then the peer holds back the rest until Stop is pressed
    // and 200 ms more have passed. Articles 4 and 5 therefore come too late and must not show up
    // in the cache.
    peer.Send(kGreeting)
        .ExpectLine()
        .Send(kCapabilities)
        .ExpectLine()
        .Send("211 5 1 5 g\r\n")
        .ExpectLine()
        .Send("224 overview follows\r\n" + Overview(1, "a.jpg (1/2)") + Overview(2, "a.jpg (2/2)") +
              Overview(3, "b.jpg (1/2)"))
        .WaitUntil([&] { return stopPressed.load(); })
        .Pause(200)
        .Send(Overview(4, "b.jpg (2/2)") + Overview(5, "c (1/1)") + ".\r\n");
    ASSERT_TRUE(peer.Start());
    AddServer("s", peer.Port(), false, 0);
    const auto cache = THeaderCache::InMemory();
    cache->Open();
    TFetchRecorder recorder;
    TNewsFetcher fetcher(store, "s", "g", recorder);
    fetcher.UseCache(cache.get());
    recorder.OnStatus = [&](const std::string& text) {
        if (text.starts_with(" Fetching headers (1/")) {
            // Cancel comes before the flag, so the peer can't go on sending until the fetch has
            // been told to stop.
            fetcher.Cancel();
            stopPressed = true;
        }
    };
    fetcher.Execute();
    EXPECT_EQ(cache->Count(), 3u);
    EXPECT_EQ(cache->Low(), 1);
    EXPECT_EQ(cache->High(), 3);
    // Only a.jpg has both its parts; b.jpg lacks its second and gives no row, though its first
    // part stays cached.
    ASSERT_EQ(recorder.Rows().size(), 1u);
    EXPECT_EQ(recorder.Statuses().back(), " Stopped: 3 of 5 posts processed, 1 displayed.");
}

// Choosing a group: the rows of the cache, with the fetch limit's range, and
// no connection at all.
TEST_F(CachedFetchAgainstPeer, CachedRowsAloneNeedNoServer) {
    // The script is empty: the peer is there only to give the server entry a real port and to
    // notice a connection.
    ScriptedPeer peer;
    ASSERT_TRUE(peer.Start());
    for (const bool limited : {false, true}) {
        SCOPED_TRACE(limited);
        const std::string server = limited ? "limited" : "unlimited";
        AddServer(server, peer.Port(), limited, 2);
        const auto cache = CacheOf(1, 5);
        TFetchRecorder recorder;
        TNewsFetcher fetcher(store, server, "g", recorder);
        fetcher.UseCache(cache.get());
        fetcher.SetShowCachedOnly(true);
        fetcher.Execute();
        const std::vector<cBinaryRow> rows = recorder.Rows();
        // A limit of 2 on posts 1 to 5 starts at 5 - 2 = 3 and shows three rows.
        ASSERT_EQ(rows.size(), limited ? 3u : 5u);
        EXPECT_EQ(rows.front().Caption, limited ? "p3 (1/1)" : "p1 (1/1)");
        EXPECT_EQ(rows.back().Info.ArticleNumbers, std::vector<int64_t>{5});
        // The status counts the whole cache, even when the limit shows only part of it.
        EXPECT_TRUE(recorder.Statuses().back().starts_with(" 5 posts cached, newest "))
            << recorder.Statuses().back();
        EXPECT_EQ(recorder.Count("begin"), 1);
        EXPECT_EQ(recorder.Count("end"), 1);
        EXPECT_EQ(recorder.Count("enable 1"), 1);
    }
    EXPECT_FALSE(peer.Connected());
}

// A damaged cache file: the fetch says so once, starts the cache anew and
// lists what the server gave; the next fetch builds on the new file.
TEST_F(CachedFetchAgainstPeer, DamagedCacheFileIsStartedAnewWithOneMessage) {
    // Two connections, one for each fetch below. The second announces one more article, which
    // completes the file b.
    ScriptedPeer peer;
    peer.Send(kGreeting)
        .ExpectLine()
        .Send(kCapabilities)
        .ExpectLine()
        .Send("211 2 1 2 g\r\n")
        .ExpectLine()
        .Send("224 overview follows\r\n" + Overview(1, "a.jpg (1/1)") + Overview(2, "b (1/2)") +
              ".\r\n")
        .NextConnection()
        .Send(kGreeting)
        .ExpectLine()
        .Send(kCapabilities)
        .ExpectLine()
        .Send("211 3 1 3 g\r\n")
        .ExpectLine()
        .Send("224 overview follows\r\n" + Overview(3, "b (2/2)") + ".\r\n");
    ASSERT_TRUE(peer.Start());
    AddServer("s", peer.Port(), false, 0);
    // This test never calls UseCache: the fetcher works on the cache file in the subscribed
    // group's folder, which is why the damaged file is written there.
    ASSERT_TRUE(store.Subscribe("s", "g"));
    TempFolder::WriteFile(THeaderCache::FileIn(store.GetGroupFolder("s", "g")),
                          "not a header cache at all, but long enough to look like one");
    // The expected row count also tells the rounds apart. Round one caches two posts and shows
    // only a.jpg, as b lacks a part. Round two adds article 3 and shows two rows from three posts,
    // hence rows + 1 below.
    for (const size_t rows : {1u, 2u}) {
        TFetchRecorder recorder;
        TNewsFetcher fetcher(store, "s", "g", recorder);
        fetcher.SetConnections(1);
        fetcher.Execute();
        int errors = 0;
        for (const std::string& event : recorder.Events()) {
            errors += event.starts_with("error: The header cache ") ? 1 : 0;
        }
        // A second message would mean that the file written in round one could not be read either.
        EXPECT_EQ(errors, rows == 1u ? 1 : 0);
        EXPECT_EQ(recorder.Rows().size(), rows);
        EXPECT_EQ(fetcher.CachedPosts(), static_cast<int64_t>(rows + 1));
    }
    // Asking for 3-3 alone shows that articles 1 and 2 came from the file.
    EXPECT_EQ(XoverRanges(peer), (std::vector<std::string>{"1-2", "3-3"}));
}

TEST(CacheSummaryText, CountsAndAges) {
    const TDateTime now = 46000.5;
    // Dates count in days, so a minute is 1/1440.
    const TDateTime minute = 1.0 / (24 * 60);
    // Ages are cut down to whole units, not rounded: 59.5 minutes reads as 59 minutes, 47.9 hours
    // as 47 hours and 3.2 days as 3 days. The 1e-9 of a day in the two-hour case keeps
    // floating-point error from leaving the age just under two hours. A newest date of 0 drops the
    // age from the text.
    const struct {
        size_t Count;
        TDateTime Newest;
        const char* Text;
    } cases[] = {
        {0, 0, "No posts cached"},
        {1, now, "1 post cached, newest less than a minute old"},
        {1234567, now - 2 * 60 * minute - 1e-9, "1,234,567 posts cached, newest 2 hours old"},
        {999, now - minute, "999 posts cached, newest 1 minute old"},
        {1000, now - 59.5 * minute, "1,000 posts cached, newest 59 minutes old"},
        {12, now - 47.9 * 60 * minute, "12 posts cached, newest 47 hours old"},
        {12, now - 3.2, "12 posts cached, newest 3 days old"},
        // A date in the future (a poster's clock) reads as just now.
        {5, now + 1, "5 posts cached, newest less than a minute old"},
        {5, 0, "5 posts cached"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CacheSummaryText(c.Count, c.Newest, now), c.Text);
    }
}

} // namespace
