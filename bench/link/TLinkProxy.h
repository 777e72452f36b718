#pragma once

#include "TLinkConnection.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

// The proxy's one loop: accepts on the listening socket, dials the target
// for each client, and pumps every connection when its sockets are ready
// or its next byte is due (epoll, edge-triggered, one thread). SIGUSR1
// writes the byte counts to the stats file; SIGINT and SIGTERM write them
// and end the loop.
class TLinkProxy {
  public:
    TLinkProxy(int listener, const sockaddr_storage& target, socklen_t target_length,
               const cLinkShape& shape, std::string stats_path);
    ~TLinkProxy();
    TLinkProxy(const TLinkProxy&) = delete;
    TLinkProxy& operator=(const TLinkProxy&) = delete;

    // Returns the exit status: 0 after a signal to stop, 1 on a failure.
    int Run();

  private:
    struct cTotals {
        std::uint64_t to_server = 0;
        std::uint64_t to_client = 0;
        std::uint64_t connections = 0;
    };

    void Accept(std::int64_t now);
    void Watch(int fd, std::uint64_t key);
    void Dial(std::uint64_t id, TLinkConnection& connection);
    void PumpDue(std::int64_t now);
    void Pump(std::uint64_t id, std::int64_t now);
    void Finish(std::uint64_t id);
    int WaitMilliseconds(std::int64_t now) const;
    cTotals Totals() const;
    void WriteStats();

    int listener_;
    sockaddr_storage target_;
    socklen_t target_length_;
    cLinkShape shape_;
    std::string stats_path_;
    int epoll_ = -1;
    int signals_ = -1;
    std::uint64_t next_id_ = 1;
    std::uint64_t snapshots_ = 0;
    std::map<std::uint64_t, std::unique_ptr<TLinkConnection>> connections_;
    cTotals finished_; // of the connections already closed
};
