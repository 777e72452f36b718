/*
 * Hands out the articles of queued binaries, one request at a time, to whichever thread asks. Add
 * and GiveBack put requests in, Take and WaitAndTake remove them from the front, and Close ends
 * the handing out. One mutex guards the queue and the closed flag, and waiting threads are woken
 * after it is released.
 */
#include "download/TArticleDispenser.h"

#include <algorithm>

void TArticleDispenser::Add(const std::shared_ptr<cBinaryWork>& binary) {
    {
        std::lock_guard lock(mutex_);
        const cNodeInfo& parts = binary->Parts;
        for (std::size_t k = 1; k <= parts.PartCount(); ++k) {
            // With neither an article number nor an id there is nothing to ask the server for, so
            // the part gets no request.
            if (parts.ByMessageId() && parts.MessageIds[k - 1].empty()) {
                continue;
            }
            pending_.push_back(cArticleRequest{binary, k, 0});
        }
    }
    changed_.notify_all();
}

void TArticleDispenser::Drop(uint64_t seq) {
    std::lock_guard lock(mutex_);
    // Requests already taken are not in the queue and are unaffected.
    std::erase_if(pending_,
                  [seq](const cArticleRequest& request) { return request.Binary->Seq == seq; });
}

void TArticleDispenser::GiveBack(std::vector<cArticleRequest> requests) {
    if (requests.empty()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        for (cArticleRequest& request : requests) {
            pending_.push_back(std::move(request));
        }
        // Returned parts go ahead of later work: part 3 of binary 1, given back while binary 2
        // waits, becomes the next one taken.
        std::stable_sort(pending_.begin(), pending_.end(),
                         [](const cArticleRequest& a, const cArticleRequest& b) {
                             return a.Binary->Seq != b.Binary->Seq ? a.Binary->Seq < b.Binary->Seq
                                                                   : a.Part < b.Part;
                         });
    }
    changed_.notify_all();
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
    // The condition is checked again under the lock at each wake-up, so a spurious wake or a
    // request taken by another thread leads to more waiting, until the time is up.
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
        // Waiting requests are discarded, and waiters return with nothing at once instead of
        // sitting out their time.
        pending_.clear();
    }
    changed_.notify_all();
}

bool TArticleDispenser::Closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}
