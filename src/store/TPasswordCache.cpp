/*
 * Stores, drops and looks up passwords in one map, holding the same mutex throughout each call.
 */
#include "store/TPasswordCache.h"

void TPasswordCache::Remember(const std::string& server, const std::string& password) {
    std::lock_guard lock(mutex_);
    passwords_[server] = password;
}

void TPasswordCache::Forget(const std::string& server) {
    std::lock_guard lock(mutex_);
    passwords_.erase(server);
}

std::optional<std::string> TPasswordCache::Find(const std::string& server) const {
    std::lock_guard lock(mutex_);
    const auto it = passwords_.find(server);
    if (it == passwords_.end())
        return std::nullopt;
    // Copied before the lock is released, so a later Forget cannot invalidate the result.
    return it->second;
}
