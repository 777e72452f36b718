#include "nntp/TNntpSocket.h"

#include "nntp/NntpUtils.h"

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

// Waits for events on fd until the deadline (none: no limit). Returns the
// poll revents, 0 when the deadline passed, or -1 (errno set) when poll
// itself failed.
int WaitFor(int fd, short events, bool limited, Clock::time_point deadline) {
    for (;;) {
        int waitMs = -1;
        if (limited) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return 0;
            waitMs = left.count() > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(left.count());
        }
        pollfd p{fd, events, 0};
        int n = poll(&p, 1, waitMs);
        if (n > 0)
            return p.revents;
        if (n < 0 && errno != EINTR)
            return -1;
    }
}

constexpr auto kInterruptSlice = std::chrono::milliseconds(100);

Clock::time_point DeadlineIn(int ms) {
    return Clock::now() + std::chrono::milliseconds(ms);
}

// Connects one address; an empty text on success.
std::string ConnectAddress(int& fd, const sockaddr* address, socklen_t length, int timeoutMs) {
    fd = socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (fd < 0)
        return std::strerror(errno);
    int error = 0;
    if (connect(fd, address, length) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            const int revents = WaitFor(fd, POLLOUT, timeoutMs > 0, DeadlineIn(timeoutMs));
            if (revents == 0) {
                error = ETIMEDOUT;
            } else if (revents < 0) {
                error = errno;
            } else {
                socklen_t size = sizeof error;
                if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                    error = errno;
            }
        }
    }
    if (error != 0) {
        close(fd);
        fd = -1;
        return std::strerror(error);
    }
    return {};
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
    std::string error;
    if (auto octets = ParseIPAddress(server)) {
        // A numeric address is used as it is, without a name look-up.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        std::memcpy(&address.sin_addr, octets->data(), 4);
        error =
            ConnectAddress(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address, timeoutMs);
    } else {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        int rc = getaddrinfo(server.c_str(), std::to_string(port).c_str(), &hints, &found);
        if (rc != 0)
            return rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc);
        error = "No address for " + server;
        for (addrinfo* a = found; a; a = a->ai_next) {
            error = ConnectAddress(fd_, a->ai_addr, a->ai_addrlen, timeoutMs);
            if (error.empty())
                break;
        }
        freeaddrinfo(found);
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
            if (WaitFor(fd_, POLLOUT, true, deadline) <= 0)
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

TNntpSocket::ReadStatus TNntpSocket::Read(int timeoutMs, const std::atomic<bool>* interrupt) {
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
        if (interrupt && interrupt->load(std::memory_order_relaxed))
            return ReadStatus::Interrupted;
        // Waiting for an interruptible read goes in short slices, so the flag
        // is looked at a few times a second.
        const bool sliced =
            interrupt && (timeoutMs <= 0 || deadline - Clock::now() > kInterruptSlice);
        const int ready = sliced ? WaitFor(fd_, POLLIN, true, Clock::now() + kInterruptSlice)
                                 : WaitFor(fd_, POLLIN, timeoutMs > 0, deadline);
        if (ready == 0) {
            if (sliced)
                continue;
            return ReadStatus::TimedOut;
        }
        if (ready < 0) {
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
