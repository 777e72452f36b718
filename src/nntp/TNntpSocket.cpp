#include "nntp/TNntpSocket.h"

#include "nntp/HostLookup.h"
#include "nntp/NntpUtils.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr size_t kReadSize = 64 * 1024;

using Clock = std::chrono::steady_clock;

constexpr auto kInterruptSlice = std::chrono::milliseconds(100);

// What a wait ended with, besides the poll revents (> 0).
constexpr int kWaitTimedOut = 0;
constexpr int kWaitFailed = -1; // errno set
constexpr int kWaitInterrupted = -2;

bool IsSet(const std::atomic<bool>* flag) {
    return flag && flag->load(std::memory_order_relaxed);
}

// Waits for events on fd until the deadline (none: no limit) or the stop
// flag. With a flag the wait goes in short slices, so the flag is looked
// at a few times a second.
int WaitFor(int fd, short events, bool limited, Clock::time_point deadline,
            const std::atomic<bool>* interrupt) {
    for (;;) {
        if (IsSet(interrupt))
            return kWaitInterrupted;
        auto wait = std::chrono::milliseconds(-1);
        if (limited) {
            wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (wait.count() <= 0)
                return kWaitTimedOut;
            wait = std::min<std::chrono::milliseconds>(wait, std::chrono::hours(24 * 10));
        }
        if (interrupt && (wait.count() < 0 || wait > kInterruptSlice))
            wait = kInterruptSlice;
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, static_cast<int>(wait.count()));
        if (n > 0)
            return p.revents;
        if (n < 0 && errno != EINTR)
            return kWaitFailed;
    }
}

Clock::time_point DeadlineIn(int ms) {
    return Clock::now() + std::chrono::milliseconds(ms);
}

// Connects one address; an empty text on success.
std::string ConnectAddress(int& fd, const sockaddr* address, socklen_t length, int timeoutMs,
                           const std::atomic<bool>* interrupt) {
    fd = socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (fd < 0)
        return std::strerror(errno);
    int error = 0;
    std::string text;
    if (connect(fd, address, length) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            error = 0;
            const int revents =
                WaitFor(fd, POLLOUT, timeoutMs > 0, DeadlineIn(timeoutMs), interrupt);
            if (revents == kWaitTimedOut) {
                error = ETIMEDOUT;
            } else if (revents == kWaitInterrupted) {
                text = "Stopped while connecting";
            } else if (revents == kWaitFailed) {
                error = errno;
            } else {
                socklen_t size = sizeof error;
                if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                    error = errno;
            }
        }
    }
    if (error != 0)
        text = std::strerror(error);
    if (!text.empty()) {
        close(fd);
        fd = -1;
    }
    return text;
}

} // namespace

TNntpSocket::TNntpSocket() = default;

TNntpSocket::~TNntpSocket() {
    Close();
}

std::string TNntpSocket::Open(const std::string& server, int32_t port, int timeoutMs) {
    Close();
    DiscardPending();
    closeReason_.clear();
    if (port <= 0 || port > 65535)
        return "Invalid port " + std::to_string(port);
    if (Interrupted())
        return "Stopped before connecting";
    if (auto octets = ParseIPAddress(server)) {
        // A numeric address is used as it is, without a name look-up.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        std::memcpy(&address.sin_addr, octets->data(), 4);
        return ConnectAddress(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address, timeoutMs,
                              interrupt_);
    }
    const THostLookup lookup(server, port, timeoutMs, interrupt_);
    if (lookup.Result() != THostLookup::Status::Found)
        return lookup.Error();
    std::string error = "No address for " + server;
    for (const addrinfo* a = lookup.Addresses(); a && !Interrupted(); a = a->ai_next) {
        error = ConnectAddress(fd_, a->ai_addr, a->ai_addrlen, timeoutMs, interrupt_);
        if (error.empty())
            break;
    }
    return error;
}

void TNntpSocket::Close() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

bool TNntpSocket::SendAll(std::string_view data, int limitMs) {
    const auto deadline = DeadlineIn(limitMs);
    while (!data.empty() && fd_ >= 0) {
        ssize_t n = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (n > 0) {
            data.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (WaitFor(fd_, POLLOUT, true, deadline, interrupt_) <= 0)
                return false;
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return data.empty();
}

void TNntpSocket::MakeRoom() {
    if (capacity_ - end_ >= kReadSize)
        return;
    const size_t pending = end_ - begin_;
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, pending);
        begin_ = 0;
        end_ = pending;
    }
    if (capacity_ - end_ < kReadSize) {
        // Only a line longer than what the buffer holds gets here.
        size_t size = capacity_ ? capacity_ : 2 * kReadSize;
        while (size - end_ < kReadSize)
            size *= 2;
        auto bigger = std::make_unique<char[]>(size);
        if (end_)
            std::memcpy(bigger.get(), buffer_.get(), end_);
        buffer_ = std::move(bigger);
        capacity_ = size;
    }
}

TNntpSocket::ReadStatus TNntpSocket::Read(int timeoutMs) {
    if (fd_ < 0) {
        if (closeReason_.empty())
            closeReason_ = "The connection is closed.";
        return ReadStatus::Closed;
    }
    // Pending text without a line end that is already longer than a line may
    // be (not counting a CR whose LF is still to come) is a malformed reply;
    // reading on would only grow the buffer.
    if (FindLineEnd() == std::string_view::npos && PartialLineLength() > kMaxLineLength) {
        closeReason_ = "Malformed reply: a line longer than " +
                       std::to_string(kMaxLineLength / (1024 * 1024)) + " MiB.";
        Close();
        return ReadStatus::Closed;
    }
    const auto deadline = DeadlineIn(timeoutMs);
    MakeRoom();
    for (;;) {
        // Looked at before every receive too, so that a server trickling a
        // byte at a time cannot keep a stopped command going.
        if (Interrupted())
            return ReadStatus::Interrupted;
        if (quickAck_) {
            int one = 1;
            setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        }
        ssize_t n = recv(fd_, buffer_.get() + end_, capacity_ - end_, 0);
        if (n > 0) {
            lastChunk_ = std::string_view(buffer_.get() + end_, static_cast<size_t>(n));
            end_ += static_cast<size_t>(n);
            return ReadStatus::Data;
        }
        if (n == 0) {
            closeReason_ = "The connection was closed by the server.";
            Close();
            return ReadStatus::Closed;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            closeReason_ = std::strerror(errno);
            Close();
            return ReadStatus::Closed;
        }
        const int ready = WaitFor(fd_, POLLIN, timeoutMs > 0, deadline, interrupt_);
        if (ready == kWaitTimedOut)
            return ReadStatus::TimedOut;
        if (ready == kWaitInterrupted)
            return ReadStatus::Interrupted;
        if (ready == kWaitFailed) {
            closeReason_ = std::strerror(errno);
            Close();
            return ReadStatus::Closed;
        }
    }
}

// The offset of the LF that ends the first pending line, or npos. Scans only
// what no earlier call has seen to hold no line end, so a line that arrives
// in many small reads costs its length once, not once per read.
size_t TNntpSocket::FindLineEnd() {
    const char* base = buffer_.get() + begin_;
    const size_t size = end_ - begin_;
    size_t from = scanned_;
    while (from < size) {
        const void* hit = std::memchr(base + from, '\n', size - from);
        if (!hit)
            break;
        const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - base);
        if (at > 0 && base[at - 1] == '\r') {
            scanned_ = at - 1;
            return at;
        }
        from = at + 1;
    }
    // Keep the CR of a CR LF split between two reads in the next scan.
    scanned_ = size > 0 ? size - 1 : 0;
    return std::string_view::npos;
}

bool TNntpSocket::TakeLine(std::string_view& line) {
    const size_t at = FindLineEnd();
    if (at == std::string_view::npos)
        return false;
    line = std::string_view(buffer_.get() + begin_, at - 1);
    begin_ += at + 1;
    scanned_ = 0;
    return true;
}

size_t TNntpSocket::PartialLineLength() const {
    const size_t size = end_ - begin_;
    return size > 0 && buffer_[end_ - 1] == '\r' ? size - 1 : size;
}

bool TNntpSocket::HasLine() {
    return FindLineEnd() != std::string_view::npos;
}

void TNntpSocket::DiscardPending() {
    begin_ = end_ = scanned_ = 0;
    lastChunk_ = {};
}
