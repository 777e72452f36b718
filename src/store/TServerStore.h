#pragma once

#include "store/TPasswordCache.h"
#include "store/TServerConnectionSlots.h"
#include "store/cServerSettings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Outcome of a change to the store. message is what the caller shows the
// user when ok is false (e.g. "Unable to write to <path>", or why a name was
// refused).
struct cStoreResult {
    bool ok = true;
    std::string message;
    explicit operator bool() const { return ok; }
};

// The servers, their settings, group lists and subscriptions: a tree of
// folders under WorkFolder. Nothing is cached; every call looks at the disk.
//
// Changes report through cStoreResult: a refused name, a duplicate server or
// a failed write comes back as ok == false with the text to show, and a
// refused name or host is refused before anything touches the disk. Reads
// never fail: an invalid name lists nothing and reads as the defaults.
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

    // Server and group names. Refused: "", anything starting with "." (a
    // hidden folder, never listed, that would still block the name), and
    // anything with "/" or a control character (NUL, CR, LF, ESC, ...), which
    // would change what a path, a line of a file or a terminal does.
    static bool IsValidName(const std::string& name);
    // A host name or address without control characters (it is written to
    // one line of Settings.ini). Empty is allowed: it reads as "not set".
    static bool IsValidHost(const std::string& host);

    // True while the server's folder is there (an invalid name never is).
    bool ServerExists(const std::string& server) const;
    std::vector<std::string> ListServers() const;
    std::vector<std::string> ListSubscribedGroups(const std::string& server) const;
    // The defaults for every key that is absent or does not parse; a
    // server written before TLS and accounts reads as plain, no account.
    cServerSettings ReadServerSettings(const std::string& server) const;

    // Creates the server with its Host and Port, and TLS, User and
    // TrustedFingerprint when they are set (the fetch keys stay absent, so
    // they read as their defaults until the settings are first written).
    // Either the whole server appears, or nothing does: the folder is made
    // under a hidden name and moved into place once its settings are in it.
    cStoreResult CreateServer(const std::string& name, const cServerSettings& settings);
    // Writes every key of an existing server. A user name with a control
    // character, or a trusted fingerprint that is not a SHA-256 one, is
    // refused before anything is written.
    cStoreResult WriteServerSettings(const std::string& name, const cServerSettings& settings);
    // Writes the fetch limit, and the count when one is given, and no other
    // key: the rest of the file stays as it is, whatever it holds.
    cStoreResult WriteFetchLimit(const std::string& name, bool fetchLimit,
                                 std::optional<int32_t> fetchCount);
    // The same from texts (a plain server, no account); ChangeServer keeps
    // what the texts do not name: TLS, user and trusted fingerprint.
    cStoreResult CreateServer(const std::string& name, const std::string& host,
                              const std::string& portText);
    cStoreResult ChangeServer(const std::string& name, const std::string& host,
                              const std::string& portText, bool fetchLimit,
                              const std::string& countText);
    // From now on only the certificate with this fingerprint is accepted
    // for the server. Refuses a text that is not a SHA-256 fingerprint.
    cStoreResult TrustCertificate(const std::string& name, const std::string& fingerprint);
    // The plain-text password file moves with the folder; a plain-text
    // password is erased before the folder goes to the trash. The keyring
    // is not the store's: see ServerPasswords.h.
    cStoreResult RenameServer(const std::string& oldName, const std::string& newName);
    cStoreResult DeleteServer(const std::string& name);

    bool IsSubscribed(const std::string& server, const std::string& group) const;
    cStoreResult Subscribe(const std::string& server, const std::string& group);
    cStoreResult Unsubscribe(const std::string& server, const std::string& group);

    // Names that are blank or hold a line break are left out; stored, when
    // given, receives how many names were written.
    cStoreResult StoreGroupList(const std::string& server, const std::vector<std::string>& groups,
                                size_t* stored = nullptr);
    // No file gives an empty list; a file that cannot be read (a folder in
    // its place, a read error) gives an empty list and, when error is given,
    // "Unable to read <path>" there.
    std::vector<std::string> LoadGroupList(const std::string& server,
                                           std::string* error = nullptr) const;

    // Passwords for this run (the command line's, the ones typed or read
    // from the keyring); ConfigureNNTPFromServer hands them to the client.
    // The cache is no part of the store on disk, so it may change through a
    // store that is otherwise read only.
    TPasswordCache& Passwords() const { return passwords_; }
    // Connections open to each server over every download that uses it; as
    // the cache, no part of the store on disk.
    TServerConnectionSlots& ConnectionSlots() const { return slots_; }

    // A password the user explicitly asked to keep in plain text: a file
    // in the server's folder that only its owner may read or write.
    std::string GetPlainPasswordFile(const std::string& server) const;
    cStoreResult StorePlainPassword(const std::string& server, const std::string& password);
    std::optional<std::string> ReadPlainPassword(const std::string& server) const;
    cStoreResult ErasePlainPassword(const std::string& server);

  private:
    std::string workFolder_;
    mutable TPasswordCache passwords_;
    mutable TServerConnectionSlots slots_;
};
