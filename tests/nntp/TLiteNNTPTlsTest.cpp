// The client over TLS: against the private INN's encrypted port, which
// wants an account, and against a TLS front for a scripted peer with
// certificates made for each case.
#include "nntp/TLiteNNTP.h"
#include "support/InnServer.h"
#include "support/ScriptedPeer.h"
#include "support/TempFolder.h"
#include "support/TestCertificates.h"
#include "support/TlsRelay.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Gathers the texts the client reports. The handler keeps a pointer to this object, so it has to
// stay at the same address for as long as the client may report an error.
struct cErrors {
    std::vector<std::string> texts;
    void Attach(TLiteNNTP& nntp) {
        nntp.OnError = [this](TLiteNNTP&, ErrorTypes, const std::string& text) {
            texts.push_back(text);
        };
    }
    // Looks for a part of a text, so a test can name the telling words and leave out what stands
    // around them.
    bool Hold(const std::string& part) const {
        for (const auto& text : texts)
            if (text.find(part) != std::string::npos)
                return true;
        return false;
    }
};

class InnTlsTest : public ::testing::Test {
  protected:
    // GTEST_SKIP returns from here and the test body is then not run, so no test meets a client
    // without a server. TLS port 0 counts as no encrypted port.
    void SetUp() override {
        if (!inn.Configured() || inn.TlsPort() == 0)
            GTEST_SKIP() << InnServer::kSkipMessage;
        errors.Attach(nntp);
        nntp.SetServer("localhost");
        nntp.SetPort(inn.TlsPort());
        nntp.SetUseTls(true);
        // Makes the server's issuer known to the client.
        // AnUnknownIssuerIsRefusedUntilItsFingerprintIsTrusted takes this away again.
        nntp.SetExtraCaFile(inn.TlsCaFile());
        nntp.SetUser(inn.User());
        nntp.SetPassword(inn.Password());
    }
    InnServer inn;
    TLiteNNTP nntp;
    cErrors errors;
};

TEST_F(InnTlsTest, FetchesOverviewsAndArticlesWithAnAccount) {
    const std::string group = inn.UniqueGroupName("tls");
    std::string error;
    ASSERT_TRUE(inn.CreateGroup(group, &error)) << error;
    InnFeeder feeder(inn);
    std::string body;
    // A line is 52 characters plus its number, which makes 166890 bytes in total. A TLS record
    // holds at most 16384, so the body needs at least 11 records.
    for (int i = 0; i < 3000; ++i)
        body += "line " + std::to_string(i) + " of a body long enough for several TLS records\n";
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(feeder.Feed(group, "holiday.jpg (" + std::to_string(i) + "/3)", body))
            << feeder.LastReply();
    ASSERT_TRUE(nntp.Connect()) << (errors.texts.empty() ? "" : errors.texts.back());
    ASSERT_TRUE(nntp.SelectGroup(group));
    cPostsArray posts;
    ASSERT_TRUE(nntp.XOver(nntp.MessageLow(), nntp.MessageHigh(), posts));
    // Has to stop the test on failure, because posts[2] and posts[1] are read below.
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[2].Subject, "holiday.jpg (3/3)");
    std::FILE* file = std::tmpfile();
    ASSERT_TRUE(nntp.Body(posts[1].ArticleNo, file));
    std::fflush(file);
    // The position after writing tells how much was stored. A body that ended with its first
    // record would stop near 16 KiB.
    EXPECT_GT(std::ftell(file), static_cast<long>(body.size()));
    std::fclose(file);
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(InnTlsTest, AWrongPasswordFailsTheConnection) {
    nntp.SetPassword("not the password");
    EXPECT_FALSE(nntp.Connect());
    EXPECT_FALSE(nntp.Connected());
    EXPECT_TRUE(errors.Hold("The server refused the user name or password.")) << errors.texts[0];
}

// Without an account the server answers the first reader command with 480.
TEST_F(InnTlsTest, WithoutAnAccountTheServerRefusesReading) {
    // Without a user Connect still succeeds, and the refusal shows at the first command that
    // reads.
    nntp.SetUser("");
    ASSERT_TRUE(nntp.Connect());
    EXPECT_FALSE(nntp.SelectGroup("local.test"));
    ASSERT_EQ(errors.texts.size(), 1u);
    EXPECT_EQ(errors.texts[0].substr(0, 3), "480");
}

TEST_F(InnTlsTest, AnUnknownIssuerIsRefusedUntilItsFingerprintIsTrusted) {
    // With the extra CA gone the chain can't be verified, but the client keeps the refused
    // fingerprint so that it can be handed back as the trusted one.
    nntp.SetExtraCaFile("");
    EXPECT_FALSE(nntp.Connect());
    EXPECT_TRUE(errors.Hold("its issuer is unknown"));
    EXPECT_EQ(nntp.RefusedFingerprint(), inn.TlsFingerprint());
    nntp.SetTrustedFingerprint(nntp.RefusedFingerprint());
    errors.texts.clear();
    EXPECT_TRUE(nntp.Connect()) << (errors.texts.empty() ? "" : errors.texts.back());
    // A connection that succeeds clears the fingerprint left by the refused attempt.
    EXPECT_EQ(nntp.RefusedFingerprint(), "");
    EXPECT_TRUE(nntp.SelectGroup("local.test"));
}

TEST_F(InnTlsTest, APlainClientOnTheTlsPortFailsInsteadOfHanging) {
    nntp.SetUseTls(false);
    // The server waits for a TLS greeting and the client for a line of text, so the time-out has
    // to end it. The limit of 5 s leaves 3 s of slack.
    nntp.SetTimeOut(2);
    const auto started = Clock::now();
    EXPECT_FALSE(nntp.Connect());
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
}

class RelayTlsTest : public ::testing::Test {
  protected:
    TempFolder folder;
    // Built after folder and destroyed before it, as the declaration order demands: the path must
    // exist first.
    TestCertificates certs{folder.Path()};
};

TEST_F(RelayTlsTest, ACertificateForAnotherHostIsRefusedThenTrustedByFingerprint) {
    const cTestCertificate other = certs.Issue({"news.elsewhere.example"}, {});
    for (const bool trusted : {false, true}) {
        SCOPED_TRACE(trusted ? "trusted" : "first contact");
        ScriptedPeer peer;
        peer.Send("200 ready\r\n").ExpectLine().Send("211 1 1 1 g\r\n");
        ASSERT_TRUE(peer.Start());
        TlsRelay relay(other, peer.Port());
        ASSERT_TRUE(relay.Start());
        TLiteNNTP nntp;
        cErrors errors;
        errors.Attach(nntp);
        nntp.SetServer("localhost");
        nntp.SetPort(relay.Port());
        nntp.SetUseTls(true);
        // Set in both passes, so the issuer is known and the host name is what fails.
        nntp.SetExtraCaFile(certs.CaFile());
        if (trusted)
            nntp.SetTrustedFingerprint(other.Fingerprint);
        EXPECT_EQ(nntp.Connect(), trusted);
        if (trusted) {
            EXPECT_TRUE(nntp.SelectGroup("g"));
        } else {
            EXPECT_TRUE(errors.Hold("issued for another host name than localhost"));
            EXPECT_TRUE(errors.Hold(other.Fingerprint));
            EXPECT_EQ(nntp.RefusedFingerprint(), other.Fingerprint);
        }
    }
}

// The line bound holds under TLS: a reply without CR LF fails the command
// once it passes 1 MiB instead of growing the buffer until the time-out.
TEST_F(RelayTlsTest, A2MiBLineWithoutItsEndFailsClearly) {
    ScriptedPeer peer;
    // Twice the 1 MiB bound, with no line end in it.
    peer.Send("200 ready\r\n").ExpectLine().Send(std::string(2 * 1024 * 1024, 'x'));
    ASSERT_TRUE(peer.Start());
    TlsRelay relay(certs.Issue({"localhost"}, {}), peer.Port());
    ASSERT_TRUE(relay.Start());
    TLiteNNTP nntp;
    cErrors errors;
    errors.Attach(nntp);
    nntp.SetServer("localhost");
    nntp.SetPort(relay.Port());
    nntp.SetUseTls(true);
    nntp.SetExtraCaFile(certs.CaFile());
    ASSERT_TRUE(nntp.Connect());
    EXPECT_FALSE(nntp.SelectGroup("g"));
    // The connection must go too, or the rest of the long line would be taken for the next reply.
    EXPECT_FALSE(nntp.Connected());
    EXPECT_TRUE(errors.Hold("a line longer than 1 MiB")) << errors.texts.back();
}

// A server that takes the connection and never answers the handshake.
TEST_F(RelayTlsTest, StopEndsAStalledHandshakeAtOnce) {
    ScriptedPeer silent;
    ASSERT_TRUE(silent.Start());
    TLiteNNTP nntp;
    nntp.SetServer("127.0.0.1");
    nntp.SetPort(silent.Port());
    nntp.SetUseTls(true);
    // Far above the 2 s checked below, so a pass can't come from the time-out.
    nntp.SetTimeOut(30);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        nntp.SetCancelled(true);
    });
    const auto started = Clock::now();
    // An ASSERT here would leave the test before the join, and destroying a running std::thread
    // ends the program.
    EXPECT_FALSE(nntp.Connect());
    stopper.join();
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
}

} // namespace
