#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

// How the link treats each direction of each connection.
struct cLinkShape {
    std::int64_t delay_ns = 0;   // one way: half the round trip
    double bytes_per_ns = 0;     // the rate cap; 0 means none
    std::size_t bucket = 0;      // the most the token bucket holds (a burst)
    std::size_t queue_limit = 0; // bytes on the way before reading stops
};

// One direction of a proxied connection: what is read from one socket waits
// out the one-way delay and then leaves through the other, no faster than
// the rate cap. The cap is a token bucket on reading, so a sender that is
// too fast fills its own socket buffers and slows down, as behind a real
// bottleneck. The bytes on the way wait in a pipe (splice moves them in and
// out without copying them through the proxy); beside it a queue of
// (due time, byte count) says when each piece may leave. Socket readiness
// is cached from edge-triggered events; Pump does every read and write that
// the time, the bucket and the sockets allow.
class TLinkDirection {
  public:
    enum class TState { Open, Closed, Failed };

    TLinkDirection(const cLinkShape& shape, std::int64_t now);
    ~TLinkDirection();
    TLinkDirection(const TLinkDirection&) = delete;
    TLinkDirection& operator=(const TLinkDirection&) = delete;

    // False when the pipe cannot be made.
    bool Ready() const { return pipe_[0] >= 0; }
    void SetFrom(int fd) { from_ = fd; }
    void SetTo(int fd) { to_ = fd; }
    void MarkReadable() { readable_ = true; }
    void MarkWritable() { writable_ = true; }

    // Open while bytes may still pass; Closed once the sender's end of
    // stream has been passed on (after the delay, like the bytes before
    // it); Failed on a socket error.
    TState Pump(std::int64_t now);
    // The next time Pump has work without a socket event, or -1.
    std::int64_t NextWake() const;
    std::uint64_t Bytes() const { return bytes_; }

  private:
    struct cPiece {
        std::int64_t due = 0;
        std::size_t size = 0;
    };

    void Refill(std::int64_t now);
    std::size_t Allowance() const;
    bool ReadSome(std::int64_t now);
    bool WriteDue(std::int64_t now);

    cLinkShape shape_;
    int pipe_[2] = {-1, -1};
    int from_ = -1;
    int to_ = -1;
    bool readable_ = false;
    bool writable_ = false;
    // A read found nothing while the pipe held bytes: the pipe may have
    // been full, so reading is tried again once some bytes have left.
    bool pipe_may_be_full_ = false;
    double tokens_ = 0;
    std::int64_t refilled_at_ = 0;
    std::deque<cPiece> pieces_;
    std::size_t queued_ = 0;
    bool end_read_ = false;
    std::int64_t end_due_ = 0;
    bool end_passed_ = false;
    std::uint64_t bytes_ = 0;
};
