// Compressed connections (COMPRESS DEFLATE): against the private INN, which
// offers it by default, plain and over TLS with an account; and against a
// scripted peer that offers it and then refuses, or does not offer it.
#include "nntp/TLiteNNTP.h"
#include "support/InnServer.h"
#include "support/ScriptedPeer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct cFetched {
    cPostsArray Posts;
    std::vector<std::string> Body;
};

// GROUP, XOVER of the whole group and the first article, through nntp.
cFetched FetchGroup(TLiteNNTP& nntp, const std::string& group) {
    cFetched fetched;
    EXPECT_TRUE(nntp.SelectGroup(group));
    EXPECT_TRUE(nntp.XOver(nntp.MessageLow(), nntp.MessageHigh(), fetched.Posts));
    bool cancelled = false;
    EXPECT_TRUE(nntp.BodyLines(
        nntp.MessageLow(),
        [&](std::string_view line) {
            fetched.Body.emplace_back(line);
            return true;
        },
        cancelled));
    return fetched;
}

void ExpectSamePosts(const cPostsArray& a, const cPostsArray& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].ArticleNo, b[i].ArticleNo);
        EXPECT_EQ(a[i].Subject, b[i].Subject);
        EXPECT_EQ(a[i].Author, b[i].Author);
        EXPECT_EQ(a[i].DateTime, b[i].DateTime);
        EXPECT_EQ(a[i].Size, b[i].Size);
        EXPECT_EQ(a[i].MessageId, b[i].MessageId);
    }
}

// The same group read compressed and plain gives the same records and
// article, and the compressed one moves fewer bytes on the wire.
TEST(CompressTest, InnCompressesAndTheRepliesStayTheSame) {
    InnServer inn;
    if (!inn.Configured())
        GTEST_SKIP() << InnServer::kSkipMessage;
    const std::string group = inn.UniqueGroupName("compress");
    std::string error;
    ASSERT_TRUE(inn.CreateGroup(group, &error)) << error;
    ASSERT_EQ(FeedSmallArticles(inn, group, 400), "");

    struct cCase {
        const char* Name;
        bool Tls;
        bool Ask;
    };
    const cCase cases[] = {{"plain", false, false},
                           {"compressed", false, true},
                           {"TLS with an account, compressed", true, true}};
    std::vector<cFetched> results;
    std::vector<cTrafficCounts> traffic;
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Tls && inn.TlsPort() == 0)
            continue;
        TLiteNNTP nntp;
        std::vector<std::string> errors;
        nntp.OnError = [&](TLiteNNTP&, ErrorTypes, const std::string& text) {
            errors.push_back(text);
        };
        nntp.SetServer(c.Tls ? "localhost" : inn.Host());
        nntp.SetPort(c.Tls ? inn.TlsPort() : inn.Port());
        if (c.Tls) {
            nntp.SetUseTls(true);
            nntp.SetExtraCaFile(inn.TlsCaFile());
            nntp.SetUser(inn.User());
            nntp.SetPassword(inn.Password());
        }
        nntp.SetAskCompression(c.Ask);
        ASSERT_TRUE(nntp.Connect());
        EXPECT_EQ(nntp.Compressed(), c.Ask);
        results.push_back(FetchGroup(nntp, group));
        traffic.push_back(nntp.Traffic());
        EXPECT_TRUE(errors.empty()) << errors.front();
        EXPECT_EQ(results.back().Posts.size(), 400u);
        const cTrafficCounts& counts = traffic.back();
        if (c.Ask) {
            // Overviews of like subjects shrink several times.
            EXPECT_LT(counts.WireIn * 3, counts.TextIn);
            EXPECT_LT(counts.WireOut, counts.TextOut * 2);
        } else {
            EXPECT_EQ(counts.WireIn, counts.TextIn);
            EXPECT_EQ(counts.WireOut, counts.TextOut);
        }
    }
    for (size_t i = 1; i < results.size(); ++i) {
        ExpectSamePosts(results[0].Posts, results[i].Posts);
        EXPECT_EQ(results[0].Body, results[i].Body);
    }
    // The same protocol text either way (the capability talk aside).
    EXPECT_NEAR(static_cast<double>(traffic[1].TextIn), static_cast<double>(traffic[0].TextIn),
                2000);
}

// A server that offers compression and then will not start it (403: could
// not; 502: not allowed), or does not offer it at all: the connection goes
// on uncompressed, with no error; COMPRESS goes out alone and only when
// offered.
TEST(CompressTest, RefusedOrNotOfferedCompressionLeavesTheConnectionPlain) {
    const std::string offer =
        "101 Capability list:\r\nVERSION 2\r\nREADER\r\nCOMPRESS DEFLATE\r\n.\r\n";
    struct cCase {
        const char* Name;
        std::string Capabilities;
        const char* Answer; // to COMPRESS DEFLATE; empty: not sent
    };
    const cCase cases[] = {
        {"403", offer, "403 Unable to activate compression\r\n"},
        {"502", offer, "502 Command unavailable\r\n"},
        {"other algorithm only", "101 Capability list:\r\nVERSION 2\r\nCOMPRESS GZIP\r\n.\r\n", ""},
        {"no list", "500 What?\r\n", ""},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptedPeer peer;
        peer.Send("200 ready\r\n").ExpectLine().Send(c.Capabilities);
        if (*c.Answer)
            peer.ExpectLine().Send(c.Answer);
        peer.ExpectLine().Send("211 2 1 2 g\r\n");
        ASSERT_TRUE(peer.Start());
        TLiteNNTP nntp;
        std::vector<std::string> errors;
        nntp.OnError = [&](TLiteNNTP&, ErrorTypes, const std::string& text) {
            errors.push_back(text);
        };
        nntp.SetServer("127.0.0.1");
        nntp.SetPort(peer.Port());
        nntp.SetAskCompression(true);
        ASSERT_TRUE(nntp.Connect());
        EXPECT_FALSE(nntp.Compressed());
        ASSERT_TRUE(nntp.SelectGroup("g"));
        EXPECT_EQ(nntp.MessageHigh(), 2);
        EXPECT_TRUE(errors.empty());
        nntp.Disconnect();
        peer.Finish();
        std::vector<std::string> sent = {"CAPABILITIES"};
        if (*c.Answer)
            sent.push_back("COMPRESS DEFLATE");
        sent.push_back("Group g");
        EXPECT_EQ(peer.Lines(), sent);
        const cTrafficCounts counts = nntp.Traffic();
        EXPECT_EQ(counts.WireIn, counts.TextIn);
    }
}

} // namespace
