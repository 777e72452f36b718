#pragma once

#include "download/cQueuedBinary.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// The binaries of one server waiting for their download, top to bottom.
// The window shows it, the user appends, deletes and reorders rows, and the
// server's worker takes rows from the top, each from its own thread: every
// member may be called from any thread.
//
// A row is named by the Id the queue gave it when it was appended, since
// other threads may move or delete rows between two calls; a row no longer
// there is left alone.
class TDownloadQueue {
  public:
    TDownloadQueue() = default;
    TDownloadQueue(const TDownloadQueue&) = delete;
    TDownloadQueue& operator=(const TDownloadQueue&) = delete;

    // Appends the rows at the bottom, each with a new Id (any Id they carry
    // is replaced); returns the Ids in the rows' order.
    std::vector<uint64_t> Append(const std::vector<cQueuedBinary>& rows);
    // false when no row has this Id.
    bool Remove(uint64_t id);
    // Moves the row to index (clamped to the last row); false when no row
    // has this Id.
    bool Move(uint64_t id, std::size_t index);
    // One place up or down; false when no row has this Id or the row is
    // already at that end.
    bool MoveUp(uint64_t id);
    bool MoveDown(uint64_t id);

    std::optional<cQueuedBinary> PeekFirst() const;
    // The top row, removed in the same step: two takers never get the same
    // row.
    std::optional<cQueuedBinary> TakeFirst();
    std::vector<cQueuedBinary> Snapshot() const;
    std::size_t Count() const;

    // Called after every change, on the thread that made it and outside the
    // queue's lock (it may read the queue). It must not wait for another
    // thread that changes the queue: replacing or clearing the callback
    // waits for a call in progress, so once SetChangeCallback returns the
    // old callback is not running and is never called again.
    void SetChangeCallback(std::function<void()> callback);

  private:
    void Changed();
    std::size_t IndexOf(uint64_t id) const; // rows_.size() when absent; lock held
    bool MoveTo(uint64_t id, std::size_t index, bool clamp);

    mutable std::mutex mutex_;
    std::vector<cQueuedBinary> rows_;
    uint64_t nextId_ = 1;

    std::recursive_mutex callbackMutex_; // held while the callback runs
    std::function<void()> onChange_;
};
