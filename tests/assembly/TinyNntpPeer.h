#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// A loopback NNTP server that answers from a script, for what a real server
// will not do on demand: refuse XOVER, send a malformed overview, pause in
// the middle of a reply. Connections are served one after the other.
//
//   TTinyNntpPeer peer([](const std::string& command, const TTinyNntpPeer::TSend& send) {
//       if (command.starts_with("GROUP")) send("211 3 1 3 g\r\n");
//       else send("502 no\r\n");
//   });
class TTinyNntpPeer {
  public:
    using TSend = std::function<void(std::string_view text)>;
    using TScript = std::function<void(const std::string& command, const TSend& send)>;

    explicit TTinyNntpPeer(TScript script, std::string greeting = "200 news.example ready\r\n");
    ~TTinyNntpPeer();
    TTinyNntpPeer(const TTinyNntpPeer&) = delete;
    TTinyNntpPeer& operator=(const TTinyNntpPeer&) = delete;

    int32_t Port() const { return port_; }
    int Connections() const { return connections_; }
    // Command lines received so far, without CR LF.
    std::vector<std::string> Commands() const;

  private:
    void Serve();
    void Converse(int fd);

    TScript script_;
    std::string greeting_;
    int listenFd_ = -1;
    int32_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
    std::thread thread_;
};
