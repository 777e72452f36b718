#include "nntp/TNntpSocket.h"

#include "nntp/HostLookup.h"
#include "nntp/NntpUtils.h"
#include "nntp/SocketWait.h"
#include "nntp/TDeflateTransport.h"
#include "nntp/TPlainTransport.h"
#include "nntp/TTlsTransport.h"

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
            const SocketWaitResult waited =
                WaitForSocket(fd, POLLOUT, DeadlineAfter(timeoutMs), interrupt);
            if (waited == SocketWaitResult::TimedOut) {
                error = ETIMEDOUT;
            } else if (waited == SocketWaitResult::Interrupted) {
                text = "Stopped while connecting";
            } else if (waited == SocketWaitResult::Failed) {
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
        return text;
    }
    // Requests sent ahead of their replies are small writes while earlier
    // ones are still unacknowledged: Nagle would hold each back until the
    // server's delayed ACK came.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return text;
}

// The TCP connection to a dotted IPv4 address as such, or to the
// addresses a host name resolves to, one after the other; an empty text on
// success with fd set.
std::string ConnectServer(int& fd, const std::string& server, int32_t port, int timeoutMs,
                          const std::atomic<bool>* interrupt) {
    if (auto octets = ParseIPAddress(server)) {
        // A numeric address is used as it is, without a name look-up.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        std::memcpy(&address.sin_addr, octets->data(), 4);
        return ConnectAddress(fd, reinterpret_cast<sockaddr*>(&address), sizeof address, timeoutMs,
                              interrupt);
    }
    const THostLookup lookup(server, port, timeoutMs, interrupt);
    if (lookup.Result() != THostLookup::Status::Found)
        return lookup.Error();
    std::string error = "No address for " + server;
    for (const addrinfo* a = lookup.Addresses();
         a && !(interrupt && interrupt->load(std::memory_order_relaxed)); a = a->ai_next) {
        error = ConnectAddress(fd, a->ai_addr, a->ai_addrlen, timeoutMs, interrupt);
        if (error.empty())
            break;
    }
    return error;
}

} // namespace

TNntpSocket::TNntpSocket() = default;

TNntpSocket::~TNntpSocket() {
    Close();
}

std::string TNntpSocket::Open(const std::string& server, int32_t port, int timeoutMs,
                              const cTlsSettings* tls) {
    Close();
    DiscardPending();
    closeReason_.clear();
    refusedFingerprint_.clear();
    traffic_ = {};
    if (port <= 0 || port > 65535)
        return "Invalid port " + std::to_string(port);
    if (Interrupted())
        return "Stopped before connecting";
    int fd = -1;
    if (std::string error = ConnectServer(fd, server, port, timeoutMs, interrupt_); !error.empty())
        return error;
    if (!tls) {
        transport_ = std::make_unique<TPlainTransport>(fd);
        return {};
    }
    auto secure = std::make_unique<TTlsTransport>(*tls);
    if (secure->Start(fd, server, timeoutMs, interrupt_) != TTlsTransport::StartResult::Ready) {
        refusedFingerprint_ = secure->RefusedFingerprint();
        return secure->LastError();
    }
    transport_ = std::move(secure);
    return {};
}

void TNntpSocket::Close() {
    if (deflate_) {
        traffic_.WireIn += deflate_->WireBytesIn();
        traffic_.WireOut += deflate_->WireBytesOut();
        deflate_ = nullptr;
    }
    transport_.reset();
}

bool TNntpSocket::StartCompression() {
    if (!transport_ || deflate_)
        return false;
    // The bytes after the status line were counted as text; they are
    // compressed, so the compression layer counts them as wire bytes.
    const std::string_view compressed = Pending();
    traffic_.TextIn -= static_cast<int64_t>(compressed.size());
    traffic_.WireIn -= static_cast<int64_t>(compressed.size());
    auto layer = std::make_unique<TDeflateTransport>(std::move(transport_), compressed);
    DiscardPending();
    if (!layer->Ready()) {
        closeReason_ = layer->LastError();
        return false; // the layer closes the socket with it
    }
    deflate_ = layer.get();
    transport_ = std::move(layer);
    return true;
}

cTrafficCounts TNntpSocket::Traffic() const {
    cTrafficCounts counts = traffic_;
    if (deflate_) {
        counts.WireIn += deflate_->WireBytesIn();
        counts.WireOut += deflate_->WireBytesOut();
    }
    return counts;
}

bool TNntpSocket::Wait(TransportIo want, std::optional<Clock::time_point> deadline,
                       ReadStatus& status) {
    const short events = want == TransportIo::WantWrite ? POLLOUT : POLLIN;
    switch (WaitForSocket(transport_->Fd(), events, deadline, interrupt_)) {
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
    const auto deadline = DeadlineAfter(limitMs);
    while (!data.empty() && transport_) {
        const cTransportIo io = transport_->Send(data.data(), data.size());
        if (io.Status == TransportIo::Done) {
            data.remove_prefix(io.Bytes);
            traffic_.TextOut += static_cast<int64_t>(io.Bytes);
            if (!deflate_)
                traffic_.WireOut += static_cast<int64_t>(io.Bytes);
        } else if (io.Status == TransportIo::WantRead || io.Status == TransportIo::WantWrite) {
            ReadStatus status{};
            if (!Wait(io.Status, deadline, status))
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

TNntpSocket::ReadStatus TNntpSocket::Read(int timeoutMs) {
    if (!transport_) {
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
    const auto deadline = DeadlineAfter(timeoutMs);
    MakeRoom();
    for (;;) {
        // Looked at before every receive too, so that a server trickling a
        // byte at a time cannot keep a stopped command going.
        if (Interrupted())
            return ReadStatus::Interrupted;
        // Under TLS too: the server's small status record waits for the
        // same delayed ACK.
        if (quickAck_) {
            int one = 1;
            setsockopt(transport_->Fd(), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        }
        const cTransportIo io = transport_->Receive(buffer_.get() + end_, capacity_ - end_);
        switch (io.Status) {
        case TransportIo::Done: {
            // A step that moved no text (compressed input that held only a
            // flush marker) is taken again at once, but never past the
            // deadline: a transport that keeps making no progress must not
            // hold the reader in a loop the time-out cannot end.
            if (io.Bytes == 0) {
                if (deadline && SocketClock::now() >= *deadline)
                    return ReadStatus::TimedOut;
                continue;
            }
            // TLS hands out one record (16 KiB) a call; what it has decoded
            // already joins the chunk, so a chunk is as large as a plain one.
            size_t got = io.Bytes;
            while (got < kReadSize && transport_->HasBuffered()) {
                const cTransportIo more =
                    transport_->Receive(buffer_.get() + end_ + got, capacity_ - end_ - got);
                if (more.Status != TransportIo::Done || more.Bytes == 0)
                    break;
                got += more.Bytes;
            }
            traffic_.TextIn += static_cast<int64_t>(got);
            if (!deflate_)
                traffic_.WireIn += static_cast<int64_t>(got);
            lastChunk_ = std::string_view(buffer_.get() + end_, got);
            end_ += got;
            return ReadStatus::Data;
        }
        case TransportIo::Closed:
        case TransportIo::Failed:
            closeReason_ = transport_->LastError();
            Close();
            return ReadStatus::Closed;
        case TransportIo::WantRead:
        case TransportIo::WantWrite: {
            ReadStatus status{};
            if (!Wait(io.Status, deadline, status))
                return status;
            break;
        }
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
