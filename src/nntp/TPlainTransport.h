#pragma once

#include "nntp/INntpTransport.h"

// Plain NNTP: the bytes go to and come from the TCP socket as they are.
class TPlainTransport final : public INntpTransport {
  public:
    // Takes over the connected non-blocking socket fd.
    explicit TPlainTransport(int fd) : fd_(fd) {}
    ~TPlainTransport() override;
    TPlainTransport(const TPlainTransport&) = delete;
    TPlainTransport& operator=(const TPlainTransport&) = delete;

    int Fd() const override { return fd_; }
    cTransportIo Receive(char* into, size_t room) override;
    cTransportIo Send(const char* data, size_t size) override;
    bool HasBuffered() const override { return false; }
    const std::string& LastError() const override { return lastError_; }
    void Close() override;

  private:
    cTransportIo Judge(ssize_t result, TransportIo wait);

    int fd_;
    std::string lastError_;
};
