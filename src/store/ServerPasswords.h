#pragma once

#include <string>

class TServerStore;
class TPasswordVault;

// Where a server's password came from for this run.
enum class PasswordSource { NotNeeded, RunCache, Keyring, PlainFile, Missing };

struct cPasswordLookup {
    PasswordSource Source = PasswordSource::Missing;
    std::string KeyringError; // why the keyring did not answer, when it did not
};

// Makes sure the store's password cache holds the password of a server
// that has a user name, before a connection is made: from the cache itself
// (given on the command line or typed this run), the keyring, or the
// plain-text file the user chose. Missing: the caller asks the user or
// fails. Runs the keyring on the calling thread (see TPasswordVault).
cPasswordLookup LoadServerPassword(const TServerStore& store, const TPasswordVault& vault,
                                   const std::string& server);

struct cStoreResult;

// Rename and delete a server with its password. The plain-text file lives
// in the server's folder and goes with it (see TServerStore); the keyring
// entry is filed under the server's name, so it is moved to the new name or
// erased here, and so is the run's cached password. A keyring that does not
// answer holds nothing this program could reach, so the change goes ahead
// without it. Like LoadServerPassword, these run the keyring on the calling
// thread.
cStoreResult RenameServerWithPassword(TServerStore& store, const TPasswordVault& vault,
                                      const std::string& oldName, const std::string& newName);
cStoreResult DeleteServerWithPassword(TServerStore& store, const TPasswordVault& vault,
                                      const std::string& name);
