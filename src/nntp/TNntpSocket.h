#pragma once

#include "nntp/INntpTransport.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct cTlsSettings;

// The connection under TLiteNNTP: one TCP connection with a transport on it
// (plain, or TLS from the first byte), reads of up to 64 KiB waited for with
// poll() against a monotonic deadline, and the received text kept in one
// buffer whose complete lines are handed out in place. Deadlines, stop
// requests, TCP_QUICKACK and the buffer live here, so both transports get
// them alike.
//
// Lines are views into the buffer and stay valid until the next Read(); a
// command takes every complete line of a chunk before reading again, so the
// buffer holds at most one chunk plus one partial line.
class TNntpSocket {
  public:
    enum class ReadStatus { Data, TimedOut, Closed, Interrupted };

    TNntpSocket();
    ~TNntpSocket();
    TNntpSocket(const TNntpSocket&) = delete;
    TNntpSocket& operator=(const TNntpSocket&) = delete;

    // Connects to a dotted IPv4 address as such, or to the addresses a host
    // name resolves to, one after the other, then with tls given runs the
    // TLS handshake (the certificate judged by tls) within the same
    // timeoutMs. timeoutMs <= 0 waits without limit. Returns an empty text
    // on success, else the platform's message or why the certificate was
    // refused (RefusedFingerprint() then holds its fingerprint).
    std::string Open(const std::string& server, int32_t port, int timeoutMs,
                     const cTlsSettings* tls = nullptr,
                     const std::atomic<bool>* interrupt = nullptr);
    bool IsOpen() const { return transport_ != nullptr; }
    void Close();
    const std::string& RefusedFingerprint() const { return refusedFingerprint_; }

    // Writes all of data, waiting at most limitMs for the socket to take it.
    bool SendAll(std::string_view data, int limitMs);

    // Waits until the socket has data, at most timeoutMs (<= 0: no limit),
    // then appends what it has (up to 64 KiB) to the pending text. Closed
    // when the peer ended the connection or it failed (CloseReason says
    // how); the socket is closed then.
    // With interrupt given, the wait also ends (Interrupted) soon after the
    // flag is set, so a stop request does not sit out a stalled server.
    ReadStatus Read(int timeoutMs, const std::atomic<bool>* interrupt = nullptr);
    // What the last successful Read delivered.
    std::string_view LastChunk() const { return lastChunk_; }
    const std::string& CloseReason() const { return closeReason_; }

    // The received text not yet taken.
    std::string_view Pending() const { return {buffer_.get() + begin_, end_ - begin_}; }
    // The next complete line without its CR LF; false when the pending text
    // holds no CR LF yet. A lone LF does not end a line.
    bool TakeLine(std::string_view& line);
    void DiscardPending();

    // Linux delays the ACK of a small segment by ~40 ms and a server that
    // writes its status line and its data separately (Nagle on its side)
    // waits for that ACK: TCP_QUICKACK before every read avoids the stall.
    // On by default; the switch exists to measure the difference.
    void SetQuickAck(bool on) { quickAck_ = on; }

  private:
    void MakeRoom();
    bool Wait(TransportIo want, std::optional<std::chrono::steady_clock::time_point> deadline,
              const std::atomic<bool>* interrupt, ReadStatus& status);

    std::unique_ptr<INntpTransport> transport_;
    std::string refusedFingerprint_;
    bool quickAck_ = true;
    std::unique_ptr<char[]> buffer_;
    size_t capacity_ = 0;
    size_t begin_ = 0;   // first byte not yet taken
    size_t end_ = 0;     // one past the last byte received
    size_t scanned_ = 0; // bytes from begin_ known to hold no line end
    std::string_view lastChunk_;
    std::string closeReason_;
};
