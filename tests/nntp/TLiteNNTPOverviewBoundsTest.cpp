// Overview replies that a sound server never sends: lines numbered outside
// the range asked for, more lines than the range holds (plain, and a small
// compressed stream that inflates to far more), byte counts below 0, and a
// compressed stream with bytes after its end.
#include "nntp/TLiteNNTP.h"
#include "support/ScriptedPeer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::string kGreeting = "200 scripted server ready\r\n";
const std::string kCompressionOffer =
    "101 Capability list:\r\nVERSION 2\r\nREADER\r\nCOMPRESS DEFLATE\r\n.\r\n";

std::string Overview(int64_t number, const std::string& bytes = "1000") {
    return std::to_string(number) + "\tf.jpg (1/1)\tPoster\tMon, 14 Dec 2026 10:20:30 +0000\t<" +
           std::to_string(number) + "@x>\t\t" + bytes + "\t10\r\n";
}

struct cErrors {
    std::vector<std::string> texts;
    void Attach(TLiteNNTP& nntp) {
        nntp.OnError = [this](TLiteNNTP&, ErrorTypes, const std::string& text) {
            texts.push_back(text);
        };
    }
};

std::string EmptyLines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "\r\n";
    return lines;
}

std::vector<int64_t> Numbers(const cPostsArray& posts) {
    std::vector<int64_t> numbers;
    for (const cPost& post : posts)
        numbers.push_back(post.ArticleNo);
    return numbers;
}

struct cBoundsCase {
    const char* Name;
    int64_t Low;
    int64_t High;
    std::string Lines; // between the status line and the terminator
    std::vector<int64_t> Stored;
    int64_t Stray;
    int64_t Malformed;
    bool CutOff;
};

// Lines outside the range take no slot and are counted; the line after the
// range's count of them ends the reading and closes the connection, since
// the rest of the reply would be read as the next one. Empty lines count
// too: billions of them must not outlast the range.
TEST(OverviewBounds, LinesOutsideTheRangeAreDroppedAndLongRepliesCutOff) {
    const cBoundsCase cases[] = {
        {"outside on both sides",
         10,
         14,
         Overview(9) + Overview(10) + Overview(11) + Overview(15) + Overview(12),
         {10, 11, 12},
         2,
         0,
         false},
        {"one line more than the range",
         10,
         11,
         Overview(10) + Overview(11) + Overview(11),
         {10, 11},
         0,
         0,
         true},
        {"only others' lines", 1, 2, Overview(50) + Overview(51), {}, 2, 0, false},
        {"empty lines", 1, 3, EmptyLines(20), {}, 0, 3, true},
    };
    for (const cBoundsCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptedPeer peer;
        peer.Send(kGreeting).ExpectLine().Send("224 follows\r\n" + c.Lines + ".\r\n");
        ASSERT_TRUE(peer.Start());
        TLiteNNTP nntp;
        nntp.SetServer("127.0.0.1");
        nntp.SetPort(peer.Port());
        ASSERT_TRUE(nntp.Connect());
        cPostsArray posts;
        EXPECT_TRUE(nntp.XOver(c.Low, c.High, posts));
        EXPECT_EQ(Numbers(posts), c.Stored);
        EXPECT_EQ(nntp.StrayOverviews(), c.Stray);
        EXPECT_EQ(nntp.MalformedOverviews(), c.Malformed);
        EXPECT_EQ(nntp.OverviewsCutOff(), c.CutOff);
        EXPECT_EQ(nntp.Connected(), !c.CutOff);
    }
}

// A row's size is a sum of these: one below 0 must not make it negative.
TEST(OverviewBounds, ByteCountsBelowZeroCountAsZero) {
    ScriptedPeer peer;
    peer.Send(kGreeting).ExpectLine().Send("224 follows\r\n" + Overview(1, "-2147483648") +
                                           Overview(2, "-5") + Overview(3, "2147483647") + ".\r\n");
    ASSERT_TRUE(peer.Start());
    TLiteNNTP nntp;
    nntp.SetServer("127.0.0.1");
    nntp.SetPort(peer.Port());
    ASSERT_TRUE(nntp.Connect());
    cPostsArray posts;
    ASSERT_TRUE(nntp.XOver(1, 3, posts));
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].Size, 0);
    EXPECT_EQ(posts[1].Size, 0);
    EXPECT_EQ(posts[2].Size, 2147483647);
}

// Greets, offers compression and starts it, then plays the rest compressed.
ScriptedPeer& CompressedPeer(ScriptedPeer& peer) {
    return peer.Send(kGreeting)
        .ExpectLine()
        .Send(kCompressionOffer)
        .ExpectLine()
        .Send("206 Compression active\r\n")
        .Compress();
}

void ConnectCompressed(TLiteNNTP& nntp, const ScriptedPeer& peer) {
    nntp.SetServer("127.0.0.1");
    nntp.SetPort(peer.Port());
    // Without the check the read would spin until this ran out (and before
    // the fix, for ever); the error would then be the time-out's.
    nntp.SetTimeOut(2);
    nntp.SetAskCompression(true);
    ASSERT_TRUE(nntp.Connect());
    ASSERT_TRUE(nntp.Compressed());
}

// Megabytes of valid lines from a few kilobytes on the wire: reading stops
// at the range's count, so the text read stays near one chunk.
TEST(OverviewBounds, CompressedFloodOfValidLinesStopsAtTheRange) {
    std::string flood = "224 follows\r\n";
    for (int i = 0; i < 40000; ++i)
        flood += Overview(50);
    ScriptedPeer peer;
    CompressedPeer(peer).ExpectLine().Send(flood + ".\r\n");
    ASSERT_TRUE(peer.Start());
    TLiteNNTP nntp;
    ConnectCompressed(nntp, peer);
    cPostsArray posts;
    EXPECT_TRUE(nntp.XOver(1, 100, posts));
    EXPECT_EQ(posts.size(), 100u);
    EXPECT_TRUE(nntp.OverviewsCutOff());
    EXPECT_FALSE(nntp.Connected());
    const cTrafficCounts traffic = nntp.Traffic();
    EXPECT_LT(traffic.TextIn, static_cast<int64_t>(flood.size() / 10));
}

// The server ends its compressed stream and sends more behind it: nothing
// can be read of that, and the connection closes with a message at once
// instead of spinning over the bytes until the time-out (which never came).
TEST(OverviewBounds, DataAfterTheEndOfTheCompressedStreamClosesTheConnection) {
    ScriptedPeer peer;
    CompressedPeer(peer)
        .ExpectLine()
        .Send("224 follows\r\n" + Overview(1))
        .EndCompression("stray bytes after the stream");
    ASSERT_TRUE(peer.Start());
    TLiteNNTP nntp;
    cErrors errors;
    errors.Attach(nntp);
    ConnectCompressed(nntp, peer);
    cPostsArray posts;
    EXPECT_FALSE(nntp.XOver(1, 5, posts));
    EXPECT_FALSE(nntp.Connected());
    ASSERT_EQ(errors.texts.size(), 1u);
    EXPECT_NE(errors.texts[0].find("after the end of its compressed stream"), std::string::npos)
        << errors.texts[0];
}

} // namespace
