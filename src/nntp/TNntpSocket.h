#pragma once

#include "nntp/INntpTransport.h"
#include "nntp/cTrafficCounts.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct cTlsSettings;
class TDeflateTransport;

// The connection under TLiteNNTP: one TCP connection with a transport on it
// (plain, or TLS from the first byte), reads of up to 64 KiB waited for with
// poll() against a monotonic deadline, and the received text kept in one
// buffer whose complete lines are handed out in place. Deadlines, the stop
// flag, the line bound, TCP_QUICKACK and the buffer live here, so both
// transports keep them alike.
//
// Lines are views into the buffer and stay valid until the next Read(); a
// command takes every complete line of a chunk before reading again, so the
// buffer holds at most one chunk plus one partial line. A line may not grow
// past kMaxLineLength: a server that never sends CR LF would otherwise make
// the buffer grow until the time-out.
class TNntpSocket {
  public:
    enum class ReadStatus { Data, TimedOut, Closed, Interrupted };

    // Bytes of one line without its CR LF; a longer line is a malformed reply.
    static constexpr size_t kMaxLineLength = 1024 * 1024;

    TNntpSocket();
    ~TNntpSocket();
    TNntpSocket(const TNntpSocket&) = delete;
    TNntpSocket& operator=(const TNntpSocket&) = delete;

    // The stop flag that every wait of this socket watches: the name
    // look-up, the connect, a write and a read each end within a tenth of a
    // second of it being set, whatever the server does (silence, or a byte
    // every few seconds). Set it once, before Open; the flag must outlive
    // the socket.
    void SetInterrupt(const std::atomic<bool>* flag) { interrupt_ = flag; }
    bool Interrupted() const { return interrupt_ && interrupt_->load(std::memory_order_relaxed); }

    // Connects to a dotted IPv4 address as such, or to the addresses a host
    // name resolves to, one after the other, then with tls given runs the
    // TLS handshake (the certificate judged by tls). timeoutMs <= 0 waits
    // without limit; it bounds the look-up, each address's connect and the
    // handshake. Returns an empty text on success, else the platform's
    // message, what stopped it (Interrupted() then being true) or why the
    // certificate was refused (RefusedFingerprint() then holds its
    // fingerprint).
    std::string Open(const std::string& server, int32_t port, int timeoutMs,
                     const cTlsSettings* tls = nullptr);
    bool IsOpen() const { return transport_ != nullptr; }
    void Close();

    // Puts compression beneath the line buffer once the server has said
    // yes to COMPRESS DEFLATE: the pending text after the reply's status
    // line (already taken) is the start of the compressed stream. False,
    // with the connection closed, when zlib could not start.
    bool StartCompression();
    bool Compressed() const { return deflate_ != nullptr; }
    // The bytes moved since Open, on the wire and as protocol text.
    cTrafficCounts Traffic() const;
    const std::string& RefusedFingerprint() const { return refusedFingerprint_; }

    // Writes all of data, waiting at most limitMs for the socket to take it;
    // false when it could not (the stop flag included).
    bool SendAll(std::string_view data, int limitMs);

    // Waits until the socket has data, at most timeoutMs (<= 0: no limit),
    // then appends what it has (up to 64 KiB) to the pending text. Closed
    // when the peer ended the connection or it failed, or when the pending
    // text holds a line longer than kMaxLineLength without its end
    // (CloseReason says which); the socket is closed then. Interrupted when
    // the stop flag is set, before or during the wait: a stop request
    // neither sits out a stalled server nor follows one that trickles.
    ReadStatus Read(int timeoutMs);
    // What the last successful Read delivered.
    std::string_view LastChunk() const { return lastChunk_; }
    const std::string& CloseReason() const { return closeReason_; }

    // The received text not yet taken.
    std::string_view Pending() const { return {buffer_.get() + begin_, end_ - begin_}; }
    // The next complete line without its CR LF; false when the pending text
    // holds no CR LF yet. A lone LF does not end a line.
    bool TakeLine(std::string_view& line);
    // Whether the pending text holds a complete line, looking only at the
    // bytes that came since the last look.
    bool HasLine();
    void DiscardPending();

    // Linux delays the ACK of a small segment by ~40 ms and a server that
    // writes its status line and its data separately (Nagle on its side)
    // waits for that ACK: TCP_QUICKACK before every read avoids the stall.
    // On by default; the switch exists to measure the difference.
    void SetQuickAck(bool on) { quickAck_ = on; }

  private:
    void MakeRoom();
    size_t FindLineEnd();
    size_t PartialLineLength() const;
    // Waits until the transport can take its next step; false with status
    // set when the wait ended otherwise.
    bool Wait(TransportIo want, std::optional<std::chrono::steady_clock::time_point> deadline,
              ReadStatus& status);

    std::unique_ptr<INntpTransport> transport_;
    TDeflateTransport* deflate_ = nullptr; // within transport_ while compressed
    cTrafficCounts traffic_;               // wire counts of compressed phases added at Close
    std::string refusedFingerprint_;
    bool quickAck_ = true;
    const std::atomic<bool>* interrupt_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    size_t capacity_ = 0;
    size_t begin_ = 0;   // first byte not yet taken
    size_t end_ = 0;     // one past the last byte received
    size_t scanned_ = 0; // bytes from begin_ known to hold no line end
    std::string_view lastChunk_;
    std::string closeReason_;
};
