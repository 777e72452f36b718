#pragma once

#include "store/TPasswordCache.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TLiteNNTP;

// Outcome of a change to the store. message is what the caller shows the
// user when ok is false (e.g. "Unable to write to <path>", or why a name was
// refused).
struct cStoreResult {
    bool ok = true;
    std::string message;
    explicit operator bool() const { return ok; }
};

struct cFetchLimit {
    bool FetchLimit = true;
    int32_t FetchCount = 2500;
};

// How a server is reached beyond host and port (Settings.ini keys TLS,
// User and TrustedFingerprint). The password is never among them: it lives
// in the keyring, or for one run in the store's password cache.
struct cServerAccount {
    bool Tls = false;
    std::string User;
    std::string TrustedFingerprint; // SHA-256, "AB:01:..."; empty: none
};

// The port a server uses when Settings.ini names none.
int32_t DefaultPort(bool tls);

// The servers, their settings, group lists and subscriptions: a tree of
// folders under WorkFolder. Nothing is cached; every call looks at the disk.
//
// Changes report through cStoreResult: a refused name, a duplicate server or
// a failed write comes back as ok == false with the text to show, and a
// refused name is refused before anything touches the disk. Reads never
// fail: an invalid name lists nothing and reads as the defaults.
//
// Listings take only folders whose names end in ".NGF" exactly, as the
// paths built here spell it, so every listed name leads back to its folder;
// hidden entries and plain files are skipped, and names are sorted without
// regard to case so every listing of a folder has the same order.
class TServerStore {
  public:
    explicit TServerStore(std::string workFolder);

    const std::string& WorkFolder() const { return workFolder_; }
    std::string GetServerFolder(const std::string& server) const;
    std::string GetGroupFolder(const std::string& server, const std::string& group) const;
    std::string GetServerSettingsFile(const std::string& server) const;
    std::string GetGroupListFile(const std::string& server) const;

    // A name that would change what a path does ("", ".", "..", anything with
    // "/" or a NUL byte) is refused before anything touches the disk.
    static bool IsValidName(const std::string& name);

    // True while the server's folder is there (an invalid name never is).
    bool ServerExists(const std::string& server) const;
    std::vector<std::string> ListServers() const;
    std::vector<std::string> ListSubscribedGroups(const std::string& server) const;
    bool ConfigureNNTPFromServer(const std::string& server, TLiteNNTP& nntp) const;
    cFetchLimit ReadFetchLimit(const std::string& server) const;
    cServerAccount ReadAccount(const std::string& server) const;

    cStoreResult CreateServer(const std::string& name, const std::string& host,
                              const std::string& portText);
    cStoreResult ChangeServer(const std::string& name, const std::string& host,
                              const std::string& portText, bool fetchLimit,
                              const std::string& countText);
    // Writes TLS, User and TrustedFingerprint; the other keys stay. A
    // server written before these keys existed reads as plain, no account.
    cStoreResult WriteAccount(const std::string& name, const cServerAccount& account);
    // From now on only the certificate with this fingerprint is accepted
    // for the server. Refuses a text that is not a SHA-256 fingerprint.
    cStoreResult TrustCertificate(const std::string& name, const std::string& fingerprint);
    cStoreResult RenameServer(const std::string& oldName, const std::string& newName);
    cStoreResult DeleteServer(const std::string& name);

    bool IsSubscribed(const std::string& server, const std::string& group) const;
    cStoreResult Subscribe(const std::string& server, const std::string& group);
    cStoreResult Unsubscribe(const std::string& server, const std::string& group);

    cStoreResult StoreGroupList(const std::string& server, const std::vector<std::string>& groups);
    std::vector<std::string> LoadGroupList(const std::string& server) const;

    // Passwords for this run (the command line's, the ones typed or read
    // from the keyring); ConfigureNNTPFromServer hands them to the client.
    // The cache is no part of the store on disk, so it may change through a
    // store that is otherwise read only.
    TPasswordCache& Passwords() const { return passwords_; }

    // A password the user explicitly asked to keep in plain text: a file
    // in the server's folder that only its owner may read or write.
    std::string GetPlainPasswordFile(const std::string& server) const;
    cStoreResult StorePlainPassword(const std::string& server, const std::string& password);
    std::optional<std::string> ReadPlainPassword(const std::string& server) const;
    cStoreResult ErasePlainPassword(const std::string& server);

  private:
    std::string workFolder_;
    mutable TPasswordCache passwords_;
};
