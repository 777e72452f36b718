#pragma once

#include "nntp/INntpTransport.h"

#include <atomic>
#include <string>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

// How a TLS connection judges the server's certificate.
struct cTlsSettings {
    // The SHA-256 fingerprint ("AB:01:...") the user chose to trust for this
    // server. When set, only the certificate with this fingerprint is
    // accepted, whatever its chain says; when empty, the chain must lead to
    // the system's trust store and name the host connected to.
    std::string TrustedFingerprint;
    // More trust anchors beside the system's (a PEM file); the tests' private
    // CA. Nothing the user sets.
    std::string ExtraCaFile;
};

// NNTP over TLS from the first byte (port 563): TLS 1.2 or later through
// OpenSSL, with SNI, over a socket someone else connected. The handshake is
// driven non-blocking, so the deadline and the stop request hold during it
// as they do for every read.
class TTlsTransport final : public INntpTransport {
  public:
    enum class StartResult { Ready, Failed, Refused, TimedOut, Interrupted };

    explicit TTlsTransport(cTlsSettings settings);
    ~TTlsTransport() override;
    TTlsTransport(const TTlsTransport&) = delete;
    TTlsTransport& operator=(const TTlsTransport&) = delete;

    // Takes over the connected non-blocking socket fd (closed by Close or
    // the destructor in any case) and runs the handshake with host (a name
    // for SNI and the name check, or a dotted address) within timeoutMs
    // (<= 0: no limit). Refused: the certificate did not pass; LastError()
    // says why and RefusedFingerprint() holds its fingerprint.
    StartResult Start(int fd, const std::string& host, int timeoutMs,
                      const std::atomic<bool>* interrupt);
    // The fingerprint of the certificate the last Start refused ("" if none).
    const std::string& RefusedFingerprint() const { return refusedFingerprint_; }

    int Fd() const override { return fd_; }
    cTransportIo Receive(char* into, size_t room) override;
    cTransportIo Send(const char* data, size_t size) override;
    bool HasBuffered() const override;
    const std::string& LastError() const override { return lastError_; }
    void Close() override;

  private:
    bool Prepare(const std::string& host);
    cTransportIo Judge(int result, size_t bytes);
    bool AcceptCertificate(const std::string& host);
    static int VerifyCallback(int ok, struct x509_store_ctx_st* store);

    cTlsSettings settings_;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    int fd_ = -1;
    std::vector<long> verifyErrors_; // every problem the chain check met
    std::string refusedFingerprint_;
    std::string lastError_;
};
