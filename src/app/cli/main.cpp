// halvorn-zarvo-cli: the newsreader's store, header fetch and downloads
// from a shell, for scripting and for running the whole road without a
// display.
#include "CliAccountCommands.h"
#include "CliArguments.h"
#include "CliCacheCommand.h"
#include "CliCheckCommand.h"
#include "CliDownloadCommand.h"
#include "CliDownloadsCommands.h"
#include "CliFetchCommand.h"
#include "CliHome.h"
#include "CliNzbDownloadCommand.h"
#include "CliQueueCommand.h"
#include "CliReleaseCommands.h"
#include "CliSearchCommand.h"
#include "CliStoreCommands.h"
#include "download/TRateLimit.h"
#include "util/AppConstants.h"
#include "util/AppOptions.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>

namespace {

// Runs the one command named in args and returns its exit code. Expects arguments that
// ParseCliArguments accepted: operands[0] is read here without looking at the count, for the
// commands that connect and for queue.
int RunCommand(const cCliContext& context, const cCliArguments& args) {
    const std::string& command = args.Command;
    const std::vector<std::string>& operands = args.Operands;
    if (command == "servers") {
        return RunServers(context);
    }
    if (command == "add-server") {
        return RunAddServer(context, args);
    }
    if (command == "set-server") {
        return RunSetServer(context, args);
    }
    if (command == "trust-certificate") {
        return RunTrustCertificate(context, operands);
    }
    // Commands that connect learn the server's password for this run first,
    // here on the main thread where the keyring may be asked.
    const bool connects = command == "fetch" || command == "download" || command == "check" ||
                          command == "check-nzb" || command == "download-nzb" ||
                          (command == "groups" && args.Refresh) ||
                          (command == "queue" && args.Resume);
    // The order of the tests matters: connects comes first, so operands[0] is not touched for a
    // command such as downloads. A server the store does not hold skips the password step and is
    // left to the command itself. Plain groups does not count as connecting, groups with Refresh
    // does.
    if (connects && context.Store.ServerExists(operands[0]) &&
        !PrepareServerPassword(context, operands[0], args)) {
        return kExitFailure;
    }
    // A narrower set than connects: fetch, groups and queue go without this step. No result is
    // tested, so unlike the step above it does not return early.
    if ((command == "download" || command == "download-nzb" || command == "check" ||
         command == "check-nzb") &&
        context.Store.ServerExists(operands[0])) {
        PrepareFillPasswords(context, operands[0]);
    }
    if (command == "rename-server") {
        return RunRenameServer(context, operands);
    }
    if (command == "delete-server") {
        return RunDeleteServer(context, operands);
    }
    if (command == "set-limit") {
        return RunSetLimit(context, operands);
    }
    if (command == "subscribe") {
        return RunSubscribe(context, operands);
    }
    if (command == "unsubscribe") {
        return RunUnsubscribe(context, operands);
    }
    if (command == "subscribed") {
        return RunSubscribed(context, operands);
    }
    if (command == "groups") {
        return RunGroups(context, operands, args.Refresh, args.Match);
    }
    if (command == "fetch") {
        cFetchChoices choices;
        // 0 stands for no number given on the command line.
        choices.Connections = args.Connections.value_or(0);
        // The options are negative and the choices positive, so with neither option given both
        // compression and the cache are on.
        choices.Compression = !args.NoCompress;
        choices.UseCache = !args.NoCache;
        choices.Incomplete = args.Incomplete;
        // Releases wins over Nzb, which is not passed on in this branch.
        if (args.Releases) {
            return RunFetchReleases(context, operands, choices);
        }
        return RunFetch(context, operands, args.Nzb, choices);
    }
    if (command == "cache") {
        return RunCache(context, operands, args.Clear);
    }
    if (command == "search") {
        return RunSearch(context, operands);
    }
    if (command == "download-nzb") {
        return RunDownloadNzb(context, operands);
    }
    if (command == "check") {
        return RunCheck(context, operands);
    }
    if (command == "check-nzb") {
        return RunCheckNzb(context, operands);
    }
    if (command == "queue") {
        return RunQueue(context, operands[0], args.Resume, args.Clear);
    }
    if (command == "downloads") {
        return RunDownloads(context);
    }
    if (command == "rename-download") {
        return RunRenameDownload(context, operands);
    }
    if (command == "delete-download") {
        return RunDeleteDownload(context, operands);
    }
    // Download has no test of its own: any name not matched above ends here, so a new command
    // needs its branch before this line.
    return args.Releases ? RunDownloadReleases(context, operands) : RunDownload(context, operands);
}

} // namespace

int main(int argc, char* argv[]) {
    // First, before any thread exists, so every thread leaves Ctrl-C to it.
    TCliInterrupt interrupt;
    // The locale (separators in sizes, the date order) comes from the
    // environment, as for the windows.
    QCoreApplication app(argc, argv);
    cCliArguments args;
    std::string error;
    if (!ParseCliArguments(std::vector<std::string>(argv, argv + argc), args, error)) {
        return ReportUsageError(error);
    }
    // Help and version are answered before the folders are resolved, so neither needs a usable
    // home; with both given, help wins.
    if (args.Help) {
        std::fputs(CliUsageText().c_str(), stdout);
        return kExitSuccess;
    }
    if (args.Version) {
        std::printf("halvorn-zarvo-cli %s\n", hz::kApplicationVersion);
        return kExitSuccess;
    }
    // Declared outside the try block so that the handler below can still print on it, when the
    // store and the context are already destroyed.
    TTerminalProgress terminal(stderr);
    try {
        cAppPaths paths;
        // Must succeed before the store and the options are opened, since both take their place on
        // disk from paths.
        if (!ResolveAppPaths(args.Home, paths, error)) {
            terminal.Line(error);
            return kExitFailure;
        }
        TServerStore store(paths.WorkFolder);
        // Built in every run, but the context points to it only when a limit was given; otherwise
        // the pointer is null, which means no limit.
        TRateLimit rateLimit(args.LimitRate.value_or(0));
        TJobPasswords jobPasswords;
        // Filled by position, so the values must follow the member order of cCliContext. It refers
        // to the locals above, which therefore have to be declared before it and outlive it.
        cCliContext context{paths,
                            store,
                            terminal,
                            interrupt,
                            jobPasswords,
                            args.LimitRate ? &rateLimit : nullptr,
                            cPostProcessSettings(),
                            !args.NoVerify};
        const cAppOptions options = cAppOptions::Read(paths.OptionsINIFile);
        // The command line can only switch a step off: with repair on in the options, NoRepair
        // makes it false, but with repair off there it stays off whatever the arguments say. The
        // two settings below work the same way.
        context.PostProcess.Repair = options.RepairWithPar2 && !args.NoRepair;
        context.PostProcess.Unpack = options.UnpackArchives && !args.NoUnpack;
        context.PostProcess.DeleteAfterSuccess =
            options.DeleteArchivesAfterSuccess && !args.KeepArchives;
        return RunCommand(context, args);
    } catch (const std::exception& e) {
        terminal.Line(e.what());
        return kExitFailure;
    }
}
