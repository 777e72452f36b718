#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What one non-blocking step of a transport came to. WantRead / WantWrite:
// nothing moved, wait until the socket is readable / writable and try the
// same step again (TLS may need to write while reading, and the reverse).
enum class TransportIo : uint8_t { Done, WantRead, WantWrite, Closed, Failed };

struct cTransportIo {
    TransportIo Status = TransportIo::Failed;
    size_t Bytes = 0; // moved by a Done step
};

// The byte stream beneath TNntpSocket, over one connected non-blocking TCP
// socket: plain, or TLS from the first byte. The socket's line buffer, the
// deadlines and the stop checks stay above it, so both kinds keep them.
class INntpTransport {
  public:
    virtual ~INntpTransport() = default;

    // The socket descriptor to wait on; -1 when closed.
    virtual int Fd() const = 0;
    // Up to room bytes into the caller's buffer.
    virtual cTransportIo Receive(char* into, size_t room) = 0;
    // Some of data; a WantRead/WantWrite step must be repeated with the
    // same data.
    virtual cTransportIo Send(const char* data, size_t size) = 0;
    // Received bytes already decoded and waiting, so no wait on the socket
    // is needed before the next Receive.
    virtual bool HasBuffered() const = 0;
    // Why the last step Closed or Failed.
    virtual const std::string& LastError() const = 0;
    // Ends the stream and closes the socket; harmless when closed.
    virtual void Close() = 0;
};
