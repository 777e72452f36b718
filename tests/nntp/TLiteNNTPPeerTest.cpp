// The client against a scripted peer: replies cut at every byte, stalls,
// closed connections, refusals and malformed data that a real server will
// not produce on demand.
#include "nntp/TLiteNNTP.h"
#include "nntp/TNntpSocket.h"
#include "support/ScriptedPeer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::string_literals;

namespace {

// The trailing line break matters: WelcomingMessage is compared with this whole string, so the
// client is expected to keep the CR LF.
const std::string kGreeting = "200 scripted server ready\r\n";
// Tab-separated fields: article number, subject, author, date, message id, references (empty
// here), byte count 45678, line count 350 and the Xref field. With this line the tests expect Size
// 45678 and a DateTime other than 0.
const std::string kOverview1 = "1\tHoliday pictures - beach.jpg (1/5)\tPoster <p@example.com>\t"
                               "Mon, 14 Dec 2026 10:20:30 +0000\t<a@x>\t\t45678\t350\t"
                               "Xref: host alt.test:1\r\n";
// The sparse counterpart: the date cannot be parsed, the byte count is empty and there is no Xref.
// The line is still well formed, so it has to be stored, with DateTime 0 and Size 0.
const std::string kOverview2 = "2\tsecond\tOther\tno date here\t<b@x>\t\t\t10\r\n";

// Everything the client reported, in order.
struct cRecorder {
    std::vector<std::pair<ErrorTypes, std::string>> errors;
    // Besides reply text this receives bracketed markers such as "[Group List follows]", which
    // stand for bulk data that is not logged chunk by chunk.
    std::vector<std::string> reads;
    std::vector<std::string> writes;
    int connects = 0;
    int disconnects = 0;
    std::vector<int32_t> listProgress;
    std::vector<int64_t> bodyProgress;

    // Each handler captures this recorder's address, so a copy made after attaching would stay
    // empty while the original goes on collecting. The text arguments are views and are copied
    // into strings here, because they need not outlive the callback.
    void Attach(TLiteNNTP& nntp) {
        nntp.OnError = [this](TLiteNNTP&, ErrorTypes type, const std::string& text) {
            errors.emplace_back(type, text);
        };
        nntp.OnReadFromSocket = [this](TLiteNNTP&, std::string_view text) {
            reads.emplace_back(text);
        };
        nntp.OnWriteToSocket = [this](TLiteNNTP&, std::string_view text) {
            writes.emplace_back(text);
        };
        nntp.OnConnect = [this](TLiteNNTP&) { ++connects; };
        nntp.OnDisconnect = [this](TLiteNNTP&) { ++disconnects; };
        nntp.OnListProgress = [this](TLiteNNTP&, int32_t n) { listProgress.push_back(n); };
        nntp.OnBodyProgress = [this](TLiteNNTP&, int64_t n) { bodyProgress.push_back(n); };
    }
};

// Shared setup for tests that talk to one peer. A test first queues its whole script on peer,
// beginning with kGreeting, because Connect adds no greeting of its own. Tests that need a fresh
// connection per case build their own local peer, client and recorder instead.
class PeerTest : public ::testing::Test {
  protected:
    // Starts the peer with the greeting and the script, and connects.
    void Connect(int timeOut = 5) {
        // The order counts: the peer's port is read after it has started, and the recorder is
        // attached before connecting so that the connect event and early errors are caught. A
        // failed ASSERT ends only this helper, not the test that called it.
        ASSERT_TRUE(peer.Start());
        recorder.Attach(nntp);
        nntp.SetServer("127.0.0.1");
        nntp.SetPort(peer.Port());
        nntp.SetTimeOut(timeOut);
        ASSERT_TRUE(nntp.Connect());
    }

    // Reads the whole stream from its start, wherever the client left the position. The flush and
    // rewind are required by the C library when switching from writing to reading on the same
    // stream. Data is appended by length, so NUL bytes survive, and the stream is left at its end
    // but still open.
    std::string ReadFile(std::FILE* file) {
        std::fflush(file);
        std::rewind(file);
        std::string text;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
        return text;
    }

    ScriptedPeer peer;
    TLiteNNTP nntp;
    cRecorder recorder;
};

// Turns the records into one comparable string, a line per slot, unused slots included: an
// untouched record reads "0|||0|0". The date is reduced to "dated" or "0", so the expected text
// does not depend on how DateTime is represented.
std::string Describe(const cPostsArray& posts) {
    std::string text;
    for (const cPost& p : posts)
        text += std::to_string(p.ArticleNo) + "|" + p.Subject + "|" + p.Author + "|" +
                std::to_string(p.Size) + "|" + (p.DateTime != 0 ? "dated" : "0") + "\n";
    return text;
}

// One command, its complete reply and what the client makes of it.
struct cReplyCase {
    const char* name;
    std::string reply;
    // Flattens both the command's return value and the data it produced into text, so a single
    // comparison with expected covers the two.
    std::function<std::string(TLiteNNTP&)> run;
    std::string expected;
};

// The replies cover what is hard to assemble across a cut: several records, a line without a
// space, blank lines and lines that begin with dots.
std::vector<cReplyCase> ReplyCases() {
    return {
        {"XOver", "224 Overview information follows\r\n" + kOverview1 + kOverview2 + ".\r\n",
         [](TLiteNNTP& n) {
             // Three slots for two records: the third has to come back zeroed, which is the final
             // "0|||0|0" in the expected text.
             cPostsArray posts(3);
             bool ok = n.XOver(1, 2, posts);
             return std::to_string(ok) + "\n" + Describe(posts);
         },
         "1\n1|Holiday pictures - beach.jpg (1/5)|Poster <p@example.com>|45678|dated\n"
         "2|second|Other|0|0\n0|||0|0\n"},
        {"List", "215 Newsgroups follow\r\nalt.test 0000000002 0000000001 y\r\nnospace\r\n.\r\n",
         [](TLiteNNTP& n) {
             // The old entry shows that a successful List replaces the contents instead of adding
             // to them. Only the part of a line before the first space is kept, and a line without
             // a space is taken whole.
             std::vector<std::string> list{"old"};
             bool ok = n.List(list);
             std::string text = std::to_string(ok);
             for (const auto& g : list)
                 text += "|" + g;
             return text;
         },
         "1|alt.test|nospace"},
        {"Body",
         "220 7 <a@x> article\r\nSubject: s\r\nFrom: p\r\n\r\n\r\n  begin 644 x\r\n..\r\n"
         "...x\r\n\r\nlast\r\n.\r\n",
         [](TLiteNNTP& n) {
             // The first blank line ends the header. The blank line after it and the spaces before
             // "begin" are dropped, while the blank line further down stays. One leading dot is
             // removed from dot-stuffed lines, so ".." becomes "." and "...x" becomes "..x", and
             // the break after the last line is not written.
             std::FILE* file = std::tmpfile();
             bool ok = n.Body(7, file);
             std::fflush(file);
             std::rewind(file);
             // The buffer is far larger than the expected body, and resizing to the count actually
             // read makes surplus or lacking bytes show up in the comparison.
             std::string text(256, '\0');
             text.resize(std::fread(text.data(), 1, text.size(), file));
             std::fclose(file);
             return std::to_string(ok) + "|" + text;
         },
         "1|begin 644 x\r\n.\r\n..x\r\n\r\nlast"},
    };
}

} // namespace

// Reads of any size give the same result: the reply is cut at every byte
// (the status line with the first data in one read included) and the client
// must assemble lines and find the terminator across the cut.
TEST_F(PeerTest, ReplyCutAtEveryByteGivesTheSameResult) {
    for (const cReplyCase& c : ReplyCases()) {
        ScriptedPeer local;
        local.Send(kGreeting);
        // Queues one exchange for each cut on the same connection. Cut 1 sends a single byte and
        // then the rest; the last cut sends the whole reply at once and needs no second part. The
        // short pause keeps the two parts from normally arriving in a single read.
        for (size_t cut = 1; cut <= c.reply.size(); ++cut) {
            local.ExpectLine().Send(c.reply.substr(0, cut));
            if (cut < c.reply.size())
                local.Pause(2).Send(c.reply.substr(cut));
        }
        ASSERT_TRUE(local.Start());
        TLiteNNTP client;
        cRecorder events;
        events.Attach(client);
        client.SetServer("127.0.0.1");
        client.SetPort(local.Port());
        ASSERT_TRUE(client.Connect());
        // Has to run exactly as many commands as the script holds exchanges. Since all share a
        // connection, a byte left over from one reply would spoil the next, so the first mismatch
        // ends the test.
        for (size_t cut = 1; cut <= c.reply.size(); ++cut)
            ASSERT_EQ(c.run(client), c.expected) << c.name << " cut at " << cut;
        // The streamed message is evaluated only when the expectation fails, that is when errors
        // is not empty, so front() is never called on an empty vector.
        EXPECT_TRUE(events.errors.empty()) << c.name << ": " << events.errors.front().second;
        client.Disconnect();
    }
}

TEST_F(PeerTest, CommandsAreSentAsWritten) {
    // One reply for each of the four commands below, in the same order. Apart from the group reply
    // they carry no records, because this test looks at what is sent.
    peer.Send(kGreeting)
        .ExpectLine()
        .Send("211 3 1 3 alt.test\r\n")
        .ExpectLine()
        .Send("224 ok\r\n.\r\n")
        .ExpectLine()
        .Send("215 ok\r\n.\r\n")
        .ExpectLine()
        .Send("220 7 <a@x>\r\n\r\n.\r\n");
    Connect();
    std::vector<std::string> list;
    cPostsArray posts;
    std::FILE* file = std::tmpfile();
    EXPECT_TRUE(nntp.SelectGroup("alt.test"));
    // The bounds go out as given, with no check or clamping: -1 and 2147483647 become
    // "-1-2147483647".
    EXPECT_TRUE(nntp.XOver(-1, 2147483647, posts));
    EXPECT_TRUE(nntp.List(list));
    EXPECT_TRUE(nntp.Body(7, file));
    std::fclose(file);
    nntp.Disconnect();
    ASSERT_TRUE(peer.Finish());
    // Spelling and case are part of the expectation, mixed as they are. The same list is checked
    // twice: as the peer received the lines and as OnWriteToSocket reported them, both without the
    // line break.
    const std::vector<std::string> sent{"Group alt.test", "XOver -1-2147483647", "LIST",
                                        "ARTICLE 7"};
    EXPECT_EQ(peer.Lines(), sent);
    EXPECT_EQ(recorder.writes, sent);
    // Looks only for the presence of each marker among the reads, not for its position.
    for (const char* marker :
         {"[Message Overview]", "[Group List follows]", "[Message body follows]"})
        EXPECT_NE(std::find(recorder.reads.begin(), recorder.reads.end(), marker),
                  recorder.reads.end())
            << marker;
    EXPECT_EQ(recorder.connects, 1);
    EXPECT_EQ(recorder.disconnects, 1);
    // The total is the first number of "211 3 1 3 alt.test"; the other two are the low and high
    // article numbers.
    EXPECT_EQ(nntp.TotalMessages(), 3);
}

// 201 (no posting) serves a reader of binaries as well as 200 does.
TEST(PeerGreeting, Only200And201Connect) {
    // Covers two accepted codes, a temporary refusal and a permanent one. The flag is the expected
    // result of both Connect and Connected.
    const std::pair<std::string, bool> cases[] = {
        {"200 ready\r\n", true},
        {"201 ready, no posting\r\n", true},
        {"400 go away\r\n", false},
        {"502 no permission\r\n", false},
    };
    for (const auto& [greeting, accepted] : cases) {
        SCOPED_TRACE(greeting);
        ScriptedPeer peer;
        peer.Send(greeting);
        ASSERT_TRUE(peer.Start());
        TLiteNNTP nntp;
        cRecorder recorder;
        recorder.Attach(nntp);
        nntp.SetServer("127.0.0.1");
        nntp.SetPort(peer.Port());
        EXPECT_EQ(nntp.Connect(), accepted);
        EXPECT_EQ(nntp.Connected(), accepted);
        // The greeting is kept whole, line break included, even when it refuses the client. The
        // same text then serves as the error message.
        EXPECT_EQ(nntp.WelcomingMessage(), greeting);
        EXPECT_EQ(recorder.connects, accepted ? 1 : 0);
        if (!accepted) {
            ASSERT_EQ(recorder.errors.size(), 1u);
            EXPECT_EQ(recorder.errors[0].first, ErrorTypes::etdConnect);
            EXPECT_EQ(recorder.errors[0].second, greeting);
        }
    }
}

TEST_F(PeerTest, BeforeConnectHandlerMayChooseTheServer) {
    peer.Send(kGreeting);
    ASSERT_TRUE(peer.Start());
    // The .invalid domain is reserved and never resolves, so the connection can succeed only if
    // the client reads server and port after the handler has run.
    nntp.SetServer("nowhere.invalid");
    nntp.SetPort(1);
    nntp.OnBeforeConnect = [this](TLiteNNTP& n) {
        n.SetServer("127.0.0.1");
        n.SetPort(peer.Port());
    };
    EXPECT_TRUE(nntp.Connect());
    EXPECT_EQ(nntp.WelcomingMessage(), kGreeting);
}

TEST_F(PeerTest, RefusedConnectionIsAnError) {
    uint16_t port = 0;
    {
        ScriptedPeer gone; // only to learn a port nobody listens on
        ASSERT_TRUE(gone.Start());
        // The port is copied out while the peer is alive. The peer is destroyed at the end of this
        // block, which must happen before the client tries the port.
        port = gone.Port();
    }
    recorder.Attach(nntp);
    nntp.SetServer("127.0.0.1");
    nntp.SetPort(port);
    EXPECT_FALSE(nntp.Connect());
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_EQ(recorder.errors[0].first, ErrorTypes::etdConnect);
    // This is the system's text for ECONNREFUSED, passed on without a prefix.
    EXPECT_EQ(recorder.errors[0].second, "Connection refused");
}

struct cRefusalCase {
    const char* reply;
    ErrorTypes kind;
    // Returns false when the refusal was handled properly. Some cases fold a further check into
    // the result, so true can also mean that the command damaged its output or kept the wrong
    // error text.
    std::function<bool(TLiteNNTP&)> run;
};

TEST_F(PeerTest, RefusalsRaiseTheirErrorKindWithTheReply) {
    const cRefusalCase cases[] = {
        {"411 No such group alt.nosuch\r\n", ErrorTypes::etdSelectGroup,
         [](TLiteNNTP& n) { return n.SelectGroup("alt.nosuch"); }},
        {"412 Not in a newsgroup\r\n", ErrorTypes::etdXOver,
         [](TLiteNNTP& n) {
             cPostsArray posts;
             return n.XOver(1, 2, posts);
         }},
        {"480 Authentication required\r\n", ErrorTypes::etdLIST,
         [](TLiteNNTP& n) {
             std::vector<std::string> list{"kept"};
             bool ok = n.List(list);
             // A refused LIST has to leave the caller's vector as it was, unlike a successful one,
             // which replaces it.
             return ok || list != std::vector<std::string>{"kept"};
         }},
        {"423 No such article number 99\r\n", ErrorTypes::etdBody,
         [](TLiteNNTP& n) {
             std::FILE* file = std::tmpfile();
             bool ok = n.Body(99, file);
             std::fclose(file);
             // LastError has to hold the same unshortened reply, line break included, that the
             // OnError handler receives.
             return ok || n.LastError() != "423 No such article number 99\r\n";
         }},
    };
    // A group is selected successfully first, so that there are figures, 5, 10 and 14, that the
    // refused GROUP could wrongly overwrite.
    peer.Send(kGreeting).ExpectLine().Send("211 5 10 14 alt.test\r\n");
    for (const auto& c : cases)
        peer.ExpectLine().Send(c.reply);
    Connect();
    ASSERT_TRUE(nntp.SelectGroup("alt.test"));
    for (const auto& c : cases) {
        // Cleared for each case, so that the size check below proves exactly one error per
        // refusal.
        recorder.errors.clear();
        EXPECT_FALSE(c.run(nntp)) << c.reply;
        ASSERT_EQ(recorder.errors.size(), 1u) << c.reply;
        EXPECT_EQ(recorder.errors[0].first, c.kind) << c.reply;
        EXPECT_EQ(recorder.errors[0].second, c.reply);
    }
    // A refused GROUP keeps the numbers of the last selected group.
    EXPECT_EQ(nntp.TotalMessages(), 5);
    EXPECT_EQ(nntp.MessageLow(), 10);
    EXPECT_EQ(nntp.MessageHigh(), 14);
    EXPECT_TRUE(nntp.Connected());
}

// A stall fails the read after TimeOut; XOVER keeps what arrived and
// reports success (its records are usable), the others fail.
TEST_F(PeerTest, StallTimesOut) {
    const std::string kTimeout = "A timeout has occured while reading from socket.";
    // The script ends after one record, with neither the terminator nor a reply to the second
    // command, so both commands have to run into the time-out.
    peer.Send(kGreeting).ExpectLine().Send("224 follows\r\n" + kOverview1);
    Connect(1);
    nntp.SetTimeOut(600); // reads keep the TimeOut that Connect found
    cPostsArray posts(1);
    EXPECT_TRUE(nntp.XOver(1, 2, posts));
    EXPECT_EQ(posts[0].ArticleNo, 1);
    // Success and an error event go together here: XOver returns true for the usable record while
    // the time-out is still reported once.
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_EQ(recorder.errors[0].first, ErrorTypes::etdReceiveFromSocket);
    EXPECT_EQ(recorder.errors[0].second, kTimeout);
    // A time-out leaves the connection open, in contrast to a connection closed by the server or a
    // stop requested by the user.
    EXPECT_TRUE(nntp.Connected());
    // A new command gets a full new TimeOut after the one that expired.
    recorder.errors.clear();
    EXPECT_FALSE(nntp.SelectGroup("alt.test"));
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_EQ(recorder.errors[0].second, kTimeout);
}

struct cClosedCase {
    const char* name;
    // What the peer sends after the command and before it closes. Empty means that it closes
    // without even a status line.
    std::string partial;
    std::function<bool(TLiteNNTP&)> run;
};

TEST_F(PeerTest, ConnectionClosedMidReplyFailsTheCommand) {
    const cClosedCase cases[] = {
        {"status", "", [](TLiteNNTP& n) { return n.SelectGroup("alt.test"); }},
        {"XOver", "224 follows\r\n" + kOverview1,
         [](TLiteNNTP& n) {
             // One complete record has arrived by then, yet XOver has to return false. Only a
             // stall or a cancel lets it succeed with a partial result.
             cPostsArray posts;
             return n.XOver(1, 2, posts);
         }},
        {"List", "215 follows\r\nalt.test 1 2 y\r\n",
         [](TLiteNNTP& n) {
             std::vector<std::string> list;
             return n.List(list);
         }},
        {"Body", "220 1 <a@x>\r\nSubject: x\r\n\r\nline\r\n",
         [](TLiteNNTP& n) {
             std::FILE* file = std::tmpfile();
             bool ok = n.Body(1, file);
             std::fclose(file);
             return ok;
         }},
    };
    for (const auto& c : cases) {
        ScriptedPeer local;
        local.Send(kGreeting).ExpectLine();
        if (!c.partial.empty())
            local.Send(c.partial);
        local.Close();
        ASSERT_TRUE(local.Start());
        TLiteNNTP client;
        cRecorder events;
        events.Attach(client);
        client.SetServer("127.0.0.1");
        client.SetPort(local.Port());
        ASSERT_TRUE(client.Connect());
        EXPECT_FALSE(c.run(client)) << c.name;
        EXPECT_FALSE(client.Connected()) << c.name;
        // The event comes from the client noticing the closed connection while it reads; the test
        // has not called Disconnect yet.
        EXPECT_EQ(events.disconnects, 1) << c.name;
        // Checked with ASSERT because back() on an empty vector is undefined. Only the last error
        // is examined, so earlier ones would not fail the test.
        ASSERT_FALSE(events.errors.empty()) << c.name;
        EXPECT_EQ(events.errors.back().first, ErrorTypes::etdReceiveFromSocket);
        EXPECT_EQ(events.errors.back().second, "The connection was closed by the server.");
        client.Disconnect(); // nothing left to close: no second event
        EXPECT_EQ(events.disconnects, 1) << c.name;
    }
}

// A malformed overview line is skipped and counted, the lines around it are
// stored; a malformed group reply throws. The connection stays in step.
TEST_F(PeerTest, MalformedOverviewsAreSkippedAndMalformedGroupRepliesThrow) {
    // Five replies: an overview whose second line has a bad number, one whose second line has too
    // few fields, a group reply with a word for its count, one without the group name, and a
    // correct one.
    peer.Send(kGreeting)
        .ExpectLine()
        .Send("224 follows\r\n" + kOverview1 + "x3\tbad number\ta\td\t<c@x>\t\t1\t1\r\n")
        .Pause(20)
        .Send(kOverview2 + ".\r\n")
        .ExpectLine()
        .Send("224 follows\r\n" + kOverview1 + "4\ttoo\tfew\tfields\r\n.\r\n")
        .ExpectLine()
        .Send("211 many 1 2 alt.test\r\n")
        .ExpectLine()
        .Send("211 2 1 2\r\n")
        .ExpectLine()
        .Send("211 2 1 2 alt.test\r\n");
    Connect();
    cPostsArray posts;
    EXPECT_TRUE(nntp.XOver(1, 3, posts));
    // The skipped line leaves no gap: the record after it moves up to index 1.
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].ArticleNo, 1);
    EXPECT_EQ(posts[1].ArticleNo, 2);
    EXPECT_EQ(nntp.MalformedOverviews(), 1);
    posts.clear();
    EXPECT_TRUE(nntp.XOver(1, 4, posts));
    EXPECT_EQ(posts.size(), 1u);
    // Still 1 and not 2, so the count covers the latest XOver only and does not add up over the
    // session.
    EXPECT_EQ(nntp.MalformedOverviews(), 1);
    EXPECT_THROW(nntp.SelectGroup("alt.test"), ENNTPFormatError);
    EXPECT_THROW(nntp.SelectGroup("alt.test"), ENNTPFormatError);
    // Succeeds only if each malformed reply was consumed in full; otherwise this command would
    // read the remains of an earlier one.
    EXPECT_TRUE(nntp.SelectGroup("alt.test"));
    EXPECT_EQ(nntp.MessageHigh(), 2);
}

// Busy servers number articles past 2^31: the numbers are read, stored and
// sent back as they are, up to 2^63 - 1.
TEST_F(PeerTest, ArticleNumbersPast32BitsAreReadAndSentWhole) {
    // Begins with a tab so that each article number can be put in front of it. The byte count
    // 4000000000 exceeds 2147483647, the largest signed 32-bit value.
    const std::string overview = "\tbig.bin (1/2)\tPoster <p@example.com>\t"
                                 "Mon, 14 Dec 2026 10:20:30 +0000\t<a@x>\t\t4000000000\t10\r\n";
    peer.Send(kGreeting)
        .ExpectLine()
        .Send("211 5000 3000000000 3000004999 alt.binaries.x\r\n")
        .ExpectLine()
        .Send("224 follows\r\n3000000001" + overview + "3000000002" + overview +
              "9223372036854775807" + overview + ".\r\n")
        .ExpectLine()
        .Send("220 3000000001 <a@x>\r\nSubject: s\r\n\r\nbody\r\n.\r\n")
        .ExpectLine()
        .Send("211 9223372036854775807 0 9223372036854775807 alt.binaries.x\r\n");
    Connect();
    ASSERT_TRUE(nntp.SelectGroup("alt.binaries.x"));
    EXPECT_EQ(nntp.TotalMessages(), 5000);
    EXPECT_EQ(nntp.MessageLow(), 3000000000LL);
    EXPECT_EQ(nntp.MessageHigh(), 3000004999LL);
    cPostsArray posts;
    ASSERT_TRUE(nntp.XOver(3000000001LL, 9223372036854775807LL, posts));
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].ArticleNo, 3000000001LL);
    EXPECT_EQ(posts[1].ArticleNo, 3000000002LL);
    // The largest number that still fits has to be accepted. One more, 9223372036854775808, is
    // malformed, as the next test shows.
    EXPECT_EQ(posts[2].ArticleNo, INT64_MAX);
    EXPECT_EQ(posts[0].Size, 0); // a byte count past 32 bits reads as 0
    std::FILE* file = std::tmpfile();
    EXPECT_TRUE(nntp.Body(3000000001LL, file));
    EXPECT_EQ(ReadFile(file), "body");
    std::fclose(file);
    // The second group reply puts the limit into the count and the high number, and shows that 0
    // is a valid low number.
    ASSERT_TRUE(nntp.SelectGroup("alt.binaries.x"));
    EXPECT_EQ(nntp.TotalMessages(), INT64_MAX);
    EXPECT_EQ(nntp.MessageLow(), 0);
    EXPECT_EQ(nntp.MessageHigh(), INT64_MAX);
    nntp.Disconnect();
    ASSERT_TRUE(peer.Finish());
    const std::vector<std::string> sent{"Group alt.binaries.x",
                                        "XOver 3000000001-9223372036854775807",
                                        "ARTICLE 3000000001", "Group alt.binaries.x"};
    EXPECT_EQ(peer.Lines(), sent);
}

// A number beyond 2^63 - 1, or below 0, is no article number: the reply is
// malformed, and the previous group's figures stay.
TEST_F(PeerTest, ArticleNumbersOutside64BitsOrNegativeAreMalformed) {
    // Each reply spoils a single number: the high one is 2^63, the low one is negative, the count
    // is negative, and the last count has twenty digits.
    const char* groupReplies[] = {
        "211 1 1 9223372036854775808 g\r\n",
        "211 1 -1 2 g\r\n",
        "211 -1 1 2 g\r\n",
        "211 99999999999999999999 1 2 g\r\n",
    };
    const char* overviewNumbers[] = {"9223372036854775808", "-3000000001", "-1"};
    peer.Send(kGreeting).ExpectLine().Send("211 2 3000000001 3000000002 g\r\n");
    for (const char* reply : groupReplies)
        peer.ExpectLine().Send(reply);
    for (const char* number : overviewNumbers)
        peer.ExpectLine().Send("224 follows\r\n" + std::string(number) +
                               "\tx\ta\td\t<c@x>\t\t1\t1\r\n.\r\n");
    Connect();
    ASSERT_TRUE(nntp.SelectGroup("g"));
    // A reply that throws must not have stored the numbers before the bad one. In the first reply
    // the count and the low number are valid, yet the figures 2, 3000000001 and 3000000002 have to
    // remain.
    for (const char* reply : groupReplies)
        EXPECT_THROW(nntp.SelectGroup("g"), ENNTPFormatError) << reply;
    EXPECT_EQ(nntp.TotalMessages(), 2);
    EXPECT_EQ(nntp.MessageLow(), 3000000001LL);
    EXPECT_EQ(nntp.MessageHigh(), 3000000002LL);
    for (const char* number : overviewNumbers) {
        cPostsArray posts;
        // A bad line does not fail the command: XOver reports success, stores nothing and counts
        // one malformed line, starting afresh each time.
        EXPECT_TRUE(nntp.XOver(1, 2, posts)) << number;
        EXPECT_TRUE(posts.empty()) << number;
        EXPECT_EQ(nntp.MalformedOverviews(), 1) << number;
    }
    EXPECT_TRUE(nntp.Connected());
}

TEST_F(PeerTest, XOverGrowsTheArrayOrLeavesSpareSlotsZeroed) {
    const std::string reply = "224 follows\r\n" + kOverview1 + kOverview2 + ".\r\n";
    peer.Send(kGreeting).ExpectLine().Send(reply).ExpectLine().Send(reply);
    Connect();
    // An empty array grows to fit both records. The array of five keeps its size, and the slots
    // from index 2 on stay empty, so callers have to tell unused slots by ArticleNo 0.
    cPostsArray small;
    EXPECT_TRUE(nntp.XOver(1, 2, small));
    EXPECT_EQ(small.size(), 2u);
    cPostsArray large(5);
    EXPECT_TRUE(nntp.XOver(1, 2, large));
    ASSERT_EQ(large.size(), 5u);
    EXPECT_EQ(large[1].ArticleNo, 2);
    EXPECT_EQ(large[2].ArticleNo, 0);
    EXPECT_EQ(large[4].Subject, "");
}

TEST_F(PeerTest, NulBytesAreKept) {
    // The s suffix on the literals is essential: it keeps their full length, whereas a plain
    // literal turned into a string would end at the first NUL. The expected values below need it
    // for the same reason.
    peer.Send(kGreeting)
        .ExpectLine()
        .Send("224 follows\r\n5\ta\0b\tp\td\t<a@x>\t\t7\t1\r\n.\r\n"s)
        .ExpectLine()
        .Send("220 1 <a@x>\r\nSubject: x\r\n\r\nbin\0ary\r\n.\r\n"s);
    Connect();
    cPostsArray posts;
    ASSERT_TRUE(nntp.XOver(5, 5, posts));
    EXPECT_EQ(posts[0].Subject, "a\0b"s);
    std::FILE* file = std::tmpfile();
    ASSERT_TRUE(nntp.Body(1, file));
    EXPECT_EQ(ReadFile(file), "bin\0ary"s);
    std::fclose(file);
}

TEST_F(PeerTest, EmptyBodyEndsAtOnceAndAppendsNothing) {
    peer.Send(kGreeting).ExpectLine().Send("220 1 <a@x>\r\nSubject: x\r\n\r\n.\r\n");
    Connect();
    std::FILE* file = std::tmpfile();
    // Existing content shows that Body writes from the current position and neither truncates nor
    // rewinds the caller's stream.
    std::fputs("abc", file);
    int afterBody = 0;
    nntp.OnAfterBody = [&](TLiteNNTP&) { ++afterBody; };
    EXPECT_TRUE(nntp.Body(1, file));
    // An empty article still counts as a finished body, so OnAfterBody fires once.
    EXPECT_EQ(afterBody, 1);
    EXPECT_EQ(ReadFile(file), "abc");
    std::fclose(file);
}

// Cancelled is honoured between reads; the rest of the reply is not read.
TEST_F(PeerTest, CancelCutsXOverToTheRecordsStored) {
    peer.Send(kGreeting)
        .ExpectLine()
        .Send("224 follows\r\n" + kOverview1)
        .Pause(30)
        .Send(kOverview2 + ".\r\n");
    Connect();
    // Fires when the first record is stored. The second is sent 30 ms later and so normally
    // belongs to a later read, before which the flag is seen.
    nntp.OnXOverProgress = [](TLiteNNTP& n, int32_t, std::string_view, std::string_view) {
        n.SetCancelled(true);
    };
    cPostsArray posts(10);
    EXPECT_TRUE(nntp.XOver(1, 2, posts));
    // The array is cut from ten slots to the one record stored. Without a cancel the spare slots
    // would have remained.
    EXPECT_EQ(posts.size(), 1u);
}

// A listener whose accept queue is full: the kernel drops further SYNs, so
// a client's connect neither succeeds nor fails for as long as it waits.
class cFullListener {
  public:
    // Port 0 lets the kernel choose a free port, which getsockname then reads back. If any of
    // these calls fails, the port stays 0 and full_ stays false, so callers have to ask Full()
    // before relying on the listener.
    cFullListener() {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(listen_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(listen_, 0) != 0 ||
            getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
        // Fill the queue until a connect stays pending.
        for (int i = 0; i < 16; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            // Stored at once so that the destructor closes it whichever way the loop ends. The
            // sockets stay open for the listener's lifetime, the pending one included.
            fillers_.push_back(fd);
            // The result is not examined: a non-blocking connect usually returns EINPROGRESS, and
            // the poll below tells the outcome.
            connect(fd, reinterpret_cast<sockaddr*>(&address), size);
            pollfd p{fd, POLLOUT, 0};
            // Zero means that nothing happened for 200 ms, neither success nor failure, which is
            // the sign of a full queue. A connection that completes makes the socket writable, and
            // the loop goes on to the next one, 16 at most.
            if (poll(&p, 1, 200) == 0) {
                full_ = true;
                return;
            }
        }
    }
    ~cFullListener() {
        for (int fd : fillers_)
            close(fd);
        if (listen_ >= 0)
            close(listen_);
    }
    bool Full() const { return full_; }
    uint16_t Port() const { return port_; }

  private:
    int listen_ = -1;
    uint16_t port_ = 0;
    bool full_ = false;
    std::vector<int> fillers_;
};

// A stop request from another thread, 200 ms into the command.
class cStopper {
  public:
    // Holds a reference to the client, which must therefore outlive the stopper. The delay gives
    // the command time to reach its waiting read.
    explicit cStopper(TLiteNNTP& nntp)
        : thread_([&nntp] {
              std::this_thread::sleep_for(std::chrono::milliseconds(200));
              nntp.SetCancelled(true);
          }) {}
    // Waits for the request to be made even if the command has already returned, so the flag is
    // not set behind the test's back. Destroying a thread that has not been joined would end the
    // program.
    ~cStopper() { thread_.join(); }

  private:
    std::thread thread_;
};

// One phase in which the server goes quiet (or trickles), and what the
// stopped command gives back.
struct cStopCase {
    const char* name;
    std::function<void(ScriptedPeer&)> script; // after the greeting
    std::function<std::string(TLiteNNTP&)> run;
    std::string expected;
};

// Whatever phase the server stalls in, a stop ends the command within a
// fraction of the 30 s time-out, raises no error and closes the connection
// whose reply was cut.
TEST_F(PeerTest, StopEndsEveryPhaseAtOnce) {
    // A byte every 700 ms: never a time-out, never an end.
    const auto trickle = [](ScriptedPeer& p, const std::string& text) {
        for (char c : text)
            p.Send(std::string(1, c)).Pause(700);
    };
    // Body can set the caller's pointer to null, so the text tells who owns the stream afterwards:
    // "closed" means that the client has released it, "open" that it still has to be closed here.
    const auto body = [](TLiteNNTP& n) {
        std::FILE* file = std::tmpfile();
        const bool ok = n.Body(1, file);
        if (file)
            std::fclose(file);
        return std::to_string(ok) + (file ? " open" : " closed");
    };
    // The return values differ by command: a stopped GROUP or LIST gives false, while XOver and
    // Body give true. XOver cuts its array to the records stored, so three slots become 0 or 1,
    // and Body releases the stream.
    const cStopCase cases[] = {
        {"GROUP", [](ScriptedPeer& p) { p.ExpectLine(); },
         [](TLiteNNTP& n) { return std::to_string(n.SelectGroup("alt.test")); }, "0"},
        {"XOVER status", [](ScriptedPeer& p) { p.ExpectLine(); },
         [](TLiteNNTP& n) {
             cPostsArray posts(3);
             const bool ok = n.XOver(1, 3, posts);
             return std::to_string(ok) + " " + std::to_string(posts.size());
         },
         "1 0"},
        {"LIST", [](ScriptedPeer& p) { p.ExpectLine().Send("215 follows\r\nalt.a 1 1 y\r\n"); },
         [](TLiteNNTP& n) {
             std::vector<std::string> list;
             return std::to_string(n.List(list));
         },
         "0"},
        {"ARTICLE status", [](ScriptedPeer& p) { p.ExpectLine(); }, body, "1 closed"},
        {"ARTICLE body",
         [](ScriptedPeer& p) { p.ExpectLine().Send("220 1 <a@x>\r\n\r\nfirst\r\n"); }, body,
         "1 closed"},
        {"ARTICLE trickled",
         [&](ScriptedPeer& p) {
             p.ExpectLine();
             trickle(p, "220 1 <a@x>\r\n\r\nbody\r\n.\r\n");
         },
         body, "1 closed"},
        {"XOVER trickled",
         [&](ScriptedPeer& p) {
             p.ExpectLine().Send("224 follows\r\n" + kOverview1);
             // The first record is complete before the trickle starts, so the stop falls into the
             // second one, and only the first may be kept.
             trickle(p, kOverview2 + ".\r\n");
         },
         [](TLiteNNTP& n) {
             cPostsArray posts(3);
             const bool ok = n.XOver(1, 3, posts);
             return std::to_string(ok) + " " + std::to_string(posts.size());
         },
         "1 1"},
    };
    for (const cStopCase& c : cases) {
        ScriptedPeer local;
        local.Send(kGreeting);
        c.script(local);
        ASSERT_TRUE(local.Start());
        TLiteNNTP client;
        cRecorder events;
        events.Attach(client);
        client.SetServer("127.0.0.1");
        client.SetPort(local.Port());
        ASSERT_TRUE(client.Connect());
        // Taken before the stopper starts, so the measured time includes its 200 ms delay. The
        // two-second bound leaves room for a slow machine and is still far below the time-out.
        const auto started = std::chrono::steady_clock::now();
        std::string result;
        {
            // The inner block joins the stopper's thread before any result is checked.
            cStopper stopper(client);
            result = c.run(client);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << c.name;
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_TRUE(events.errors.empty()) << c.name << ": " << events.errors.front().second;
        EXPECT_FALSE(client.Connected()) << c.name;
    }
}

// The same before there is a connection: a server that never completes
// the handshake, and one that accepts but never greets.
TEST_F(PeerTest, StopEndsConnectAndGreetingAtOnce) {
    cFullListener full;
    ScriptedPeer silent; // accepts, says nothing
    ASSERT_TRUE(silent.Start());
    const std::pair<const char*, uint16_t> cases[] = {{"connect", full.Port()},
                                                      {"greeting", silent.Port()}};
    for (const auto& [name, port] : cases) {
        // Without a full queue the connect would succeed at once and the case would prove nothing,
        // so it is reported as a failure and skipped. The greeting case still runs.
        if (port == full.Port() && !full.Full()) {
            ADD_FAILURE() << "could not fill the listener's queue";
            continue;
        }
        TLiteNNTP client;
        cRecorder events;
        events.Attach(client);
        client.SetServer("127.0.0.1");
        client.SetPort(port);
        const auto started = std::chrono::steady_clock::now();
        bool connected = true;
        {
            cStopper stopper(client);
            connected = client.Connect();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << name;
        EXPECT_FALSE(connected) << name;
        // A stop is no error: Connect returns false, but OnError stays silent.
        EXPECT_TRUE(events.errors.empty()) << name << ": " << events.errors.front().second;
    }
}

TEST_F(PeerTest, CancelReleasesTheBodyStream) {
    peer.Send(kGreeting)
        .ExpectLine()
        .Send("220 1 <a@x>\r\nSubject: x\r\n\r\nfirst\r\n")
        .Pause(30)
        .Send("second\r\n.\r\n");
    Connect();
    // Cancels before the first body byte is stored. The command still returns true and sets the
    // caller's pointer to null, which is why the test does not close the file.
    nntp.OnBeforeBody = [](TLiteNNTP& n) { n.SetCancelled(true); };
    std::FILE* file = std::tmpfile();
    EXPECT_TRUE(nntp.Body(1, file));
    EXPECT_EQ(file, nullptr);
}

TEST_F(PeerTest, BodyProgressCountsChunksAfterTheHeader) {
    // The pauses normally make each piece a read of its own, which the exact progress values
    // depend on.
    peer.Send(kGreeting)
        .ExpectLine()
        .Send("220 1 <a@x>\r\nSubject: x\r\n")
        .Pause(30)
        .Send("\r\nbody1\r\n")
        .Pause(30)
        .Send("body2\r\n")
        .Pause(30)
        .Send(".\r\n");
    Connect();
    std::FILE* file = std::tmpfile();
    ASSERT_TRUE(nntp.Body(1, file));
    EXPECT_EQ(ReadFile(file), "body1\r\nbody2");
    std::fclose(file);
    // The values fit a running count of raw bytes that begins after the read in which the header
    // ends: "body2" with its line break is 7, and the 3 bytes of the terminator make it 10. The
    // first body line, arriving with the header's end, is not counted.
    EXPECT_EQ(recorder.bodyProgress, (std::vector<int64_t>{7, 10}));
}

TEST_F(PeerTest, ListProgressEveryHundredGroups) {
    std::string reply = "215 follows\r\n";
    for (int i = 0; i < 250; ++i)
        reply += "alt.g" + std::to_string(i) + " 1 1 y\r\n";
    peer.Send(kGreeting).ExpectLine().Send(reply + ".\r\n");
    Connect();
    std::vector<std::string> list;
    ASSERT_TRUE(nntp.List(list));
    EXPECT_EQ(list.size(), 250u);
    // With 250 groups the event fires at 100 and 200; the remaining 50 bring no final call.
    EXPECT_EQ(recorder.listProgress, (std::vector<int32_t>{100, 200}));
    // The bulk transfer is not logged chunk by chunk; the marker is.
    EXPECT_EQ(recorder.reads.back(), "[Group List follows]");
}

TEST_F(PeerTest, GroupNameWithLineBreakIsNotSent) {
    // No command is expected after the greeting. Sent as it stands, the name would reach the
    // server as two commands, the second being QUIT.
    peer.Send(kGreeting);
    Connect();
    EXPECT_FALSE(nntp.SelectGroup("alt.test\r\nQUIT"));
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_EQ(recorder.errors[0].first, ErrorTypes::etdSelectGroup);
    nntp.Disconnect();
    ASSERT_TRUE(peer.Finish());
    EXPECT_TRUE(peer.Lines().empty());
}

// A full disk: the article is read to its end (the next command still gets
// its own reply), Body fails and the stream keeps its error.
TEST_F(PeerTest, FailedWriteFailsBodyAndKeepsTheConnectionInStep) {
    // The lines add up to 20890 bytes, more than stdio usually buffers, so the write error appears
    // while the article is still arriving and not only at the final flush.
    std::string body;
    for (int i = 0; i < 2000; ++i)
        body += "line " + std::to_string(i) + "\r\n";
    peer.Send(kGreeting)
        .ExpectLine()
        .Send("220 1 <a@x>\r\nSubject: x\r\n\r\n" + body + ".\r\n")
        .ExpectLine()
        .Send("211 1 1 1 alt.test\r\n");
    Connect();
    // On Linux this device opens normally, but every write to it fails with ENOSPC.
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    int afterBody = 0;
    nntp.OnAfterBody = [&](TLiteNNTP&) { ++afterBody; };
    EXPECT_FALSE(nntp.Body(1, full));
    EXPECT_NE(std::ferror(full), 0);
    // OnAfterBody announces a body that was stored, so it has to stay silent here.
    EXPECT_EQ(afterBody, 0);
    std::fclose(full);
    EXPECT_TRUE(nntp.SelectGroup("alt.test"));
}

// A server that never ends a line must not grow the client's memory until
// the time-out: past the longest line allowed the command fails at once with
// its own message and the connection is closed. The peer stalls after the
// long line, so a client that kept reading would report a time-out instead.
TEST_F(PeerTest, OverlongLineFailsTheCommandAndClosesTheConnection) {
    const size_t limit = TNntpSocket::kMaxLineLength;
    const std::string tooLong(limit + 1, 'x');
    const std::string kMalformed = "Malformed reply: a line longer than 1 MiB.";
    struct cLongCase {
        const char* name;
        // For the overview and body cases the first piece is a valid beginning, so the overlong
        // line comes after a status line that was accepted.
        std::vector<std::string> pieces; // sent one write each after the greeting and command
        std::function<bool(TLiteNNTP&)> run;
    };
    std::vector<std::string> statusInPieces{"211 "};
    // The inclusive bound adds one piece more than the limit needs, so the line exceeds it
    // whatever its size. With a limit of 1048576 bytes this makes 257 pieces, 1052672 bytes, plus
    // the 4 of the first piece.
    for (size_t sent = 0; sent <= limit; sent += 4096)
        statusInPieces.push_back(std::string(4096, '7'));
    // The three cases cover the places where a reply is read by lines. The overview line ends in a
    // lone CR, which must not count as a line end.
    const cLongCase cases[] = {
        {"status line in 4 KiB pieces", statusInPieces,
         [](TLiteNNTP& n) { return n.SelectGroup("alt.test"); }},
        {"overview line",
         {"224 follows\r\n" + kOverview1, tooLong + "\r"},
         [](TLiteNNTP& n) {
             cPostsArray posts;
             return n.XOver(1, 2, posts);
         }},
        {"body line",
         {"220 1 <a@x>\r\n\r\n", tooLong},
         [](TLiteNNTP& n) {
             std::FILE* file = std::tmpfile();
             const bool ok = n.Body(1, file);
             std::fclose(file);
             return ok;
         }},
    };
    for (const auto& c : cases) {
        ScriptedPeer local;
        local.Send(kGreeting).ExpectLine();
        for (const auto& piece : c.pieces)
            local.Send(piece);
        ASSERT_TRUE(local.Start());
        TLiteNNTP client;
        cRecorder events;
        events.Attach(client);
        client.SetServer("127.0.0.1");
        client.SetPort(local.Port());
        client.SetTimeOut(20);
        ASSERT_TRUE(client.Connect());
        EXPECT_FALSE(c.run(client)) << c.name;
        EXPECT_FALSE(client.Connected()) << c.name;
        ASSERT_FALSE(events.errors.empty()) << c.name;
        EXPECT_EQ(events.errors.back().first, ErrorTypes::etdReceiveFromSocket) << c.name;
        EXPECT_EQ(events.errors.back().second, kMalformed) << c.name;
    }

    // The greeting is read the same way; a line of exactly the limit is fine.
    ScriptedPeer endless;
    // Three times the limit with no line end at all, so Connect has to give up on the length.
    endless.Send(std::string(3 * limit, 'x'));
    ASSERT_TRUE(endless.Start());
    TLiteNNTP client;
    cRecorder events;
    events.Attach(client);
    client.SetServer("127.0.0.1");
    client.SetPort(endless.Port());
    client.SetTimeOut(20);
    EXPECT_FALSE(client.Connect());
    ASSERT_EQ(events.errors.size(), 1u);
    EXPECT_EQ(events.errors[0].second, kMalformed);

    // The limit does not include the line break: this line is the limit plus CR LF and passes,
    // while one more character of text fails above.
    const std::string longest(limit, 'y');
    peer.Send(kGreeting).ExpectLine().Send("220 1 <a@x>\r\n\r\n" + longest + "\r\n.\r\n");
    Connect();
    std::FILE* file = std::tmpfile();
    EXPECT_TRUE(nntp.Body(1, file));
    EXPECT_EQ(ReadFile(file), longest);
    std::fclose(file);
}
