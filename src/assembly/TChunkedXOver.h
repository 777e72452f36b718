#pragma once

#include "assembly/TEarlyConnections.h"
#include "nntp/TLiteNNTP.h"
#include "nntp/cPost.h"
#include "nntp/cTrafficCounts.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The overviews of one article range fetched in chunks over several
// connections to the same server and group, and put back together in
// article order: the records come out exactly as one XOVER over the whole
// range would give them, whichever connection got which chunk first.
//
// The first connection is the caller's, already in the group; the others
// are opened while it works. Each connection takes the lowest chunk not yet
// fetched, and asks for its next chunk before reading the reply to the
// one in hand. Policy, in one place:
// - a connection that cannot be opened just is not used (the fetch goes on
//   with fewer);
// - a chunk whose connection drops or times out goes back to the others and
//   its connection is opened again; a chunk that fails kMaxTries times
//   fails the fetch;
// - a reply is matched to its request by its article numbers: lines
//   numbered outside the chunk are dropped (counted in StrayOverviews), and
//   a reply that holds such lines and none of the chunk's own answers
//   another request (the server answered out of order, or sent a reply
//   nobody asked for). The connection is then out of step: it is closed,
//   its chunks go back (the one in hand counted as a try) and it is opened
//   again;
// - a reply of more lines than its chunk holds numbers is cut off there
//   (its chunk keeps its own lines) and its connection opened again;
// - a refusal of XOVER (other than "no articles in that range", which is
//   an empty chunk) fails the fetch, as it fails a single XOVER;
// - Cancel stops every connection within a fraction of a second; the
//   records received up to the first gap are kept.
// Errors of the connections are not shown as they happen (they come from
// several threads); Errors() holds those that failed the fetch.
class TChunkedXOver {
  public:
    enum class Result { Complete, Cancelled, Refused, Failed };

    static constexpr int kMaxTries = 3;
    // A range is cut into at least this many chunks per connection, of
    // at most the chunk size asked for and, unless that is smaller, at
    // least kSmallestChunk overviews.
    static constexpr uint64_t kChunksPerConnection = 4;
    static constexpr uint64_t kSmallestChunk = 2000;

    // Configures, connects and selects the group on a connection of the
    // fetch's own making (its events are set already); false when it could
    // not.
    using TConnectionOpener = std::function<bool(TLiteNNTP& nntp)>;
    // The overview lines received so far, summed over the connections.
    using TProgress = std::function<void(int64_t lines)>;
    // The overviews of low..high (both included), ascending; handed over
    // to be kept (moved from).
    using TChunkSink = std::function<void(int64_t low, int64_t high, cPostsArray& posts)>;

    TChunkedXOver(TLiteNNTP& first, TConnectionOpener openConnection, int32_t connections,
                  int64_t chunkSize);
    ~TChunkedXOver();
    TChunkedXOver(const TChunkedXOver&) = delete;
    TChunkedXOver& operator=(const TChunkedXOver&) = delete;

    // Fetches low..high (both included) into posts (expected: about how
    // many overviews the range holds; 0 when unknown), calling onProgress on
    // the calling thread at most every interval while the connections work.
    // The first connection's events are taken over for the run and given
    // back afterwards.
    Result Fetch(int64_t low, int64_t high, int64_t expected, cPostsArray& posts,
                 const TProgress& onProgress, std::chrono::milliseconds interval);
    // The same, but every chunk goes to onChunk on the calling thread as
    // soon as it and all chunks below it have arrived, so the caller can
    // keep them while the rest is fetched. After a Cancel the part of the
    // range received without a gap is handed over last (its high being the
    // last article received); after a failure, the chunks below the gap.
    Result FetchInto(int64_t low, int64_t high, int64_t expected, const TChunkSink& onChunk,
                     const TProgress& onProgress, std::chrono::milliseconds interval);
    // From any thread; also before Fetch.
    void Cancel();
    // Connections opened ahead for this fetch (the caller keeps them and
    // cancels them with the fetch); each extra connection takes one, and
    // opens its own only when that one did not open. Set before Fetch.
    void UseEarlyConnections(TEarlyConnections* early) { early_ = early; }

    int64_t MalformedOverviews() const { return malformed_; }
    int64_t StrayOverviews() const { return stray_; }
    // Replies cut off for holding more lines than their chunk's range.
    int64_t CutOffReplies() const { return cutOff_; }
    // The connections that took part (at least one).
    int32_t ConnectionsUsed() const { return connectionsUsed_; }
    const std::vector<std::string>& Errors() const { return errors_; }
    // What the connections moved, the first one's present connection left
    // out (the caller still holds it).
    cTrafficCounts Traffic() const { return traffic_; }

  private:
    enum class ChunkState : uint8_t { Waiting, Running, Done, Partial };
    struct cChunk {
        int64_t Low = 0;
        int64_t High = 0;
        ChunkState State = ChunkState::Waiting;
        int Tries = 0;
        cPostsArray Posts;
    };

    // What became of one chunk's reply.
    enum class ChunkOutcome : uint8_t {
        Kept,       // received (or refused, or stopped); the connection goes on
        KeptReopen, // received, but the connection was closed (a reply cut off)
        AskAgain,   // dropped, timed out or out of step: the chunk went back
    };

    void RunWorker(TLiteNNTP& nntp, bool extra, bool needsOpen);
    void Work(TLiteNNTP& nntp, std::vector<std::string>& errors, int64_t& attemptLines);
    bool HasWaitingChunk();
    bool Stopping();
    bool TakeChunk(size_t& index);
    size_t FindWaiting();
    void SendChunkRequest(TLiteNNTP& nntp, size_t index);
    void GiveBack(size_t index);
    ChunkOutcome FetchChunk(TLiteNNTP& nntp, size_t index, std::vector<std::string>& errors,
                            int64_t& attemptLines);
    void Fail(Result result, std::vector<std::string> errors);
    // Hands the chunks that arrived without a gap to onChunk; with
    // finished, also the one a Cancel cut short.
    void HandOver(const TChunkSink& onChunk, bool finished);

    TLiteNNTP& first_;
    TEarlyConnections* early_ = nullptr;
    TConnectionOpener openConnection_;
    const int32_t connections_;
    const int64_t chunkSize_;

    std::atomic<bool> cancelled_{false};
    std::atomic<int64_t> lines_{0};

    mutable std::mutex mutex_; // guards everything below
    std::condition_variable changed_;
    std::vector<TLiteNNTP*> live_; // the connections Cancel must reach
    std::vector<cChunk> chunks_;   // in article order, made as they are taken
    size_t nextWaiting_ = 0;       // no chunk below is Waiting
    size_t handedOver_ = 0;        // the chunks below went to the sink
    int64_t chunkSpan_ = 1;        // article numbers per chunk
    int64_t nextLow_ = 0;          // where the next chunk to make starts
    int64_t high_ = 0;
    bool moreToMake_ = false;
    int32_t running_ = 0; // workers not yet ended
    bool failed_ = false;
    Result failure_ = Result::Failed;
    std::vector<std::string> errors_;
    int64_t malformed_ = 0;
    int64_t stray_ = 0;
    int64_t cutOff_ = 0;
    int32_t connectionsUsed_ = 0;
    cTrafficCounts traffic_;
};
