#include "CliArguments.h"

#include <cstdio>
#include <limits>

namespace {

struct cCommandShape {
    const char* Name;
    const char* Synopsis;
    size_t MinOperands;
    size_t MaxOperands;
    bool TakesGroupOptions; // --refresh and --match
    bool TakesNzb = false;  // --nzb FILE
};

constexpr size_t kUnlimited = std::numeric_limits<size_t>::max();

constexpr cCommandShape kCommands[] = {
    {"servers", "servers", 0, 0, false},
    {"add-server", "add-server NAME HOST [PORT]", 2, 3, false},
    {"set-limit", "set-limit SERVER on|off [COUNT]", 2, 3, false},
    {"subscribe", "subscribe SERVER GROUP", 2, 2, false},
    {"unsubscribe", "unsubscribe SERVER GROUP", 2, 2, false},
    {"subscribed", "subscribed SERVER", 1, 1, false},
    {"rename-server", "rename-server OLD NEW", 2, 2, false},
    {"delete-server", "delete-server NAME", 1, 1, false},
    {"set-server", "set-server NAME HOST [PORT]", 2, 3, false},
    {"groups", "groups SERVER [--refresh] [--match TEXT]", 1, 1, true},
    {"fetch", "fetch SERVER GROUP [--nzb FILE [PATTERN...]]", 2, kUnlimited, false, true},
    {"search",
     "search SERVER GROUP [CRITERION...]   e.g. subject:TEXT author:TEXT size>=2MB "
     "date<=2026-12-31 parts>=3",
     2, kUnlimited, false},
    {"download", "download SERVER GROUP [PATTERN...]", 2, kUnlimited, false},
    {"download-nzb", "download-nzb SERVER FILE   (.nzb or .nzb.gz)", 2, 2, false},
    {"downloads", "downloads", 0, 0, false},
    {"rename-download", "rename-download NAME NEW-NAME", 2, 2, false},
    {"delete-download", "delete-download NAME...", 1, kUnlimited, false},
};

const cCommandShape* FindCommand(const std::string& name) {
    for (const cCommandShape& shape : kCommands) {
        if (name == shape.Name) {
            return &shape;
        }
    }
    return nullptr;
}

} // namespace

bool ParseCliArguments(const std::vector<std::string>& argv, cCliArguments& out,
                       std::string& error) {
    out = cCliArguments();
    bool optionsEnded = false;
    std::vector<std::string> words;
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            words.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            out.Help = true;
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
            if (i + 1 >= argv.size() || argv[i + 1].empty()) {
                error = "--nzb needs a file";
                return false;
            }
            out.Nzb = argv[++i];
        } else if (arg.rfind("--nzb=", 0) == 0 && arg.size() > 6) {
            out.Nzb = arg.substr(6);
        } else if (arg == "--home") {
            if (i + 1 >= argv.size() || argv[i + 1].empty()) {
                error = "--home needs a folder";
                return false;
            }
            out.Home = argv[++i];
        } else if (arg.rfind("--home=", 0) == 0 && arg.size() > 7) {
            out.Home = arg.substr(7);
        } else {
            error = "unknown option '" + arg + "'";
            return false;
        }
    }
    if (out.Help) {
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
    if (out.Operands.size() < shape->MinOperands || out.Operands.size() > shape->MaxOperands) {
        error = std::string("wrong number of arguments; usage: ") + shape->Synopsis;
        return false;
    }
    if ((out.Refresh || out.Match) && !shape->TakesGroupOptions) {
        error = "--refresh and --match belong to the command groups";
        return false;
    }
    if (out.Nzb && !shape->TakesNzb) {
        error = "--nzb belongs to the command fetch";
        return false;
    }
    if (out.Command == "fetch" && !out.Nzb && out.Operands.size() > 2) {
        error = "patterns choose what --nzb FILE lists; usage: " + std::string(shape->Synopsis);
        return false;
    }
    return true;
}

std::string CliUsageText() {
    std::string text = "usage: halvorn-zarvo-cli [--home DIR] COMMAND [ARGUMENT...]\n"
                       "commands:\n";
    for (const cCommandShape& shape : kCommands) {
        text += "  ";
        text += shape.Synopsis;
        text += '\n';
    }
    text += "The store and the download folder are those beside the program, or under DIR.\n";
    return text;
}

int ReportUsageError(const std::string& message) {
    std::fprintf(stderr, "halvorn-zarvo-cli: %s\n%s", message.c_str(), CliUsageText().c_str());
    return kExitUsage;
}
