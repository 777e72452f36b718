#pragma once

#include "assembly/cNodeInfo.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One binary of a run as the connections see it: where its articles are.
struct cBinaryWork {
    uint64_t Seq = 0; // the order binaries were handed out in this run
    std::string Newsgroup;
    cNodeInfo Parts;
    // Body bytes received so far over every connection, for the progress
    // bar; a body lost with its connection is taken off again.
    std::atomic<int64_t> Received{0};
};

// One article to fetch: part Part (1-based) of Binary.
struct cArticleRequest {
    std::shared_ptr<cBinaryWork> Binary;
    std::size_t Part = 0;
    int Attempts = 0; // connections lost while it was in flight
};

// The articles of the run's binaries waiting for a connection, in order:
// binary by binary, part by part, so the first binary finishes first.
// Requests a lost connection gives back go in again at their place.
class TArticleDispenser {
  public:
    // Every part of binary that names an article (an NZB file's gaps name
    // none).
    void Add(const std::shared_ptr<cBinaryWork>& binary);
    // The binary's requests still waiting go.
    void Drop(uint64_t seq);
    void GiveBack(std::vector<cArticleRequest> requests);
    std::optional<cArticleRequest> Take();
    // Waits at most wait for a request; nothing once closed.
    std::optional<cArticleRequest> WaitAndTake(std::chrono::milliseconds wait);
    // The requests waiting for a connection.
    std::size_t PendingCount() const;
    // Ends the run: Take gives nothing from now on, and waiters wake.
    void Close();
    bool Closed() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<cArticleRequest> pending_;
    bool closed_ = false;
};
