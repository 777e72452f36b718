#pragma once

#include "download/TArticleDispenser.h"
#include "download/TConnectionReports.h"
#include "download/TPipelineDepth.h"
#include "download/cDownloadLimits.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class TLiteNNTP;
class TRateLimit;

// What every connection of one run shares.
struct cConnectionShared {
    TArticleDispenser& Articles;
    TConnectionReports& Reports;
    const std::atomic<bool>& Stop;
    // Configures a fresh client for the server (the store is read under a
    // lock of the caller's).
    std::function<void(TLiteNNTP&)> Configure;
    int Depth = 4; // requests in flight per connection, until measured
    // Above: the depth follows each connection's measured round trip up to
    // MaxDepth; otherwise it stays Depth.
    bool MeasureDepth = true;
    int MaxDepth = 16;
    std::atomic<int64_t>& BytesReceived; // over every connection, for the speed
    std::atomic<int>& ConnectionsInUse;  // connected right now
    const cDownloadLimits& Limits;
    // The server's place in the run (cConnectionReport::Source), and whether
    // it is asked by message-id alone, with no group ever selected: a fill
    // server, which may not carry the group.
    int Source = 0;
    bool ById = false;
    // The speed limit of every download together; none when null.
    TRateLimit* RateLimit = nullptr;
};

// What the worker's watch reads of a connection (TSlowConnectionWatch).
struct cConnectionGauge {
    int64_t Bytes = 0;     // body bytes received over the connection's life
    bool Busy = false;     // requests in flight
    bool HeldBack = false; // waiting on a rate limit, not on the server
};

// One connection of a server's download: takes articles from the
// dispenser in order, keeps BODY requests in flight (as many as cover its
// measured round trip, TPipelineDepth) and reports
// each reply, in order, to the worker. A binary's group is selected only
// when the next article needs another one (the requests in flight are
// answered first).
//
// The retry policy, in one place. A connection that drops, times out, or
// reads a reply that does not answer its request (out of step: the client
// checks each reply's number or message-id) gives all its unanswered
// requests back, so nothing is lost and, as it read none of their replies,
// nothing doubled; it is reopened after a back-off (cDownloadLimits: 0.25,
// 0.5, 1, 2, 4 s) that starts again once an article came through, and it
// ends after kMaxReopenings failures in a row (a server that is down wears
// out the connections, not the articles). The failure counts against one
// article only: the one whose reply was being read. The others were merely
// queued behind it, and with many connections each dropping once, a queued
// article would otherwise collect drops that were none of its doing. That
// article is asked for first on the reopened connection, rather than left
// to wander onto other connections that may be about to drop too: so each
// count is a failure on a fresh connection that the server greeted, and an
// article that failed kMaxAttempts times is reported refused while the
// other connections go on serving the rest.
//
// A connection quiet for a while (cDownloadLimits::StallAfter) does not
// hold the queue: once nothing waits in the dispenser, an idle connection
// asks for a copy of an article it holds, and the first whole answer is
// taken (the later one is dropped by its part). The worker then closes
// (Interrupt) a connection whose article in hand was answered elsewhere, and
// one that a watch of the server's connections finds far slower than the
// others; neither counts against an article. A connection refused at connect
// with 400, 502, 481 or 482 (the server's "too many connections") ends at
// once: the run goes on with fewer.
class TDownloadConnection {
  public:
    static constexpr int kMaxReopenings = 5;
    static constexpr int kMaxAttempts = 3;

    TDownloadConnection(cConnectionShared& shared, std::unique_ptr<TLiteNNTP> nntp);
    ~TDownloadConnection();
    TDownloadConnection(const TDownloadConnection&) = delete;
    TDownloadConnection& operator=(const TDownloadConnection&) = delete;

    // The connection's whole life, on its own thread; reports Ended last.
    void Run();
    // From any thread: ends every wait of the connection at once.
    void Cancel();
    // From the worker's thread: closes the connection and reopens it, its
    // requests given back without counting against them.
    void Interrupt();
    // From the worker's thread: Interrupt when the article whose reply is
    // being read was answered whole on another connection.
    void InterruptIfReadingAnswered();
    cConnectionGauge Gauge() const;

  private:
    enum class SendResult : uint8_t { Sent, InvalidId, Failed };
    enum class ReplyResult : uint8_t { Answered, Lost, Stopped };

    bool Open(int& failures, std::string& why);
    bool WaitForWork();
    bool FillPipeline();
    std::optional<cArticleRequest> NextRequest();
    SendResult SendRequest(const cArticleRequest& request);
    ReplyResult ReadReply();
    bool ReadBody(cArticleRequest& request, cConnectionReport& report, int64_t& counted,
                  bool& cancelled);
    void Hold(cArticleRequest request);
    void LetGo(const cArticleRequest& request);
    void StampProgress();
    void ConnectionLost(bool countAgainstFirst);
    bool ClearInterrupt();
    void Report(cConnectionReport report);
    bool Pause(std::chrono::milliseconds wait);
    bool WaitForRate(int64_t& paidUpTo, int64_t counted);

    cConnectionShared& shared_;
    std::mutex nntpMutex_; // the pointer, against Cancel and Interrupt
    std::unique_ptr<TLiteNNTP> nntp_;
    std::deque<cArticleRequest> inFlight_;
    std::deque<cArticleRequest> ready_; // taken, to be sent once connected
    TPipelineDepth depth_;
    // The oldest request in flight was sent to an idle connection at this
    // time: its reply measures the round trip.
    bool timingRoundTrip_ = false;
    std::chrono::steady_clock::time_point idleSentAt_;
    std::string group_;   // the group selected on this connection
    std::string refusal_; // the server's refusal at the last connect, for a fill server
    bool inUse_ = false;

    // Read by the worker's thread.
    std::atomic<bool> interrupted_{false};
    std::atomic<int64_t> bytes_{0};
    std::atomic<bool> busy_{false};
    // The seam for a rate limit: set while it holds the connection back, so
    // the time is not taken for a slow server.
    std::atomic<bool> heldBack_{false};
    std::mutex readingMutex_;
    std::shared_ptr<cBinaryWork> readingBinary_; // the reply being read is for
    std::size_t readingPart_ = 0;                // this part of this binary
};
