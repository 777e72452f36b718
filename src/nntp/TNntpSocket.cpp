#include "nntp/TNntpSocket.h"

#include "nntp/NntpUtils.h"
#include "nntp/SocketWait.h"
#include "nntp/TPlainTransport.h"
#include "nntp/TTlsTransport.h"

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

std::string TNntpSocket::Open(const std::string& server, int32_t port, int timeoutMs,
                              const cTlsSettings* tls, const std::atomic<bool>* interrupt) {
    Close();
    DiscardPending();
    closeReason_.clear();
    refusedFingerprint_.clear();
    if (port <= 0 || port > 65535)
        return "Invalid port " + std::to_string(port);
    std::string error;
    int fd_ = -1;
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
    if (!error.empty())
        return error;
    if (!tls) {
        transport_ = std::make_unique<TPlainTransport>(fd_);
        return {};
    }
    auto secure = std::make_unique<TTlsTransport>(*tls);
    // The handshake shares the connection's time-out: a server that accepts
    // and then says nothing fails like one that never answers a command.
    if (secure->Start(fd_, server, timeoutMs, interrupt) != TTlsTransport::StartResult::Ready) {
        refusedFingerprint_ = secure->RefusedFingerprint();
        return secure->LastError();
    }
    transport_ = std::move(secure);
    return {};
}

void TNntpSocket::Close() {
    transport_.reset();
}

bool TNntpSocket::Wait(TransportIo want, std::optional<Clock::time_point> deadline,
                       const std::atomic<bool>* interrupt, ReadStatus& status) {
    const short events = want == TransportIo::WantWrite ? POLLOUT : POLLIN;
    switch (WaitForSocket(transport_->Fd(), events, deadline, interrupt)) {
    case SocketWaitResult::Ready:
        return true;
    case SocketWaitResult::TimedOut:
        status = ReadStatus::TimedOut;
        return false;
    case SocketWaitResult::Interrupted:
        status = ReadStatus::Interrupted;
        return false;
    case SocketWaitResult::Failed:
        break;
    }
    closeReason_ = std::strerror(errno);
    Close();
    status = ReadStatus::Closed;
    return false;
}

bool TNntpSocket::SendAll(std::string_view data, int limitMs) {
    const auto deadline = DeadlineIn(limitMs);
    while (!data.empty() && transport_) {
        const cTransportIo io = transport_->Send(data.data(), data.size());
        if (io.Status == TransportIo::Done) {
            data.remove_prefix(io.Bytes);
        } else if (io.Status == TransportIo::WantRead || io.Status == TransportIo::WantWrite) {
            ReadStatus status{};
            if (!Wait(io.Status, deadline, nullptr, status))
                return false;
        } else {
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
    if (!transport_) {
        if (closeReason_.empty())
            closeReason_ = "The connection is closed.";
        return ReadStatus::Closed;
    }
    const auto deadline = DeadlineAfter(timeoutMs);
    MakeRoom();
    for (;;) {
        // TLS may hold decoded bytes already; only a read that goes to the
        // socket needs the quick ACK.
        if (quickAck_ && !transport_->HasBuffered()) {
            int one = 1;
            setsockopt(transport_->Fd(), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        }
        const cTransportIo io = transport_->Receive(buffer_.get() + end_, capacity_ - end_);
        switch (io.Status) {
        case TransportIo::Done:
            if (io.Bytes == 0)
                continue;
            lastChunk_ = std::string_view(buffer_.get() + end_, io.Bytes);
            end_ += io.Bytes;
            return ReadStatus::Data;
        case TransportIo::Closed:
        case TransportIo::Failed:
            closeReason_ = transport_->LastError();
            Close();
            return ReadStatus::Closed;
        case TransportIo::WantRead:
        case TransportIo::WantWrite: {
            ReadStatus status{};
            if (!Wait(io.Status, deadline, interrupt, status))
                return status;
            break;
        }
        }
    }
}

bool TNntpSocket::TakeLine(std::string_view& line) {
    const char* base = buffer_.get() + begin_;
    const size_t size = end_ - begin_;
    size_t from = scanned_;
    while (from < size) {
        const void* hit = std::memchr(base + from, '\n', size - from);
        if (!hit)
            break;
        size_t at = static_cast<size_t>(static_cast<const char*>(hit) - base);
        if (at > 0 && base[at - 1] == '\r') {
            line = std::string_view(base, at - 1);
            begin_ += at + 1;
            scanned_ = 0;
            return true;
        }
        from = at + 1;
    }
    // Keep the CR of a CR LF split between two reads in the next scan.
    scanned_ = size > 0 ? size - 1 : 0;
    return false;
}

void TNntpSocket::DiscardPending() {
    begin_ = end_ = scanned_ = 0;
    lastChunk_ = {};
}
