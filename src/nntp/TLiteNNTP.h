#pragma once

#include "nntp/cPost.h"
#include "nntp/cTrafficCounts.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The kind passed with every error event.
enum class ErrorTypes : uint8_t {
    etdReceiveFromSocket = 0,
    etdConnect = 1,
    etdBody = 2,
    etdXOver = 3,
    etdSelectGroup = 4,
    etdLIST = 5,
    etdException = 6,
};

// Thrown by SelectGroup for a malformed 211 reply (numbers that are not
// integers from 0 to 2^63 - 1). It is the only exception the commands
// throw: a worker calls them inside try/catch on its own thread and reports
// e.what() like any other error.
class ENNTPFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class TNntpSocket;

// One blocking connection to an NNTP server, driven by one thread; every
// event is raised on that thread. Only Cancelled may be set from another.
//
// Reads take whatever the socket has (up to 64 KiB) and wait at most
// TimeOut seconds (as it was when Connect ran; 0 waits without limit) for
// each chunk. A connection the server closes ends the running command with
// false, OnDisconnect and an etdReceiveFromSocket error.
//
// Multi-line replies are dot-unstuffed: a data line the server sends as
// "..x" is delivered as ".x", and only the line "." itself ends the reply.
class TLiteNNTP {
  public:
    using TNotifyEvent = std::function<void(TLiteNNTP& sender)>;
    using TSocketTransferEvent = std::function<void(TLiteNNTP& sender, std::string_view text)>;
    using TErrorEvent =
        std::function<void(TLiteNNTP& sender, ErrorTypes errType, const std::string& text)>;
    // Line and group counts are 64-bit: a hostile reply may hold billions
    // of (empty) lines.
    using TXOverProgressEvent = std::function<void(
        TLiteNNTP& sender, int64_t currMsg, std::string_view subject, std::string_view author)>;
    using TLISTProgressEvent = std::function<void(TLiteNNTP& sender, int64_t groupsProcessed)>;
    using TBodyRetrievalProgress = std::function<void(TLiteNNTP& sender, int64_t progress)>;

    TLiteNNTP();
    ~TLiteNNTP();
    TLiteNNTP(const TLiteNNTP&) = delete;
    TLiteNNTP& operator=(const TLiteNNTP&) = delete;

    // Properties.
    const std::string& Server() const { return server_; }
    void SetServer(std::string server) { server_ = std::move(server); }
    int32_t Port() const { return port_; }
    void SetPort(int32_t port) { port_ = port; }
    int32_t TimeOut() const { return timeOut_; }
    void SetTimeOut(int32_t seconds) { timeOut_ = seconds; }
    const std::string& WelcomingMessage() const { return welcomingMessage_; }
    bool Connected() const { return connected_; }
    // Article numbers (and the server's estimate of the count) are 64-bit:
    // busy servers number past 2^31.
    int64_t MessageLow() const { return messageLow_; }
    int64_t MessageHigh() const { return messageHigh_; }
    int64_t TotalMessages() const { return totalMessages_; }
    // Stop request; may be set from another thread while a command runs.
    // Every phase honours it within a tenth of a second: the name look-up,
    // the connect, the greeting and each read of a reply, however slowly
    // the server sends. A stop raises no error; a command stopped before its
    // reply ended closes the connection (OnDisconnect), since the rest of the
    // reply would be read as the next one. Connect, SelectGroup and List
    // then return false, XOver and Body true (see there). The component
    // never clears it.
    bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    void SetCancelled(bool value) { cancelled_.store(value, std::memory_order_relaxed); }
    // Overview lines the last XOver reply skipped as malformed.
    int64_t MalformedOverviews() const { return malformedOverviews_; }
    // Overview lines of the last XOver reply whose article number lies
    // outside the range asked for: dropped, since no sound server sends
    // them (a pipelined reply that holds only such lines answers another
    // request).
    int64_t StrayOverviews() const { return strayOverviews_; }
    // The last XOver reply had more lines than its range holds numbers:
    // reading stopped there and the connection was closed, so that a
    // server (or a small compressed stream that inflates without end)
    // cannot fill memory with lines.
    bool OverviewsCutOff() const { return overviewsCutOff_; }
    // The reply of the last article request the server refused.
    const std::string& LastError() const { return lastError_; }
    // The code of the last command's status reply ("220", "430"); empty
    // when none came (a time-out, a closed connection).
    const std::string& ReplyCode() const { return replyCode_; }

    // Encryption and account. With UseTls the connection speaks TLS from
    // the first byte (NNTPS); with a User, Connect logs in with AUTHINFO
    // USER/PASS after the greeting, and a 480 to any later command logs in
    // and repeats that command once.
    bool UseTls() const { return useTls_; }
    void SetUseTls(bool on) { useTls_ = on; }
    const std::string& User() const { return user_; }
    void SetUser(std::string user) { user_ = std::move(user); }
    void SetPassword(std::string password) { password_ = std::move(password); }
    bool HasPassword() const { return !password_.empty(); }
    // The SHA-256 fingerprint of the one certificate trusted for the server
    // ("AB:01:..."); empty: the certificate must pass the system's checks.
    const std::string& TrustedFingerprint() const { return trustedFingerprint_; }
    void SetTrustedFingerprint(std::string fingerprint) {
        trustedFingerprint_ = std::move(fingerprint);
    }
    // More trust anchors beside the system's (a PEM file); for the tests'
    // private CA, nothing a user sets.
    void SetExtraCaFile(std::string path) { extraCaFile_ = std::move(path); }
    // The fingerprint of the certificate the last Connect refused, for the
    // question whether to trust it; empty when none was refused.
    const std::string& RefusedFingerprint() const { return refusedFingerprint_; }

    // Compression (COMPRESS DEFLATE, RFC 8054). When asked for, Connect
    // reads the server's CAPABILITIES after TLS and the login, and when they
    // offer DEFLATE the connection goes compressed both ways from the 206
    // on. No offer, or a 403 / 502 answer, leaves it uncompressed. Worth it
    // for overviews and lists; yEnc bodies do not shrink.
    bool AskCompression() const { return askCompression_; }
    void SetAskCompression(bool on) { askCompression_ = on; }
    bool Compressed() const;
    // What the connection moved since the last Connect opened it.
    cTrafficCounts Traffic() const;

    // Events; an empty one is not raised.
    TNotifyEvent OnBeforeConnect;
    TNotifyEvent OnConnect;
    TNotifyEvent OnDisconnect;
    TSocketTransferEvent OnReadFromSocket;
    TSocketTransferEvent OnWriteToSocket;
    TErrorEvent OnError;
    TXOverProgressEvent OnXOverProgress;
    TLISTProgressEvent OnListProgress;
    TNotifyEvent OnBeforeBody;
    TNotifyEvent OnAfterBody;
    TBodyRetrievalProgress OnBodyProgress;

    // True once the server greeted with 200 or 201 (posting not allowed:
    // reading never posts) and, with a User, accepted the login. A greeting
    // that speaks of transit mode gets MODE READER first. A connected
    // instance is disconnected first. The TLS handshake and the login run
    // within TimeOut, and Cancelled ends every wait of Connect.
    bool Connect();
    // Closes the socket without a word to the server; harmless when nothing
    // is open.
    void Disconnect();

    // GROUP: sets TotalMessages, MessageLow and MessageHigh on 211.
    // Throws ENNTPFormatError when those numbers are not integers from 0 to
    // 2^63 - 1.
    bool SelectGroup(const std::string& group);
    // XOVER low-high into posts from index 0, growing the array when the
    // reply has more lines than it has slots; slots beyond the last line
    // stored keep their contents. A malformed line (fewer than seven tabs,
    // an article number that is not an integer from 0 to 2^63 - 1) takes
    // no slot and is counted in MalformedOverviews: a server may carry an
    // article with broken headers, and one such line must not cost the
    // rest. A line numbered outside low..high takes no slot either
    // (StrayOverviews), and a reply of more lines than low..high holds is
    // cut off there (OverviewsCutOff). False when the server refused (not
    // 224), the status reply did not come, or the connection closed. A
    // time-out after the status line returns true with what arrived (the
    // time-out error has been raised); Cancelled returns true with posts
    // cut to the records stored (none when the stop came before the first
    // line). A cut-off reply returns true with what was stored before the
    // cut, the connection closed.
    bool XOver(int64_t low, int64_t high, cPostsArray& posts);
    // XOVER pipelined, like BODY below: the request goes out at once and
    // ReadXOverReply reads the reply to the oldest request not yet
    // answered (low..high being the range that request asked for), with
    // XOver's results. A refusal leaves the next reply ready to read; a
    // closed connection loses the requests still in flight.
    bool SendXOverRequest(int64_t low, int64_t high);
    bool ReadXOverReply(int64_t low, int64_t high, cPostsArray& posts);
    // LIST into list (replaced on 215): the group names in the server's
    // order. False on refusal, time-out (the names so far stay) or a closed
    // connection.
    bool List(std::vector<std::string>& list);
    // ARTICLE number: appends the body (the header block and the blank
    // lines and blanks at the start of the body dropped) to stream at its
    // position, lines separated by CR LF, without a CR LF after the last
    // one. True when the whole article was stored (then flushed). On a
    // refusal LastError() holds the reply. On Cancelled (also before the
    // reply's status line) the stream is closed, set to nullptr, and the
    // result is true. A failed write reads
    // the article to its end, then returns false with ferror(stream) set.
    bool Body(int64_t number, std::FILE*& stream);
    // ARTICLE number, handing each line of the body (as Body stores them,
    // without line ends) to onLine as it arrives. True when the whole
    // article was read and every line taken. When onLine returns false, no
    // further line is handed over, the article is read to its end and the
    // result is false. On Cancelled the result is true with cancelled set.
    using TBodyLineSink = std::function<bool(std::string_view line)>;
    bool BodyLines(int64_t number, const TBodyLineSink& onLine, bool& cancelled);
    // The same for "ARTICLE <id>", which needs no current group. An id that
    // is not a plain message-id (NormalizedMessageId) is refused without a
    // word to the server: etdBody, LastError() says so, ReplyCode() is empty.
    bool BodyLinesById(const std::string& messageId, const TBodyLineSink& onLine, bool& cancelled);

    // Pipelining (RFC 3977 allows it for BODY): requests are sent ahead
    // without waiting, and each ReadBodyReply reads the reply to the oldest
    // request not yet answered. The caller keeps the count of requests in
    // flight and must read every reply before it sends a command that waits
    // for its own (GROUP, a login). SendBodyRequest is false when the
    // request could not be written (the connection is gone, or a stop);
    // SendBodyRequestById is false without a word to the server for an id
    // that is not a plain message-id (etdBody, LastError() says so).
    bool SendBodyRequest(int64_t number);
    bool SendBodyRequestById(const std::string& messageId);
    // The next reply: the body's lines (as BodyLines hands them over, with
    // no header block to skip) go to onLine. True when the whole body was
    // read and every line taken; false on a refusal (ReplyCode() and
    // LastError() hold it; the next reply may be read at once), on a line
    // onLine refused (the body is read to its end), and on a time-out or a
    // closed connection, which leave the connection closed (Connected()
    // false; the requests still in flight are lost with it). A reply that
    // does not answer its request (another article's number or id, an
    // unsolicited reply: ReplyAnswersRequest) is taken as out of step: no
    // line is handed over, and the connection is closed the same way. On
    // Cancelled the result is true with cancelled set.
    bool ReadBodyReply(const TBodyLineSink& onLine, bool& cancelled);

    // Whether the server has an article, pipelined like BODY (STAT may be
    // sent ahead too): "STAT <id>", or "HEAD <id>" for a server that refuses
    // STAT (its header block is read and dropped). Each ReadStatReply reads
    // the reply to the oldest one: Has (223, 221), Lacks (430 and the other
    // refusals), Unsupported (500, 501: ask again with HEAD), or Lost (a
    // time-out, a closed connection, or a reply naming another article: the
    // connection is closed and the requests in flight are lost with it). On
    // Cancelled the result is Lost with cancelled set. SendStatRequest is
    // false for an id that is not a plain message-id, without a word to the
    // server, and when the request could not be written.
    enum class StatAnswer : uint8_t { Has, Lacks, Unsupported, Lost };
    bool SendStatRequest(const std::string& messageId, bool useHead);
    StatAnswer ReadStatReply(bool& cancelled);

    // TCP_QUICKACK before every read (on by default): without it a server
    // that writes its status line and its data separately costs ~40 ms per
    // reply on Linux. The switch is there to measure that.
    void SetQuickAck(bool on);

  private:
    enum class Command : uint8_t;
    enum class ReadResult : uint8_t { Data, TimedOut, Closed, Cancelled };

    bool SendTextToSocket(const std::string& text);
    bool Ask(const std::string& command);
    bool Login();
    static bool AsksForReaderMode(std::string_view greeting);
    void SwitchToReaderMode();
    bool ReadCapabilities(std::vector<std::string>& capabilities, bool& listed);
    bool StartCompression();
    bool ReadStatusReply();
    ReadResult ReadChunk();
    void StopInMidReply();
    bool StopBody(std::FILE*& stream);
    bool Accepted(Command command);
    void ConnectionLost();
    void RaiseMarker(std::string_view marker);
    enum class OverviewFate : uint8_t { Stored, Malformed, Stray };
    bool ReceiveOverviews(int64_t low, int64_t high, cPostsArray& posts);
    OverviewFate StoreOverview(std::string_view line, int64_t count, int64_t low, int64_t high,
                               size_t index, cPostsArray& posts, int32_t zoneBias);
    bool RequestArticle(const std::string& argument, const TBodyLineSink& onLine, bool& cancelled);
    bool ReceiveBody(const TBodyLineSink& onLine, bool& cancelled, bool withHeader = true);
    bool ReadNextStatusReply();
    bool InStepWith(const std::string& asked);
    bool SendRequest(const std::string& command);

    std::unique_ptr<TNntpSocket> socket_;
    bool socketOpen_ = false;
    int timeOutMs_ = 30000; // TimeOut as Connect found it
    bool logging_ = true;
    std::string replyCode_;

    std::string server_;
    int32_t port_ = 119;
    int32_t timeOut_ = 30;
    std::string welcomingMessage_;
    bool connected_ = false;
    int64_t messageLow_ = 0;
    int64_t messageHigh_ = 0;
    int64_t totalMessages_ = 0;
    std::atomic<bool> cancelled_{false};
    std::string lastError_;
    bool useTls_ = false;
    std::string user_;
    std::string password_;
    std::string trustedFingerprint_;
    std::string extraCaFile_;
    std::string refusedFingerprint_;
    bool loggingIn_ = false;
    int64_t malformedOverviews_ = 0;
    int64_t strayOverviews_ = 0;
    bool overviewsCutOff_ = false;
    int requestsInFlight_ = 0; // pipelined requests whose replies are still to be read
    // The arguments of the BODY requests in flight, oldest first, each
    // checked against the reply read for it.
    std::deque<std::string> bodiesAsked_;
    // The STAT or HEAD requests in flight, oldest first: the id, and HEAD.
    std::deque<std::pair<std::string, bool>> statsAsked_;

    // Compression.
    bool askCompression_ = false;
};
