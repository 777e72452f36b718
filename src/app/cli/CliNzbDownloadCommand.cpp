/*
 * Turns an NZB file into one download job and runs it through the same queue code as the group
 * download. The job's folder is made only after the file was read, so an unreadable file leaves no
 * folder behind. Name and password both come from the naming step; the job itself carries only a
 * key to the password.
 */
#include "CliNzbDownloadCommand.h"

#include "CliArguments.h"
#include "CliDownloadCommand.h"
#include "TTerminalDownloadSurroundings.h"
#include "download/DownloadJob.h"
#include "nzb/NzbBinaries.h"
#include "nzb/NzbJobNaming.h"
#include "nzb/NzbReader.h"

#include <cstdio>

int RunDownloadNzb(const cCliContext& context, const std::vector<std::string>& operands) {
    const std::string& server = operands[0];
    if (!RequireServer(context, server)) {
        return kExitFailure;
    }
    const std::string& path = operands[1];
    std::vector<cNzbFile> files;
    cNzbHead head;
    std::string error;
    if (!ReadNzbFile(path, files, head, error)) {
        return ReportFailure(context, WithNzbPasswordMasked(error, path));
    }
    std::vector<cQueuedBinary> binaries;
    binaries.reserve(files.size());
    for (const cNzbFile& file : files) {
        binaries.push_back(QueuedBinaryFromNzb(file));
    }
    const cNzbJobNaming naming = NzbJobNaming(path, head);
    // An empty result means no folder could be made, with the reason in error.
    std::string folder = MakeJobFolder(context.Paths.DecodeFolder, naming.Name, error);
    if (folder.empty()) {
        return ReportFailure(context, error);
    }
    cDownloadJob job = MakeDownloadJob(naming.Name, std::move(folder), binaries);
    if (!naming.Password.empty()) {
        // Kept apart from the job, which the queue writes to disk.
        job.PasswordKey = TJobPasswords::NewKey();
        // A failure here is only reported; the job keeps its key and is still downloaded.
        if (!context.JobPasswords.Keep(job.PasswordKey, naming.Password, error)) {
            context.Terminal.Line(job.Name + ": the password is kept until this run ends (" +
                                  error + ")");
        }
    }
    TTerminalDownloadSurroundings surroundings(context.Terminal, stdout);
    surroundings.SetDownloadFolder(context.Paths.DecodeFolder);
    // The job is moved away here, so its key must be set and its name read before this.
    surroundings.QueueJob(std::move(job), context.PostProcessJobs);
    return RunQueued(context, server, surroundings, context.PostProcessJobs);
}
