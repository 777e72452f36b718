#pragma once

#include "CliArguments.h"
#include "cCliContext.h"

#include <string>

// Encryption, accounts and passwords from the command line.

// The password part of add-server and set-server: with --password-stdin
// the password goes into the keyring (or, asked for explicitly, a file only
// its owner can read); without it nothing changes.
int StorePasswordFromOptions(const cCliContext& context, const std::string& server,
                             const cCliArguments& args);

// trust-certificate SERVER FINGERPRINT: from now on only this certificate
// is accepted for the server.
int RunTrustCertificate(const cCliContext& context, const std::vector<std::string>& operands);

// Before a command connects to a server that has a user: the password for
// this run from --password-stdin or HZ_NNTP_PASSWORD, else from the keyring
// or the plain-text file. False (the reason on stderr) when none is found.
bool PrepareServerPassword(const cCliContext& context, const std::string& server,
                           const cCliArguments& args);

// Before a download: the password of every other server (a fill server)
// with an account is looked for in the keyring now, never in the middle of
// the run; one without is named (it will refuse and be skipped).
void PrepareFillPasswords(const cCliContext& context, const std::string& server);
