#pragma once

#include "download/TArticleDispenser.h"
#include "download/TConnectionReports.h"
#include "download/TPipelineDepth.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class TLiteNNTP;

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
};

// One connection of a server's download: takes articles from the
// dispenser in order, keeps BODY requests in flight (as many as cover its
// measured round trip, TPipelineDepth) and reports
// each reply, in order, to the worker. A binary's group is selected only
// when the next article needs another one (the requests in flight are
// answered first).
//
// The retry policy, in one place: a connection that drops or times out
// gives its unanswered requests back (so nothing is lost and, as it read
// none of their replies, nothing doubled) and is reopened after 0.25, 0.5,
// 1, 2, 4 s; after that many failed reopenings it ends. An article under
// which connections were lost three times is reported refused instead of
// being handed out again. A connection refused at connect with 400, 502,
// 481 or 482 (the server's "too many connections") ends at once: the run
// goes on with fewer.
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

  private:
    bool Open(int& failures, std::string& why);
    bool FillPipeline();
    enum class SendResult : uint8_t { Sent, InvalidId, Failed };
    SendResult SendRequest(const cArticleRequest& request);
    bool ReadReply();
    void ConnectionLost();
    void Report(cConnectionReport report);
    bool Pause(int milliseconds);

    cConnectionShared& shared_;
    std::mutex nntpMutex_; // the pointer, against Cancel
    std::unique_ptr<TLiteNNTP> nntp_;
    std::deque<cArticleRequest> inFlight_;
    TPipelineDepth depth_;
    // The oldest request in flight was sent to an idle connection at this
    // time: its reply measures the round trip.
    bool timingRoundTrip_ = false;
    std::chrono::steady_clock::time_point idleSentAt_;
    std::string group_; // the group selected on this connection
    bool inUse_ = false;
};
