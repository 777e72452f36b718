#pragma once

#include "nntp/INntpTransport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <zlib.h>

// NNTP compression (COMPRESS DEFLATE, RFC 8054) stacked on another
// transport: every byte either way is one raw deflate stream (no zlib or
// gzip header), and each Send ends with a sync flush so that a command
// reaches the server whole instead of waiting in the compressor.
//
// A Send that has to wait (WantRead / WantWrite) keeps the compressed bytes
// it could not write and writes them when called again with the same data,
// as the transport contract asks; the data is compressed once.
class TDeflateTransport final : public INntpTransport {
  public:
    // alreadyReceived: bytes that came after the server's 206 line in the
    // same read; they belong to the compressed stream.
    TDeflateTransport(std::unique_ptr<INntpTransport> inner, std::string_view alreadyReceived);
    ~TDeflateTransport() override;
    TDeflateTransport(const TDeflateTransport&) = delete;
    TDeflateTransport& operator=(const TDeflateTransport&) = delete;

    // False when zlib could not set up its streams (LastError says why).
    bool Ready() const { return ready_; }

    int Fd() const override { return inner_->Fd(); }
    cTransportIo Receive(char* into, size_t room) override;
    cTransportIo Send(const char* data, size_t size) override;
    bool HasBuffered() const override;
    const std::string& LastError() const override;
    void Close() override { inner_->Close(); }

    int64_t WireBytesIn() const { return wireIn_; }
    int64_t WireBytesOut() const { return wireOut_; }

  private:
    cTransportIo Inflate(char* into, size_t room);
    bool Deflate(const char* data, size_t size);
    cTransportIo Fail(std::string text);

    std::unique_ptr<INntpTransport> inner_;
    z_stream inflater_{};
    z_stream deflater_{};
    bool inflaterReady_ = false;
    bool deflaterReady_ = false;
    bool ready_ = false;
    // The received compressed bytes not yet inflated.
    std::unique_ptr<unsigned char[]> input_;
    // The last inflate filled the caller's room: zlib may hold more output.
    bool outputMayWait_ = false;
    bool streamEnded_ = false;
    // Compressed bytes of the current Send not yet written, and the size
    // of the plain data they stand for.
    std::string output_;
    size_t outputWritten_ = 0;
    size_t outputPlainSize_ = 0;
    int64_t wireIn_ = 0;
    int64_t wireOut_ = 0;
    std::string lastError_;
};
