/*
 * Moves bytes over a non-blocking socket it owns, turning each recv or send result into a status
 * and leaving the waiting to the caller.
 */
#include "nntp/TPlainTransport.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

TPlainTransport::~TPlainTransport() {
    Close();
}

cTransportIo TPlainTransport::Judge(ssize_t result, TransportIo wait) {
    if (result > 0)
        return {TransportIo::Done, static_cast<size_t>(result)};
    if (result == 0) {
        lastError_ = "The connection was closed by the server.";
        return {TransportIo::Closed, 0};
    }
    // An interrupted call is reported like a full or empty socket: the caller waits, then tries
    // again.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return {wait, 0};
    lastError_ = std::strerror(errno);
    return {TransportIo::Closed, 0};
}

cTransportIo TPlainTransport::Receive(char* into, size_t room) {
    if (fd_ < 0) {
        lastError_ = "The connection is closed.";
        return {TransportIo::Closed, 0};
    }
    return Judge(::recv(fd_, into, room, 0), TransportIo::WantRead);
}

cTransportIo TPlainTransport::Send(const char* data, size_t size) {
    if (fd_ < 0) {
        lastError_ = "The connection is closed.";
        return {TransportIo::Closed, 0};
    }
    // Answered here because Judge takes a result of 0 for the end of the connection.
    if (size == 0)
        return {TransportIo::Done, 0};
    return Judge(::send(fd_, data, size, MSG_NOSIGNAL), TransportIo::WantWrite);
}

void TPlainTransport::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}
