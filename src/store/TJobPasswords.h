#pragma once

#include "store/TPasswordVault.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

// The passwords given with jobs (an NZB file's, for its 7z archives), by
// the job's PasswordKey. Each is held in memory for this run and kept in
// the keyring (under "job:" and the key), so a job that comes back after a
// restart still unpacks; where no keyring answers it lives in memory only,
// and after a restart the job has none, which is the safe side: its
// archives end as "password-protected archive: not unpacked", volumes kept.
// A password is never written anywhere else.
//
// Keep, Load and Forget reach the keyring on the calling thread (see
// TPasswordVault): the program's main thread. Find, memory only, may be
// called from any thread.
class TJobPasswords {
  public:
    explicit TJobPasswords(TPasswordVault vault = TPasswordVault());

    // A fresh key for a job's password: random, so it tells nothing of the
    // password or the job, and never names an entry of another job.
    static std::string NewKey();

    // Holds password under key. True when the keyring keeps it too; false
    // with error saying why when it lives in memory only.
    bool Keep(const std::string& key, const std::string& password, std::string& error);
    // This run's password of key, else the keyring's (held from then on);
    // none when neither has one (or key is empty).
    std::optional<std::string> Load(const std::string& key);
    // This run's only.
    std::optional<std::string> Find(const std::string& key) const;
    // The job ended or left the queue: its password goes from memory and
    // from the keyring. A keyring that does not answer holds nothing this
    // program could reach: that is no error.
    void Forget(const std::string& key);

  private:
    TPasswordVault vault_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> passwords_;
};
