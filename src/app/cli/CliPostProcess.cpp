#include "CliPostProcess.h"

#include "CliDownloadCommand.h"
#include "TTerminalDownloadSurroundings.h"
#include "download/DownloadJob.h"
#include "postprocess/HeldRecoveryVolumes.h"
#include "postprocess/TJobPostProcess.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace {

// The held volumes whose posted names were asked for (taken out of held),
// fetched into the job's folder by a run of their own. They stop being held
// on disk only once that run ended: a kill during it leaves them held, to be
// fetched again when the job is post-processed again.
std::vector<std::string> FetchVolumes(const cCliContext& context, const std::string& server,
                                      TTerminalDownloadSurroundings& surroundings,
                                      const cDownloadJob& job, std::vector<cQueuedBinary>& held,
                                      const std::vector<std::string>& names) {
    const std::vector<cQueuedBinary> wanted = TakeHeldVolumes(held, names);
    context.Terminal.Line(job.Name + ": fetching " + std::to_string(wanted.size()) + " recovery " +
                          (wanted.size() == 1 ? "volume" : "volumes"));
    TTerminalDownloadSurroundings fetch(context.Terminal, stdout);
    fetch.SetDownloadFolder(context.Paths.DecodeFolder);
    fetch.QueueJob(MakeDownloadJob(job.Name, job.Folder, wanted));
    RunWorker(context, server, fetch);
    fetch.EndJobs(false);
    surroundings.SetHeld(job.Id, held);
    return names;
}

} // namespace

bool PostProcessJobs(const cCliContext& context, const std::string& server,
                     TTerminalDownloadSurroundings& surroundings,
                     const std::vector<cDownloadJob>& jobs) {
    bool allDone = true;
    for (const cDownloadJob& job : jobs) {
        if (!job.HasFolder()) {
            continue;
        }
        const std::string folder = context.Paths.DecodeFolder + job.Folder + "/";
        if (job.State == eJobState::Stopped) {
            allDone = false;
            context.Terminal.Line(job.Name + ": stopped");
            continue;
        }
        const TPostProcessIntake& intake = surroundings.Intake();
        cPostProcessInput input = intake.InputFor(job, context.Paths.DecodeFolder);
        input.Settings = context.PostProcess;
        input.Password = context.JobPasswords.Load(job.PasswordKey).value_or(std::string());
        std::atomic<bool> stop{false};
        input.Stop = &stop;
        context.Interrupt.SetStopAction([&stop] { stop = true; });

        cPostProcessStages stages = RealPostProcessStages(&stop);
        std::vector<cQueuedBinary> held = job.Held;
        stages.Fetch = [&](const std::vector<std::string>& names) {
            return FetchVolumes(context, server, surroundings, job, held, names);
        };
        TJobPostProcess coordinator(std::move(input), std::move(stages),
                                    [&context, &surroundings, &job](eJobState state, int percent) {
                                        surroundings.SetJobState(job.Id, state, percent);
                                        cDownloadJob shown = job;
                                        shown.State = state;
                                        shown.Progress = percent;
                                        context.Terminal.Transient(job.Name + ": " +
                                                                   JobOutcomeText(shown));
                                    });
        const cPostProcessOutcome outcome = coordinator.Run();
        context.Interrupt.SetStopAction({});
        surroundings.PostProcessEnded(job.Id, outcome.State);
        // e.g. "holiday: verified 0.012 s after its download": what
        // checking the blocks as they came saves is read here.
        const auto downloaded = surroundings.LastFileEnded(job.Folder);
        if (outcome.VerifiedAt && downloaded) {
            const double seconds =
                std::chrono::duration<double>(*outcome.VerifiedAt - *downloaded).count();
            char text[32];
            std::snprintf(text, sizeof text, "%.3f", std::max(seconds, 0.0));
            context.Terminal.Line(job.Name + ": verified " + text + " s after its download");
        }
        // The password has served; a stopped job keeps it to go on with.
        if (outcome.State != eJobState::Stopped) {
            context.JobPasswords.Forget(job.PasswordKey);
        }

        cDownloadJob ended = job;
        ended.State = outcome.State;
        ended.StateText = outcome.Text;
        // The folder and the decoded files were printed as they came; what
        // the job made of them follows.
        const std::vector<std::string>& printed = surroundings.DecodedFiles();
        for (const std::string& name : outcome.Files) {
            const std::string path = folder + name;
            if (std::find(printed.begin(), printed.end(), path) == printed.end()) {
                std::printf("%s\n", path.c_str());
            }
        }
        std::fflush(stdout);
        context.Terminal.Line(job.Name + ": " + JobOutcomeText(ended));
        allDone = allDone && outcome.State == eJobState::Done;
    }
    return allDone;
}
