/*
 * Shares the articles of the queued binaries out among the connections through one deque, kept in
 * the order of Seq and then part. Add fills it, Take and WaitAndTake empty it from the front, and
 * GiveBack and Put bring unfinished requests back to their place. One mutex guards the deque, the
 * list of binaries and the closed flag, and waiters are woken after it is released. The cPartWatch
 * atomics tell TakeStalled and GiveBack how an article stands on the connections.
 */
#include "download/TArticleDispenser.h"

#include <algorithm>

int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Appends without sorting, so binaries must come in rising Seq: Put's binary search relies on an
// ordered deque.
void TArticleDispenser::Add(const std::shared_ptr<cBinaryWork>& binary) {
    const cNodeInfo& parts = binary->Parts;
    if (!binary->Watch) {
        binary->Watch = std::make_unique<cPartWatch[]>(parts.PartCount());
    }
    {
        std::lock_guard lock(mutex_);
        for (std::size_t k = 1; k <= parts.PartCount(); ++k) {
            // Skip may be shorter than the part count: with {true, false} and three parts, part 1
            // is left out and parts 2 and 3 are queued.
            if (parts.LacksPart(k) || (k <= binary->Skip.size() && binary->Skip[k - 1])) {
                continue; // nothing to ask for (the worker counts it missing), or done before
            }
            pending_.push_back(cArticleRequest{binary, k});
        }
        active_.push_back(binary);
    }
    changed_.notify_all();
}

// Only waiting requests go; one already taken holds its own shared_ptr, so its binary lives on
// until that is released.
void TArticleDispenser::Drop(uint64_t seq) {
    std::lock_guard lock(mutex_);
    std::erase_if(pending_,
                  [seq](const cArticleRequest& request) { return request.Binary->Seq == seq; });
    std::erase_if(active_,
                  [seq](const std::shared_ptr<cBinaryWork>& binary) { return binary->Seq == seq; });
}

std::optional<cArticleRequest> TArticleDispenser::TakeStalled(int64_t nowNs, int64_t stallNs) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return std::nullopt;
    }
    for (const std::shared_ptr<cBinaryWork>& binary : active_) {
        for (std::size_t k = 1; k <= binary->Parts.PartCount(); ++k) {
            cPartWatch& watch = binary->PartWatch(k);
            // No holder means the article is waiting, skipped or finished with, so only exactly
            // one holder counts as stalled. With stallNs at 5 s and the last progress at 10 s, it
            // qualifies from 15 s on.
            if (watch.Holders.load() == 1 && !watch.Answered.load() && !watch.Copied.load() &&
                nowNs - watch.LastProgressNs.load() >= stallNs) {
                // Set while the mutex is held, so two idle connections can't both get a copy of
                // the same article.
                watch.Copied.store(true);
                cArticleRequest copy{binary, k};
                copy.Copy = true;
                return copy;
            }
        }
    }
    return std::nullopt;
}

void TArticleDispenser::GiveBack(std::vector<cArticleRequest> requests) {
    if (requests.empty()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        for (cArticleRequest& request : requests) {
            // The caller must have taken its own hold off Holders first, or the request is dropped
            // here as still held.
            const cPartWatch& watch = request.Binary->PartWatch(request.Part);
            if (watch.Answered.load() || watch.Holders.load() > 0) {
                continue;
            }
            request.Copy = false;
            pending_.push_back(std::move(request));
        }
        std::stable_sort(pending_.begin(), pending_.end(),
                         [](const cArticleRequest& a, const cArticleRequest& b) {
                             return a.Binary->Seq != b.Binary->Seq ? a.Binary->Seq < b.Binary->Seq
                                                                   : a.Part < b.Part;
                         });
    }
    changed_.notify_all();
}

void TArticleDispenser::Put(cArticleRequest request) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        request.Copy = false;
        // With parts 2, 4 and 7 of one binary waiting, part 5 goes in before 7; an equal request
        // would go in behind its twin.
        const auto later = std::upper_bound(pending_.begin(), pending_.end(), request,
                                            [](const cArticleRequest& a, const cArticleRequest& b) {
                                                return a.Binary->Seq != b.Binary->Seq
                                                           ? a.Binary->Seq < b.Binary->Seq
                                                           : a.Part < b.Part;
                                            });
        pending_.insert(later, std::move(request));
    }
    changed_.notify_all();
}

std::vector<cArticleRequest> TArticleDispenser::TakeAll() {
    std::lock_guard lock(mutex_);
    std::vector<cArticleRequest> all(std::make_move_iterator(pending_.begin()),
                                     std::make_move_iterator(pending_.end()));
    pending_.clear();
    return all;
}

std::optional<cArticleRequest> TArticleDispenser::Take() {
    std::lock_guard lock(mutex_);
    if (closed_ || pending_.empty()) {
        return std::nullopt;
    }
    cArticleRequest request = std::move(pending_.front());
    pending_.pop_front();
    return request;
}

std::optional<cArticleRequest> TArticleDispenser::WaitAndTake(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    // The predicate covers a request that came before the wait began and wake-ups without cause.
    changed_.wait_for(lock, wait, [this] { return closed_ || !pending_.empty(); });
    if (closed_ || pending_.empty()) {
        return std::nullopt;
    }
    cArticleRequest request = std::move(pending_.front());
    pending_.pop_front();
    return request;
}

std::size_t TArticleDispenser::PendingCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

void TArticleDispenser::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        pending_.clear();
        active_.clear();
    }
    changed_.notify_all();
}

bool TArticleDispenser::Closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}
