/*
 * Keeps job passwords in a map for this run, with the keyring as the copy that outlasts it. Load
 * asks the map first through Find and puts a keyring answer into the map, so the keyring is asked
 * again only while it has nothing to give. The mutex guards the map alone and is released before
 * each keyring call.
 */
#include "store/TJobPasswords.h"

#include <random>

namespace {

constexpr const char* kKeyPrefix = "job:";
constexpr int kKeyBytes = 16;

std::string VaultKey(const std::string& key) {
    return kKeyPrefix + key;
}

} // namespace

TJobPasswords::TJobPasswords(TPasswordVault vault) : vault_(std::move(vault)) {}

std::string TJobPasswords::NewKey() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device source;
    std::string key;
    for (int i = 0; i < kKeyBytes; ++i) {
        // Each byte becomes two hex digits, high half first: 0xA7 gives "a7", so 16 bytes make a
        // key of 32 characters.
        const unsigned byte = source() & 0xFFu;
        key += kHex[byte >> 4];
        key += kHex[byte & 0xFu];
    }
    return key;
}

bool TJobPasswords::Keep(const std::string& key, const std::string& password, std::string& error) {
    if (key.empty() || password.empty()) {
        return true;
    }
    {
        std::lock_guard lock(mutex_);
        passwords_[key] = password;
    }
    // Called outside the lock: the keyring may wait for the user, and a Find on another thread
    // must not wait with it.
    const TPasswordVault::cResult kept = vault_.WriteKey(VaultKey(key), password);
    if (kept.Status != TPasswordVault::Outcome::Done) {
        error = kept.Error.empty() ? "The keyring did not keep it." : kept.Error;
        return false;
    }
    return true;
}

std::optional<std::string> TJobPasswords::Load(const std::string& key) {
    if (std::optional<std::string> held = Find(key)) {
        return held;
    }
    if (key.empty()) {
        return std::nullopt;
    }
    TPasswordVault::cResult read = vault_.ReadKey(VaultKey(key));
    if (read.Status != TPasswordVault::Outcome::Done || read.Password.empty()) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    passwords_[key] = read.Password;
    return std::move(read.Password);
}

std::optional<std::string> TJobPasswords::Find(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto found = passwords_.find(key);
    if (found == passwords_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void TJobPasswords::Forget(const std::string& key) {
    if (key.empty()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        passwords_.erase(key);
    }
    vault_.EraseKey(VaultKey(key));
}
