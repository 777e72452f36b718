/*
 * Opens connections in parallel, one thread per slot; a slot's result is read only after joining
 * its thread, and the mutex orders hand-over against cancelling.
 */
#include "assembly/TEarlyConnections.h"

TEarlyConnections::TEarlyConnections(int count, TOpener open) {
    slots_.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (cSlot& slot : slots_) {
        slot.Nntp = std::make_unique<TLiteNNTP>();
    }
    // Every slot exists before the first thread starts, so Cancel never
    // meets a vector that is still growing.
    for (cSlot& slot : slots_) {
        // The captured reference stays valid because slots_ is not resized again; each thread
        // holds its own copy of open.
        slot.Opening = std::thread([&slot, open] {
            try {
                slot.Opened = open(*slot.Nntp);
            } catch (...) {
                slot.Opened = false; // a malformed group reply: not used
            }
        });
    }
}

TEarlyConnections::~TEarlyConnections() {
    Cancel();
    for (cSlot& slot : slots_) {
        if (slot.Opening.joinable()) {
            slot.Opening.join();
        }
    }
}

std::unique_ptr<TLiteNNTP> TEarlyConnections::Take(std::size_t index) {
    if (index >= slots_.size()) {
        return nullptr;
    }
    cSlot& slot = slots_[index];
    // Joined before locking: held during this wait, the mutex would block the Cancel meant to cut
    // it short.
    if (slot.Opening.joinable()) {
        slot.Opening.join();
    }
    std::lock_guard lock(mutex_);
    if (slot.Taken || !slot.Opened || cancelled_) {
        return nullptr;
    }
    slot.Taken = true;
    return std::move(slot.Nntp);
}

void TEarlyConnections::Cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    for (cSlot& slot : slots_) {
        // A taken slot's Nntp is null after the move.
        if (!slot.Taken) {
            slot.Nntp->SetCancelled(true);
        }
    }
}
