/*
 * Resolves a host name on a detached thread while the constructor waits, so the caller is held up
 * only until its time limit or stop flag ends the wait. Both sides hold the same reference-counted
 * cShared and touch its fields under its mutex. The thread either publishes its result and sets
 * done, or finds abandoned set and frees the list itself; the constructor either takes the list
 * over or sets abandoned. As both decisions fall under the mutex, the list ends up with one owner.
 */
#include "nntp/HostLookup.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <sys/socket.h>
#include <thread>

namespace {

constexpr auto kInterruptSlice = std::chrono::milliseconds(100);

// What the look-up thread and the waiting caller share. Whoever comes last
// frees the addresses: the caller when it takes them, the thread when the
// caller has gone.
struct cShared {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    int rc = 0;
    int error = 0; // errno for EAI_SYSTEM
    addrinfo* addresses = nullptr;
};

} // namespace

THostLookup::THostLookup(const std::string& host, int port, int timeoutMs,
                         const std::atomic<bool>* interrupt) {
    auto shared = std::make_shared<cShared>();
    try {
        // Works on copies and a shared_ptr, because host and this object may be gone before
        // getaddrinfo returns.
        std::thread([shared, host, service = std::to_string(port)] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
            // Saved before the lock is taken, as later calls may overwrite errno.
            const int error = errno;
            std::lock_guard lock(shared->mutex);
            if (shared->abandoned) {
                if (rc == 0)
                    freeaddrinfo(found);
                return;
            }
            shared->rc = rc;
            shared->error = error;
            shared->addresses = rc == 0 ? found : nullptr;
            shared->done = true;
            shared->finished.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        error_ = e.what();
        return;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(shared->mutex);
    // done is tested first, so a result that has arrived wins over a stop or a passed deadline.
    // Nobody signals the condition for a stop, hence the slices.
    while (!shared->done) {
        if (interrupt && interrupt->load(std::memory_order_relaxed)) {
            status_ = Status::Interrupted;
            error_ = "Stopped while looking up " + host;
            break;
        }
        if (timeoutMs > 0 && std::chrono::steady_clock::now() >= deadline) {
            status_ = Status::TimedOut;
            error_ = "The name look-up of " + host + " timed out.";
            break;
        }
        shared->finished.wait_for(lock, kInterruptSlice);
    }
    if (!shared->done) {
        shared->abandoned = true;
        return;
    }
    if (shared->rc != 0) {
        error_ = shared->rc == EAI_SYSTEM ? std::strerror(shared->error) : gai_strerror(shared->rc);
        return;
    }
    addresses_ = shared->addresses;
    // Ownership moves to this object, whose destructor frees the list.
    shared->addresses = nullptr;
    status_ = Status::Found;
}

THostLookup::~THostLookup() {
    if (addresses_)
        freeaddrinfo(addresses_);
}
