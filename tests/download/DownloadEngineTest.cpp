// The download engine's several connections: against the private news
// server (pipelined, byte-equal to one connection; a server refusing
// connections past a limit; a stop with every connection busy) and against
// a scripted peer that drops a connection in the middle of an article.
#include "TDownloadRecorder.h"
#include "download/TDownloadThread.h"
#include "download/TRateLimit.h"
#include "store/TServerStore.h"
#include "support/InnServer.h"
#include "support/ScriptedPeer.h"
#include "support/TempFolder.h"
#include "support/TestBytes.h"
#include "support/YEncFixtures.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> FolderFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A front for the news server that lets limit connections through and
// greets every later one with "502 too many connections", as providers do
// when an account's connections are used up.
class ConnectionLimiter {
  public:
    ConnectionLimiter(uint16_t backendPort, int limit) : backendPort_(backendPort), limit_(limit) {}
    ~ConnectionLimiter() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        for (std::thread& relay : relays_) {
            relay.join();
        }
        if (listenFd_ >= 0) {
            close(listenFd_);
        }
    }

    bool Start() {
        listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(listenFd_, 16) != 0 ||
            getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            return false;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Accept(); });
        return true;
    }
    uint16_t Port() const { return port_; }
    int Accepted() const { return accepted_.load(); }

  private:
    static bool Readable(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, ms) > 0;
    }

    void Accept() {
        while (!stop_) {
            if (!Readable(listenFd_, 20)) {
                continue;
            }
            const int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            if (++accepted_ > limit_) {
                const std::string refusal = "502 too many connections\r\n";
                send(client, refusal.data(), refusal.size(), MSG_NOSIGNAL);
                close(client);
                continue;
            }
            relays_.emplace_back([this, client] { Relay(client); });
        }
    }

    void Relay(int client) {
        const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(backendPort_);
        if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            char buffer[65536];
            pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            while (!stop_ && poll(fds, 2, 20) >= 0) {
                bool open = true;
                for (int i = 0; i < 2 && open; ++i) {
                    if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                        const ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, 0);
                        open = n > 0 && send(fds[1 - i].fd, buffer, static_cast<size_t>(n),
                                             MSG_NOSIGNAL) == n;
                    }
                }
                if (!open) {
                    break;
                }
            }
        }
        close(server);
        close(client);
    }

    uint16_t backendPort_;
    int limit_;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
    std::vector<std::thread> relays_;
};

class DownloadEngineInn : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!inn_.Configured()) {
            GTEST_SKIP() << InnServer::kSkipMessage;
        }
        fs::create_directory(store_.WorkFolder());
        const cStoreResult created =
            store_.CreateServer("test", inn_.Host(), std::to_string(inn_.Port()));
        ASSERT_TRUE(created) << created.message;
    }

    cNodeInfo PostUU(const std::string& group, const std::string& name, const std::string& data,
                     int parts) {
        EXPECT_TRUE(PostUuencodedBinary(feeder_, group, name, data, parts)) << feeder_.LastReply();
        return Numbers(group, static_cast<int64_t>(data.size()) * 4 / 3 + 600 * parts, parts);
    }
    cNodeInfo PostYEnc(const std::string& group, const std::string& name, const std::string& data,
                       int parts) {
        EXPECT_TRUE(PostYEncodedBinary(feeder_, group, name, data, parts)) << feeder_.LastReply();
        return Numbers(group, static_cast<int64_t>(data.size()) * 102 / 100 + 200 * parts, parts);
    }
    cNodeInfo Numbers(const std::string& group, int64_t size, int parts) {
        cNodeInfo info;
        info.DateTime = 45000.5;
        info.TotalSize = size;
        for (int k = 0; k < parts; ++k) {
            info.ArticleNumbers.push_back(++fed_[group]);
        }
        return info;
    }
    std::string NewFolder(const std::string& name) {
        const std::string folder = folder_ / (name + "/");
        fs::create_directories(folder);
        return folder;
    }

    InnServer inn_;
    InnFeeder feeder_{inn_};
    std::map<std::string, int32_t> fed_;
    TempFolder folder_;
    TServerStore store_{folder_ / "NewsDB/"};
};

} // namespace

// UU and yEnc binaries, two of each, fetched over 4 pipelined connections
// (the connections run ahead into the next binary) and over one: the same
// files, byte for byte, and nothing else left in either folder.
TEST_F(DownloadEngineInn, FourConnectionsGiveWhatOneGives) {
    const std::string group = inn_.UniqueGroupName("dl-engine");
    ASSERT_TRUE(inn_.CreateGroup(group));
    struct cBinary {
        std::string name, subject, data;
        cNodeInfo info;
    };
    std::vector<cBinary> binaries;
    const std::string uu1 = RandomBytes(45 * 3000 + 7, 41), uu2 = RandomBytes(60000, 42);
    const std::string y1 = RandomBytes(400000, 43), y2 = RandomBytes(90001, 44);
    binaries.push_back({"a.bin", "a.bin (1/13)", uu1, PostUU(group, "a.bin", uu1, 13)});
    binaries.push_back({"b.bin", "\"b.bin\" yEnc (1/16)", y1, PostYEnc(group, "b.bin", y1, 16)});
    binaries.push_back({"c.bin", "c.bin (1/5)", uu2, PostUU(group, "c.bin", uu2, 5)});
    binaries.push_back({"d.bin", "\"d.bin\" yEnc (1/7)", y2, PostYEnc(group, "d.bin", y2, 7)});

    std::vector<std::string> folders;
    for (int connections : {4, 1}) {
        SCOPED_TRACE(connections);
        const std::string folder = NewFolder("c" + std::to_string(connections));
        folders.push_back(folder);
        TDownloadRecorder window;
        for (const cBinary& b : binaries) {
            window.Queue(group, b.subject, b.info);
        }
        TDownloadThread worker("test", store_, folder, window);
        worker.SetConnections(connections);
        window.SetWorker(&worker);
        RunToEnd(worker);
        EXPECT_EQ(window.EventsStartingWith("report:"), std::vector<std::string>{});
        EXPECT_EQ(FolderFiles(folder),
                  (std::vector<std::string>{"a.bin", "b.bin", "c.bin", "d.bin"}));
        for (const cBinary& b : binaries) {
            EXPECT_TRUE(TempFolder::ReadFile(folder + b.name) == b.data) << b.name;
        }
        // Rows leave the queue in order, each after the one before it.
        EXPECT_EQ(window.EventsStartingWith("remove:"),
                  (std::vector<std::string>{binaries[0].subject, binaries[1].subject,
                                            binaries[2].subject, binaries[3].subject}));
        EXPECT_LE(worker.PeakConnections(), connections);
        EXPECT_TRUE(worker.QueueFinished());
    }
}

// A server that lets two connections in and refuses the others with 502:
// the run goes on with two, without an error. The connections beyond the
// first open on threads of their own, and only while parts are left to
// take, so how many reach the server depends on timing: at least one must
// have been refused. With many more parts than two pipelines hold, all of
// them nearly always come.
TEST_F(DownloadEngineInn, TooManyConnectionsLowersTheCount) {
    const std::string group = inn_.UniqueGroupName("dl-limit");
    ASSERT_TRUE(inn_.CreateGroup(group));
    const std::string data = RandomBytes(3000000, 45);
    const cNodeInfo info = PostYEnc(group, "limit.bin", data, 60);
    ConnectionLimiter limiter(static_cast<uint16_t>(inn_.Port()), 2);
    ASSERT_TRUE(limiter.Start());
    ASSERT_TRUE(store_.CreateServer("limited", inn_.Host(), std::to_string(limiter.Port())));
    const std::string folder = NewFolder("limit");
    TDownloadRecorder window;
    window.Queue(group, "\"limit.bin\" yEnc (1/60)", info);
    TDownloadThread worker("limited", store_, folder, window);
    worker.SetConnections(6);
    window.SetWorker(&worker);
    RunToEnd(worker);

    EXPECT_EQ(window.EventsStartingWith("report:"), std::vector<std::string>{});
    EXPECT_TRUE(TempFolder::ReadFile(folder + "limit.bin") == data);
    EXPECT_GT(limiter.Accepted(), 2);
    EXPECT_LE(worker.PeakConnections(), 2);
    EXPECT_EQ(worker.DecodedCount(), 1);
}

// Under a speed limit the connections ask it for every byte they read
// (in chunks, ahead of reading them), and the file comes out the same.
TEST_F(DownloadEngineInn, ASpeedLimitIsAskedForEveryByte) {
    const std::string group = inn_.UniqueGroupName("dl-rate");
    ASSERT_TRUE(inn_.CreateGroup(group));
    const std::string data = RandomBytes(2000000, 47);
    const cNodeInfo info = PostYEnc(group, "rate.bin", data, 20);
    const std::string folder = NewFolder("rate");
    TRateLimit limit(1000 * 1000 * 1000);
    TDownloadRecorder window;
    window.Queue(group, "\"rate.bin\" yEnc (1/20)", info);
    TDownloadThread worker("test", store_, folder, window);
    worker.SetConnections(4);
    worker.SetRateLimit(&limit);
    window.SetWorker(&worker);
    RunToEnd(worker);
    EXPECT_EQ(window.EventsStartingWith("report:"), std::vector<std::string>{});
    EXPECT_TRUE(TempFolder::ReadFile(folder + "rate.bin") == data);
    EXPECT_GE(limit.ReservedBytes(), data.size());
}

// Connections held back by a limit far below what they could read end
// within a second of a stop, as busy ones do.
TEST_F(DownloadEngineInn, StopEndsConnectionsHeldBackByTheSpeedLimit) {
    const std::string group = inn_.UniqueGroupName("dl-rate-stop");
    ASSERT_TRUE(inn_.CreateGroup(group));
    const cNodeInfo info = PostYEnc(group, "slow.bin", RandomBytes(1000000, 48), 40);
    const std::string folder = NewFolder("rate-stop");
    TRateLimit limit(1024);
    TDownloadRecorder window;
    window.Queue(group, "\"slow.bin\" yEnc (1/40)", info);
    TDownloadThread worker("test", store_, folder, window);
    worker.SetConnections(4);
    worker.SetRateLimit(&limit);
    window.SetWorker(&worker);
    std::chrono::steady_clock::time_point stoppedAt;
    std::thread stopper([&] {
        // Held back once every connection has asked for its first chunk.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (limit.ReservedBytes() < 4 * 4096 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        stoppedAt = std::chrono::steady_clock::now();
        worker.RequestCancel();
    });
    RunToEnd(worker);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, std::chrono::seconds(1));
    EXPECT_EQ(window.EventsStartingWith("report:"), std::vector<std::string>{});
    EXPECT_EQ(FolderFiles(folder), std::vector<std::string>{});
}

// A stop while 8 connections fetch a large binary: every one ends within a
// second, nothing is reported and no work file stays.
TEST_F(DownloadEngineInn, StopEndsEveryConnectionAtOnce) {
    const std::string group = inn_.UniqueGroupName("dl-stop8");
    ASSERT_TRUE(inn_.CreateGroup(group));
    const cNodeInfo big = PostYEnc(group, "big.bin", RandomBytes(40 * 1000 * 1000, 46), 80);
    const std::string folder = NewFolder("stop");
    TDownloadRecorder window;
    window.Queue(group, "\"big.bin\" yEnc (1/80)", big);
    TDownloadThread worker("test", store_, folder, window);
    worker.SetConnections(8);
    window.SetWorker(&worker);
    std::chrono::steady_clock::time_point stoppedAt;
    std::atomic<bool> stopped{false};
    window.WhenStatus("Downloading part 2/80... (msg index #2)", [&] {
        // Every connection is at work by the time the second part is fed,
        // or will be: wait for all eight, then stop.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (worker.ConnectionsInUse() < 8 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(worker.ConnectionsInUse(), 8);
        stoppedAt = std::chrono::steady_clock::now();
        stopped = true;
        worker.RequestCancel();
    });
    RunToEnd(worker);
    ASSERT_TRUE(stopped);
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, std::chrono::seconds(1));
    EXPECT_EQ(window.EventsStartingWith("report:"), std::vector<std::string>{});
    EXPECT_EQ(window.EventsStartingWith("decoded:"), std::vector<std::string>{});
    EXPECT_EQ(FolderFiles(folder), std::vector<std::string>{});
}

// The connection drops in the middle of part 2's body, with part 3 asked
// for as well: both are asked for again on the next connection and the
// file comes out whole; part 1, answered before the drop, is not asked for
// twice.
TEST(DownloadEngine, DroppedConnectionFetchesItsArticlesAgain) {
    TempFolder folder;
    TServerStore store(folder / "NewsDB/");
    fs::create_directories(folder / "NewsDB/");
    fs::create_directories(folder / "Download/");
    const std::string data = RandomBytes(3000, 47);
    const std::vector<std::string> bodies = YEncodeParts("drop.bin", data, 3);
    const auto reply = [&bodies](int k) {
        std::string text = "222 " + std::to_string(k) + " <" + std::to_string(k) + "@x>\r\n";
        std::size_t start = 0;
        while (start < bodies[k - 1].size()) {
            std::size_t end = bodies[k - 1].find('\n', start);
            end = end == std::string::npos ? bodies[k - 1].size() : end;
            std::string line = bodies[k - 1].substr(start, end - start);
            text += (line.starts_with(".") ? "." : "") + line + "\r\n";
            start = end + 1;
        }
        return text + ".\r\n";
    };
    const std::string greeting = "200 scripted server ready\r\n";
    const std::string group = "211 3 1 3 alt.binaries.x\r\n";
    ScriptedPeer peer;
    peer.Send(greeting).ExpectLine().Send(group);
    peer.ExpectLine().ExpectLine().ExpectLine(); // BODY 1, 2 and 3 at once
    peer.Send(reply(1)).Send(reply(2).substr(0, 200)).Pause(50).NextConnection();
    peer.Send(greeting).ExpectLine().Send(group).ExpectLine().ExpectLine();
    peer.Send(reply(2)).Send(reply(3));
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(store.CreateServer("s", "127.0.0.1", std::to_string(peer.Port())));
    TDownloadRecorder window;
    window.Queue("alt.binaries.x", "\"drop.bin\" yEnc (1/3)",
                 cNodeInfo{4000, 0, {1, 2, 3}, {}, {}});
    TDownloadThread worker("s", store, folder / "Download/", window);
    worker.SetConnections(1);
    window.SetWorker(&worker);
    RunToEnd(worker);
    ASSERT_TRUE(peer.Finish());

    EXPECT_EQ(peer.Lines(),
              (std::vector<std::string>{"Group alt.binaries.x", "BODY 1", "BODY 2", "BODY 3",
                                        "Group alt.binaries.x", "BODY 2", "BODY 3"}));
    EXPECT_EQ(window.EventsStartingWith("report:"), std::vector<std::string>{});
    EXPECT_TRUE(TempFolder::ReadFile(folder / "Download/drop.bin") == data);
    EXPECT_EQ(FolderFiles(folder / "Download/"), std::vector<std::string>{"drop.bin"});
}
