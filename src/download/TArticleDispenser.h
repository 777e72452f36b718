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

// Where one article of a binary stands, over every connection.
struct cPartWatch {
    // When the connection that holds it last received something for it
    // (steady clock, nanoseconds): a connection that goes quiet leaves the
    // articles it holds with no progress.
    std::atomic<int64_t> LastProgressNs{0};
    std::atomic<int> Holders{0};       // connections with it in flight
    std::atomic<bool> Answered{false}; // a connection has its whole answer
    std::atomic<bool> Copied{false};   // asked for again on a second connection
};

// One binary of a run as the connections see it: where its articles are.
struct cBinaryWork {
    uint64_t Seq = 0; // the order binaries were handed out in this run
    std::string Newsgroup;
    cNodeInfo Parts;
    // Parts not to ask for (a resumed binary's parts done before); empty
    // for none.
    std::vector<bool> Skip;
    // Body bytes received so far over every connection, for the progress
    // bar; a body lost with its connection is taken off again.
    std::atomic<int64_t> Received{0};
    // One per part, made when the binary is added to the dispenser.
    std::unique_ptr<cPartWatch[]> Watch;
    // Articles each server gave it, by cConnectionReport::Source (0: the
    // run's own server): what its job shows. Counted and read on the
    // worker's thread only, where the bodies are taken.
    std::vector<int> Given;

    cPartWatch& PartWatch(std::size_t part) const { return Watch[part - 1]; }
};

// One article to fetch: part Part (1-based) of Binary.
struct cArticleRequest {
    std::shared_ptr<cBinaryWork> Binary;
    std::size_t Part = 0;
    // Times a connection was lost while its own reply was awaited.
    int Attempts = 0;
    bool Copy = false; // a second request for an article another connection holds
};

// Nanoseconds of the steady clock, the time base of cPartWatch.
int64_t SteadyNowNs();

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
    // Requests whose connection went; one answered meanwhile, or still
    // held by another connection (its copy), is not asked for again.
    void GiveBack(std::vector<cArticleRequest> requests);
    std::optional<cArticleRequest> Take();
    // A request handed on from another server's connections (a fill
    // server's dispenser), at its place in queue order.
    void Put(cArticleRequest request);
    // Every request waiting, taken out (a fill server given up hands them on).
    std::vector<cArticleRequest> TakeAll();
    // For a connection with nothing to do: a copy of an article that one
    // other connection holds and that received nothing for stallNs (each
    // article is copied once), in queue order; nothing when none is.
    std::optional<cArticleRequest> TakeStalled(int64_t nowNs, int64_t stallNs);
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
    // The binaries added and not dropped, in queue order, for TakeStalled.
    std::vector<std::shared_ptr<cBinaryWork>> active_;
    bool closed_ = false;
};
