#pragma once

#include "TLinkDirection.h"

#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>

// One accepted client and its connection to the target. The target is
// dialled one-way delay after the accept, so the server sees the client
// when it would across the link; the greeting then comes back after a
// full round trip, as after a real handshake. Owns both sockets.
class TLinkConnection {
  public:
    enum class TSide { Client, Server };

    TLinkConnection(int client, const cLinkShape& shape, std::int64_t now);
    ~TLinkConnection();
    TLinkConnection(const TLinkConnection&) = delete;
    TLinkConnection& operator=(const TLinkConnection&) = delete;

    // False when the pipes for the bytes on the way could not be made.
    bool Ready() const { return up_.Ready() && down_.Ready(); }
    // Due to be dialled at this time; Dial opens the socket (non-blocking)
    // and returns it, or -1 when even that fails.
    bool DialDue(std::int64_t now) const { return server_ < 0 && now >= dial_at_; }
    int Dial(const sockaddr_storage& target, socklen_t length);

    void OnEvents(TSide side, std::uint32_t events);
    // False once the connection is over (both ends closed, or an error).
    bool Pump(std::int64_t now);
    std::int64_t NextWake() const;

    std::uint64_t BytesToServer() const { return up_.Bytes(); }
    std::uint64_t BytesToClient() const { return down_.Bytes(); }

  private:
    int client_;
    int server_ = -1;
    std::int64_t dial_at_;
    TLinkDirection up_;
    TLinkDirection down_;
    bool up_closed_ = false;
    bool down_closed_ = false;
};
