// Logging in (AUTHINFO USER/PASS), a 480 in the middle of a session, and
// MODE READER, against a scripted peer.
#include "nntp/TLiteNNTP.h"
#include "support/ScriptedPeer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// A client set up for the scripted peer, with its error texts and its log of writes collected. The
// handlers capture this, so a session must stay where it was built. The tests start the peer
// first, then build the session from its port.
struct cSession {
    TLiteNNTP nntp;
    std::vector<std::string> errors;
    std::vector<std::string> writes;

    explicit cSession(const ScriptedPeer& peer, std::string user = "bob",
                      std::string password = "pa55 word") {
        nntp.SetServer("127.0.0.1");
        nntp.SetPort(peer.Port());
        nntp.SetTimeOut(5);
        nntp.SetUser(std::move(user));
        nntp.SetPassword(std::move(password));
        // Runs inside the client call that failed, so the texts are there as soon as that call
        // returns.
        nntp.OnError = [this](TLiteNNTP&, ErrorTypes, const std::string& text) {
            errors.push_back(text);
        };
        nntp.OnWriteToSocket = [this](TLiteNNTP&, std::string_view text) {
            writes.emplace_back(text);
        };
    }
};

TEST(AccountTest, LoginAfterTheGreeting) {
    struct cCase {
        const char* name;
        // One reply for each line the client is to send: a row with a single reply expects the
        // login to end, well or badly, after USER.
        std::vector<std::string> replies; // to USER, then PASS
        std::string password;
        bool connected;
        Lines sent;
        std::string error;
    };
    // 381 is the one reply here that leads on to PASS. A 481 or 482 gives the client's own
    // wording, while another refusal, such as the 502, is passed on as the server put it. With no
    // password known, the 381 itself ends the login.
    const cCase cases[] = {
        {"password asked and accepted",
         {"381 PASS required\r\n", "281 Ok\r\n"},
         "pa55 word",
         true,
         {"AUTHINFO USER bob", "AUTHINFO PASS pa55 word"},
         ""},
        {"user alone accepted", {"281 Ok\r\n"}, "pa55 word", true, {"AUTHINFO USER bob"}, ""},
        {"wrong password",
         {"381 PASS required\r\n", "481 Authentication failed\r\n"},
         "pa55 word",
         false,
         {"AUTHINFO USER bob", "AUTHINFO PASS pa55 word"},
         "The server refused the user name or password."},
        {"out of sequence",
         {"381 PASS required\r\n", "482 Authentication commands issued out of sequence\r\n"},
         "pa55 word",
         false,
         {"AUTHINFO USER bob", "AUTHINFO PASS pa55 word"},
         "The server refused the user name or password."},
        {"refused by policy",
         {"502 Not over plain text, use TLS\r\n"},
         "pa55 word",
         false,
         {"AUTHINFO USER bob"},
         "502 Not over plain text, use TLS"},
        {"no password known",
         {"381 PASS required\r\n"},
         "",
         false,
         {"AUTHINFO USER bob"},
         "The server asks for the password of bob, and none is known."},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer;
        peer.Send("200 ready\r\n");
        for (const std::string& reply : c.replies)
            peer.ExpectLine().Send(reply);
        ASSERT_TRUE(peer.Start());
        cSession session(peer, "bob", c.password);
        EXPECT_EQ(session.nntp.Connect(), c.connected);
        EXPECT_EQ(session.nntp.Connected(), c.connected);
        // Disconnect first, then Finish, and only then are the peer's lines read, when the talk is
        // over.
        session.nntp.Disconnect();
        peer.Finish(2000);
        EXPECT_EQ(peer.Lines(), c.sent); // no second try after a refusal
        if (c.error.empty())
            EXPECT_TRUE(session.errors.empty());
        else
            EXPECT_EQ(session.errors, Lines{c.error});
    }
}

TEST(AccountTest, ThePasswordNeverReachesTheLog) {
    ScriptedPeer peer;
    peer.Send("200 ready\r\n").ExpectLine().Send("381 more\r\n").ExpectLine().Send("281 Ok\r\n");
    ASSERT_TRUE(peer.Start());
    cSession session(peer);
    ASSERT_TRUE(session.nntp.Connect());
    // The log shows a mask in place of the password; that the real one goes out on the wire is
    // checked in LoginAfterTheGreeting.
    EXPECT_EQ(session.writes, (Lines{"AUTHINFO USER bob", "AUTHINFO PASS ********"}));
}

TEST(AccountTest, ALineBreakInTheAccountIsRefusedBeforeSending) {
    ScriptedPeer peer;
    peer.Send("200 ready\r\n");
    ASSERT_TRUE(peer.Start());
    // Sent as it stands, this name would end the USER command after "bob" and make "GROUP x" a
    // command of its own.
    cSession session(peer, "bob\r\nGROUP x");
    EXPECT_FALSE(session.nntp.Connect());
    session.nntp.Disconnect();
    peer.Finish(2000);
    EXPECT_TRUE(peer.Lines().empty());
}

// A server may ask for the login in answer to any command, also after a
// session went well for a while.
TEST(AccountTest, A480LogsInAndRepeatsTheCommandOnce) {
    ScriptedPeer peer;
    // The script pairs each ExpectLine with the reply that follows it, so a login or a repeat too
    // many or too few would shift the later answers onto the wrong commands.
    peer.Send("200 ready\r\n")
        .ExpectLine()
        .Send("480 Authentication required\r\n") // GROUP
        .ExpectLine()
        .Send("381 more\r\n")
        .ExpectLine()
        .Send("281 Ok\r\n")
        .ExpectLine()
        .Send("211 3 1 3 alt.test\r\n") // GROUP again
        .ExpectLine()
        .Send("480 Authentication required\r\n") // XOVER
        .ExpectLine()
        .Send("381 more\r\n")
        .ExpectLine()
        .Send("281 Ok\r\n")
        .ExpectLine()
        .Send("480 Still no\r\n"); // XOVER again: judged, not repeated
    ASSERT_TRUE(peer.Start());
    cSession session(peer);
    // With an empty user name Connect sends no AUTHINFO, so the first line the peer gets is the
    // GROUP command.
    session.nntp.SetUser(""); // no login at the greeting...
    ASSERT_TRUE(session.nntp.Connect());
    session.nntp.SetUser("bob"); // ...so the first is the 480's
    EXPECT_TRUE(session.nntp.SelectGroup("alt.test"));
    // The 3 comes from the answer to the repeated GROUP, 211 3 1 3: count, low, high, name. The
    // caller sees one successful call and nothing of the login in between.
    EXPECT_EQ(session.nntp.MessageHigh(), 3);
    cPostsArray posts;
    // The login after the first 480 succeeds, yet the repeated command meets a 480 again. That one
    // is final; logging in once more could go on without end.
    EXPECT_FALSE(session.nntp.XOver(1, 3, posts));
    // The two 480 replies that were cured by a login leave no error behind. The text keeps its CR
    // LF here, unlike the refusals at login.
    EXPECT_EQ(session.errors, Lines{"480 Still no\r\n"});
    session.nntp.Disconnect();
    peer.Finish(2000);
    EXPECT_EQ(peer.Lines(), (Lines{"Group alt.test", "AUTHINFO USER bob", "AUTHINFO PASS pa55 word",
                                   "Group alt.test", "XOver 1-3", "AUTHINFO USER bob",
                                   "AUTHINFO PASS pa55 word", "XOver 1-3"}));
}

TEST(AccountTest, A480WithoutAnAccountIsARefusal) {
    ScriptedPeer peer;
    peer.Send("200 ready\r\n").ExpectLine().Send("480 Authentication required\r\n");
    ASSERT_TRUE(peer.Start());
    cSession session(peer, "");
    ASSERT_TRUE(session.nntp.Connect());
    EXPECT_FALSE(session.nntp.SelectGroup("alt.test"));
    // Without a user name there is nothing to log in with, so the 480 goes to OnError as the
    // answer to GROUP, and the connection itself stays open.
    EXPECT_EQ(session.errors, Lines{"480 Authentication required\r\n"});
}

TEST(AccountTest, ATransitGreetingGetsModeReaderAndARefusalIsNoError) {
    struct cCase {
        const char* name;
        std::string capabilities;
        Lines sent;
    };
    const cCase cases[] = {
        {"capabilities ask for it",
         "101 Capability list:\r\nVERSION 2\r\nMODE-READER\r\n.\r\n",
         {"CAPABILITIES", "MODE READER", "Group g"}},
        {"capabilities unknown", "500 What?\r\n", {"CAPABILITIES", "MODE READER", "Group g"}},
        {"already a reader",
         "101 Capability list:\r\nVERSION 2\r\nREADER\r\n.\r\n",
         {"CAPABILITIES", "Group g"}},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer;
        // This greeting makes the client ask for CAPABILITIES before anything else; after the
        // plain "200 ready" of the other tests it does not.
        peer.Send("200 news.example.net InterNetNews server INN 2.7.1 ready (transit mode)\r\n")
            .ExpectLine()
            .Send(c.capabilities);
        // Three expected lines mean that MODE READER is among them, so the peer needs one more
        // answer. It is a refusal, and GROUP must still work after it.
        if (c.sent.size() == 3)
            peer.ExpectLine().Send("502 MODE READER refused\r\n");
        peer.ExpectLine().Send("211 1 1 1 g\r\n");
        ASSERT_TRUE(peer.Start());
        cSession session(peer, "");
        ASSERT_TRUE(session.nntp.Connect());
        EXPECT_TRUE(session.nntp.SelectGroup("g"));
        EXPECT_TRUE(session.errors.empty());
        session.nntp.Disconnect();
        peer.Finish(2000);
        EXPECT_EQ(peer.Lines(), c.sent);
    }
}

} // namespace
