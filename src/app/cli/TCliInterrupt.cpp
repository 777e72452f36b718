/*
 * Blocks the watched signals and takes them on a dedicated thread, which runs the current stop
 * action on the first request and exits on the second; the destructor wakes and joins that thread.
 */
#include "TCliInterrupt.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

// SIGUSR2 only wakes the watcher when the program ends.
sigset_t WatchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR2);
    return set;
}

} // namespace

TCliInterrupt::TCliInterrupt() {
    const sigset_t set = WatchedSignals();
    // Blocked before the thread is created, so that it inherits the mask sigwait relies on.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0) {
        started_ = pthread_create(&thread_, nullptr, &TCliInterrupt::Watch, this) == 0;
    }
}

TCliInterrupt::~TCliInterrupt() {
    if (started_) {
        // Set before the wake-up; otherwise the watcher could find it false, wait again and leave
        // the join hanging.
        closing_.store(true);
        pthread_kill(thread_, SIGUSR2);
        pthread_join(thread_, nullptr);
    }
}

void TCliInterrupt::SetStopAction(std::function<void()> action) {
    std::lock_guard lock(mutex_);
    action_ = std::move(action);
}

void* TCliInterrupt::Watch(void* self) {
    auto* interrupt = static_cast<TCliInterrupt*>(self);
    const sigset_t set = WatchedSignals();
    while (!interrupt->closing_.load()) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0 || signal == SIGUSR2) {
            continue;
        }
        interrupt->OnSignal(signal);
    }
    return nullptr;
}

void TCliInterrupt::OnSignal(int signal) {
    // Reads and sets in one step. A second SIGINT (2) exits with status 130.
    if (stopRequested_.exchange(true)) {
        // Asked twice: the user does not want to wait for the stop.
        std::_Exit(128 + signal);
    }
    static constexpr char kNote[] = "\nStopping... (again to quit at once)\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, kNote, sizeof kNote - 1);
    // Held while the action runs, so SetStopAction waits for it and its captured objects can be
    // destroyed afterwards.
    std::lock_guard lock(mutex_);
    if (action_) {
        action_();
    } else {
        // Nothing under way that could stop cleanly.
        std::_Exit(128 + signal);
    }
}
