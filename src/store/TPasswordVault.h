#pragma once

#include <string>

// Server passwords in the desktop's keyring (the Secret Service, through
// QtKeychain), one entry per server name; the passwords given with jobs
// (TJobPasswords) sit beside them under keys of their own. Never a plain-text fallback: where
// no keyring answers, the caller says so and the password is asked for or
// given per run instead.
//
// Each call waits for the keyring's answer in a local event loop, so it
// belongs on a thread with a Qt event dispatcher (the program's main
// thread), never on a worker.
class TPasswordVault {
  public:
    enum class Outcome { Done, NotFound, Unavailable };
    struct cResult {
        Outcome Status = Outcome::Unavailable;
        std::string Password; // Read only
        std::string Error;    // why the keyring did not answer
    };

    // service: the name entries are filed under in the keyring.
    explicit TPasswordVault(std::string service = "Halvorn Zarvo");

    cResult Read(const std::string& server) const;
    cResult Write(const std::string& server, const std::string& password) const;
    // NotFound is as good as Done here: nothing is kept either way.
    cResult Erase(const std::string& server) const;

    // The same for an entry that is not a server's, under its whole key
    // ("job:..."): a server's key is "nntp:" and its name.
    cResult ReadKey(const std::string& key) const;
    cResult WriteKey(const std::string& key, const std::string& password) const;
    cResult EraseKey(const std::string& key) const;

  private:
    std::string service_;
};
