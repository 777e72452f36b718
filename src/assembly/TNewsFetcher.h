#pragma once

#include "assembly/CachedAssembly.h"
#include "assembly/IFetchSurroundings.h"
#include "nntp/TLiteNNTP.h"
#include "nntp/cPost.h"
#include "nntp/cTrafficCounts.h"
#include "util/TWorkerThread.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TBinaryAssembler;
class TChunkedXOver;
class TEarlyConnections;
class THeaderCache;
class TServerStore;

// One header fetch: connects to a server, selects a group, fetches the
// overviews of its newest articles, assembles the binaries and hands them
// to the surroundings as rows, reporting each step as a status text. Runs
// on a thread of its own (Start) or on the caller's (Execute).
//
// A range longer than one chunk is fetched in chunks over several
// connections at once (TChunkedXOver), compressed where the server offers
// it; the records reach the assembly in article order all the same, so the
// rows are those of one XOVER over the whole range.
//
// The overviews go through the group's header cache (a file in the group's
// folder): the fetch asks the server only for the articles above the
// cached range and, when the fetch limit now reaches further back than the
// cache, for the older ones; articles the server no longer has leave the
// cache. Every chunk is added to the cache as it arrives, so a stopped or
// failed fetch keeps what it got. The rows are then assembled from the
// cache in article order, from the newest FetchCount articles (all cached
// ones without the limit): the same rows as one XOVER over that range.
class TNewsFetcher : public TWorkerThread {
  public:
    // serverName and groupName are the choices made when the fetch starts;
    // the store gives the server's address and fetch limit.
    TNewsFetcher(const TServerStore& store, std::string serverName, std::string groupName,
                 IFetchSurroundings& surroundings);
    // Waits for a running thread to end.
    ~TNewsFetcher() override;
    TNewsFetcher(const TNewsFetcher&) = delete;
    TNewsFetcher& operator=(const TNewsFetcher&) = delete;

    // Start (from the worker base) runs Execute on a new thread; its
    // onEnded is called on that thread once the run is over (controls
    // enabled again, connection closed). The owner may destroy the fetcher
    // from there or from any other thread.
    void Run() override { Execute(); }
    // The whole run on the calling thread; never throws.
    void Execute();
    // Stop request from any thread: returns at once, and the run ends within
    // a fraction of a second whatever the server does. A running XOVER stops
    // reading and the overviews received so far are still assembled.
    void Cancel() { RequestCancel(); }
    // Waits for the thread started by Start.
    void WaitFor() { Wait(); }

    // Results of the last run, for callers that print a summary.
    int64_t FetchCount() const { return fetchCount_; }
    int64_t RowsDisplayed() const { return rowsDisplayed_; }
    // What the run's connections moved, all of them together.
    const cTrafficCounts& Traffic() const { return traffic_; }
    // The connections the overview fetch used (1 for a single XOVER).
    int32_t ConnectionsUsed() const { return connectionsUsed_; }

    // Before the run: a cache to use instead of the group's file (kept and
    // opened by the caller, e.g. an in-memory one that ignores the file).
    // Without it the group's file is used when the group's folder exists,
    // otherwise (a group not subscribed) one in memory.
    void UseCache(THeaderCache* cache) { givenCache_ = cache; }
    // Before the run: the files still missing a part are handed over too,
    // after the complete ones (TBinaryAssembler::KeepIncomplete). The
    // summary counts complete files alone either way.
    void KeepIncomplete(bool keep) { keepIncomplete_ = keep; }
    // Before the run: show the cached rows only, without connecting.
    void SetShowCachedOnly(bool on) { showCachedOnly_ = on; }
    // Overview lines this run received from the server.
    int64_t OverviewsReceived() const { return overviewsReceived_; }
    // The cache's posts after the run (0 when none was open).
    int64_t CachedPosts() const { return cachedPosts_; }

    // Before the run: the connection count (0: the server's setting),
    // whether to ask for compression (default yes) and the overviews per
    // chunk.
    void SetConnections(int32_t count) { connections_ = count; }
    void SetCompression(bool on) { compression_ = on; }
    void SetChunkSize(int64_t overviews) { chunkSize_ = overviews; }
    static constexpr int64_t kDefaultChunkSize = 20000;

    // No server holds more articles in a group than this (the largest
    // groups hold a few billion); a group reply claiming more is bad when
    // the whole group is to be fetched, and is cut to the newest FetchCount
    // with the fetch limit on.
    static constexpr int64_t kLargestArticleRange = int64_t{1} << 40;

    // Status and progress of the overview lines are sent at most this often
    // (the first and the last line always), so a fast server is not slowed
    // down by the user-interface thread.
    static constexpr std::chrono::milliseconds kProgressInterval{50};

  protected:
    void OnCancelRequested() override;

  private:
    // An article range to ask for; Older: below the cached range, so it
    // can join the cache only once it has arrived whole.
    struct cRange {
        int64_t Low = 0;
        int64_t High = 0;
        bool Older = false;
    };

    void RunSteps();
    void ShowCached();
    void OpenCache();
    bool AcceptGroupRange();
    std::vector<cRange> RangesToAsk(int64_t serverLow, int64_t serverHigh, int64_t low);
    void AddToCache(int64_t low, int64_t high, cPostsArray& posts);
    void CheckCacheWrite(bool written);
    void ReportCacheProblem(const std::string& text);
    bool FetchOverviews();
    bool FetchRange(const cRange& range);
    bool FetchInChunks(const cRange& range, int32_t connections);
    bool OpenExtraConnection(TLiteNNTP& nntp);
    void StartEarlyConnections();
    void DropEarlyConnections();
    void Assemble();
    // Assembles the cached posts from article number low up.
    bool AssembleCached(int64_t low, TBinaryAssembler& assembler, int64_t& posts);
    // Keeps what the last AssembleCached walked, once its rows are shown.
    void KeepLastAssembly();
    void ReportStatus(const std::string& text, bool isError = false);
    void BeginListUpdate();
    void EndListUpdate();
    void OnXOverProgress(int64_t line);
    void SendLineProgress();
    void FlushLineProgress();
    std::string LineStatusText(int64_t line) const;
    std::string SkippedOverviewsText() const;

    const TServerStore& store_;
    const std::string serverName_;
    const std::string groupName_;
    IFetchSurroundings& surroundings_;

    std::mutex nntpMutex_; // guards the pointer against Cancel from other threads
    std::unique_ptr<TLiteNNTP> nntp_;
    TChunkedXOver* chunked_ = nullptr;         // while the chunks are fetched
    std::unique_ptr<TEarlyConnections> early_; // the other connections, opened ahead
    std::atomic<bool> cancelled_{false};
    bool stoppedInTransfer_ = false;
    // While connecting, the connection's error is kept, to follow "Could not
    // connect to server!" in one message rather than come as one of its own.
    bool holdConnectError_ = false;
    std::string connectError_;

    THeaderCache* givenCache_ = nullptr;
    bool keepIncomplete_ = false;
    std::unique_ptr<THeaderCache> ownCache_;
    THeaderCache* cache_ = nullptr; // the one this run uses
    bool cacheWriteReported_ = false;
    bool showCachedOnly_ = false;
    int64_t listLow_ = 0; // the assembly starts at this article number
    int64_t overviewsReceived_ = 0;
    int64_t cachedPosts_ = 0;
    cCachedAssemblyResult lastAssembly_;
    bool incremental_ = false; // the cache held something to build on
    int64_t askedCount_ = 0;   // about how many overviews the ranges asked hold

    bool fetchLimit_ = true;
    // The group's figures are 64-bit like its article numbers; the fetch
    // count is the server's 32-bit setting, or the group's count without a
    // limit.
    int64_t fetchCount_ = 0;
    int64_t totalMessages_ = 0;
    int64_t rowsDisplayed_ = 0;
    int64_t malformedOverviews_ = 0;
    int64_t strayOverviews_ = 0;
    int64_t cutOffReplies_ = 0;
    bool listUpdating_ = false;

    int32_t connections_ = 0;
    int32_t serverConnections_ = 0;
    bool compression_ = true;
    int64_t chunkSize_ = kDefaultChunkSize;
    int32_t connectionsUsed_ = 0;
    cTrafficCounts traffic_;
    cTrafficCounts chunkTraffic_;

    double progressMaximum_ = 0;
    int64_t progressLine_ = 0;
    int64_t progressBase_ = 0; // lines of the ranges asked before this one
    bool progressPending_ = false;
    std::chrono::steady_clock::time_point progressSentAt_;
};
