/*
 * Carries out the commands on the server store, from servers and their settings to subscriptions
 * and group lists. Operands are checked first, then in most commands the server's existence, and
 * only then is the store read or changed; results go to standard output and store failures through
 * ReportFailure. Commands index their operands directly, so the caller must have checked how many
 * there are. Refreshing a group list is the one step that runs network work, with a stop action
 * set for as long as it lasts.
 */
#include "CliStoreCommands.h"

#include "CliAccountCommands.h"
#include "CliArguments.h"
#include "TerminalText.h"
#include "store/GroupFilter.h"
#include "store/GroupListRefresh.h"
#include "store/IGroupListSurroundings.h"
#include "store/ServerPasswords.h"
#include "store/TPasswordVault.h"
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
    // Each test stops a different input: ec catches empty text, a leading space or plus sign and
    // values too large for int32_t; ptr catches trailing characters, as in "119x", where parsing
    // stops at the x; the last two keep the range.
    if (ec != std::errc() || ptr != end || value < minimum || value > maximum) {
        return std::nullopt;
    }
    return value;
}

void PrintLine(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

// Fits store calls that end a command: success prints nothing, failure reports the store's own
// message.
int Outcome(const cCliContext& context, const cStoreResult& result) {
    return result ? kExitSuccess : ReportFailure(context, result.message);
}

bool ValidPort(const std::string& portText) {
    return ParseNumber(portText, 1, 65535).has_value();
}

constexpr const char* kPortUsage = "the port must be a number from 1 to 65535";

} // namespace

int RunServers(const cCliContext& context) {
    for (const std::string& server : context.Store.ListServers()) {
        const cServerSettings s = context.Store.ReadServerSettings(server);
        // The count column exists only when the limit is on, so a line has five fields ending in
        // "on" and the count, or four ending in "off".
        PrintLine(PrintableField(server) + "\t" + PrintableField(s.Host) + "\t" +
                  std::to_string(s.Port) + "\t" +
                  (s.FetchLimit ? "on\t" + std::to_string(s.FetchCount) : "off"));
    }
    return kExitSuccess;
}

int RunAddServer(const cCliContext& context, const cCliArguments& args) {
    const std::vector<std::string>& operands = args.Operands;
    // Checked before anything is stored. It also guarantees that the second ParseNumber below,
    // with the same bounds, holds a value to dereference.
    if (operands.size() > 2 && !ValidPort(operands[2])) {
        return ReportUsageError(kPortUsage);
    }
    cServerSettings settings;
    settings.Host = operands[1];
    // Must be set before the port, whose default is chosen from it.
    settings.Tls = args.Tls.value_or(false);
    settings.Port = operands.size() > 2 ? *ParseNumber(operands[2], 1, 65535)
                                        : cServerSettings::DefaultPort(settings.Tls);
    settings.User = args.User.value_or("");
    settings.Connections = args.Connections.value_or(cServerSettings::kDefaultConnections);
    settings.Level = args.Level.value_or(cServerSettings::kMinLevel);
    settings.FillOnly = args.FillOnly.value_or(false);
    settings.QuotaGB = args.QuotaGB.value_or(0);
    const cStoreResult created = context.Store.CreateServer(operands[0], settings);
    if (!created) {
        return ReportFailure(context, created.message);
    }
    // The password follows only once the server exists, so a failed creation stores none.
    return StorePasswordFromOptions(context, operands[0], args);
}

int RunSetServer(const cCliContext& context, const cCliArguments& args) {
    const std::vector<std::string>& operands = args.Operands;
    const std::string& server = operands[0];
    if (operands.size() > 2 && !ValidPort(operands[2])) {
        return ReportUsageError(kPortUsage);
    }
    if (!RequireServer(context, server)) {
        return kExitFailure;
    }
    // Written as a whole, as the properties dialog does: what the command
    // line does not name keeps its stored value.
    cServerSettings settings = context.Store.ReadServerSettings(server);
    settings.Host = operands[1];
    // Compares the requested protocol with the stored one, so this must run before settings.Tls is
    // overwritten. With TLS off and port 119 stored, asking for TLS gives 563; a stored 8119 stays
    // 8119, and so does 119 when TLS was already on.
    if (operands.size() > 2) {
        settings.Port = *ParseNumber(operands[2], 1, 65535);
    } else if (args.Tls && *args.Tls != settings.Tls &&
               settings.Port == cServerSettings::DefaultPort(settings.Tls)) {
        // The other default port goes with the other protocol; a port of
        // the user's own choosing stays.
        settings.Port = cServerSettings::DefaultPort(*args.Tls);
    }
    if (args.Tls) {
        settings.Tls = *args.Tls;
    }
    if (args.User) {
        settings.User = *args.User;
    }
    if (args.Connections) {
        settings.Connections = *args.Connections;
    }
    // Falling back to the stored value, not to a fixed default as in RunAddServer, is what keeps
    // options the user left out.
    settings.Level = args.Level.value_or(settings.Level);
    settings.FillOnly = args.FillOnly.value_or(settings.FillOnly);
    settings.QuotaGB = args.QuotaGB.value_or(settings.QuotaGB);
    const cStoreResult changed = context.Store.WriteServerSettings(server, settings);
    if (!changed) {
        return ReportFailure(context, changed.message);
    }
    return StorePasswordFromOptions(context, server, args);
}

int RunRenameServer(const cCliContext& context, const std::vector<std::string>& operands) {
    if (!RequireServer(context, operands[0])) {
        return kExitFailure;
    }
    // The server's settings and its password are kept in different places, so the vault goes along
    // with the store and both change under one result.
    return Outcome(context, RenameServerWithPassword(context.Store, TPasswordVault(), operands[0],
                                                     operands[1]));
}

int RunDeleteServer(const cCliContext& context, const std::vector<std::string>& operands) {
    if (!RequireServer(context, operands[0])) {
        return kExitFailure;
    }
    return Outcome(context, DeleteServerWithPassword(context.Store, TPasswordVault(), operands[0]));
}

int RunSetLimit(const cCliContext& context, const std::vector<std::string>& operands) {
    const std::string& server = operands[0];
    if (operands[1] != "on" && operands[1] != "off") {
        return ReportUsageError("the limit is either on or off");
    }
    // Stays empty when no count is given, so the store receives "not given" rather than an
    // invented number.
    std::optional<int32_t> count;
    if (operands.size() > 2) {
        // Starts at 1, so 0 is refused even together with "off".
        count = ParseNumber(operands[2], 1, std::numeric_limits<int32_t>::max());
        if (!count) {
            return ReportUsageError("the count must be a positive number");
        }
    }
    if (!RequireServer(context, server)) {
        return kExitFailure;
    }
    // Only the limit's keys are written: a file the store cannot read whole
    // (no [Server] section, keys it does not know) keeps the rest as it is.
    return Outcome(context, context.Store.WriteFetchLimit(server, operands[1] == "on", count));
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
    // Asked first so that a mistyped group name ends in a failure that names it.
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
        PrintLine(PrintableField(group));
    }
    return kExitSuccess;
}

namespace {

// The refresh's progress on the terminal: the client's errors as lines, the
// count of groups on the progress line.
class TTerminalGroupListSurroundings : public IGroupListSurroundings {
  public:
    // Keeps only a reference, so the terminal must outlive this object.
    explicit TTerminalGroupListSurroundings(TTerminalProgress& terminal) : terminal_(terminal) {}
    void Connected() override {
        terminal_.Line("Retrieving the group list...");
        // The size of the list is not known before it arrives, hence a total of 0.
        terminal_.Begin(0);
    }
    void GroupsReceived(int32_t count) override { terminal_.Advance(count); }
    void NntpError(const std::string& text) override { terminal_.Line(text); }

  private:
    TTerminalProgress& terminal_;
};

bool RefreshGroups(const cCliContext& context, const std::string& server) {
    TTerminalGroupListSurroundings surroundings(context.Terminal);
    TGroupListRefresh refresh(context.Store, server, surroundings);
    // Ctrl-C ends the look-up, the connect or the list at once; groups.txt
    // keeps the last good list.
    context.Interrupt.SetStopAction([&refresh] { refresh.Cancel(); });
    context.Terminal.Line("Connecting...");
    const cGroupListResult result = refresh.Run();
    // The action refers to the local refresh object and is called from the signal thread, so it
    // must be cleared before this function returns and destroys that object.
    context.Interrupt.SetStopAction({});
    // Closes the progress line before either outcome is reported, so the message does not land on
    // it.
    context.Terminal.End();
    if (!result.Stored()) {
        ReportFailure(context, result.Message);
        return false;
    }
    // What was stored: blank names and names with line breaks are not.
    context.Terminal.Line(std::to_string(result.StoredCount) + " groups received.");
    return true;
}

} // namespace

int RunGroups(const cCliContext& context, const std::vector<std::string>& operands, bool refresh,
              const std::optional<std::string>& match) {
    const std::string& server = operands[0];
    if (!RequireServer(context, server)) {
        return kExitFailure;
    }
    // A failed refresh ends the command without printing the older stored list, which could pass
    // for the new one. RefreshGroups has already reported the reason.
    if (refresh && !RefreshGroups(context, server)) {
        return kExitFailure;
    }
    std::string error;
    const std::vector<std::string> groups = context.Store.LoadGroupList(server, &error);
    // Tells a list that could not be read from one that is merely empty, which prints nothing and
    // succeeds.
    if (!error.empty()) {
        return ReportFailure(context, error);
    }
    // FilterGroups returns positions in groups, not names, so groups must stay unchanged while
    // they are printed.
    for (const uint32_t index : FilterGroups(groups, match.value_or(std::string()))) {
        PrintLine(PrintableField(groups[index]));
    }
    return kExitSuccess;
}
