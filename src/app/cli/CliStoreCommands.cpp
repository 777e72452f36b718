#include "CliStoreCommands.h"

#include "CliAccountCommands.h"
#include "CliArguments.h"
#include "nntp/TLiteNNTP.h"
#include "util/Utils.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>

namespace {

// A whole decimal number within [minimum, maximum], or nothing.
std::optional<int32_t> ParseNumber(const std::string& text, int32_t minimum, int32_t maximum) {
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < minimum || value > maximum) {
        return std::nullopt;
    }
    return value;
}

void PrintLine(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

int Outcome(const cCliContext& context, const cStoreResult& result) {
    return result ? kExitSuccess : ReportFailure(context, result.message);
}

} // namespace

int RunServers(const cCliContext& context) {
    for (const std::string& server : context.Store.ListServers()) {
        TLiteNNTP settings;
        context.Store.ConfigureNNTPFromServer(server, settings);
        const cFetchLimit limit = context.Store.ReadFetchLimit(server);
        PrintLine(server + "\t" + settings.Server() + "\t" + std::to_string(settings.Port()) +
                  "\t" + (limit.FetchLimit ? "on\t" + std::to_string(limit.FetchCount) : "off"));
    }
    return kExitSuccess;
}

int RunAddServer(const cCliContext& context, const cCliArguments& args) {
    const std::vector<std::string>& operands = args.Operands;
    const std::string portText =
        operands.size() > 2 ? operands[2] : std::to_string(DefaultPort(args.Tls.value_or(false)));
    if (!ParseNumber(portText, 1, 65535)) {
        return ReportUsageError("the port must be a number from 1 to 65535");
    }
    const cStoreResult created = context.Store.CreateServer(operands[0], operands[1], portText);
    if (!created) {
        return ReportFailure(context, created.message);
    }
    return ApplyAccountOptions(context, operands[0], args);
}

int RunSetServer(const cCliContext& context, const cCliArguments& args) {
    const std::vector<std::string>& operands = args.Operands;
    const std::string& server = operands[0];
    if (operands.size() > 2 && !ParseNumber(operands[2], 1, 65535)) {
        return ReportUsageError("the port must be a number from 1 to 65535");
    }
    if (!RequireServer(context, server)) {
        return kExitFailure;
    }
    TLiteNNTP settings;
    context.Store.ConfigureNNTPFromServer(server, settings);
    std::string portText = std::to_string(settings.Port());
    if (operands.size() > 2) {
        portText = operands[2];
    } else if (args.Tls && *args.Tls != settings.UseTls()) {
        portText = std::to_string(DefaultPort(*args.Tls));
    }
    const cFetchLimit limit = context.Store.ReadFetchLimit(server);
    const cStoreResult changed = context.Store.ChangeServer(
        server, operands[1], portText, limit.FetchLimit, std::to_string(limit.FetchCount));
    if (!changed) {
        return ReportFailure(context, changed.message);
    }
    return ApplyAccountOptions(context, server, args);
}

int RunSetLimit(const cCliContext& context, const std::vector<std::string>& operands) {
    const std::string& server = operands[0];
    if (operands[1] != "on" && operands[1] != "off") {
        return ReportUsageError("the limit is either on or off");
    }
    std::optional<int32_t> count;
    if (operands.size() > 2) {
        count = ParseNumber(operands[2], 1, std::numeric_limits<int32_t>::max());
        if (!count) {
            return ReportUsageError("the count must be a positive number");
        }
    }
    if (!RequireServer(context, server)) {
        return kExitFailure;
    }
    // The settings are written as a whole, as the properties dialog does:
    // the address stays, and so does the count unless a new one is given.
    TLiteNNTP settings;
    context.Store.ConfigureNNTPFromServer(server, settings);
    if (!count) {
        count = context.Store.ReadFetchLimit(server).FetchCount;
    }
    return Outcome(context, context.Store.ChangeServer(
                                server, settings.Server(), std::to_string(settings.Port()),
                                operands[1] == "on", std::to_string(*count)));
}

int RunSubscribe(const cCliContext& context, const std::vector<std::string>& operands) {
    if (!RequireServer(context, operands[0])) {
        return kExitFailure;
    }
    return Outcome(context, context.Store.Subscribe(operands[0], operands[1]));
}

int RunUnsubscribe(const cCliContext& context, const std::vector<std::string>& operands) {
    if (!RequireServer(context, operands[0])) {
        return kExitFailure;
    }
    if (!context.Store.IsSubscribed(operands[0], operands[1])) {
        return ReportFailure(context, "Not subscribed to '" + operands[1] + "'.");
    }
    return Outcome(context, context.Store.Unsubscribe(operands[0], operands[1]));
}

int RunSubscribed(const cCliContext& context, const std::vector<std::string>& operands) {
    if (!RequireServer(context, operands[0])) {
        return kExitFailure;
    }
    for (const std::string& group : context.Store.ListSubscribedGroups(operands[0])) {
        PrintLine(group);
    }
    return kExitSuccess;
}

namespace {

// LIST on a connection of its own; true once the list is stored.
bool RefreshGroupList(const cCliContext& context, const std::string& server) {
    TTerminalProgress& terminal = context.Terminal;
    TLiteNNTP nntp;
    context.Store.ConfigureNNTPFromServer(server, nntp);
    nntp.OnError = [&terminal](TLiteNNTP&, ErrorTypes, const std::string& text) {
        terminal.Line(OneLine(text)); // a server's reply carries its CR LF
    };
    nntp.OnListProgress = [&terminal](TLiteNNTP&, int32_t groups) { terminal.Advance(groups); };
    // Ctrl-C ends the look-up, the connect or the list at once; groups.txt
    // keeps the last good list.
    context.Interrupt.SetStopAction([&nntp] { nntp.SetCancelled(true); });
    terminal.Line("Connecting...");
    const bool connected = nntp.Connect() && nntp.Connected();
    std::vector<std::string> groups;
    bool received = false;
    if (connected) {
        terminal.Line("Retrieving the group list...");
        terminal.Begin(0);
        received = nntp.List(groups);
        nntp.Disconnect();
    }
    context.Interrupt.SetStopAction({});
    terminal.End();
    if (nntp.Cancelled()) {
        ReportFailure(context, "Cancelled");
        return false;
    }
    if (!connected) {
        ReportFailure(context, "Could not connect!");
        return false;
    }
    if (!received) {
        // groups.txt keeps the last good list.
        ReportFailure(context, "The group list could not be retrieved.");
        return false;
    }
    const cStoreResult stored = context.Store.StoreGroupList(server, groups);
    if (!stored) {
        ReportFailure(context, stored.message);
        return false;
    }
    terminal.Line(std::to_string(groups.size()) + " groups received.");
    return true;
}

} // namespace

int RunGroups(const cCliContext& context, const std::vector<std::string>& operands, bool refresh) {
    const std::string& server = operands[0];
    if (!RequireServer(context, server)) {
        return kExitFailure;
    }
    if (refresh && !RefreshGroupList(context, server)) {
        return kExitFailure;
    }
    for (const std::string& group : context.Store.LoadGroupList(server)) {
        PrintLine(group);
    }
    return kExitSuccess;
}
