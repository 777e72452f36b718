#include "CliArguments.h"

#include <cstdio>
#include <limits>

namespace {

struct cCommandShape {
    const char* Name;
    const char* Synopsis;
    size_t MinOperands;
    size_t MaxOperands;
    bool TakesRefresh;
};

constexpr size_t kUnlimited = std::numeric_limits<size_t>::max();

constexpr cCommandShape kCommands[] = {
    {"servers", "servers", 0, 0, false},
    {"add-server", "add-server NAME HOST [PORT]", 2, 3, false},
    {"set-limit", "set-limit SERVER on|off [COUNT]", 2, 3, false},
    {"subscribe", "subscribe SERVER GROUP", 2, 2, false},
    {"unsubscribe", "unsubscribe SERVER GROUP", 2, 2, false},
    {"subscribed", "subscribed SERVER", 1, 1, false},
    {"groups", "groups SERVER [--refresh]", 1, 1, true},
    {"fetch", "fetch SERVER GROUP", 2, 2, false},
    {"download", "download SERVER GROUP [PATTERN...]", 2, kUnlimited, false},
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
    if (out.Refresh && !shape->TakesRefresh) {
        error = "--refresh belongs to the command groups";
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
