#pragma once

#include "assembly/cNodeInfo.h"
#include "download/IDownloadSurroundings.h"
#include "download/TFillRouter.h"
#include "download/TPartCollector.h"
#include "download/cDownloadLimits.h"
#include "util/TWorkerThread.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class IBinaryDecoder;
class IPartJournal;
class TArticleDispenser;
class TConnectionReports;
class TDownloadConnection;
class TLiteNNTP;
class TRateLimit;
class TServerStore;
class TSlowConnectionWatch;
struct cConnectionReport;
struct cConnectionShared;
struct cBinaryWork;

// Downloads the binaries of one server's queue over several connections
// (the server's connection count): the connections take the articles of
// the queue's binaries in order, each keeping a few requests in flight
// (TDownloadConnection), so the first binary finishes first. This thread
// alone talks to the window and decodes: each binary's parts are fed to
// the decoder of the format the first part shows (IBinaryDecoder), which
// writes the file into the download folder, or into its job's folder below
// it (cQueuedBinary::Folder); yEnc parts as they arrive,
// uuencoded ones in part order (TPartCollector keeps the early ones). While
// a binary's last articles are fetched, the connections start on the next
// row of the queue. When the queue is empty, or the user closed the
// window, or something failed, the worker disconnects, closes its window
// and ends; a part lost to connections that kept failing (see
// TDownloadConnection's retry policy) costs its binary only, and the queue
// goes on. The bounds and thresholds of the run are cDownloadLimits.
//
// A binary listed from a group's overviews is fetched by article number in
// its group; one read from an NZB file has message-ids only and is fetched
// by id, with no group made current.
//
// A stop (the window's close handler, the companion's Ctrl-C) sets
// CancelRequested and every connection's stop flag: whatever each waits
// for (the name look-up, the connect, a group, an article, a server that
// trickles) ends within a fraction of a second, the binary in progress is
// dropped with its work files (with a kept queue, those it names stay for
// the resume, and the bodies waiting for their turn go to part files),
// nothing is decoded afterwards and no error is reported for it.
class TDownloadThread : public TWorkerThread {
  public:
    // BODY requests each connection keeps in flight, at least and until it
    // has measured its round trip, and the most it keeps after.
    static constexpr int kDefaultPipelineDepth = 4;
    static constexpr int kMaxPipelineDepth = 16;

    TDownloadThread(std::string serverName, const TServerStore& store, std::string decodeFolder,
                    IDownloadSurroundings& surroundings);
    // Waits for the thread when one was started.
    ~TDownloadThread() override;
    TDownloadThread(const TDownloadThread&) = delete;
    TDownloadThread& operator=(const TDownloadThread&) = delete;

    const std::string& ServerName() const { return serverName_; }

    // Called with each connection right after the worker creates it, before
    // it connects, on the worker's thread: lets a caller watch it (a wire
    // log, a test counting commands). The connection's events are raised on
    // its own thread. Set before Start.
    std::function<void(TLiteNNTP&)> OnConnectionCreated;
    // The same for each connection to a fill server, with its name.
    std::function<void(const std::string&, TLiteNNTP&)> OnFillConnectionCreated;
    // Connections for this run instead of the server's count (clamped to 1
    // to 50; 0: the server's). Set before Start.
    void SetConnections(int count) { connectionsWanted_ = count; }
    // A fixed depth (1 to kMaxPipelineDepth) instead of the measured one.
    void SetPipelineDepth(int depth) {
        depth_ = depth;
        depthFixed_ = true;
    }
    // Bounds and thresholds other than the defaults (a test's small ones).
    // Set before Start.
    void SetLimits(const cDownloadLimits& limits) { limits_ = limits; }
    // The speed limit shared by every download (its connections ask it
    // before each chunk they read); none when null. It outlives the run.
    // Set before Start.
    void SetRateLimit(TRateLimit* limit) { rateLimit_ = limit; }
    // The work files a kept queue still names (TQueueRecorder::KeptWorkFiles):
    // the sweep of stale work files at the start leaves them. Set before Start.
    void SetKeptWorkFiles(std::set<std::string> files) { keptWorkFiles_ = std::move(files); }
    // The one who keeps the queue on disk (a TQueueRecorder): told where
    // each part lies in its work file and which bodies wait in part files,
    // and asked where a kept binary stood, so its done parts are not
    // fetched again. None when null. Set
    // before Start.
    void SetPartJournal(IPartJournal* journal) { partJournal_ = journal; }

    // Start (from the worker base) runs the whole session on a thread of
    // its own; onEnded is called on that thread as its very last act (the
    // window's side hands it to the user-interface thread, which removes the
    // worker from its list and may then destroy it).
    //
    // The session on the calling thread; never throws.
    void Run() override;

    // The window's close handler: a close before the queue is finished is
    // a stop request.
    void WindowClosed();
    // CancelRequested and RequestCancel (from any thread) come from the
    // worker base.
    bool QueueFinished() const { return queueFinished_.load(); }
    // Binaries of this run decoded to a file, and binaries taken from the
    // queue that gave none (a stopped one is neither).
    int DecodedCount() const { return decodedCount_.load(); }
    int FailedCount() const { return failedCount_.load(); }
    // Of the decoded binaries, those written with parts missing or failing
    // their checks.
    int DamagedCount() const { return damagedCount_.load(); }
    // The most connections that were connected at once in this run.
    int PeakConnections() const { return peakConnections_.load(); }
    // Connections connected right now.
    int ConnectionsInUse() const { return connectionsInUse_.load(); }
    // Articles each server gave in this run: the own first, then each fill
    // server that gave any. Read once the run ended.
    std::vector<cArticleSourceCount> ArticleSources() const;
    // The messages about fill servers skipped in this run, one per server.
    std::vector<std::string> FillNotices() const;

  protected:
    void OnCancelRequested() override;

  private:
    struct cActiveBinary;
    enum class FeedResult : uint8_t { Waiting, Done, Failed };

    void StartSession();
    int ConnectionCount() const;
    void StartConnections(std::unique_ptr<TLiteNNTP> first);
    void StopConnections();
    bool ProcessNextItem();
    std::unique_ptr<cActiveBinary> StartBinary(const cQueuedBinary& row);
    void ResumeFromJournal(cActiveBinary& binary);
    void KeepWaitingParts(cActiveBinary& binary);
    void DropLookahead();
    bool DownloadAndDecode();
    bool FetchAndDecode();
    bool WaitForParts(IBinaryDecoder& decoder);
    void TakeReports();
    void WatchConnections();
    void Route(cConnectionReport& report);
    void CountGiven(const cConnectionReport& report);
    std::vector<cArticleSourceCount> SourcesOf(const cBinaryWork& work) const;
    void Deliver(cConnectionReport& report);
    void StartFill();
    void DropBinary(uint64_t seq);
    void ShowSources();
    FeedResult FeedReady(IBinaryDecoder& decoder);
    bool FeedPart(std::size_t k, IBinaryDecoder& decoder);
    void LookAhead();
    void ShowRates();
    void ShowReceived(bool always);
    void FinishSession();
    void ShowStatus(const std::string& text, bool report);

    std::string serverName_;
    const TServerStore& store_;
    std::string decodeFolder_;
    IDownloadSurroundings& surroundings_;
    int connectionsWanted_ = 0;
    TRateLimit* rateLimit_ = nullptr;
    std::set<std::string> keptWorkFiles_;
    IPartJournal* partJournal_ = nullptr;
    int depth_ = kDefaultPipelineDepth;
    bool depthFixed_ = false;
    cDownloadLimits limits_;

    std::string currentSubject_;
    std::string connectError_; // why the first Connect failed, on the worker's thread
    int64_t totalSize_ = 0;
    int64_t progressShown_ = 0; // the last position handed to the window
    std::mutex nntpMutex_;      // guards the first connection and the list against RequestCancel
    std::unique_ptr<TLiteNNTP> nntp_; // the first connection, until the others start

    // The run's connections and what they share.
    std::mutex configureMutex_; // the store is read by one connection at a time
    std::unique_ptr<TArticleDispenser> articles_;
    std::unique_ptr<TConnectionReports> reports_;
    std::unique_ptr<cConnectionShared> shared_;
    std::vector<std::unique_ptr<TDownloadConnection>> connections_;
    std::unique_ptr<TFillRouter> fill_; // none when the store holds no other server
    int ownSlots_ = 0;                  // connection slots of the own server held
    int ownArticles_ = 0;               // articles the own server gave
    std::vector<cArticleSourceCount> sources_;
    mutable std::mutex noticesMutex_;
    std::vector<std::string> notices_;
    std::vector<std::thread> connectionThreads_;
    std::atomic<bool> ending_{false}; // the connections' stop flag
    std::atomic<int64_t> bytesReceived_{0};
    std::atomic<int> connectionsInUse_{0};
    std::unique_ptr<TSlowConnectionWatch> slowWatch_;
    std::chrono::steady_clock::time_point watchedAt_{};
    std::atomic<int> peakConnections_{0};
    int liveConnections_ = 0;     // started and not yet ended
    std::string connectionError_; // why the last connection ended, when it failed

    // The binary in progress and the next ones the connections started on,
    // in queue order.
    std::unique_ptr<cActiveBinary> current_;
    std::deque<std::unique_ptr<cActiveBinary>> lookahead_;
    uint64_t nextSeq_ = 1;
    TPartCollector::cBudget budget_;
    // The binary in progress lost a part to failing connections: it fails,
    // and the queue goes on with the next.
    bool binaryLost_ = false;
    // What the binary in progress was decoded to, for BinaryEnded.
    std::string decodedPath_;
    bool decodedDamaged_ = false;
    std::chrono::steady_clock::time_point rateShownAt_{};
    int64_t rateBytes_ = 0;

    std::atomic<bool> queueFinished_{false};
    std::atomic<int> decodedCount_{0};
    std::atomic<int> failedCount_{0};
    std::atomic<int> damagedCount_{0};
};
