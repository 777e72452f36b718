/*
 * Joins a client socket and a server socket through two delayed, rate-capped directions: up_
 * carries bytes from client to server, down_ the other way. The client's ends are attached at
 * construction and the server's in Dial, so bytes the client sends early wait in up_. OnEvents
 * only records readiness; Pump does the moving and says when the connection is over. NextWake
 * gives the time of the next work that no socket event will announce.
 */
#include "TLinkConnection.h"

#include <cerrno>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <unistd.h>

namespace {

// Without this, Nagle's algorithm could hold small segments back for an ACK and add a wait of its
// own to the link's delay.
void NoDelay(int fd) {
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

} // namespace

// With a 40 ms round trip, delay_ns is 20 ms: the dial is due 20 ms after the accept.
TLinkConnection::TLinkConnection(int client, const cLinkShape& shape, std::int64_t now)
    : client_(client), dial_at_(now + shape.delay_ns), up_(shape, now), down_(shape, now) {
    NoDelay(client_);
    up_.SetFrom(client_);
    down_.SetTo(client_);
}

TLinkConnection::~TLinkConnection() {
    close(client_);
    if (server_ >= 0) {
        close(server_);
    }
}

int TLinkConnection::Dial(const sockaddr_storage& target, socklen_t length) {
    server_ = socket(target.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (server_ < 0) {
        return -1;
    }
    NoDelay(server_);
    if (connect(server_, reinterpret_cast<const sockaddr*>(&target), length) != 0 &&
        errno != EINPROGRESS) {
        // Back to -1, so the destructor does not close the same descriptor twice.
        close(server_);
        server_ = -1;
        return -1;
    }
    // Writable (EPOLLOUT) once connected; a refusal raises EPOLLERR, and the
    // next read reports it.
    up_.SetTo(server_);
    down_.SetFrom(server_);
    return server_;
}

// Each socket is the source of one direction and the sink of the other, so one event may touch
// both. Hang-ups and errors mark both, which makes the next splice run into the condition and
// report it.
void TLinkConnection::OnEvents(TSide side, std::uint32_t events) {
    TLinkDirection& reading = side == TSide::Client ? up_ : down_;
    TLinkDirection& writing = side == TSide::Client ? down_ : up_;
    if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
        reading.MarkReadable();
    }
    if (events & (EPOLLOUT | EPOLLHUP | EPOLLERR)) {
        writing.MarkWritable();
    }
}

// A direction that closes leaves the other running, so a half-closed connection can still deliver
// its reply. A failure in either ends both.
bool TLinkConnection::Pump(std::int64_t now) {
    if (!up_closed_) {
        const TLinkDirection::TState state = up_.Pump(now);
        if (state == TLinkDirection::TState::Failed) {
            return false;
        }
        up_closed_ = state == TLinkDirection::TState::Closed;
    }
    if (!down_closed_) {
        const TLinkDirection::TState state = down_.Pump(now);
        if (state == TLinkDirection::TState::Failed) {
            return false;
        }
        down_closed_ = state == TLinkDirection::TState::Closed;
    }
    return !(up_closed_ && down_closed_);
}

std::int64_t TLinkConnection::NextWake() const {
    std::int64_t wake = server_ < 0 ? dial_at_ : -1;
    for (const std::int64_t at : {up_.NextWake(), down_.NextWake()}) {
        if (at >= 0 && (wake < 0 || at < wake)) {
            wake = at;
        }
    }
    return wake;
}
