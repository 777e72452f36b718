/*
 * Downloads what an NZB file lists by turning each entry into a queued binary and handing the
 * queue to RunQueued.
 */
#include "CliNzbDownloadCommand.h"

#include "CliArguments.h"
#include "CliDownloadCommand.h"
#include "TTerminalDownloadSurroundings.h"
#include "nzb/NzbBinaries.h"
#include "nzb/NzbReader.h"

#include <cstdio>

int RunDownloadNzb(const cCliContext& context, const std::vector<std::string>& operands) {
    const std::string& server = operands[0];
    // Server and NZB file are both checked before the queue is built, so either failure ends the
    // command before a download starts.
    if (!RequireServer(context, server)) {
        return kExitFailure;
    }
    std::vector<cNzbFile> files;
    std::string error;
    if (!ReadNzbFile(operands[1], files, error)) {
        return ReportFailure(context, error);
    }
    TTerminalDownloadSurroundings surroundings(context.Terminal, stdout);
    for (const cNzbFile& file : files) {
        const cQueuedBinary binary = QueuedBinaryFromNzb(file);
        surroundings.Queue(binary.Newsgroup, binary.Subject, binary.Info);
    }
    return RunQueued(context, server, surroundings);
}
