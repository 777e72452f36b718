/*
 * Gets server passwords from standard input, the environment or the keyring and hands them to the
 * store. Two paths share ReadPasswordFromStdin: StorePasswordFromOptions keeps the password for
 * later runs, while PrepareServerPassword passes it to the store's Passwords() before a
 * connection. PrepareFillPasswords covers the other servers and only warns.
 */
#include "CliAccountCommands.h"

#include "store/ServerPasswords.h"
#include "store/TPasswordVault.h"

#include <cstdlib>
#include <iostream>
#include <optional>

namespace {

// The first line of standard input without its line end; nothing when the
// input is empty.
std::optional<std::string> ReadPasswordFromStdin() {
    std::string line;
    // A last line without a line end still counts: "secret" followed by the end of input gives
    // "secret".
    if (!std::getline(std::cin, line) && line.empty()) {
        return std::nullopt;
    }
    // getline drops only the newline, so a line ending in carriage return and newline would
    // otherwise keep the first as part of the password.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    // A blank first line is refused here, so callers never receive an empty password.
    if (line.empty()) {
        return std::nullopt;
    }
    return line;
}

int StorePassword(const cCliContext& context, const std::string& server,
                  const cCliArguments& args) {
    const auto password = ReadPasswordFromStdin();
    if (!password) {
        return ReportFailure(context, "No password on standard input.");
    }
    if (args.SavePlainPassword) {
        const cStoreResult stored = context.Store.StorePlainPassword(server, *password);
        if (!stored) {
            return ReportFailure(context, stored.message);
        }
        context.Terminal.Line("The password is kept in plain text in " +
                              context.Store.GetPlainPasswordFile(server) +
                              ", readable by you alone.");
        return kExitSuccess;
    }
    const TPasswordVault::cResult written = TPasswordVault().Write(server, *password);
    // Any outcome but Done ends in a failure: the password goes into a file only when
    // --save-plain-password asked for it.
    if (written.Status != TPasswordVault::Outcome::Done) {
        return ReportFailure(
            context, "No keyring answered (" + written.Error +
                         "); the password was not stored. Give it with each run "
                         "(--password-stdin or HZ_NNTP_PASSWORD), or keep it in a file only "
                         "you can read with --save-plain-password.");
    }
    // A plain copy from earlier would be read when the keyring is away.
    context.Store.ErasePlainPassword(server);
    return kExitSuccess;
}

} // namespace

int StorePasswordFromOptions(const cCliContext& context, const std::string& server,
                             const cCliArguments& args) {
    return args.PasswordStdin ? StorePassword(context, server, args) : kExitSuccess;
}

// Reads operands[0] and operands[1] unchecked; ParseCliArguments lets the command through only
// with exactly two operands.
int RunTrustCertificate(const cCliContext& context, const std::vector<std::string>& operands) {
    if (!RequireServer(context, operands[0])) {
        return kExitFailure;
    }
    const cStoreResult trusted = context.Store.TrustCertificate(operands[0], operands[1]);
    return trusted ? kExitSuccess : ReportFailure(context, trusted.message);
}

bool PrepareServerPassword(const cCliContext& context, const std::string& server,
                           const cCliArguments& args) {
    const cServerSettings settings = context.Store.ReadServerSettings(server);
    // Without a user there is no login, so even --password-stdin leaves the input unread here.
    if (settings.User.empty()) {
        return true;
    }
    if (args.PasswordStdin) {
        const auto password = ReadPasswordFromStdin();
        // Empty input ends the search: it does not fall back to the environment or the keyring.
        if (!password) {
            ReportFailure(context, "No password on standard input.");
            return false;
        }
        context.Store.Passwords().Remember(server, *password);
        return true;
    }
    // A variable that is set but empty counts as not given, and the lookup below goes on.
    if (const char* fromEnvironment = std::getenv("HZ_NNTP_PASSWORD");
        fromEnvironment && *fromEnvironment) {
        context.Store.Passwords().Remember(server, fromEnvironment);
        return true;
    }
    const cPasswordLookup lookup = LoadServerPassword(context.Store, TPasswordVault(), server);
    if (lookup.Source != PasswordSource::Missing) {
        return true;
    }
    ReportFailure(context,
                  "The server '" + server + "' needs the password of '" + settings.User +
                      "', and no keyring holds it" +
                      (lookup.KeyringError.empty() ? "" : " (" + lookup.KeyringError + ")") +
                      ". Give it with --password-stdin or HZ_NNTP_PASSWORD.");
    return false;
}

void PrepareFillPasswords(const cCliContext& context, const std::string& server) {
    for (const std::string& other : context.Store.ListServers()) {
        const cServerSettings settings = context.Store.ReadServerSettings(other);
        // Passes over the server the caller named, servers without a login, and those whose
        // password Passwords() already holds.
        if (other == server || settings.User.empty() || context.Store.Passwords().Find(other)) {
            continue;
        }
        const cPasswordLookup lookup = LoadServerPassword(context.Store, TPasswordVault(), other);
        // A missing password is only reported; the loop goes on, since the run can do without this
        // fill server.
        if (lookup.Source == PasswordSource::Missing) {
            context.Terminal.Line("The server '" + other + "' needs the password of '" +
                                  settings.User +
                                  "', and no keyring holds it: it fills in for no missing "
                                  "article in this run.");
        }
    }
}
