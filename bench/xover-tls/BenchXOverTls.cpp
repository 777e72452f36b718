// XOver of a whole group through TLiteNNTP over TLS with an account, against
// a raw OpenSSL reader that logs in, sends the same commands and only counts
// the bytes up to the terminator. Both read 64 KiB at a time and re-arm
// TCP_QUICKACK before each read from the socket. Then ARTICLE throughput of
// 1 MB articles over TLS and over the plain port. Needs the private news
// server (run.sh starts it).
#include "nntp/TLiteNNTP.h"
#include "support/InnServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Fills two groups on the news server, one with many small articles and one with a few large ones,
// then measures over connections that stay open between rounds. Both overview readers do an
// untimed round first and then take turns, each adding one time per round to its own list. The
// article rates come afterwards from new connections, one per transport. Any failure ends the
// program through Fail, so the figures printed at the end come from complete rounds.
constexpr int kRounds = 7;
constexpr int kBigArticles = 40;

// Takes a copy because it sorts. Seven values give index 3, the true middle; the list must not be
// empty.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Never returns, so callers need no error path. std::exit doesn't run the destructors of objects
// on the stack.
[[noreturn]] void Fail(const std::string& text) {
    std::fprintf(stderr, "bench xover-tls: %s\n", text.c_str());
    std::exit(1);
}

// The smallest reader that can: blocking socket, TLS with the server's CA,
// AUTHINFO, then GROUP and XOVER.
class cRawTlsClient {
  public:
    // Leaves the connection logged in with the greeting and login replies consumed, so the next
    // line read belongs to the next command.
    explicit cRawTlsClient(const InnServer& inn) {
        context_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
        // With peer verification on, the handshake fails unless the certificate chains to the CA
        // loaded below.
        SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
        if (SSL_CTX_load_verify_locations(context_, inn.TlsCaFile().c_str(), nullptr) != 1)
            Fail("raw: CA not loaded");
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(inn.TlsPort()));
        // inet_pton accepts only a numeric IPv4 address, so the host can't be a name here.
        inet_pton(AF_INET, inn.Host().c_str(), &address.sin_addr);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            Fail("raw connect failed");
        ssl_ = SSL_new(context_);
        SSL_set_fd(ssl_, fd_);
        // The connection goes to an address, but the certificate is checked against this name,
        // which is also sent as SNI. Both must be set before SSL_connect.
        SSL_set1_host(ssl_, "localhost");
        SSL_set_tlsext_host_name(ssl_, "localhost");
        if (SSL_connect(ssl_) != 1)
            Fail("raw handshake failed");
        // Takes the server's greeting; left unread, it would be mistaken for the reply to the
        // first command.
        ReadLine();
        Command("AUTHINFO USER " + inn.User());
        // rfind with position 0 tests only the start of the reply: 281 is the code for an accepted
        // login.
        if (Command("AUTHINFO PASS " + inn.Password()).rfind("281", 0) != 0)
            Fail("raw login refused");
    }
    ~cRawTlsClient() {
        // SSL_set_fd leaves ownership of the socket with the caller, so freeing the session
        // doesn't close it.
        SSL_free(ssl_);
        SSL_CTX_free(context_);
        close(fd_);
    }

    // Returns the bytes of the XOVER reply after its status line.
    size_t GroupAndXOver(const std::string& group, int64_t low, int64_t high) {
        Command("GROUP " + group);
        Command("XOVER " + std::to_string(low) + "-" + std::to_string(high));
        // The read that brought the status line may have brought the start of the data too; those
        // bytes are already in pending_ and must be counted.
        size_t bytes = pending_.size();
        std::string tail = pending_.substr(pending_.size() > 5 ? pending_.size() - 5 : 0);
        // tail keeps the last five bytes seen, so a terminator split between reads is still found:
        // one read may end in "\r\n." and the next bring "\r\n". The count includes the
        // terminator.
        while (tail.size() < 5 || tail.compare(tail.size() - 5, 5, "\r\n.\r\n") != 0) {
            const size_t n = Receive();
            bytes += n;
            tail.append(buffer_.data(), n);
            if (tail.size() > 5)
                tail.erase(0, tail.size() - 5);
        }
        // These bytes were counted above; kept, they would be read as the status line of the next
        // command.
        pending_.clear();
        return bytes;
    }

  private:
    // Sends one command and returns the first line of its reply without CRLF. Further lines of a
    // multi-line reply are left for the caller.
    std::string Command(const std::string& text) {
        const std::string line = text + "\r\n";
        if (SSL_write(ssl_, line.data(), static_cast<int>(line.size())) <= 0)
            Fail("raw send failed");
        return ReadLine();
    }
    // Replaces the contents of buffer_ and returns how many bytes are valid, at least 1. The
    // caller must use them before the next call.
    size_t Receive() {
        // Decrypted bytes still waiting in the session are returned without touching the socket,
        // so the option is set only when a socket read is due. Linux may drop quick-ACK mode by
        // itself, hence the repetition.
        if (SSL_pending(ssl_) == 0) {
            int one = 1;
            setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        }
        const int n = SSL_read(ssl_, buffer_.data(), static_cast<int>(buffer_.size()));
        if (n <= 0)
            Fail("raw connection closed");
        return static_cast<size_t>(n);
    }
    // Reads until a full line is there and keeps whatever follows it in pending_ for the next
    // reader.
    std::string ReadLine() {
        size_t end;
        // buffer_ is never resized, so its data pointer stays valid whichever argument of append
        // is evaluated first.
        while ((end = pending_.find("\r\n")) == std::string::npos)
            pending_.append(buffer_.data(), Receive());
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 2);
        return line;
    }

    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    int fd_ = -1;
    std::vector<char> buffer_ = std::vector<char>(64 * 1024);
    // Bytes received but not yet consumed, in order; GroupAndXOver starts with them before it
    // reads more.
    std::string pending_;
};

// Sets everything up before connecting. The error handler ends the program, so an error reported
// later in a benchmark stops it as well. Only the TLS connection gets an account and a trusted
// fingerprint.
void Connect(TLiteNNTP& nntp, const InnServer& inn, bool tls) {
    nntp.OnError = [](TLiteNNTP&, ErrorTypes, const std::string& text) { Fail(text); };
    nntp.SetServer(inn.Host());
    nntp.SetPort(tls ? inn.TlsPort() : inn.Port());
    if (tls) {
        nntp.SetUseTls(true);
        nntp.SetTrustedFingerprint(inn.TlsFingerprint());
        nntp.SetUser(inn.User());
        nntp.SetPassword(inn.Password());
    }
    if (!nntp.Connect())
        Fail("connect failed");
}

void FeedBigArticles(const InnServer& inn, const std::string& group) {
    std::string body;
    // Lines of 62 bytes are added until the limit is reached: 16,130 lines, 1,000,060 bytes.
    while (body.size() < 1'000'000)
        body += std::string(61, 'M') + "\n";
    InnFeeder feeder(inn);
    for (int i = 0; i < kBigArticles; ++i)
        if (!feeder.Feed(group, "big " + std::to_string(i), body))
            Fail("feeding: " + feeder.LastReply());
}

// MB/s of the bodies of every article of group, one after the other.
double ArticleMBPerSecond(const InnServer& inn, const std::string& group, bool tls) {
    TLiteNNTP nntp;
    Connect(nntp, inn, tls);
    if (!nntp.SelectGroup(group))
        Fail("GROUP failed");
    std::vector<double> rates;
    for (int round = 0; round < 3; ++round) {
        int64_t bytes = 0;
        // Each call replaces the value instead of adding to it, so after an article bytes holds
        // the last progress figure, which is then added to total.
        nntp.OnBodyProgress = [&bytes](TLiteNNTP&, int64_t received) { bytes = received; };
        int64_t total = 0;
        // Writing to /dev/null keeps disk speed out of the rate.
        std::FILE* sink = std::fopen("/dev/null", "wb");
        const auto start = Clock::now();
        for (int64_t n = nntp.MessageLow(); n <= nntp.MessageHigh(); ++n) {
            // Reset so that an article without a progress call can't count the previous one's
            // bytes again.
            bytes = 0;
            if (!nntp.Body(n, sink))
                Fail("ARTICLE failed");
            total += bytes;
        }
        // 40 MB in 0.5 s gives 80 MB/s, with a megabyte of 1,000,000 bytes.
        rates.push_back(total / 1e6 / Seconds(start));
        std::fclose(sink);
    }
    return Median(rates);
}

} // namespace

int main(int argc, char** argv) {
    const int articles = argc > 1 ? std::atoi(argv[1]) : 100000;
    InnServer inn;
    if (!inn.Configured() || inn.TlsPort() == 0)
        Fail(InnServer::kSkipMessage);
    const std::string group = "hz.bench.xover";
    const std::string big = "hz.bench.big";
    std::string error;
    // The second group is tried only if the first succeeded, so error holds the text of the call
    // that failed.
    if (!inn.CreateGroup(group, &error) || !inn.CreateGroup(big, &error))
        Fail("newgroup: " + error);

    const auto start = Clock::now();
    if (const std::string failure = FeedSmallArticles(inn, group, articles); !failure.empty())
        Fail("feeding: " + failure);
    FeedBigArticles(inn, big);
    std::printf("fed %d small and %d 1 MB articles in %.1f s\n", articles, kBigArticles,
                Seconds(start));

    TLiteNNTP nntp;
    Connect(nntp, inn, true);
    cRawTlsClient raw(inn);
    // Each connection has its own server process, which maps the overview
    // data on its first XOVER: one untimed round for both.
    const size_t bytes = raw.GroupAndXOver(group, 1, articles);
    std::printf("overview reply: %.1f MB\n", bytes / 1e6);
    {
        // The block releases these records before the timed rounds begin.
        cPostsArray posts;
        if (!nntp.SelectGroup(group) || !nntp.XOver(1, articles, posts))
            Fail("XOVER failed");
    }
    std::vector<double> ours, peer;
    // GROUP is part of the time on both sides, as GroupAndXOver sends it too.
    auto timeRaw = [&] {
        const auto from = Clock::now();
        raw.GroupAndXOver(group, 1, articles);
        peer.push_back(Seconds(from));
    };
    auto timeOurs = [&] {
        const auto from = Clock::now();
        if (!nntp.SelectGroup(group))
            Fail("GROUP failed");
        // Sized from the group's count before the call; this allocation is inside our measured
        // time.
        cPostsArray posts(static_cast<size_t>(nntp.TotalMessages()));
        if (!nntp.XOver(nntp.MessageLow(), nntp.MessageHigh(), posts))
            Fail("XOVER failed");
        ours.push_back(Seconds(from));
        // Checked after the time is taken; a round that stored too few or too many records must
        // not count as a fast one.
        if (posts.size() != static_cast<size_t>(articles))
            Fail("XOVER stored " + std::to_string(posts.size()) + " records");
    };
    // The order alternates so that neither side always follows the other.
    for (int round = 1; round <= kRounds; ++round) {
        // Of seven rounds the raw reader goes first in four, the odd ones, and ours in three.
        if (round % 2) {
            timeRaw();
            timeOurs();
        } else {
            timeOurs();
            timeRaw();
        }
        std::printf("round %d: ours %.3f s, peer %.3f s\n", round, ours.back(), peer.back());
    }

    // Both rates read the same articles, so they differ in transport and login but not in content.
    const double tlsRate = ArticleMBPerSecond(inn, big, true);
    const double plainRate = ArticleMBPerSecond(inn, big, false);
    std::printf("ARTICLE of %d x 1 MB: %.0f MB/s over TLS, %.0f MB/s plain\n", kBigArticles,
                tlsRate, plainRate);

    // With medians of 0.6 s for ours and 0.5 s for the peer, the ratio printed is 1.20.
    const double ourMedian = Median(ours), peerMedian = Median(peer);
    std::printf("xover-tls: ours %.3f s, peer %.3f s, ratio %.2f\n", ourMedian, peerMedian,
                ourMedian / peerMedian);
    return 0;
}
