#include "store/ServerPasswords.h"

#include "store/TPasswordVault.h"
#include "store/TServerStore.h"

cPasswordLookup LoadServerPassword(const TServerStore& store, const TPasswordVault& vault,
                                   const std::string& server) {
    cPasswordLookup lookup;
    if (store.ReadAccount(server).User.empty()) {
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
    lookup.KeyringError = keyring.Error;
    if (const auto plain = store.ReadPlainPassword(server)) {
        store.Passwords().Remember(server, *plain);
        lookup.Source = PasswordSource::PlainFile;
        return lookup;
    }
    lookup.Source = PasswordSource::Missing;
    return lookup;
}
