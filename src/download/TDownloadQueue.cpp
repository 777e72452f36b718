/*
 * Keeps an ordered list of binaries that several threads may change, each row known by an id that
 * stays the same when its place changes. mutex_ guards the rows and is released before Changed
 * runs the callback, so the callback may read or change the queue itself. Positions are valid only
 * while mutex_ is held, which is why MoveTo looks the row up again.
 */
#include "download/TDownloadQueue.h"

#include <algorithm>

std::vector<uint64_t> TDownloadQueue::Append(const std::vector<cQueuedBinary>& rows) {
    std::vector<uint64_t> ids;
    ids.reserve(rows.size());
    {
        std::lock_guard lock(mutex_);
        rows_.reserve(rows_.size() + rows.size());
        for (const cQueuedBinary& row : rows) {
            rows_.push_back(row);
            // Replaces whatever Id the caller's row carried; the returned ids are in the order of
            // the rows passed in.
            rows_.back().Id = nextId_++;
            ids.push_back(rows_.back().Id);
        }
    }
    if (!ids.empty()) {
        Changed();
    }
    return ids;
}

bool TDownloadQueue::Remove(uint64_t id) {
    {
        std::lock_guard lock(mutex_);
        const std::size_t index = IndexOf(id);
        if (index == rows_.size()) {
            return false;
        }
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    Changed();
    return true;
}

bool TDownloadQueue::Move(uint64_t id, std::size_t index) {
    return MoveTo(id, index, true);
}

bool TDownloadQueue::MoveUp(uint64_t id) {
    std::size_t index = 0;
    {
        std::lock_guard lock(mutex_);
        index = IndexOf(id);
        // The test for 0 also keeps index - 1 from wrapping round to a huge unsigned value.
        if (index == rows_.size() || index == 0) {
            return false;
        }
    }
    return MoveTo(id, index - 1, false);
}

bool TDownloadQueue::MoveDown(uint64_t id) {
    std::size_t index = 0;
    {
        std::lock_guard lock(mutex_);
        index = IndexOf(id);
        // Covers both the last row and an unknown id, for which IndexOf gives the row count.
        if (index + 1 >= rows_.size()) {
            return false;
        }
    }
    return MoveTo(id, index + 1, false);
}

// The row's place is looked up again under the lock: another thread may
// have moved rows since the caller looked. Without clamp, an index past the
// end (the queue shrank meanwhile) leaves the row where it is.
bool TDownloadQueue::MoveTo(uint64_t id, std::size_t index, bool clamp) {
    {
        std::lock_guard lock(mutex_);
        const std::size_t from = IndexOf(id);
        if (from == rows_.size()) {
            return false;
        }
        if (index >= rows_.size()) {
            if (!clamp) {
                return false;
            }
            // With three rows, a request for index 9 becomes index 2.
            index = rows_.size() - 1;
        }
        // Counts as success, but nothing changed, so the callback is not run.
        if (from == index) {
            return true;
        }
        const auto first = rows_.begin();
        if (from < index) {
            // Moving down shifts the rows in between up by one: in A B C D, moving 0 to 2 gives B
            // C A D.
            std::rotate(first + static_cast<std::ptrdiff_t>(from),
                        first + static_cast<std::ptrdiff_t>(from) + 1,
                        first + static_cast<std::ptrdiff_t>(index) + 1);
        } else {
            // Moving up shifts them down instead: in A B C D, moving 3 to 1 gives A D B C.
            std::rotate(first + static_cast<std::ptrdiff_t>(index),
                        first + static_cast<std::ptrdiff_t>(from),
                        first + static_cast<std::ptrdiff_t>(from) + 1);
        }
    }
    Changed();
    return true;
}

std::optional<cQueuedBinary> TDownloadQueue::PeekFirst() const {
    std::lock_guard lock(mutex_);
    if (rows_.empty()) {
        return std::nullopt;
    }
    return rows_.front();
}

// Finding and removing the row happen under one lock, so two threads cannot take the same row. An
// empty queue gives nothing and runs no callback.
std::optional<cQueuedBinary> TDownloadQueue::TakeFirst() {
    std::optional<cQueuedBinary> first;
    {
        std::lock_guard lock(mutex_);
        if (rows_.empty()) {
            return std::nullopt;
        }
        first = std::move(rows_.front());
        rows_.erase(rows_.begin());
    }
    Changed();
    return first;
}

std::vector<cQueuedBinary> TDownloadQueue::Snapshot() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

std::size_t TDownloadQueue::Count() const {
    std::lock_guard lock(mutex_);
    return rows_.size();
}

void TDownloadQueue::SetChangeCallback(std::function<void()> callback) {
    // Waits for a callback running on another thread, so the old one is no longer in use there
    // once this returns.
    std::lock_guard lock(callbackMutex_);
    onChange_ = std::move(callback);
}

void TDownloadQueue::Changed() {
    // Recursive: a callback that changes the queue itself calls back in.
    std::lock_guard lock(callbackMutex_);
    if (onChange_) {
        onChange_();
    }
}

// The caller must hold mutex_. An id that is not found gives rows_.size(), which callers have to
// check before using the index.
std::size_t TDownloadQueue::IndexOf(uint64_t id) const {
    const auto it = std::find_if(rows_.begin(), rows_.end(),
                                 [id](const cQueuedBinary& row) { return row.Id == id; });
    return static_cast<std::size_t>(it - rows_.begin());
}
