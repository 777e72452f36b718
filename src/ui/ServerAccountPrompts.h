#pragma once

#include <string>

class QWidget;
class TPasswordVault;
class TServerStore;
class TUserPrompts;

// What the windows ask before and after a connection to a server with TLS
// or an account. Both run on the user-interface thread, so workers never
// wait for a keyring or a question.

// Before a fetch, a group list or a download is started: the server's
// password for this run from the store's cache, the keyring or the plain
// file, else asked once and kept for the rest of the run. False when the
// user cancelled the question (nothing should start then).
bool EnsureServerPassword(TUserPrompts& prompts, QWidget* parent, const TServerStore& store,
                          const TPasswordVault& vault, const std::string& server);

// Before a download on server starts: the password of every other server
// with an account (each may fill in for articles server lacks), so none is
// asked for in the middle of the run. A question cancelled leaves that
// server without one: it refuses, and the run skips it.
void EnsureFillServerPasswords(TUserPrompts& prompts, QWidget* parent, const TServerStore& store,
                               const TPasswordVault& vault, const std::string& server);

// After a connection failed with failure: when that is the refusal of a
// certificate, asks whether to trust this certificate for the server from
// now on and stores its fingerprint on Yes. True when it was trusted (the
// caller may try again).
bool OfferToTrustCertificate(TUserPrompts& prompts, QWidget* parent, TServerStore& store,
                             const std::string& server, const std::string& failure);

// A password typed into a server dialog: kept for this run, and in the
// keyring, which replaces an older plain-text copy. Where no keyring
// answers the user is told it is kept for this run only (it is asked for
// again next time); nothing is written in plain text without the explicit
// request of the companion.
void KeepServerPassword(TUserPrompts& prompts, QWidget* parent, TServerStore& store,
                        const TPasswordVault& vault, const std::string& server,
                        const std::string& password);

// A server whose user name was removed needs no password any more: it is
// forgotten for this run and erased from the keyring and the plain file.
void DropServerPassword(TUserPrompts& prompts, QWidget* parent, TServerStore& store,
                        const TPasswordVault& vault, const std::string& server);
