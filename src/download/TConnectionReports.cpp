/*
 * Passes reports from several posting threads to a taker, with bytes_ counting the body bytes
 * queued since the last TakeAll.
 */
#include "download/TConnectionReports.h"

void TConnectionReports::Post(cConnectionReport report, const std::atomic<bool>& stop) {
    const std::size_t size = report.Body.Bytes();
    {
        // The wait wakes every 100 ms to look at stop again, so a notification that comes just
        // before the wait costs only a short delay.
        std::unique_lock lock(mutex_);
        // One body always gets through, however large: the worker is then
        // bound to take it.
        while (bytes_ > 0 && bytes_ + size > limit_ && !stop.load()) {
            taken_.wait_for(lock, std::chrono::milliseconds(100));
        }
        // After a stop only bodies are dropped; reports of the other kinds are still queued.
        if (stop.load() && report.What == cConnectionReport::Kind::Body) {
            return;
        }
        bytes_ += size;
        reports_.push_back(std::move(report));
    }
    posted_.notify_one();
}

std::vector<cConnectionReport> TConnectionReports::TakeAll(std::chrono::milliseconds wait) {
    std::vector<cConnectionReport> taken;
    {
        std::unique_lock lock(mutex_);
        posted_.wait_for(lock, wait, [this] { return !reports_.empty(); });
        taken.swap(reports_);
        bytes_ = 0;
    }
    taken_.notify_all();
    return taken;
}

void TConnectionReports::Wake() {
    posted_.notify_all();
    taken_.notify_all();
}
