#pragma once

#include "assembly/IFetchSurroundings.h"
#include "nntp/TLiteNNTP.h"
#include "nntp/cPost.h"
#include "util/TWorkerThread.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class TServerStore;

// One header fetch: connects to a server, selects a group, fetches the
// overviews of its newest articles in one XOVER, assembles the binaries and
// hands them to the surroundings as rows, reporting each step as a status
// text. Runs on a thread of its own (Start) or on the caller's (Execute).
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

    // Status and progress of the overview lines are sent at most this often
    // (the first and the last line always), so a fast server is not slowed
    // down by the user-interface thread.
    static constexpr std::chrono::milliseconds kProgressInterval{50};

  protected:
    void OnCancelRequested() override;

  private:
    void RunSteps();
    bool FetchOverviews();
    void Assemble();
    void ReportStatus(const std::string& text, bool isError = false);
    void BeginListUpdate();
    void EndListUpdate();
    void OnXOverProgress(int32_t line);
    void SendLineProgress();
    void FlushLineProgress();
    std::string LineStatusText(int32_t line) const;

    const TServerStore& store_;
    const std::string serverName_;
    const std::string groupName_;
    IFetchSurroundings& surroundings_;

    std::mutex nntpMutex_; // guards the pointer against Cancel from other threads
    std::unique_ptr<TLiteNNTP> nntp_;
    std::atomic<bool> cancelled_{false};
    bool stoppedInTransfer_ = false;

    cPostsArray posts_;
    bool fetchLimit_ = true;
    // The group's figures are 64-bit like its article numbers; the fetch
    // count is the server's 32-bit setting, or the group's count without a
    // limit.
    int64_t fetchCount_ = 0;
    int64_t totalMessages_ = 0;
    int64_t rowsDisplayed_ = 0;
    int32_t malformedOverviews_ = 0;
    bool listUpdating_ = false;

    double progressMaximum_ = 0;
    int32_t progressLine_ = 0;
    bool progressPending_ = false;
    std::chrono::steady_clock::time_point progressSentAt_;
};
