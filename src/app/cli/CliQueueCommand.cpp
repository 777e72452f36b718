/*
 * Lists, clears or resumes the download queue kept for one server. Listing and clearing open it
 * through a recorder made here, while resuming returns earlier and leaves the queue to RunQueued,
 * with fresh surroundings that print to standard output. RequireServer comes before all three.
 */
#include "CliQueueCommand.h"

#include "CliArguments.h"
#include "CliDownloadCommand.h"
#include "TTerminalDownloadSurroundings.h"
#include "download/DownloadJob.h"
#include "download/TQueueRecorder.h"

#include <algorithm>
#include <cstdio>

namespace {

// Damaged files count as done along with decoded ones, since neither is still waiting: 2 decoded
// and 1 damaged out of 12 give "3/12 files done".
std::string JobLine(const cDownloadJob& job) {
    const auto done = std::count_if(job.Files.begin(), job.Files.end(), [](const cJobFile& file) {
        return file.State == eJobFileState::Decoded || file.State == eJobFileState::Damaged;
    });
    return job.Name + ": " + JobStateText(job.State) + ", " + std::to_string(done) + "/" +
           std::to_string(job.Files.size()) + " files done";
}

} // namespace

int RunQueue(const cCliContext& context, const std::string& server, bool resume, bool clear) {
    if (!RequireServer(context, server)) {
        return kExitFailure;
    }
    if (resume) {
        TTerminalDownloadSurroundings surroundings(context.Terminal, stdout);
        surroundings.SetDownloadFolder(context.Paths.DecodeFolder);
        // Its jobs become their content as they would have in the run that
        // queued them.
        return RunQueued(context, server, surroundings, context.PostProcessJobs);
    }
    TQueueRecorder recorder;
    if (!OpenKeptQueue(context, server, recorder)) {
        return kExitFailure;
    }
    if (clear) {
        // The jobs' passwords go with them.
        recorder.SetPasswordGoneCallback(
            [&context](const std::string& key) { context.JobPasswords.Forget(key); });
        std::string message;
        if (!recorder.Clear(message)) {
            return ReportFailure(context, message);
        }
        return kExitSuccess;
    }
    const std::vector<cDownloadJob> jobs = recorder.KeptJobs();
    for (const cDownloadJob& job : jobs) {
        std::printf("%s\n", JobLine(job).c_str());
    }
    if (jobs.empty()) {
        context.Terminal.Line("The queue of '" + server + "' is empty.");
    }
    return kExitSuccess;
}
