// The header fetch in chunks over several connections: the same records
// and rows as one XOVER over the whole range (against the private INN), and
// Stop while connections are busy or still opening (a scripted first
// connection, the others never greeted).
#include "assembly/TChunkedXOver.h"

#include "TFetchRecorder.h"
#include "assembly/TNewsFetcher.h"
#include "store/TServerStore.h"
#include "support/InnServer.h"
#include "support/ScriptedPeer.h"
#include "support/TempFolder.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> RowTexts(const TFetchRecorder& recorder) {
    std::vector<std::string> texts;
    for (const cBinaryRow& row : recorder.Rows()) {
        std::string text = row.Caption;
        for (int64_t number : row.Info.ArticleNumbers)
            text += " " + std::to_string(number);
        texts.push_back(text);
    }
    return texts;
}

TEST(ChunkedXOver, ChunksGiveExactlyTheRecordsAndRowsOfOneXover) {
    InnServer inn;
    if (!inn.Configured())
        GTEST_SKIP() << InnServer::kSkipMessage;
    const std::string group = inn.UniqueGroupName("chunks");
    ASSERT_TRUE(inn.CreateGroup(group));
    // Posts of 20-part files fed over several connections: their parts
    // interleave, so the assembly's result depends on the records' order.
    ASSERT_EQ(FeedSmallArticles(inn, group, 300), "");

    const auto open = [&](TLiteNNTP& nntp) {
        nntp.SetServer(inn.Host());
        nntp.SetPort(inn.Port());
        nntp.SetAskCompression(true);
        return nntp.Connect() && nntp.SelectGroup(group);
    };
    TLiteNNTP first;
    ASSERT_TRUE(open(first));
    cPostsArray whole;
    ASSERT_TRUE(first.XOver(first.MessageLow(), first.MessageHigh(), whole));
    ASSERT_EQ(whole.size(), 300u);
    // Chunks of 7 numbers: 43 of them, the last one short, over 4
    // connections; progress counts every line once.
    TChunkedXOver chunks(first, open, 4, 7);
    cPostsArray joined;
    int64_t lastProgress = 0;
    EXPECT_EQ(chunks.Fetch(
                  first.MessageLow(), first.MessageHigh(), 300, joined,
                  [&](int64_t lines) { lastProgress = lines; }, std::chrono::milliseconds(1)),
              TChunkedXOver::Result::Complete);
    EXPECT_EQ(lastProgress, 300);
    // An extra connection opens only while chunks still wait, so how many
    // take part depends on how fast the first ones get through them (a slow
    // build connects slower): at least the first, at most the four.
    EXPECT_GE(chunks.ConnectionsUsed(), 1);
    EXPECT_LE(chunks.ConnectionsUsed(), 4);
    ASSERT_EQ(joined.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(joined[i].ArticleNo, whole[i].ArticleNo);
        EXPECT_EQ(joined[i].Subject, whole[i].Subject);
        EXPECT_EQ(joined[i].MessageId, whole[i].MessageId);
        EXPECT_EQ(joined[i].DateTime, whole[i].DateTime);
        EXPECT_EQ(joined[i].Size, whole[i].Size);
    }

    // The whole fetch, one connection against four with small chunks.
    TempFolder folder;
    TServerStore store(folder.Path());
    const std::string port = std::to_string(inn.Port());
    ASSERT_TRUE(store.CreateServer("inn", inn.Host(), port));
    ASSERT_TRUE(store.ChangeServer("inn", inn.Host(), port, false, "2500"));
    std::vector<std::vector<std::string>> rows;
    for (int32_t connections : {1, 4}) {
        TFetchRecorder recorder;
        TNewsFetcher fetcher(store, "inn", group, recorder);
        fetcher.SetConnections(connections);
        fetcher.SetChunkSize(11);
        fetcher.Execute();
        EXPECT_GE(fetcher.ConnectionsUsed(), 1);
        EXPECT_LE(fetcher.ConnectionsUsed(), connections);
        EXPECT_EQ(recorder.Statuses().back(), " 300 posts processed, " +
                                                  std::to_string(recorder.Rows().size()) +
                                                  " displayed.");
        rows.push_back(RowTexts(recorder));
        const cTrafficCounts traffic = fetcher.Traffic();
        EXPECT_LT(traffic.WireIn, traffic.TextIn) << "compressed";
    }
    EXPECT_FALSE(rows[0].empty());
    EXPECT_EQ(rows[0], rows[1]);
}

std::string Overview(int64_t number, const std::string& subject) {
    return std::to_string(number) + "\t" + subject +
           "\tPoster <p@example.com>\tMon, 14 Dec 2026 10:20:30 +0000\t<" + std::to_string(number) +
           "@x>\t\t1000\t10\r\n";
}

std::string OverviewReply(int64_t from, int64_t to) {
    std::string reply = "224 overview follows\r\n";
    for (int64_t number = from; number <= to; ++number)
        reply += Overview(number, "f" + std::to_string(number) + ".jpg (1/1)");
    return reply + ".\r\n";
}

// The connection drops in the middle of the first chunk's reply, with the
// second chunk's request sent ahead: both chunks are asked for again on the
// reopened connection, and every record comes once, in order.
TEST(ChunkedXOver, DroppedChunkAndTheOneSentAheadAreFetchedAgain) {
    ScriptedPeer peer;
    peer.Send("200 ready\r\n")
        .ExpectLine()
        .Send("211 20 1 20 g\r\n")
        .ExpectLine()
        .ExpectLine()
        .Send("224 overview follows\r\n" + Overview(1, "f1.jpg (1/1)") + Overview(2, "f2.jp"))
        .NextConnection()
        .Send("200 ready\r\n")
        .ExpectLine()
        .Send("211 20 1 20 g\r\n")
        .ExpectLine()
        .ExpectLine()
        .Send(OverviewReply(1, 10) + OverviewReply(11, 20));
    ASSERT_TRUE(peer.Start());
    const auto open = [&peer](TLiteNNTP& nntp) {
        nntp.SetServer("127.0.0.1");
        nntp.SetPort(peer.Port());
        return nntp.Connect() && nntp.SelectGroup("g");
    };
    TLiteNNTP first;
    ASSERT_TRUE(open(first));
    TChunkedXOver chunks(first, open, 1, 10);
    cPostsArray posts;
    EXPECT_EQ(chunks.Fetch(1, 20, 20, posts, nullptr, std::chrono::milliseconds(50)),
              TChunkedXOver::Result::Complete);
    first.Disconnect();
    ASSERT_TRUE(peer.Finish());
    ASSERT_EQ(posts.size(), 20u);
    for (size_t i = 0; i < posts.size(); ++i)
        EXPECT_EQ(posts[i].ArticleNo, static_cast<int64_t>(i + 1));
    EXPECT_EQ(peer.Lines(), (std::vector<std::string>{"Group g", "XOver 1-10", "XOver 11-20",
                                                      "Group g", "XOver 1-10", "XOver 11-20"}));
}

struct cOutOfStepCase {
    const char* Name;
    std::string FirstReplies; // to "XOver 1-10" and "XOver 11-20", sent ahead
    int SecondRequests;       // the chunks asked for again on the new connection
    std::string SecondReplies;
    int64_t CutOff;
};

// A reply is matched to its request by its article numbers. Replies in the
// wrong order, one nobody asked for, and one longer than its range each put
// the connection out of step with its requests: it is closed, what it had
// not received is asked for again on a new one, and every record comes
// once, in order.
TEST(ChunkedXOver, RepliesThatDoNotMatchTheirRequestsCloseTheConnection) {
    const cOutOfStepCase cases[] = {
        {"swapped", OverviewReply(11, 20) + OverviewReply(1, 10), 2,
         OverviewReply(1, 10) + OverviewReply(11, 20), 0},
        {"unsolicited", OverviewReply(1, 10) + OverviewReply(1, 10) + OverviewReply(11, 20), 1,
         OverviewReply(11, 20), 0},
        {"longer than its range",
         OverviewReply(1, 10).substr(0, OverviewReply(1, 10).size() - 3) + Overview(5, "x") +
             ".\r\n" + OverviewReply(11, 20),
         1, OverviewReply(11, 20), 1},
    };
    for (const cOutOfStepCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptedPeer peer;
        peer.Send("200 ready\r\n")
            .ExpectLine()
            .Send("211 20 1 20 g\r\n")
            .ExpectLine()
            .ExpectLine()
            .Send(c.FirstReplies)
            .NextConnection()
            .Send("200 ready\r\n")
            .ExpectLine()
            .Send("211 20 1 20 g\r\n");
        for (int i = 0; i < c.SecondRequests; ++i)
            peer.ExpectLine();
        peer.Send(c.SecondReplies);
        ASSERT_TRUE(peer.Start());
        const auto open = [&peer](TLiteNNTP& nntp) {
            nntp.SetServer("127.0.0.1");
            nntp.SetPort(peer.Port());
            nntp.SetTimeOut(5);
            return nntp.Connect() && nntp.SelectGroup("g");
        };
        TLiteNNTP first;
        ASSERT_TRUE(open(first));
        TChunkedXOver chunks(first, open, 1, 10);
        cPostsArray posts;
        EXPECT_EQ(chunks.Fetch(1, 20, 20, posts, nullptr, std::chrono::milliseconds(50)),
                  TChunkedXOver::Result::Complete);
        first.Disconnect();
        ASSERT_TRUE(peer.Finish());
        std::vector<int64_t> numbers;
        for (const cPost& post : posts)
            numbers.push_back(post.ArticleNo);
        std::vector<int64_t> expected;
        for (int64_t n = 1; n <= 20; ++n)
            expected.push_back(n);
        EXPECT_EQ(numbers, expected);
        EXPECT_EQ(chunks.CutOffReplies(), c.CutOff);
        std::vector<std::string> sent = {"Group g", "XOver 1-10", "XOver 11-20", "Group g"};
        if (c.SecondRequests == 2)
            sent.push_back("XOver 1-10");
        sent.push_back("XOver 11-20");
        EXPECT_EQ(peer.Lines(), sent);
    }
}

// A server whose every reply answers another request never gets in step:
// the fetch fails after the tries a chunk has, and says why.
TEST(ChunkedXOver, AServerAlwaysOutOfStepFailsTheFetch) {
    ScriptedPeer peer;
    for (int i = 0; i < TChunkedXOver::kMaxTries; ++i) {
        if (i > 0)
            peer.NextConnection();
        peer.Send("200 ready\r\n")
            .ExpectLine()
            .Send("211 20 1 20 g\r\n")
            .ExpectLine()
            .Send(OverviewReply(30, 40));
    }
    ASSERT_TRUE(peer.Start());
    const auto open = [&peer](TLiteNNTP& nntp) {
        nntp.SetServer("127.0.0.1");
        nntp.SetPort(peer.Port());
        nntp.SetTimeOut(5);
        return nntp.Connect() && nntp.SelectGroup("g");
    };
    TLiteNNTP first;
    ASSERT_TRUE(open(first));
    TChunkedXOver chunks(first, open, 1, 20);
    cPostsArray posts;
    EXPECT_EQ(chunks.Fetch(1, 20, 20, posts, nullptr, std::chrono::milliseconds(50)),
              TChunkedXOver::Result::Failed);
    EXPECT_TRUE(posts.empty());
    ASSERT_EQ(chunks.Errors().size(), 1u);
    EXPECT_NE(chunks.Errors()[0].find("out of step"), std::string::npos) << chunks.Errors()[0];
}

// The first connection sends part of its chunk and stalls; the others get
// no greeting (the peer serves one client). Stop ends all of them at once,
// and the records received before it are assembled.
TEST(ChunkedXOver, StopEndsEveryConnectionAndKeepsWhatCame) {
    std::atomic<bool> stopPressed = false;
    ScriptedPeer peer;
    peer.Send("200 ready\r\n")
        .ExpectLine()
        .Send("500 What?\r\n")
        .ExpectLine()
        .Send("211 100 1 100 g\r\n")
        .ExpectLine()
        .Send("224 overview follows\r\n" + Overview(1, "a.jpg (1/2)") + Overview(2, "a.jpg (2/2)") +
              Overview(3, "b.jpg (1/2)"))
        .WaitUntil([&] { return stopPressed.load(); })
        .Pause(200)
        .Send(Overview(4, "b.jpg (2/2)") + ".\r\n");
    ASSERT_TRUE(peer.Start());
    TempFolder folder;
    TServerStore store(folder.Path());
    const std::string port = std::to_string(peer.Port());
    ASSERT_TRUE(store.CreateServer("s", "127.0.0.1", port));
    ASSERT_TRUE(store.ChangeServer("s", "127.0.0.1", port, false, "2500"));

    TFetchRecorder recorder;
    TNewsFetcher fetcher(store, "s", "g", recorder);
    fetcher.SetConnections(4);
    fetcher.SetChunkSize(10);
    Clock::time_point stoppedAt{};
    recorder.OnStatus = [&](const std::string& text) {
        if (text == " Fetching headers (3/100)..." && !stopPressed) {
            stoppedAt = Clock::now();
            fetcher.Cancel();
            stopPressed = true;
        }
    };
    fetcher.Execute();
    ASSERT_TRUE(stopPressed);
    EXPECT_LT(Clock::now() - stoppedAt, std::chrono::milliseconds(1000));
    const auto rows = recorder.Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Caption, "a.jpg (1/2)");
    EXPECT_EQ(recorder.Statuses().back(), " Stopped: 3 of 100 posts processed, 1 displayed.");
    for (const std::string& event : recorder.Events())
        EXPECT_FALSE(event.starts_with("error:")) << event;
}

} // namespace
