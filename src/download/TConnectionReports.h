#pragma once

#include "download/TArticleDispenser.h"
#include "download/cPartText.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// What a connection tells the worker that drives the run.
struct cConnectionReport {
    enum class Kind : uint8_t {
        Body,        // an article's body arrived whole
        Refused,     // the server refused it (Missing: it has no such article)
        GroupFailed, // the binary's group could not be selected
        Ended,       // the connection ended for good (Text: why, when it failed)
    };
    Kind What = Kind::Body;
    std::shared_ptr<cBinaryWork> Binary;
    std::size_t Part = 0;
    cPartText Body;
    bool Missing = false;
    bool Lost = false; // refused because its connections kept failing, not by the server
    // Which server's connection: 0 the run's own, 1 on its fill servers
    // (TFillRouter) in the order they are asked.
    int Source = 0;
    std::string Text;
};

// The connections' reports on their way to the worker's thread, which alone
// decodes and talks to the window. Bodies not yet taken are bounded: a
// connection that would pass the bound waits until the worker catches up
// (or the run stops), so a slow disk cannot make memory grow.
class TConnectionReports {
  public:
    explicit TConnectionReports(std::size_t bodyBytesLimit) : limit_(bodyBytesLimit) {}

    // From a connection's thread; a stop ends the wait (the report is then
    // dropped: nothing will look at it).
    void Post(cConnectionReport report, const std::atomic<bool>& stop);
    // Everything posted, waiting at most wait when nothing is.
    std::vector<cConnectionReport> TakeAll(std::chrono::milliseconds wait);
    // Wakes every wait (a stop request).
    void Wake();

  private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::condition_variable taken_;
    std::vector<cConnectionReport> reports_;
    std::size_t bytes_ = 0;
    std::size_t limit_;
};
