// Pipelined BODY requests against a scripted peer: each reply is checked
// against the request it is read for, and one that answers another (out of
// order, or nobody's) hands no line over and closes the connection.
#include "nntp/TLiteNNTP.h"
#include "support/ScriptedPeer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Builds one complete reply: the status line, one line of text and the lone dot that ends it.
// Body("222 1 <1@x>", "one") gives "222 1 <1@x>\r\none\r\n.\r\n", so two results joined are what a
// server sends for two requests.
std::string Body(const std::string& status, const std::string& line) {
    return status + "\r\n" + line + "\r\n.\r\n";
}

} // namespace

TEST(PipelinedBody, ReplyThatAnswersAnotherRequestIsOutOfStep) {
    struct cCase {
        const char* Name;
        bool ById;
        std::string Replies;
        std::vector<std::string> Lines; // handed over before the connection went
        bool InStep;                    // both replies read, connection kept
    };
    // By id the replies carry the number 0, so there the id alone can show a swap.
    const cCase cases[] = {
        {"in order",
         false,
         Body("222 1 <1@x>", "one") + Body("222 2 <2@x>", "two"),
         {"one", "two"},
         true},
        {"in order by id",
         true,
         Body("222 0 <1@x>", "one") + Body("222 0 <2@x>", "two"),
         {"one", "two"},
         true},
        {"swapped", false, Body("222 2 <2@x>", "two") + Body("222 1 <1@x>", "one"), {}, false},
        {"swapped by id", true, Body("222 0 <2@x>", "two") + Body("222 0 <1@x>", "one"), {}, false},
        {"unsolicited first",
         false,
         Body("222 9 <9@x>", "nine") + Body("222 1 <1@x>", "one") + Body("222 2 <2@x>", "two"),
         {},
         false},
        {"an article reply", false, "220 1 <1@x>\r\nSubject: s\r\n\r\none\r\n.\r\n", {}, false},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptedPeer peer;
        // The peer reads both request lines before it sends the replies, so two requests are open
        // when the first reply arrives.
        peer.Send("200 ready\r\n").ExpectLine().ExpectLine().Send(c.Replies);
        ASSERT_TRUE(peer.Start());
        TLiteNNTP nntp;
        nntp.SetServer("127.0.0.1");
        nntp.SetPort(peer.Port());
        ASSERT_TRUE(nntp.Connect());
        if (c.ById) {
            ASSERT_TRUE(nntp.SendBodyRequestById("<1@x>"));
            ASSERT_TRUE(nntp.SendBodyRequestById("<2@x>"));
        } else {
            ASSERT_TRUE(nntp.SendBodyRequest(1));
            ASSERT_TRUE(nntp.SendBodyRequest(2));
        }
        std::vector<std::string> lines;
        const auto sink = [&lines](std::string_view line) {
            lines.emplace_back(line);
            return true;
        };
        bool cancelled = false;
        const bool first = nntp.ReadBodyReply(sink, cancelled);
        // A failed first read skips the second, so LastError() still holds the message about the
        // mismatch when it is checked below.
        const bool second = first && nntp.ReadBodyReply(sink, cancelled);
        // In the out-of-step cases the very first reply is the wrong one, so no line may reach the
        // sink, not even from a later reply that would fit.
        EXPECT_EQ(lines, c.Lines);
        EXPECT_EQ(first && second, c.InStep);
        EXPECT_EQ(nntp.Connected(), c.InStep);
        if (!c.InStep) {
            EXPECT_NE(nntp.LastError().find("does not answer the request for"), std::string::npos)
                << nntp.LastError();
        }
    }
}
