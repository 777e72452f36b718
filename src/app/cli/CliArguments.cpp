/*
 * Turns the words of a command line into a checked cCliArguments and holds the usage text. The
 * table kCommands serves both: ParseCliArguments takes operand counts and permitted options from
 * it, and CliUsageText prints its synopses. Parsing has two stages. The first reads options into
 * fields and collects the remaining words, stopping at the first malformed value; the second takes
 * the first word as the command and refuses options that do not fit it. The command is known only
 * after the first stage, so options may stand before it.
 */
#include "CliArguments.h"

#include "store/cServerSettings.h"
#include "util/CheckedArithmetic.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

namespace {

// The options a command takes beside --home and --help.
enum : unsigned {
    // Each group is one bit, so a command's set is built with | and tested with &. kAccount |
    // kPasswordStdin is 6, and 6 & kNzb is 0, so --nzb is refused. A new group needs the next free
    // bit, 128.
    kNoOptions = 0,
    kGroupOptions = 1,  // --refresh, --match
    kAccount = 2,       // --tls, --no-tls, --user, --save-plain-password
    kPasswordStdin = 4, // --password-stdin
    kNzb = 8,           // --nzb FILE
    kConnections = 16,  // --connections N
    kLimitRate = 32,    // --limit-rate RATE
    kLevels = 64,       // --level N, --fill-only, --no-fill-only, --quota GB
};

// One row of the command table. The operand bounds are inclusive and leave out the command word
// itself; Synopsis is shown in the usage text and in some error messages, so it has to agree with
// the bounds and bits beside it.
struct cCommandShape {
    const char* Name;
    const char* Synopsis;
    size_t MinOperands;
    size_t MaxOperands;
    unsigned Options;
};

// Stands for "no upper bound" in MaxOperands: no operand count can exceed the largest size_t, so
// the ordinary comparison needs no special case.
constexpr size_t kUnlimited = std::numeric_limits<size_t>::max();

// The order here is the order of the usage text. Options without a bit, such as --no-cache,
// --releases or --clear, are tied to command names inside ParseCliArguments, so a new command that
// takes one needs a change there as well as a row here.
constexpr cCommandShape kCommands[] = {
    {"servers", "servers", 0, 0, kNoOptions},
    {"add-server",
     "add-server NAME HOST [PORT] [--tls] [--user NAME] [--password-stdin] "
     "[--save-plain-password] [--connections N] [--level N] [--fill-only] [--quota GB]",
     2, 3, kAccount | kPasswordStdin | kConnections | kLevels},
    {"set-server",
     "set-server NAME HOST [PORT] [--tls|--no-tls] [--user NAME] [--password-stdin] "
     "[--save-plain-password] [--connections N] [--level N] [--fill-only|--no-fill-only] "
     "[--quota GB]",
     2, 3, kAccount | kPasswordStdin | kConnections | kLevels},
    {"trust-certificate", "trust-certificate SERVER FINGERPRINT", 2, 2, kNoOptions},
    {"set-limit", "set-limit SERVER on|off [COUNT]", 2, 3, kNoOptions},
    {"subscribe", "subscribe SERVER GROUP", 2, 2, kNoOptions},
    {"unsubscribe", "unsubscribe SERVER GROUP", 2, 2, kNoOptions},
    {"subscribed", "subscribed SERVER", 1, 1, kNoOptions},
    {"rename-server", "rename-server OLD NEW", 2, 2, kNoOptions},
    {"delete-server", "delete-server NAME", 1, 1, kNoOptions},
    {"groups", "groups SERVER [--refresh] [--match TEXT] [--password-stdin]", 1, 1,
     kGroupOptions | kPasswordStdin},
    {"fetch",
     "fetch SERVER GROUP [--nzb FILE [PATTERN...]] [--connections N] [--no-compress] "
     "[--no-cache] [--releases] [--incomplete] [--password-stdin]",
     2, kUnlimited, kPasswordStdin | kNzb | kConnections},
    {"cache", "cache SERVER GROUP [--clear]", 2, 2, kNoOptions},
    {"search",
     "search SERVER GROUP [CRITERION...]   e.g. subject:TEXT author:TEXT size>=2MB "
     "date<=2026-12-31 parts>=3",
     2, kUnlimited, kNoOptions},
    {"download",
     "download SERVER GROUP [PATTERN...] [--releases [--no-repair] [--no-unpack] "
     "[--keep-archives] [--no-verify]] [--limit-rate RATE] [--password-stdin]",
     2, kUnlimited, kPasswordStdin | kLimitRate},
    {"download-nzb",
     "download-nzb SERVER FILE [--no-repair] [--no-unpack] [--keep-archives] [--no-verify] "
     "[--limit-rate RATE] [--password-stdin]   (FILE: .nzb or .nzb.gz)",
     2, 2, kPasswordStdin | kLimitRate},
    {"check", "check SERVER GROUP [PATTERN...] [--password-stdin]", 2, kUnlimited, kPasswordStdin},
    {"check-nzb", "check-nzb SERVER FILE [--password-stdin]", 2, 2, kPasswordStdin},
    {"queue",
     "queue SERVER [--resume [--limit-rate RATE] [--password-stdin] | --clear]   (the queue kept "
     "on disk)",
     1, 1, kPasswordStdin | kLimitRate},
    {"downloads", "downloads", 0, 0, kNoOptions},
    {"rename-download", "rename-download NAME NEW-NAME", 2, 2, kNoOptions},
    {"delete-download", "delete-download NAME...", 1, kUnlimited, kNoOptions},
};

// A connection count from the command line: digits only, within the range
// the store accepts.
std::optional<int> ParseConnections(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, fault] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so stop != end refuses "8x"; it takes
    // neither a leading space nor "+". A minus sign does parse, which leaves negative numbers to
    // the range check.
    if (text.empty() || fault != std::errc() || stop != end ||
        value < cServerSettings::kMinConnections || value > cServerSettings::kMaxConnections)
        return std::nullopt;
    return value;
}

// A whole number from lowest to highest, digits only.
std::optional<int> ParseBounded(const std::string& text, int lowest, int highest) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, fault] = std::from_chars(text.data(), end, value);
    // Both bounds are allowed values. With 0 and 99, "99" passes, "100" is out of range, and a
    // number too large for int is caught by fault.
    if (text.empty() || fault != std::errc() || stop != end || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// An option's value: "--name=VALUE" or the next word.
std::string OptionValue(const std::vector<std::string>& argv, size_t& i, size_t nameLength) {
    const std::string& arg = argv[i];
    // nameLength counts the name with its dashes but without "=". For "--level=3" and 7, the text
    // from position 8 is "3"; "--level=" gives an empty string, which ParseBounded refuses.
    if (arg.size() > nameLength) {
        return arg.substr(nameLength + 1);
    }
    // Moving i past the value keeps the caller's loop from reading it again as a word or an
    // option. With no word left the result is empty, and the caller reports it as a bad number.
    return i + 1 < argv.size() ? argv[++i] : std::string();
}

// A speed from the command line: digits, then nothing (bytes), K or M
// (1024 or 1048576 bytes) per second: "500K" -> 512000, "0" -> 0 (none).
std::optional<int64_t> ParseRate(const std::string& text) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, fault] = std::from_chars(text.data(), end, value);
    if (text.empty() || fault != std::errc() || value < 0) {
        return std::nullopt;
    }
    const std::string unit(stop, end);
    // Only one whole unit letter matches: "2M" gives 2 * 1048576 = 2097152, while "1.5M" leaves
    // ".5M" and "5KB" leaves "KB", both with scale 0.
    const int64_t scale = unit.empty()                 ? 1
                          : unit == "K" || unit == "k" ? 1024
                          : unit == "M" || unit == "m" ? 1024 * 1024
                                                       : 0;
    if (scale == 0) {
        return std::nullopt;
    }
    // The digits alone may come close to the int64_t limit, so the product is checked:
    // 9007199254740992K would be 2^63, one more than fits.
    return hz::CheckedMul(value, scale);
}

// How a refused option is named in the error: as typed up to its value,
// which may be a secret meant for an option that does not exist:
//   "--password=hunter2" -> "--password=...";  "-phunter2" -> "-p...";
//   "--frob" -> "--frob".
std::string RefusedOptionName(const std::string& arg) {
    if (arg.starts_with("--")) {
        const size_t equals = arg.find('=');
        return equals == std::string::npos ? arg : arg.substr(0, equals) + "=...";
    }
    // A short option may have its value attached, so just the dash and one letter are kept; "-p"
    // alone carries no value and stays whole.
    return arg.size() > 2 ? arg.substr(0, 2) + "..." : arg;
}

// Names must match exactly, case included. The pointer leads into the constant table, so it stays
// valid for the whole run and must not be freed.
const cCommandShape* FindCommand(const std::string& name) {
    for (const cCommandShape& shape : kCommands) {
        if (name == shape.Name) {
            return &shape;
        }
    }
    return nullptr;
}

} // namespace

// Expects the program name in argv[0]. An option given twice overwrites its field, so the last one
// counts. On false, out may be partly filled and should not be used; on true with Help or Version
// set, Command and Operands are empty.
bool ParseCliArguments(const std::vector<std::string>& argv, cCliArguments& out,
                       std::string& error) {
    out = cCliArguments();
    bool optionsEnded = false;
    std::vector<std::string> words;
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        // A lone "-" and an empty string are words, not options. After "--" everything is a word,
        // a second "--" too: in "download S G -- -x" the pattern is "-x".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            words.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            out.Help = true;
        } else if (arg == "--version") {
            out.Version = true;
        } else if (arg == "--refresh") {
            out.Refresh = true;
        } else if (arg == "--match") {
            // The text may be anything, an empty one or one starting with "-" too.
            if (i + 1 >= argv.size()) {
                error = "--match needs a text";
                return false;
            }
            out.Match = argv[++i];
        } else if (arg.rfind("--match=", 0) == 0) {
            out.Match = arg.substr(8);
        } else if (arg == "--nzb") {
            // Unlike --match, an empty value is refused here, and "--nzb=" with nothing after it
            // falls through to the unknown options.
            if (i + 1 >= argv.size() || argv[i + 1].empty()) {
                error = "--nzb needs a file";
                return false;
            }
            out.Nzb = argv[++i];
        } else if (arg.rfind("--nzb=", 0) == 0 && arg.size() > 6) {
            out.Nzb = arg.substr(6);
        } else if (arg == "--tls" || arg == "--no-tls") {
            // Three states: true, false, or no value when neither option was given. Later checks
            // rely on telling --no-tls from silence.
            out.Tls = arg == "--tls";
        } else if (arg == "--no-compress") {
            out.NoCompress = true;
        } else if (arg == "--no-cache") {
            out.NoCache = true;
        } else if (arg == "--releases") {
            out.Releases = true;
        } else if (arg == "--incomplete") {
            out.Incomplete = true;
        } else if (arg == "--no-repair") {
            out.NoRepair = true;
        } else if (arg == "--no-unpack") {
            out.NoUnpack = true;
        } else if (arg == "--keep-archives") {
            out.KeepArchives = true;
        } else if (arg == "--no-verify") {
            out.NoVerify = true;
        } else if (arg == "--clear") {
            out.Clear = true;
        } else if (arg == "--resume") {
            out.Resume = true;
        } else if (arg == "--password-stdin") {
            out.PasswordStdin = true;
        } else if (arg == "--save-plain-password") {
            out.SavePlainPassword = true;
        } else if (arg == "--user") {
            if (i + 1 >= argv.size()) {
                error = "--user needs a name";
                return false;
            }
            out.User = argv[++i];
        } else if (arg.rfind("--user=", 0) == 0) {
            out.User = arg.substr(7);
        } else if (arg == "--connections" || arg.rfind("--connections=", 0) == 0) {
            std::string text;
            // "--connections" alone has 13 characters, so a longer word carries "=": for
            // "--connections=8" the value starts at position 14. With no value the text stays
            // empty and is refused below.
            if (arg.size() > 13) {
                text = arg.substr(14);
            } else if (i + 1 < argv.size()) {
                text = argv[++i];
            }
            out.Connections = ParseConnections(text);
            if (!out.Connections) {
                error = "--connections needs a number from " +
                        std::to_string(cServerSettings::kMinConnections) + " to " +
                        std::to_string(cServerSettings::kMaxConnections);
                return false;
            }
        } else if (arg == "--level" || arg.rfind("--level=", 0) == 0) {
            out.Level = ParseBounded(OptionValue(argv, i, 7), cServerSettings::kMinLevel,
                                     cServerSettings::kMaxLevel);
            if (!out.Level) {
                error = "--level needs a number from " +
                        std::to_string(cServerSettings::kMinLevel) + " to " +
                        std::to_string(cServerSettings::kMaxLevel);
                return false;
            }
        } else if (arg == "--quota" || arg.rfind("--quota=", 0) == 0) {
            out.QuotaGB =
                ParseBounded(OptionValue(argv, i, 7), 0, std::numeric_limits<int32_t>::max());
            if (!out.QuotaGB) {
                error = "--quota needs a number of gigabytes (0: none)";
                return false;
            }
        } else if (arg == "--fill-only" || arg == "--no-fill-only") {
            out.FillOnly = arg == "--fill-only";
        } else if (arg == "--limit-rate" || arg.rfind("--limit-rate=", 0) == 0) {
            std::string text;
            if (arg.size() > 12) {
                text = arg.substr(13);
            } else if (i + 1 < argv.size()) {
                text = argv[++i];
            }
            out.LimitRate = ParseRate(text);
            // Tests whether a rate was parsed, not whether it is zero: "0" is accepted and means
            // no limit.
            if (!out.LimitRate) {
                error = "--limit-rate needs a rate in bytes per second, such as 500K or 2M";
                return false;
            }
        } else if (arg == "--home") {
            if (i + 1 >= argv.size() || argv[i + 1].empty()) {
                error = "--home needs a folder";
                return false;
            }
            out.Home = argv[++i];
        } else if (arg.rfind("--home=", 0) == 0 && arg.size() > 7) {
            out.Home = arg.substr(7);
        } else {
            // An unknown option ends the parsing at once, so it is reported even when --help came
            // before it.
            error = "unknown option '" + RefusedOptionName(arg) + "'";
            return false;
        }
    }
    // Asking for help or the version skips every check below, so it works without a command or
    // with a wrong one.
    if (out.Help || out.Version) {
        return true;
    }
    if (words.empty()) {
        error = "no command given";
        return false;
    }
    out.Command = words.front();
    out.Operands.assign(words.begin() + 1, words.end());
    const cCommandShape* shape = FindCommand(out.Command);
    if (!shape) {
        error = "unknown command '" + out.Command + "'";
        return false;
    }
    // RunCache and RunTrustCertificate index their operands without looking at the count, so they
    // depend on this check. "add-server NAME" has one operand where two are the minimum and is
    // refused.
    if (out.Operands.size() < shape->MinOperands || out.Operands.size() > shape->MaxOperands) {
        error = std::string("wrong number of arguments; usage: ") + shape->Synopsis;
        return false;
    }
    if ((out.Refresh || out.Match) && !(shape->Options & kGroupOptions)) {
        error = "--refresh and --match belong to the command groups";
        return false;
    }
    if (out.Nzb && !(shape->Options & kNzb)) {
        error = "--nzb belongs to the command fetch";
        return false;
    }
    if (out.NoCompress && out.Command != "fetch") {
        error = "--no-compress belongs to the command fetch";
        return false;
    }
    if (out.NoCache && out.Command != "fetch") {
        error = "--no-cache belongs to the command fetch";
        return false;
    }
    if (out.Releases && out.Command != "fetch" && out.Command != "download") {
        error = "--releases belongs to the commands fetch and download";
        return false;
    }
    if (out.Incomplete && out.Command != "fetch") {
        error = "--incomplete belongs to the command fetch";
        return false;
    }
    if (out.Releases && out.Nzb) {
        error = "--releases and --nzb do not go together";
        return false;
    }
    // These depend on --releases as well as on the command, which a table bit cannot express:
    // download takes them only together with --releases.
    if ((out.NoRepair || out.NoUnpack || out.KeepArchives || out.NoVerify) &&
        !(out.Command == "download-nzb" || (out.Command == "download" && out.Releases))) {
        error = "--no-repair, --no-unpack, --keep-archives and --no-verify belong to download-nzb "
                "and download --releases";
        return false;
    }
    if (out.Clear && out.Command != "cache" && out.Command != "queue") {
        error = "--clear belongs to the commands cache and queue";
        return false;
    }
    if (out.Resume && out.Command != "queue") {
        error = "--resume belongs to the command queue";
        return false;
    }
    // Comes before the next check so that "queue S --clear --limit-rate 1M" is told that --clear
    // goes alone, not that --resume is needed.
    if (out.Command == "queue" && out.Clear && (out.Resume || out.LimitRate || out.PasswordStdin)) {
        error = "--clear goes alone; usage: " + std::string(shape->Synopsis);
        return false;
    }
    // The table permits both options for queue as a whole; this narrows them to the --resume form.
    if (out.Command == "queue" && !out.Resume && (out.LimitRate || out.PasswordStdin)) {
        error = "--limit-rate and --password-stdin go with --resume";
        return false;
    }
    // The table sets no upper bound for fetch because patterns may follow --nzb. The first two
    // operands are SERVER and GROUP, so a third one without --nzb has no file listing to choose
    // from.
    if (out.Command == "fetch" && !out.Nzb && out.Operands.size() > 2) {
        error = "patterns choose what --nzb FILE lists; usage: " + std::string(shape->Synopsis);
        return false;
    }
    if ((out.Tls || out.User || out.SavePlainPassword) && !(shape->Options & kAccount)) {
        error = "--tls, --no-tls, --user and --save-plain-password belong to add-server and "
                "set-server";
        return false;
    }
    if (out.Connections && !(shape->Options & kConnections)) {
        error = std::string("--connections does not belong to ") + shape->Name;
        return false;
    }
    // Presence counts, not the value: --level 0, --quota 0 and --no-fill-only are refused for
    // other commands just like their other forms.
    if ((out.Level || out.QuotaGB || out.FillOnly) && !(shape->Options & kLevels)) {
        error = "--level, --fill-only, --no-fill-only and --quota belong to add-server and "
                "set-server";
        return false;
    }
    if (out.LimitRate && !(shape->Options & kLimitRate)) {
        error = std::string("--limit-rate does not belong to ") + shape->Name;
        return false;
    }
    if (out.PasswordStdin && !(shape->Options & kPasswordStdin)) {
        error = std::string("--password-stdin does not belong to ") + shape->Name;
        return false;
    }
    // StorePasswordFromOptions does nothing without PasswordStdin, so --save-plain-password alone
    // would be ignored without a word.
    if (out.SavePlainPassword && !out.PasswordStdin) {
        error = "--save-plain-password needs the password from --password-stdin";
        return false;
    }
    // Comparing the optional with false holds only for an explicit --no-tls; with neither option
    // it has no value and passes. Writing !out.Tls would test for the missing value instead.
    if (out.Command == "add-server" && out.Tls == false) {
        error = "--no-tls belongs to set-server";
        return false;
    }
    return true;
}

std::string CliUsageText() {
    std::string text = "usage: halvorn-zarvo-cli [--home DIR] COMMAND [ARGUMENT...]\n"
                       "       halvorn-zarvo-cli --help | --version\n"
                       "The newsreader's store, header fetch and downloads from a shell.\n"
                       "commands:\n";
    // Taken from the table, so a new row appears in the help without a change here.
    for (const cCommandShape& shape : kCommands) {
        text += "  ";
        text += shape.Synopsis;
        text += '\n';
    }
    // The numbers in this text are typed in, not taken from cServerSettings: when a limit or a
    // default changes, the sentences here have to follow.
    text += "The store and the download folder are those the program uses (beside it when it\n"
            "runs portable, else ~/.local/share/halvorn-zarvo/NewsDB and the download folder's\n"
            "\"Halvorn Zarvo\"), or under DIR.\n"
            "A server with --tls speaks TLS (port 563 unless PORT says otherwise); with --user\n"
            "it logs in, and --password-stdin stores the password given on standard input in\n"
            "the desktop keyring (or, with --save-plain-password, in a file only you can read).\n"
            "fetch, download and groups --refresh take a server's password for one run from\n"
            "--password-stdin or the environment variable HZ_NNTP_PASSWORD when no keyring\n"
            "holds it.\n"
            "--connections N sets how many connections a download or a header fetch opens to\n"
            "the server at once (1 to 50, 4 unless set); given to fetch, it holds for that run.\n"
            "A download fetches what its server lacks from the other servers, --level N (0 to\n"
            "99, 0 unless set) the lowest first; a --fill-only server serves only that, never a\n"
            "download of its own; --quota GB stops using it once it served that much (0: none).\n"
            "check and check-nzb print per binary: name, articles, on SERVER, on some server;\n"
            "per release of several files the same summed and whether its par2 recovery\n"
            "makes up for what is missing (its par2 index is fetched to tell).\n"
            "download and download-nzb with --limit-rate RATE read no faster than RATE bytes\n"
            "a second over all their connections together (500K, 2M; 0: no limit).\n"
            "fetch asks the server to compress the overviews when it can; --no-compress not.\n"
            "fetch, search and download keep a subscribed group's overviews in its header\n"
            "cache and ask the server only for articles the cache lacks; fetch --no-cache\n"
            "neither reads nor changes it. cache shows what it holds; --clear empties it.\n"
            "--releases groups the files into releases: fetch prints one line per release,\n"
            "download fetches every release whose name holds a pattern as a job, into a\n"
            "folder of its own below the download folder; download-nzb does the same for the\n"
            "NZB file, in a folder named after it.\n"
            "fetch --incomplete also lists the files missing a part on the server, after the\n"
            "complete ones: their part count reads seen/announced (\"7/9\") and a missing\n"
            "part's article number 0; with --releases they count in their releases.\n"
            "Once a job's files are in, it becomes its content: its par2 set checks them\n"
            "(recovery volumes are fetched only when blocks are damaged, the fewest that\n"
            "will do), par2 repairs them, the archives are unpacked into the folder, and the\n"
            "volumes and par2 files are deleted. --no-repair, --no-unpack and\n"
            "--keep-archives leave out a step for one run (the options keep the default);\n"
            "--no-verify leaves out all of it: every file, recovery volumes too, is fetched\n"
            "and left as posted.\n"
            "The exit status is 0 only when every job ended done.\n";
    return text;
}

int ReportUsageError(const std::string& message) {
    // The message goes in as an argument, not as the format, because it can contain words the user
    // typed: a "%s" in an unknown command is printed as it is.
    std::fprintf(stderr, "halvorn-zarvo-cli: %s\n%s", message.c_str(), CliUsageText().c_str());
    return kExitUsage;
}
