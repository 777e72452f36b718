#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Exit statuses of the command-line program.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1; // the work failed; the reason is on stderr
inline constexpr int kExitUsage = 2;   // the command line was wrong; usage on stderr

// One command line, split into options and the command with its operands:
//   halvorn-zarvo-cli [--home DIR] COMMAND [ARGUMENT...]
// Options may come anywhere; "--" ends them, so a pattern may start with "-".
struct cCliArguments {
    std::string Command;
    std::vector<std::string> Operands;
    std::optional<std::string> Home;  // --home DIR
    bool Refresh = false;             // --refresh (groups only)
    std::optional<std::string> Match; // --match TEXT (groups only)
    std::optional<std::string> Nzb;   // --nzb FILE (fetch only)
    std::optional<bool> Tls;          // --tls / --no-tls (add-server, set-server)
    std::optional<std::string> User;  // --user NAME (add-server, set-server); "" drops it
    std::optional<int> Connections;   // --connections N (add-server, set-server, fetch), 1 to 50
    std::optional<int> Level;         // --level N (add-server, set-server), 0 to 99
    std::optional<bool> FillOnly;     // --fill-only / --no-fill-only (add-server, set-server)
    std::optional<int> QuotaGB;       // --quota GB (add-server, set-server), 0: none
    bool NoCompress = false;          // --no-compress (fetch only)
    bool NoCache = false;             // --no-cache (fetch only)
    bool Releases = false;            // --releases (fetch, download): releases, not files
    bool Incomplete = false;          // --incomplete (fetch only): files missing a part too
    bool Clear = false;               // --clear (cache, queue)
    bool Resume = false;              // --resume (queue only)
    bool PasswordStdin = false;       // --password-stdin: the password is stdin's first line
    bool SavePlainPassword = false;   // --save-plain-password: into a file, not the keyring
    bool Help = false;                // --help / -h
    bool Version = false;             // --version
    std::optional<int64_t> LimitRate; // --limit-rate RATE (download*): bytes/s, 0 none
    bool NoRepair = false;            // --no-repair (download-nzb, download --releases)
    bool NoUnpack = false;            // --no-unpack (download-nzb, download --releases)
    bool KeepArchives = false;        // --keep-archives (download-nzb, download --releases)
    bool NoVerify = false;            // --no-verify (download-nzb, download --releases)
};

// Splits argv and checks the command's name, its operand count and the
// options it allows. On false, error says what was wrong.
bool ParseCliArguments(const std::vector<std::string>& argv, cCliArguments& out,
                       std::string& error);

// The usage message: one line per command.
std::string CliUsageText();

// Prints "halvorn-zarvo-cli: <message>" and the usage message to stderr;
// returns kExitUsage.
int ReportUsageError(const std::string& message);
