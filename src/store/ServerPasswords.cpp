/*
 * Keeps a server's password in step with the server across the run's cache, the keyring and the
 * plain-text file. Loading tries them in that order and copies a find into the cache, where
 * ConfigureNNTPFromServer looks later. Renaming and deleting change the store first and touch
 * cache and keyring after that has succeeded.
 */
#include "store/ServerPasswords.h"

#include "store/TPasswordVault.h"
#include "store/TServerStore.h"

cPasswordLookup LoadServerPassword(const TServerStore& store, const TPasswordVault& vault,
                                   const std::string& server) {
    cPasswordLookup lookup;
    if (store.ReadServerSettings(server).User.empty()) {
        lookup.Source = PasswordSource::NotNeeded;
        return lookup;
    }
    if (store.Passwords().Find(server)) {
        lookup.Source = PasswordSource::RunCache;
        return lookup;
    }
    const TPasswordVault::cResult keyring = vault.Read(server);
    if (keyring.Status == TPasswordVault::Outcome::Done) {
        store.Passwords().Remember(server, keyring.Password);
        lookup.Source = PasswordSource::Keyring;
        return lookup;
    }
    // Kept even if the plain file then supplies the password, so the caller can still tell why the
    // keyring did not.
    lookup.KeyringError = keyring.Error;
    if (const auto plain = store.ReadPlainPassword(server)) {
        store.Passwords().Remember(server, *plain);
        lookup.Source = PasswordSource::PlainFile;
        return lookup;
    }
    lookup.Source = PasswordSource::Missing;
    return lookup;
}

namespace {

// The rename itself stands; what the keyring did not follow is told.
cStoreResult KeyringLagged(const std::string& what, const std::string& why) {
    // The result is false although the server already has its new name, so a caller must not take
    // it for a rename that failed.
    return {false, "The server was renamed, but the keyring " + what + " (" + why + ")."};
}

} // namespace

cStoreResult RenameServerWithPassword(TServerStore& store, const TPasswordVault& vault,
                                      const std::string& oldName, const std::string& newName) {
    const cStoreResult renamed = store.RenameServer(oldName, newName);
    // With equal names the steps below would store the password and then forget and erase that
    // same entry.
    if (!renamed || oldName == newName)
        return renamed;
    if (const auto cached = store.Passwords().Find(oldName)) {
        store.Passwords().Remember(newName, *cached);
        store.Passwords().Forget(oldName);
    }
    const TPasswordVault::cResult kept = vault.Read(oldName);
    if (kept.Status != TPasswordVault::Outcome::Done)
        return renamed;
    // Written under the new name before the old entry is erased, so a failure between the two
    // still leaves the password in the keyring.
    const TPasswordVault::cResult moved = vault.Write(newName, kept.Password);
    if (moved.Status != TPasswordVault::Outcome::Done)
        return KeyringLagged("kept its password under the old name", moved.Error);
    const TPasswordVault::cResult erased = vault.Erase(oldName);
    if (erased.Status != TPasswordVault::Outcome::Done)
        return KeyringLagged("still holds its password under the old name as well", erased.Error);
    return renamed;
}

cStoreResult DeleteServerWithPassword(TServerStore& store, const TPasswordVault& vault,
                                      const std::string& name) {
    const cStoreResult deleted = store.DeleteServer(name);
    if (!deleted)
        return deleted;
    store.Passwords().Forget(name);
    // Erase gives Done or Unavailable (no keyring answers, so there is
    // nothing it could hold): either way the deletion stands.
    vault.Erase(name);
    return deleted;
}
