/*
 * Drives the TLS transport directly on a loopback socket, without the NNTP client above it. Most
 * tests start a scripted plain peer, put a relay with a chosen certificate in front of it and pass
 * a connected socket to Start, whose result tells how the handshake ended. The order matters: the
 * relay needs the peer's port, and the socket needs the relay's. Once Start reports Ready, lines
 * are read with ReceiveLine. The handshake tests leave out the relay, so that the peer stays
 * silent or answers in plain text.
 */
#include "nntp/TTlsTransport.h"

#include "nntp/TlsCertificate.h"
#include "support/ScriptedPeer.h"
#include "support/TempFolder.h"
#include "support/TestCertificates.h"
#include "support/TlsRelay.h"

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A non-blocking socket connected to 127.0.0.1:port.
int ConnectLoopback(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // The socket is still blocking here, so connect returns with the connection made or failed. On
    // a non-blocking one it could return early with EINPROGRESS and be taken for a failure.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    // Reads the flags first and adds to them, so the others stay set.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// The first line the transport delivers, waiting on the socket as needed.
std::string ReceiveLine(TTlsTransport& tls) {
    std::string text;
    char buffer[256];
    // One Receive may bring just a part of a line, so the pieces are joined until CR LF turns up,
    // even when it is split between two of them.
    while (text.find("\r\n") == std::string::npos) {
        const cTransportIo io = tls.Receive(buffer, sizeof buffer);
        if (io.Status == TransportIo::Done) {
            text.append(buffer, io.Bytes);
        } else if (io.Status == TransportIo::WantRead || io.Status == TransportIo::WantWrite) {
            // Waits in the direction the transport asks for. TLS may need to write before it can
            // go on reading, and waiting for input would then stall.
            pollfd p{tls.Fd(),
                     static_cast<short>(io.Status == TransportIo::WantRead ? POLLIN : POLLOUT), 0};
            // After 5 s without an event the mark makes the caller's comparison fail and shows
            // what had arrived so far.
            if (poll(&p, 1, 5000) <= 0)
                return text + "<stalled>";
        } else {
            return text + "<" + tls.LastError() + ">";
        }
    }
    // Whatever follows the first CR LF is dropped. The scripts here send one line and then wait
    // for the client, so no second line is lost.
    return text.substr(0, text.find("\r\n"));
}

class TlsTransportTest : public ::testing::Test {
  protected:
    TempFolder folder;
    TestCertificates certs{folder.Path()};
};

TEST_F(TlsTransportTest, JudgesTheServerCertificate) {
    const auto good = certs.Issue({"localhost"}, {"127.0.0.1"});
    const auto otherHost = certs.Issue({"news.elsewhere.example"}, {});
    // Both ends of the validity lie in the past, while names and issuer match those of the good
    // certificate, so the date alone is at fault.
    const auto expired = certs.Issue({"localhost"}, {"127.0.0.1"}, -10, -1);
    const auto selfSigned = certs.Issue({"localhost"}, {}, -1, 30, true);
    struct cCase {
        const char* name;
        // A reference, so the certificates above must outlive the table.
        const cTestCertificate& certificate;
        std::string host;
        bool trustCa;
        // Empty where no certificate is trusted by fingerprint.
        std::string trusted; // fingerprint
        bool ready;
        std::string problem; // part of the refusal
    };
    // A trusted fingerprint takes the place of the chain and name checks in both directions: it
    // lets in another host's certificate, and in the last row it shuts out the very one that
    // passes in the first row.
    const cCase cases[] = {
        {"chain and name", good, "localhost", true, "", true, ""},
        {"chain and address", good, "127.0.0.1", true, "", true, ""},
        {"issuer unknown to the system", good, "localhost", false, "", false,
         "its issuer is unknown"},
        {"another host name", otherHost, "localhost", true, "", false,
         "it was issued for another host name than localhost"},
        {"expired", expired, "localhost", true, "", false, "it has expired"},
        {"self-signed", selfSigned, "localhost", true, "", false, "its issuer is unknown"},
        {"trusted by fingerprint despite the name", otherHost, "localhost", false,
         otherHost.Fingerprint, true, ""},
        {"trusted fingerprint in another spelling", selfSigned, "localhost", false,
         "  " + selfSigned.Fingerprint + " ", true, ""},
        {"a good chain but not the trusted one", good, "localhost", true, otherHost.Fingerprint,
         false, "not the certificate trusted for this server"},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer;
        peer.Send("200 welcome\r\n");
        ASSERT_TRUE(peer.Start());
        TlsRelay relay(c.certificate, peer.Port());
        ASSERT_TRUE(relay.Start());
        TTlsTransport tls({c.trusted, c.trustCa ? certs.CaFile() : ""});
        const auto result = tls.Start(ConnectLoopback(relay.Port()), c.host, 5000, nullptr);
        if (c.ready) {
            ASSERT_EQ(result, TTlsTransport::StartResult::Ready) << tls.LastError();
            // Reading the greeting proves that the tunnel carries data, beyond the handshake
            // having succeeded.
            EXPECT_EQ(ReceiveLine(tls), "200 welcome");
        } else {
            ASSERT_EQ(result, TTlsTransport::StartResult::Refused) << tls.LastError();
            EXPECT_NE(tls.LastError().find(c.problem), std::string::npos) << tls.LastError();
            EXPECT_EQ(tls.RefusedFingerprint(), c.certificate.Fingerprint);
            EXPECT_NE(tls.LastError().find(c.certificate.Fingerprint), std::string::npos);
            // After a refusal the transport holds no socket any more.
            EXPECT_EQ(tls.Fd(), -1);
        }
    }
}

TEST_F(TlsTransportTest, SendsAndReceivesThroughTheTunnel) {
    ScriptedPeer peer;
    peer.Send("200 hello\r\n").ExpectLine().Send("211 1 1 1 g\r\n");
    ASSERT_TRUE(peer.Start());
    TlsRelay relay(certs.Issue({"localhost"}, {}), peer.Port());
    ASSERT_TRUE(relay.Start());
    TTlsTransport tls({"", certs.CaFile()});
    ASSERT_EQ(tls.Start(ConnectLoopback(relay.Port()), "localhost", 5000, nullptr),
              TTlsTransport::StartResult::Ready);
    EXPECT_EQ(ReceiveLine(tls), "200 hello");
    const std::string command = "GROUP g\r\n";
    // The 9 bytes fit easily into the empty send buffer of a new connection, so Done is expected
    // at once, without a wait for WantWrite.
    EXPECT_EQ(tls.Send(command.data(), command.size()).Status, TransportIo::Done);
    EXPECT_EQ(ReceiveLine(tls), "211 1 1 1 g");
    EXPECT_EQ(peer.Lines(), std::vector<std::string>{"GROUP g"});
}

// A server that accepts the connection and never answers the handshake.
TEST_F(TlsTransportTest, HandshakeEndsOnStopAndOnTimeOut) {
    using Clock = std::chrono::steady_clock;
    {
        ScriptedPeer silent;
        ASSERT_TRUE(silent.Start());
        // Written by the stopper thread while Start reads it, hence atomic.
        std::atomic<bool> stop{false};
        TTlsTransport tls({});
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            stop = true;
        });
        const auto started = Clock::now();
        // EXPECT, so that the join below runs on failure too. The 30 s time-out is well past the 2
        // s limit, which leaves the stop flag as the cause.
        EXPECT_EQ(tls.Start(ConnectLoopback(silent.Port()), "localhost", 30000, &stop),
                  TTlsTransport::StartResult::Interrupted);
        stopper.join();
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
    }
    {
        ScriptedPeer silent;
        ASSERT_TRUE(silent.Start());
        TTlsTransport tls({});
        const auto started = Clock::now();
        // With no stop flag, just the 300 ms time-out can end the wait.
        EXPECT_EQ(tls.Start(ConnectLoopback(silent.Port()), "localhost", 300, nullptr),
                  TTlsTransport::StartResult::TimedOut);
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
    }
}

// A plain server answers the handshake with NNTP text.
TEST_F(TlsTransportTest, PlainServerFailsTheHandshake) {
    ScriptedPeer plain;
    // The first byte is the character 2, value 50, where a TLS handshake record starts with 22.
    // The result is Failed and not Refused, as no certificate was there to judge.
    plain.Send("200 plain text here\r\n");
    ASSERT_TRUE(plain.Start());
    TTlsTransport tls({});
    EXPECT_EQ(tls.Start(ConnectLoopback(plain.Port()), "localhost", 5000, nullptr),
              TTlsTransport::StartResult::Failed);
    EXPECT_NE(tls.LastError().find("TLS handshake failed"), std::string::npos) << tls.LastError();
}

TEST(TlsCertificateText, FingerprintsAreNormalised) {
    // The normal form: 32 bytes as upper-case pairs joined by colons, 95 characters.
    const std::string stored =
        "AB:01:23:45:67:89:AB:CD:EF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:01:02:03:04:"
        "05:06:07";
    EXPECT_EQ(NormalizeFingerprint(stored), stored);
    // Lower case, missing colons and blanks at the ends are put right.
    EXPECT_EQ(
        NormalizeFingerprint(" ab0123456789abcdef00112233445566778899aabbccddeeff01020304050607 "),
        stored);
    // Wrong lengths give no value: 2 bytes here, 33 in the next check. The last one has the right
    // length but begins with characters that aren't hex digits.
    EXPECT_EQ(NormalizeFingerprint("AB:01"), std::nullopt);
    EXPECT_EQ(NormalizeFingerprint(stored + ":08"), std::nullopt);
    EXPECT_EQ(NormalizeFingerprint("zz" + stored.substr(2)), std::nullopt);
}

} // namespace
