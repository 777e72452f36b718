// The header fetch against a scripted server: the XOVER range, the exact
// status texts in order, refusals, malformed replies and Stop.
#include "TFetchRecorder.h"
#include "assembly/TNewsFetcher.h"
#include "store/TServerStore.h"
#include "support/ScriptedPeer.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <strings.h>

namespace {

// One overview line as the server sends it: number, subject, poster, date, message id, an empty
// references field, bytes and lines, with tabs between them. The message id is made from the
// number, so articles with different numbers never share one. The byte count goes out as given,
// negative values included.
std::string Overview(int64_t number, const std::string& subject, int bytes = 1000) {
    return std::to_string(number) + "\t" + subject +
           "\tPoster <p@example.com>\tMon, 14 Dec 2026 10:20:30 +0000\t<" + std::to_string(number) +
           "@x>\t\t" + std::to_string(bytes) + "\t10\r\n";
}

constexpr const char* kGreeting = "200 news.example ready\r\n";
// The fetch asks the capabilities for compression; this server offers none.
constexpr const char* kCapabilities = "101 Capability list:\r\nVERSION 2\r\nREADER\r\n.\r\n";

// Greets, then answers the first command (GROUP) with groupReply and the
// second (XOVER) with xoverReply.
void PlayGroupAndXover(ScriptedPeer& peer, std::string groupReply, std::string xoverReply) {
    // The fetch sends three commands here: the capabilities request is answered first, then GROUP,
    // then XOVER. ExpectLine is given no text to compare with, so a test that cares what was asked
    // reads it back from the peer's lines.
    peer.Send(kGreeting)
        .ExpectLine()
        .Send(kCapabilities)
        .ExpectLine()
        .Send(std::move(groupReply))
        .ExpectLine()
        .Send(std::move(xoverReply));
    // A fatal assertion needs a void function and leaves only this helper. After a failed start
    // the calling test goes on and fails at its own checks.
    ASSERT_TRUE(peer.Start());
}

// Gives each test an empty settings store and one recorder. Tests that run several cases in a loop
// keep the store but use a recorder for each case, so that the events of one case are not mixed
// with those of the next.
class FetchAgainstPeer : public ::testing::Test {
  protected:
    // CreateServer takes only the name and the address; the fetch limit and its count, passed as
    // text, need the second call. Unless a test says otherwise the limit is on, at 2500.
    void AddServer(const std::string& name, const std::string& host, int32_t port,
                   bool fetchLimit = true, int32_t fetchCount = 2500) {
        ASSERT_TRUE(store.CreateServer(name, host, std::to_string(port)));
        ASSERT_TRUE(store.ChangeServer(name, host, std::to_string(port), fetchLimit,
                                       std::to_string(fetchCount)));
    }
    // Runs the whole fetch before returning, with its events going to the fixture's recorder. The
    // pointer is set only around Execute, so an OnStatus callback can cancel the running fetch,
    // and it is cleared before the fetcher goes out of scope.
    void Fetch(const std::string& server, const std::string& group) {
        TNewsFetcher fetcher(store, server, group, recorder);
        fetcherInRun = &fetcher;
        fetcher.Execute();
        fetcherInRun = nullptr;
    }
    // The range of the first XOVER the peer received, or "(none)" if none was sent. The client may
    // write the command in mixed case, so the comparison ignores case; "XOver 101-900" gives
    // "101-900".
    std::string XoverCommand(const ScriptedPeer& peer) {
        for (const std::string& command : peer.Lines()) {
            if (strncasecmp(command.c_str(), "XOVER ", 6) == 0) {
                return command.substr(6);
            }
        }
        return "(none)";
    }

    TempFolder folder;
    // Built from the folder's path, so it has to stay declared after the folder: members are
    // constructed in this order and destroyed in the reverse one.
    TServerStore store{folder.Path()};
    TFetchRecorder recorder;
    TNewsFetcher* fetcherInRun = nullptr;
};

// A server with an empty host, one that was never created and an empty name all end the same way:
// one error between switching the controls off and on again. The events are compared as a whole,
// so a "Connecting..." status would fail the test too.
TEST_F(FetchAgainstPeer, MissingSettingsAbortBeforeAnyNetworkTraffic) {
    ScriptedPeer peer;
    PlayGroupAndXover(peer, "211 0 1 0 g\r\n", "224 ok\r\n.\r\n");
    AddServer("empty host", "", peer.Port());
    for (const std::string server : {"empty host", "no such server", ""}) {
        SCOPED_TRACE(server);
        TFetchRecorder fresh;
        TNewsFetcher fetcher(store, server, "g", fresh);
        fetcher.Execute();
        const std::vector<std::string> expected = {
            "enable 0",
            "error: Server '" + server + "' has missing/invalid settings, fetch headers aborted.",
            "enable 1"};
        EXPECT_EQ(fresh.Events(), expected);
    }
    // The port in the settings is that of a listening peer, so a connection attempt would have
    // shown up here.
    EXPECT_FALSE(peer.Connected());
}

TEST_F(FetchAgainstPeer, ServerThatIsNotThereCannotBeReached) {
    // The peer is started only to get a port number from the system. It is gone at the end of the
    // block, so nothing listens on that port when the fetch tries it.
    int32_t closedPort = 0;
    {
        ScriptedPeer gone;
        ASSERT_TRUE(gone.Start());
        closedPort = gone.Port();
    }
    AddServer("s", "127.0.0.1", closedPort);
    Fetch("s", "g");
    const auto events = recorder.Events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[1], "status: Connecting...");
    // One error, the reason after the text.
    EXPECT_EQ(events[events.size() - 2], "error: Could not connect to server! Connection refused");
    // The reason belongs in the same error event as the text. A second event from the connection
    // itself would make this count 2.
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) { return e.rfind("error:", 0) == 0; }),
              1);
    EXPECT_EQ(events.back(), "enable 1");
    EXPECT_EQ(recorder.Count("begin"), 0);
}

// One group reply with the fetch settings, and what must follow from them. Range is written as
// XoverCommand returns it, so "(none)" means that no XOVER may be sent.
struct cRangeCase {
    const char* Name;
    const char* GroupReply;
    bool FetchLimit;
    int32_t FetchCount;
    const char* Range;
    const char* FinalStatus;
    const char* Progress;
};

// With a limit, the range starts the fetch count below the group's high number, but not below its
// low one. For 2001 to 5000 and a count of 2500 that is 5000 - 2500 = 2500. For 800 articles in
// 101 to 900 the count drops to 800, and 900 - 800 = 100 is raised to 101. For 10 to 12 with an
// estimate of 9, 12 - 9 = 3 is raised to 10.
TEST_F(FetchAgainstPeer, XoverRangeFollowsTheFetchLimit) {
    const cRangeCase cases[] = {
        {"limit below the group's count", "211 3000 2001 5000 g\r\n", true, 2500, "2500-5000",
         " 2500 posts processed, 0 displayed.", "progress 0/2500"},
        {"limit capped to the group's count", "211 800 101 900 g\r\n", true, 2500, "101-900",
         " 800 posts processed, 0 displayed.", "progress 0/800"},
        // The estimate may exceed the range; the range never leaves it.
        {"estimate past a backwards range", "211 5 10 1 g\r\n", true, 2500, "(none)",
         " 0 posts processed, 0 displayed.", "progress 0/0"},
        {"estimate past the range", "211 9 10 12 g\r\n", true, 2500, "10-12",
         " 9 posts processed, 0 displayed.", "progress 0/9"},
        {"no limit: the whole group", "211 800 101 900 g\r\n", false, 2500, "101-900",
         " 800 posts processed, 0 displayed.", "progress 0/800"},
        {"empty group", "211 0 1 0 g\r\n", true, 2500, "(none)", " 0 posts processed, 0 displayed.",
         "progress 0/0"},
        // Numbers and counts past 2^31 go out whole.
        {"numbers past 2^31", "211 5000 3000000001 3000005000 g\r\n", true, 2500,
         "3000002500-3000005000", " 2500 posts processed, 0 displayed.", "progress 0/2500"},
        {"no limit, count past 2^31", "211 3000000000 1 3000000000 g\r\n", false, 2500,
         "1-3000000000", " 3000000000 posts processed, 0 displayed.", "progress 0/3000000000"},
        // A hand-written count below 1 reads as the default.
        {"negative count at the top", "211 3000 0 9223372036854775807 g\r\n", true, -5,
         "9223372036854773307-9223372036854775807", " 2500 posts processed, 0 displayed.",
         "progress 0/2500"},
    };
    // The store is shared by all cases while each case has a peer on its own port, so each needs a
    // server entry of its own: s1, s2 and so on.
    int n = 0;
    for (const cRangeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptedPeer peer;
        PlayGroupAndXover(peer, c.GroupReply, "224 overview follows\r\n.\r\n");
        const std::string server = "s" + std::to_string(++n);
        AddServer(server, "127.0.0.1", peer.Port(), c.FetchLimit, c.FetchCount);
        TFetchRecorder fresh;
        TNewsFetcher fetcher(store, server, "g", fresh);
        // One connection: the range goes out in one XOVER (this peer
        // serves one connection only).
        fetcher.SetConnections(1);
        fetcher.Execute();
        EXPECT_EQ(XoverCommand(peer), c.Range);
        // std::stoll skips the leading space and stops at the first character that is not a digit,
        // so " 2500 posts processed, ..." gives 2500. The count the fetcher returns and the one it
        // shows must agree.
        EXPECT_EQ(fetcher.FetchCount(), std::stoll(c.FinalStatus));
        // Calling back() on an empty vector is undefined, so a fetch without any status has to end
        // the test here.
        ASSERT_FALSE(fresh.Statuses().empty());
        EXPECT_EQ(fresh.Statuses().back(), c.FinalStatus);
        const auto events = fresh.Events();
        EXPECT_NE(std::find(events.begin(), events.end(), c.Progress), events.end());
    }
}

// The texts are std::string, unlike in cRangeCase, because several are put together at run time
// from the fetcher's own limit.
struct cHugeRangeCase {
    const char* Name;
    std::string GroupReply;
    bool FetchLimit;
    std::string Range; // of the XOVER sent
    std::string Said;  // the start of what the fetch says of the range; empty: nothing
};

// A group reply claiming more articles than any server holds: without the
// fetch limit its range would be asked for in XOVERs without end (and its
// count overflowed), so it is a bad reply; with the limit only the newest
// FetchCount are asked for, and the user hears why.
TEST_F(FetchAgainstPeer, GroupRangeLargerThanAnyServersIsRefusedOrCut) {
    // The cases sit on both sides of this limit: a range of exactly this many articles is still
    // fetched whole, one more is refused or cut. They are derived from the constant, so they
    // follow it when it changes.
    const int64_t largest = TNewsFetcher::kLargestArticleRange;
    const std::string over = std::to_string(largest + 1);
    const std::string overReply = "211 " + over + " 1 " + over + " g\r\n";
    // From 0 to 9223372036854775807 there is one number more than a signed 64-bit integer can
    // count. The messages are expected to give the largest value that fits, not a negative one.
    const std::string whole = "211 9223372036854775807 0 9223372036854775807 g\r\n";
    const std::string refused = "error: Bad group reply: a range of ";
    const std::string cut = "status: The group's range of ";
    // Where the limit cuts the range, its start again lies 2500 below the high number: largest + 1
    // - 2500 for the case just past the limit. A refusal is an error event, a cut only a status,
    // as that fetch goes on.
    const cHugeRangeCase cases[] = {
        {"whole 64-bit range, no limit", whole, false, "(none)",
         refused + "9223372036854775807 articles"},
        {"whole 64-bit range, limit", whole, true, "9223372036854773307-9223372036854775807",
         cut + "9223372036854775807 articles"},
        {"just past the largest, no limit", overReply, false, "(none)", refused + over},
        {"just past the largest, limit", overReply, true,
         std::to_string(largest + 1 - 2500) + "-" + over, cut + over},
        {"the largest itself, no limit",
         "211 " + std::to_string(largest) + " 1 " + std::to_string(largest) + " g\r\n", false,
         "1-" + std::to_string(largest), ""},
    };
    int n = 0;
    for (const cHugeRangeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptedPeer peer;
        PlayGroupAndXover(peer, c.GroupReply, "224 overview follows\r\n.\r\n");
        const std::string server = "s" + std::to_string(++n);
        AddServer(server, "127.0.0.1", peer.Port(), c.FetchLimit);
        TFetchRecorder fresh;
        TNewsFetcher fetcher(store, server, "g", fresh);
        fetcher.SetConnections(1);
        fetcher.Execute();
        EXPECT_EQ(XoverCommand(peer), c.Range);
        std::string said;
        for (const std::string& event : fresh.Events()) {
            if (event.starts_with(refused) || event.starts_with(cut)) {
                said = event;
            }
        }
        // Only the start of the message is compared. With an empty Said this compares two empty
        // strings and passes whatever was said, which is why the next check is needed: it fails if
        // a message came where none was expected, or the other way round.
        EXPECT_EQ(said.substr(0, c.Said.size()), c.Said);
        EXPECT_EQ(said.empty(), c.Said.empty()) << said;
        if (c.Range == "(none)") {
            EXPECT_EQ(fresh.Count("begin"), 0); // the list was not touched
        }
    }
}

// Reply holds just the overview lines; the 224 line and the closing dot are added when the peer is
// set up.
struct cStrayCase {
    const char* Name;
    const char* GroupReply;
    bool FetchLimit;
    int32_t FetchCount;
    std::string Reply;
    const char* FinalStatus;
};

// Lines outside the range asked for are not assembled: 50 of them made 50
// rows of a fetch of one post. A reply longer than its range is cut off.
TEST_F(FetchAgainstPeer, OverviewsOutsideTheRangeAreDroppedAndSaidSo) {
    std::string fifty;
    for (int i = 1; i <= 50; ++i) {
        fifty += Overview(i, "g" + std::to_string(i) + " (1/1)");
    }
    // In the first case five lines come for the range 1-10, so the reply is not too long, and only
    // 20 and 21 are dropped. In the second a count of 1 asks for 99-100, and the 52 lines that
    // come are more than the range can hold: the reply is cut off after its two valid lines, and
    // the final status names the cut, not fifty dropped overviews.
    const cStrayCase cases[] = {
        {"outside the range", "211 10 1 10 g\r\n", false, 2500,
         Overview(1, "a (1/1)") + Overview(2, "b (1/1)") + Overview(20, "x (1/1)") +
             Overview(21, "y (1/1)") + Overview(3, "c (1/1)"),
         " 10 posts processed, 3 displayed, 2 overviews outside the range asked for dropped."},
        {"longer than the range", "211 100 1 100 g\r\n", true, 1,
         Overview(99, "a (1/1)") + Overview(100, "b (1/1)") + fifty,
         " 1 posts processed, 2 displayed, 1 reply longer than its range cut off."},
    };
    int n = 0;
    for (const cStrayCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptedPeer peer;
        PlayGroupAndXover(peer, c.GroupReply, "224 overview follows\r\n" + c.Reply + ".\r\n");
        const std::string server = "s" + std::to_string(++n);
        AddServer(server, "127.0.0.1", peer.Port(), c.FetchLimit, c.FetchCount);
        TFetchRecorder fresh;
        TNewsFetcher fetcher(store, server, "g", fresh);
        fetcher.SetConnections(1);
        fetcher.Execute();
        ASSERT_FALSE(fresh.Statuses().empty());
        EXPECT_EQ(fresh.Statuses().back(), c.FinalStatus);
    }
}

// Byte counts below 0 count as 0 and the sum is unsigned 64-bit: it was
// -2147483653 for the first file, and wrapped past 2^31 for the second.
TEST_F(FetchAgainstPeer, RowSizesAreNeverNegative) {
    // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int. The
    // second file's parts add up to 2 * 2147483647 = 4294967294, which a signed 32-bit sum cannot
    // hold.
    const std::string reply = "224 overview follows\r\n" + Overview(1, "a (1/2)", -2147483647 - 1) +
                              Overview(2, "a (2/2)", -5) + Overview(3, "b (1/2)", 2147483647) +
                              Overview(4, "b (2/2)", 2147483647) + ".\r\n";
    ScriptedPeer peer;
    PlayGroupAndXover(peer, "211 4 1 4 g\r\n", reply);
    AddServer("s", "127.0.0.1", peer.Port());
    Fetch("s", "g");
    auto rows = recorder.Rows();
    ASSERT_EQ(rows.size(), 2u);
    // Sorted by caption so that the indexes below do not depend on the order in which the rows
    // were added.
    std::sort(rows.begin(), rows.end(),
              [](const cBinaryRow& x, const cBinaryRow& y) { return x.Caption < y.Caption; });
    EXPECT_EQ(rows[0].Info.TotalSize, 0u);
    EXPECT_EQ(rows[0].Info.PartSizes, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(rows[1].Info.TotalSize, 4294967294u);
}

TEST_F(FetchAgainstPeer, CompleteRunReportsEveryStepInOrder) {
    const std::string reply = "224 overview follows\r\n" + Overview(1, "a.jpg (1/2)") +
                              Overview(2, "note (0/2)") + Overview(3, "a.jpg (2/2)") +
                              Overview(4, "b.jpg (1/3)") + ".\r\n";
    ScriptedPeer peer;
    PlayGroupAndXover(peer, "211 4 1 4 it's\r\n", reply);
    AddServer("s", "127.0.0.1", peer.Port());
    Fetch("s", "it's");
    const std::vector<std::string> statuses = {
        " Connecting...",
        " Selecting group 'it''s'",
        " Fetching headers...",
        " Fetching 1 of the latest 4 posts (4 total)...",
        " Fetching 4 of the latest 4 posts (4 total)...",
        " Headers fetched, sorting...",
        " 4 posts processed, 1 displayed.",
    };
    EXPECT_EQ(recorder.Statuses(), statuses);
    const auto events = recorder.Events();
    EXPECT_EQ(events.front(), "enable 0");
    EXPECT_EQ(events.back(), "enable 1");
    EXPECT_EQ(recorder.Count("begin"), 1);
    EXPECT_EQ(recorder.Count("end"), 1);
    EXPECT_EQ(recorder.Count("focus"), 1);
    // The rows have to be in before the list is released, and the focus comes after that. A
    // missing event is found at events.end(), which would pass as "later"; the counts above rule
    // that out for "end" and "focus".
    const auto end = std::find(events.begin(), events.end(), "end");
    EXPECT_LT(std::find(events.begin(), events.end(), "rows 1"), end);
    EXPECT_LT(end, std::find(events.begin(), events.end(), "focus"));
    const auto rows = recorder.Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Caption, "a.jpg (1/2)");
    // The numbers of parts 1 and 2; article 2 between them belongs to another file. The total
    // below is two parts of the default 1000 bytes.
    EXPECT_EQ(rows[0].Info.ArticleNumbers, (std::vector<int64_t>{1, 3}));
    EXPECT_EQ(rows[0].Info.TotalSize, 2000);
}

// All the numbers lie above 2147483647, the largest signed 32-bit value, and must come through the
// request, the status and the row unchanged. "b.jpg" has only its second part and gives no row.
TEST_F(FetchAgainstPeer, RowsCarryArticleNumbersPast32Bits) {
    const std::string reply = "224 overview follows\r\n" + Overview(3000002501, "a.jpg (1/2)") +
                              Overview(3000004999, "b.jpg (2/2)") +
                              Overview(3000005000, "a.jpg (2/2)") + ".\r\n";
    ScriptedPeer peer;
    PlayGroupAndXover(peer, "211 3000000000 3000000001 3000005000 g\r\n", reply);
    AddServer("s", "127.0.0.1", peer.Port());
    Fetch("s", "g");
    EXPECT_EQ(XoverCommand(peer), "3000002500-3000005000");
    const auto statuses = recorder.Statuses();
    EXPECT_NE(std::find(statuses.begin(), statuses.end(),
                        " Fetching 1 of the latest 2500 posts (3000000000 total)..."),
              statuses.end());
    EXPECT_EQ(statuses.back(), " 2500 posts processed, 1 displayed.");
    const auto rows = recorder.Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Caption, "a.jpg (1/2)");
    EXPECT_EQ(rows[0].Info.ArticleNumbers, (std::vector<int64_t>{3000002501, 3000005000}));
}

// The status counts the lines received, not their article numbers: 7 and 8 are shown as 1/9 and
// 2/9. The final count comes from the group reply, so it is 9 although two lines came.
TEST_F(FetchAgainstPeer, UnlimitedFetchCountsLinesAgainstTheGroup) {
    const std::string reply =
        "224 overview follows\r\n" + Overview(7, "x (1/1)") + Overview(8, "y (1/1)") + ".\r\n";
    ScriptedPeer peer;
    PlayGroupAndXover(peer, "211 9 1 9 g\r\n", reply);
    AddServer("s", "127.0.0.1", peer.Port(), false);
    Fetch("s", "g");
    const auto statuses = recorder.Statuses();
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), " Fetching headers (1/9)..."),
              statuses.end());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), " Fetching headers (2/9)..."),
              statuses.end());
    EXPECT_EQ(statuses.back(), " 9 posts processed, 2 displayed.");
}

TEST_F(FetchAgainstPeer, RefusedXoverReleasesTheListAndShowsNoRows) {
    ScriptedPeer peer;
    PlayGroupAndXover(peer, "211 3 1 3 g\r\n", "502 Permission denied\r\n");
    AddServer("s", "127.0.0.1", peer.Port());
    Fetch("s", "g");
    // The list update has already begun when XOVER is refused, so the failed run still has to send
    // "end" and give the controls back. Otherwise the list would stay locked.
    const auto events = recorder.Events();
    ASSERT_GE(events.size(), 5u);
    // The component's own error event first, then the fetch's.
    EXPECT_EQ(events[events.size() - 5].rfind("error:", 0), 0u) << events[events.size() - 5];
    const std::vector<std::string> tail = {"error: XOver unsuccessful -- aborting...",
                                           "progress off", "end", "enable 1"};
    EXPECT_EQ(std::vector<std::string>(events.end() - 4, events.end()), tail);
    EXPECT_EQ(recorder.Count("begin"), 1);
    EXPECT_TRUE(recorder.Rows().empty());
}

// One article with broken headers must not cost the whole fetch: its line
// is skipped, the rest assembled, and the final status says how many.
TEST_F(FetchAgainstPeer, MalformedOverviewsAreSkippedAndCounted) {
    // The bad line stands between the two parts of one file, so the row with articles 1 and 3
    // shows that reading went on after it. The second case adds a line that has a number but too
    // few fields, which also checks the plural in the status.
    const std::string head = "224 overview follows\r\n" + Overview(1, "a (1/2)") +
                             "oops\tno number\r\n" + Overview(3, "a (2/2)");
    const struct {
        std::string Reply;
        const char* Status;
    } cases[] = {
        {head + ".\r\n", " 4 posts processed, 1 displayed, 1 malformed overview skipped."},
        {head + "4\ttoo few\tfields\r\n.\r\n",
         " 4 posts processed, 1 displayed, 2 malformed overviews skipped."},
    };
    int n = 0;
    for (const auto& c : cases) {
        ScriptedPeer peer;
        PlayGroupAndXover(peer, "211 4 1 4 g\r\n", c.Reply);
        const std::string server = "s" + std::to_string(++n);
        AddServer(server, "127.0.0.1", peer.Port());
        TFetchRecorder fresh;
        TNewsFetcher fetcher(store, server, "g", fresh);
        fetcher.Execute();
        ASSERT_FALSE(fresh.Statuses().empty());
        EXPECT_EQ(fresh.Statuses().back(), c.Status);
        ASSERT_EQ(fresh.Rows().size(), 1u);
        EXPECT_EQ(fresh.Rows()[0].Info.ArticleNumbers, (std::vector<int64_t>{1, 3}));
    }
}

TEST_F(FetchAgainstPeer, MalformedGroupReplyEndsTheRunWithItsMessage) {
    // The client throws on a 211 line whose numbers are not numbers; the
    // thread must not let it escape, and the list was not touched yet.
    ScriptedPeer peer;
    PlayGroupAndXover(peer, "211 many 1 3 g\r\n", "224 ok\r\n.\r\n");
    AddServer("s", "127.0.0.1", peer.Port());
    Fetch("s", "g");
    const auto events = recorder.Events();
    ASSERT_GE(events.size(), 2u);
    // rfind with position 0 can only match at the start, so this asks whether the event begins
    // with "error: ". The wording after it is left open.
    EXPECT_EQ(events[events.size() - 2].rfind("error: ", 0), 0u) << events[events.size() - 2];
    EXPECT_EQ(events.back(), "enable 1");
    EXPECT_EQ(recorder.Count("begin"), 0);
    EXPECT_EQ(XoverCommand(peer), "(none)");
}

TEST_F(FetchAgainstPeer, StopDuringXoverShowsOnlyWhatWasComplete) {
    // The first burst completes a.jpg and starts b.jpg; the rest of b.jpg
    // only comes after Stop was pressed, and must not be waited for.
    std::atomic<bool> stopPressed = false;
    ScriptedPeer peer;
    // The script is written out here because the overview reply has to come in two bursts, with
    // the wait for Stop between them.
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
    AddServer("s", "127.0.0.1", peer.Port());
    // The flag is set after Cancel, so the peer cannot send the second burst before the fetch has
    // been told to stop. The three lines of the first burst still count, which gives "3 of 5", but
    // "b.jpg" has one part of two and is not shown.
    recorder.OnStatus = [&](const std::string& text) {
        if (text.starts_with(" Fetching 1 of")) {
            fetcherInRun->Cancel();
            stopPressed = true;
        }
    };
    Fetch("s", "g");
    const auto rows = recorder.Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Caption, "a.jpg (1/2)");
    EXPECT_EQ(recorder.Statuses().back(), " Stopped: 3 of 5 posts processed, 1 displayed.");
    for (const std::string& event : recorder.Events()) {
        EXPECT_FALSE(event.starts_with("error:")) << event;
    }
}

// Stop pressed once the overviews are in ends the assembly too, instead of
// waiting for it; the list is released and the run says it was cancelled.
TEST_F(FetchAgainstPeer, StopDuringAssemblyEndsIt) {
    // Every article is a complete file of its own, so an assembly that ran to its end would give
    // 10000 rows. Fewer than that shows it was cut short; how many were already added is left
    // open.
    std::string reply = "224 overview follows\r\n";
    for (int i = 1; i <= 10000; ++i) {
        reply += Overview(i, "f" + std::to_string(i) + " (1/1)");
    }
    ScriptedPeer peer;
    PlayGroupAndXover(peer, "211 10000 1 10000 g\r\n", reply + ".\r\n");
    // With the default limit of 2500 the range would start at 10000 - 2500 = 7500 and most of the
    // reply would lie outside it.
    AddServer("s", "127.0.0.1", peer.Port(), false); // the whole group, as the reply holds
    recorder.OnStatus = [&](const std::string& text) {
        if (text == " Headers fetched, sorting...") {
            fetcherInRun->Cancel();
        }
    };
    Fetch("s", "g");
    EXPECT_LT(recorder.Rows().size(), 10000u);
    EXPECT_EQ(recorder.Statuses().back(), " Cancelled");
    EXPECT_EQ(recorder.Count("end"), 1);
}

// Cancel comes with the first status. The connection attempt may still finish, but no command may
// follow it, not even the capabilities request, and the list stays untouched.
TEST_F(FetchAgainstPeer, StopWhileConnectingEndsAfterTheConnection) {
    ScriptedPeer peer;
    PlayGroupAndXover(peer, "211 3 1 3 g\r\n", "224 ok\r\n.\r\n");
    AddServer("s", "127.0.0.1", peer.Port());
    recorder.OnStatus = [&](const std::string& text) {
        if (text == " Connecting...") {
            fetcherInRun->Cancel();
        }
    };
    Fetch("s", "g");
    const std::vector<std::string> statuses = {" Connecting...", " Cancelled"};
    EXPECT_EQ(recorder.Statuses(), statuses);
    EXPECT_EQ(recorder.Count("begin"), 0);
    EXPECT_TRUE(peer.Lines().empty());
}

// Throwing from AppendRows puts the failure in the middle of the assembly, after the list update
// has begun. The exception's text must reach the user, the list must be released, and the focus
// must not move to a list that was not filled.
TEST_F(FetchAgainstPeer, AssemblyFailureIsReportedAndReleasesTheList) {
    class TThrowingRecorder : public TFetchRecorder {
      public:
        void AppendRows(std::vector<cBinaryRow>&&) override {
            throw std::runtime_error("list is full");
        }
    } throwing;
    const std::string reply = "224 overview follows\r\n" + Overview(1, "a (1/1)") + ".\r\n";
    ScriptedPeer peer;
    PlayGroupAndXover(peer, "211 1 1 1 g\r\n", reply);
    AddServer("s", "127.0.0.1", peer.Port());
    // Made by hand, as the fixture's Fetch reports to its own recorder.
    TNewsFetcher fetcher(store, "s", "g", throwing);
    fetcher.Execute();
    const auto events = throwing.Events();
    const std::vector<std::string> tail = {"status: Headers fetched, sorting...",
                                           "error: 'list is full' has occured while parsing posts.",
                                           "end", "enable 1"};
    ASSERT_GE(events.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(events.end() - 4, events.end()), tail);
    EXPECT_EQ(throwing.Count("focus"), 0);
}

TEST_F(FetchAgainstPeer, ThreadRunsBesideTheCallerAndSaysWhenItEnds) {
    const std::string reply = "224 overview follows\r\n" + Overview(1, "a (1/1)") + ".\r\n";
    ScriptedPeer peer;
    PlayGroupAndXover(peer, "211 1 1 1 g\r\n", reply);
    AddServer("s", "127.0.0.1", peer.Port());
    // Atomic because the callback sets them from the fetch's thread while the test belongs to
    // another.
    std::atomic<bool> terminated = false;
    std::atomic<bool> controlsBackFirst = false;
    {
        TNewsFetcher fetcher(store, "s", "g", recorder);
        fetcher.Start([&] {
            // Looks at the last event at the moment the end is announced: the controls must
            // already be enabled again by then.
            controlsBackFirst = recorder.Events().back() == "enable 1";
            terminated = true;
        });
        // Must not return before the callback has run, as the flags are checked right after the
        // block. The fetcher is destroyed at its end, before the checks.
        fetcher.WaitFor();
    }
    EXPECT_TRUE(terminated);
    EXPECT_TRUE(controlsBackFirst);
    EXPECT_EQ(recorder.Rows().size(), 1u);
}

} // namespace
