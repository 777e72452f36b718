/*
 * Counts the connections in use per server under one mutex; callers give back what Acquire
 * granted, which may be less than they asked for.
 */
#include "store/TServerConnectionSlots.h"

#include <algorithm>

int TServerConnectionSlots::Acquire(const std::string& server, int limit, int wanted) {
    std::lock_guard lock(mutex_);
    int& used = used_[server];
    // With a limit of 10, 8 used and 4 wanted, 2 are granted; a limit now below the used count
    // gives 0, not a negative number.
    const int granted = std::clamp(limit - used, 0, std::max(wanted, 0));
    used += granted;
    return granted;
}

void TServerConnectionSlots::Release(const std::string& server, int count) {
    std::lock_guard lock(mutex_);
    const auto found = used_.find(server);
    if (found == used_.end()) {
        return;
    }
    found->second = std::max(found->second - count, 0);
    if (found->second == 0) {
        used_.erase(found);
    }
}

int TServerConnectionSlots::InUse(const std::string& server) const {
    std::lock_guard lock(mutex_);
    const auto found = used_.find(server);
    return found == used_.end() ? 0 : found->second;
}
