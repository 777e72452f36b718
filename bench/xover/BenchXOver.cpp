// SelectGroup + XOver of a whole group through TLiteNNTP, against a raw
// socket client that sends the same two commands and only counts the bytes
// up to the terminator. Both read 64 KiB at a time and re-arm TCP_QUICKACK
// before each read. Needs the private news server (run.sh starts it).
//
// Also shows what re-arming TCP_QUICKACK is worth for small articles.
#include "nntp/TLiteNNTP.h"
#include "support/InnServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 7;

// Counts only the processor time of the calling thread, so time spent blocked waiting for the
// server is left out. Only the difference between two calls means anything.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Takes its argument by value, so sorting leaves the caller's rounds in their order. The seven
// values of kRounds give index 7 / 2 = 3, the fourth smallest; an even count would give the upper
// of the two middle values. The vector must not be empty.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Ends the whole process, so a caller can rely on its check having held once it gets past the
// call.
[[noreturn]] void Fail(const std::string& text) {
    std::fprintf(stderr, "bench xover: %s\n", text.c_str());
    std::exit(1);
}

// The peer of the comparison: it sends one command at a time and waits for the reply. pending_
// holds bytes that arrived behind the last line read, so a reply may start there before anything
// more is received.
class cRawClient {
  public:
    explicit cRawClient(const InnServer& inn) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(inn.Port()));
        inet_pton(AF_INET, inn.Host().c_str(), &address.sin_addr);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            Fail("raw connect failed");
        // An NNTP server speaks first. Its greeting has to be consumed here, or each later
        // ReadLine would take the reply before the one it is meant for.
        ReadLine();
    }
    ~cRawClient() { close(fd_); }

    // Returns the bytes of the XOVER reply after its status line.
    size_t GroupAndXOver(const std::string& group, int32_t low, int32_t high) {
        Send("GROUP " + group + "\r\n");
        ReadLine();
        Send("XOVER " + std::to_string(low) + "-" + std::to_string(high) + "\r\n");
        ReadLine();
        // The read that brought the status line may have brought the start of the overview too.
        // Those bytes belong to the count, and their last five seed the search for the terminator.
        size_t bytes = pending_.size();
        std::string tail = pending_.substr(pending_.size() > 5 ? pending_.size() - 5 : 0);
        // The terminator can be split between two reads, so five bytes are carried over: a tail
        // ending in CR LF and a dot matches once the next read begins with CR LF.
        while (tail.size() < 5 || tail.compare(tail.size() - 5, 5, "\r\n.\r\n") != 0) {
            ssize_t n = Receive();
            bytes += static_cast<size_t>(n);
            tail.append(buffer_.data(), static_cast<size_t>(n));
            if (tail.size() > 5)
                tail.erase(0, tail.size() - 5);
        }
        // What was left here has been counted; kept, it would be taken for the status line of the
        // next GROUP.
        pending_.clear();
        return bytes;
    }

  private:
    void Send(const std::string& text) {
        // MSG_NOSIGNAL turns a connection the server has closed into an error return instead of a
        // SIGPIPE that would kill the process without a message.
        if (send(fd_, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
            Fail("raw send failed");
    }
    ssize_t Receive() {
        int one = 1;
        // The option is not permanent: the kernel may fall back to delayed acknowledgements by
        // itself, so setting it once after connect would not do.
        setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        ssize_t n = recv(fd_, buffer_.data(), buffer_.size(), 0);
        // Zero is an orderly close and a negative value an error; both end the run, so callers may
        // cast the result to size_t.
        if (n <= 0)
            Fail("raw connection closed");
        return n;
    }
    void ReadLine() {
        size_t end;
        // The search covers all of pending_ again after each read, so a CR LF split between two
        // reads is still found.
        while ((end = pending_.find("\r\n")) == std::string::npos)
            pending_.append(buffer_.data(), static_cast<size_t>(Receive()));
        pending_.erase(0, end + 2);
    }

    int fd_ = -1;
    std::vector<char> buffer_ = std::vector<char>(64 * 1024);
    std::string pending_;
};

void Connect(TLiteNNTP& nntp, const InnServer& inn) {
    // Set before Connect, so that an error while connecting already ends the run with its own
    // text. The checks of return values cover a failure that comes without this callback.
    nntp.OnError = [](TLiteNNTP&, ErrorTypes, const std::string& text) { Fail(text); };
    nntp.SetServer(inn.Host());
    nntp.SetPort(inn.Port());
    if (!nntp.Connect())
        Fail("connect failed");
}

// Small articles fetched one after the other, waiting for each reply.
double ArticlesPerSecond(const InnServer& inn, const std::string& group, int count, bool quickAck) {
    TLiteNNTP nntp;
    Connect(nntp, inn);
    nntp.SetQuickAck(quickAck);
    if (!nntp.SelectGroup(group))
        Fail("GROUP failed");
    // The bodies go to the null device, which keeps disk speed out of the figure.
    std::FILE* sink = std::fopen("/dev/null", "wb");
    const auto start = Clock::now();
    for (int32_t n = 1; n <= count; ++n)
        if (!nntp.Body(n, sink))
            Fail("ARTICLE failed");
    const double seconds = Seconds(start);
    std::fclose(sink);
    return count / seconds;
}

} // namespace

int main(int argc, char** argv) {
    const int articles = argc > 1 ? std::atoi(argv[1]) : 100000;
    InnServer inn;
    if (!inn.Configured())
        Fail(InnServer::kSkipMessage);
    const std::string group = "hz.bench.xover";
    const std::string small = "hz.bench.small";
    std::string error;
    if (!inn.CreateGroup(group, &error) || !inn.CreateGroup(small, &error))
        Fail("newgroup: " + error);

    auto start = Clock::now();
    // The small group gets 100 articles because the longest run below fetches numbers 1 to 100
    // from it.
    for (const auto& [name, count] : {std::pair{group, articles}, std::pair{small, 100}})
        if (const std::string failure = FeedSmallArticles(inn, name, count); !failure.empty())
            Fail("feeding: " + failure);
    std::printf("fed %d articles in %.1f s\n", articles + 100, Seconds(start));

    TLiteNNTP nntp;
    Connect(nntp, inn);
    cRawClient raw(inn);
    // Each connection has its own server process, which maps the overview
    // data on its first XOVER: one untimed round for both.
    const size_t bytes = raw.GroupAndXOver(group, 1, articles);
    std::printf("overview reply: %.1f MB\n", bytes / 1e6);
    {
        cPostsArray posts;
        if (!nntp.SelectGroup(group) || !nntp.XOver(1, articles, posts))
            Fail("XOVER failed");
    }

    std::vector<double> ours, peer;
    auto timeRaw = [&] {
        const auto from = Clock::now();
        raw.GroupAndXOver(group, 1, articles);
        peer.push_back(Seconds(from));
    };
    double ourCpu = 0;
    auto timeOurs = [&] {
        const auto from = Clock::now();
        const double cpuFrom = ThreadCpuSeconds();
        // Selecting comes first, as the total and the low and high numbers used below are those of
        // the selected group. It is timed because the raw client's GROUP is timed as well.
        if (!nntp.SelectGroup(group))
            Fail("GROUP failed");
        cPostsArray posts(static_cast<size_t>(nntp.TotalMessages()));
        if (!nntp.XOver(nntp.MessageLow(), nntp.MessageHigh(), posts))
            Fail("XOVER failed");
        ours.push_back(Seconds(from));
        // Overwritten in each round, so the line printed after a round shows that round's
        // processor time.
        ourCpu = ThreadCpuSeconds() - cpuFrom;
        // Checked after the clock has been read, so the check costs no measured time. Without it a
        // reply cut short would pass for a fast one.
        if (posts.size() != static_cast<size_t>(articles) ||
            posts.back().ArticleNo != nntp.MessageHigh())
            Fail("XOVER stored " + std::to_string(posts.size()) + " records");
    };
    // The order alternates so that neither side always follows the other.
    for (int round = 1; round <= kRounds; ++round) {
        // Odd rounds start with the raw client and even ones with ours: of seven rounds, four
        // begin raw and three begin ours.
        if (round % 2) {
            timeRaw();
            timeOurs();
        } else {
            timeOurs();
            timeRaw();
        }
        std::printf("round %d: ours %.3f s (client CPU %.3f s), peer %.3f s\n", round, ours.back(),
                    ourCpu, peer.back());
    }

    // Both results are rates, so 100 and 20 articles can be compared; the run without re-arming is
    // kept shorter because delayed acknowledgements can hold up each small reply.
    const double withQuickAck = ArticlesPerSecond(inn, small, 100, true);
    const double withoutQuickAck = ArticlesPerSecond(inn, small, 20, false);
    std::printf("small articles one by one: %.0f/s with TCP_QUICKACK re-armed, %.0f/s without\n",
                withQuickAck, withoutQuickAck);

    // A ratio above 1 means ours is slower: 0.60 s against 0.50 s prints 1.20.
    const double ourMedian = Median(ours), peerMedian = Median(peer);
    std::printf("xover: ours %.3f s, peer %.3f s, ratio %.2f\n", ourMedian, peerMedian,
                ourMedian / peerMedian);
    return 0;
}
