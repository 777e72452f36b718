#include "CliNzbDownloadCommand.h"

#include "CliArguments.h"
#include "CliDownloadCommand.h"
#include "TTerminalDownloadSurroundings.h"
#include "download/DownloadJob.h"
#include "nzb/NzbBinaries.h"
#include "nzb/NzbReader.h"

#include <cstdio>

int RunDownloadNzb(const cCliContext& context, const std::vector<std::string>& operands) {
    const std::string& server = operands[0];
    if (!RequireServer(context, server)) {
        return kExitFailure;
    }
    const std::string& path = operands[1];
    std::vector<cNzbFile> files;
    std::string error;
    if (!ReadNzbFile(path, files, error)) {
        return ReportFailure(context, error);
    }
    std::vector<cQueuedBinary> binaries;
    binaries.reserve(files.size());
    for (const cNzbFile& file : files) {
        binaries.push_back(QueuedBinaryFromNzb(file));
    }
    const std::string name = NzbJobName(path);
    std::string folder = MakeJobFolder(context.Paths.DecodeFolder, name, error);
    if (folder.empty()) {
        return ReportFailure(context, error);
    }
    TTerminalDownloadSurroundings surroundings(context.Terminal, stdout);
    surroundings.SetDownloadFolder(context.Paths.DecodeFolder);
    surroundings.QueueJob(MakeDownloadJob(name, std::move(folder), binaries),
                          context.PostProcessJobs);
    return RunQueued(context, server, surroundings, context.PostProcessJobs);
}
