#pragma once

#include "nntp/TLiteNNTP.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The extra connections of a header fetch, opened while the first one
// connects and selects the group: each costs several round trips (connect,
// greeting, capabilities, compression, group), which a far server makes
// long, and the chunked fetch finds them ready instead of waiting for them.
//
// Each opens on a thread of its own. Take hands one over once its opening
// is over, opened or not; what nobody takes is closed with the instance.
class TEarlyConnections {
  public:
    // Configures, connects and selects the group; false when it could not.
    using TOpener = std::function<bool(TLiteNNTP& nntp)>;

    TEarlyConnections(int count, TOpener open);
    // Stops the openings still running and waits for them.
    ~TEarlyConnections();
    TEarlyConnections(const TEarlyConnections&) = delete;
    TEarlyConnections& operator=(const TEarlyConnections&) = delete;

    std::size_t Count() const { return slots_.size(); }
    // Waits for the opening of connection index to end; nothing when it
    // failed, was stopped or was taken already.
    std::unique_ptr<TLiteNNTP> Take(std::size_t index);
    // From any thread: every opening still running ends at once.
    void Cancel();

  private:
    struct cSlot {
        std::unique_ptr<TLiteNNTP> Nntp;
        std::thread Opening;
        bool Opened = false;
        bool Taken = false;
    };

    std::mutex mutex_; // guards Cancel against Take
    bool cancelled_ = false;
    std::vector<cSlot> slots_;
};
