#include "TLinkDirection.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One read takes at most this much; while the bucket is short the
// direction sleeps until it holds kWakeTokens again, so a capped stream
// costs a wake-up per 64 KiB and not one per segment.
constexpr std::size_t kReadBlock = 1024 * 1024;
constexpr std::size_t kWakeTokens = 64 * 1024;

} // namespace

TLinkDirection::TLinkDirection(const cLinkShape& shape, std::int64_t now)
    : shape_(shape), tokens_(static_cast<double>(shape.bucket)), refilled_at_(now) {
    if (pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) {
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    // The pipe holds what is on the way. Without the rights for a pipe as
    // big as asked (pipe-max-size, or past the user's pipe-user-pages-soft)
    // take the biggest one allowed and shrink the queue to it.
    std::size_t size = shape_.queue_limit;
    while (fcntl(pipe_[1], F_SETPIPE_SZ, static_cast<int>(size)) < 0 && size > 64 * 1024) {
        size /= 2;
    }
    const int held = fcntl(pipe_[1], F_GETPIPE_SZ);
    if (held > 0 && static_cast<std::size_t>(held) < shape_.queue_limit) {
        static bool told = false;
        if (!told) {
            std::fprintf(stderr,
                         "hz_link_proxy: pipes hold %d bytes, not %zu: the rate may fall short\n",
                         held, shape_.queue_limit);
            told = true;
        }
        shape_.queue_limit = static_cast<std::size_t>(held);
    }
}

TLinkDirection::~TLinkDirection() {
    for (const int fd : pipe_) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void TLinkDirection::Refill(std::int64_t now) {
    if (shape_.bytes_per_ns <= 0) {
        return;
    }
    tokens_ = std::min(static_cast<double>(shape_.bucket),
                       tokens_ + static_cast<double>(now - refilled_at_) * shape_.bytes_per_ns);
    refilled_at_ = now;
}

std::size_t TLinkDirection::Allowance() const {
    std::size_t allowed = queued_ < shape_.queue_limit ? shape_.queue_limit - queued_ : 0;
    allowed = std::min(allowed, kReadBlock);
    if (shape_.bytes_per_ns > 0) {
        allowed = std::min(allowed, static_cast<std::size_t>(tokens_));
    }
    return allowed;
}

// False on a socket error.
bool TLinkDirection::ReadSome(std::int64_t now) {
    bool got_some = false;
    while (readable_ && !end_read_) {
        const std::size_t allowed = Allowance();
        if (allowed == 0) {
            return true;
        }
        // A short splice does not mean the socket is drained (it stops at
        // buffer boundaries): only EAGAIN says so.
        const ssize_t got =
            splice(from_, nullptr, pipe_[1], nullptr, allowed, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        const std::int64_t due = now + shape_.delay_ns;
        if (got > 0) {
            if (pieces_.empty() || pieces_.back().due != due) {
                pieces_.push_back(cPiece{due, 0});
            }
            pieces_.back().size += static_cast<std::size_t>(got);
            bytes_ += static_cast<std::uint64_t>(got);
            queued_ += static_cast<std::size_t>(got);
            tokens_ -= static_cast<double>(got);
            got_some = true;
        } else if (got == 0) {
            end_read_ = true;
            end_due_ = due;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            readable_ = false; // the next arrival raises an event
            pipe_may_be_full_ = queued_ > 0;
            if (got_some) {
                // Without the quick ACK the sender's last small segment of
                // a reply could wait for our delayed ACK (40 ms) on top of
                // the link's delay.
                const int one = 1;
                setsockopt(from_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
            }
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool TLinkDirection::WriteDue(std::int64_t now) {
    while (writable_ && !pieces_.empty() && pieces_.front().due <= now) {
        cPiece& piece = pieces_.front();
        const ssize_t put =
            splice(pipe_[0], nullptr, to_, nullptr, piece.size, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (put > 0) {
            piece.size -= static_cast<std::size_t>(put);
            queued_ -= static_cast<std::size_t>(put);
            if (piece.size == 0) {
                pieces_.pop_front();
            }
            if (pipe_may_be_full_) {
                pipe_may_be_full_ = false;
                readable_ = true;
            }
        } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            writable_ = false; // the receiver's buffer is full
        } else if (put == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

TLinkDirection::TState TLinkDirection::Pump(std::int64_t now) {
    if (end_passed_) {
        return TState::Closed;
    }
    Refill(now);
    if (from_ >= 0 && !ReadSome(now)) {
        return TState::Failed;
    }
    if (to_ >= 0 && !WriteDue(now)) {
        return TState::Failed;
    }
    // Writing may have made room in the queue.
    if (from_ >= 0 && !ReadSome(now)) {
        return TState::Failed;
    }
    if (end_read_ && pieces_.empty() && now >= end_due_ && to_ >= 0) {
        shutdown(to_, SHUT_WR);
        end_passed_ = true;
        return TState::Closed;
    }
    return TState::Open;
}

std::int64_t TLinkDirection::NextWake() const {
    std::int64_t wake = -1;
    const auto consider = [&wake](std::int64_t at) {
        if (wake < 0 || at < wake) {
            wake = at;
        }
    };
    if (end_passed_) {
        return wake;
    }
    if (readable_ && from_ >= 0 && !end_read_ && queued_ < shape_.queue_limit) {
        if (shape_.bytes_per_ns <= 0) {
            return refilled_at_;
        }
        const double wanted = static_cast<double>(
            std::min({kWakeTokens, shape_.bucket, shape_.queue_limit - queued_}));
        const double missing = std::max(0.0, wanted - tokens_);
        consider(refilled_at_ + static_cast<std::int64_t>(missing / shape_.bytes_per_ns) + 1);
    }
    if (!pieces_.empty() && writable_) {
        consider(pieces_.front().due);
    }
    if (end_read_ && pieces_.empty() && to_ >= 0) {
        consider(end_due_);
    }
    return wake;
}
