#include "postprocess/TPostProcessRunner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>

namespace {

struct cFetchWait {
    std::mutex Mutex;
    std::condition_variable Ended;
    bool Done = false;
};

} // namespace

TPostProcessRunner::~TPostProcessRunner() {
    StopAll();
}

void TPostProcessRunner::Start(std::shared_ptr<TDownloadQueue> queue, const cDownloadJob& job,
                               const std::string& downloadFolder, cPostProcessSettings settings,
                               std::function<void(const cDownloadJob&)> ended,
                               std::vector<std::string> held, TFetchRequest fetch) {
    if (!job.HasFolder() || job.State == eJobState::Stopped) {
        return;
    }
    std::lock_guard lock(mutex_);
    // Runs that ended are joined here, so the list does not grow.
    std::erase_if(runs_, [](const std::unique_ptr<cRun>& run) {
        if (!run->Finished.load()) {
            return false;
        }
        run->Thread.join();
        return true;
    });
    auto run = std::make_unique<cRun>();
    cRun* raw = run.get();
    cPostProcessInput input;
    input.Folder = downloadFolder + job.Folder + "/";
    for (const cJobFile& file : job.Files) {
        if (!file.Path.empty()) {
            input.Files.push_back(std::filesystem::path(file.Path).filename().string());
        }
        input.DamagedDownloads += file.State == eJobFileState::Damaged ? 1 : 0;
        input.FailedDownloads += file.State == eJobFileState::Failed ? 1 : 0;
    }
    input.Settings = settings;
    input.Stop = &raw->Stop;
    input.Held = std::move(held);
    raw->Thread = std::thread([raw, queue = std::move(queue), job, input = std::move(input),
                               ended = std::move(ended), fetch = std::move(fetch)]() mutable {
        const uint64_t id = job.Id;
        cPostProcessStages stages = RealPostProcessStages(&raw->Stop);
        if (fetch) {
            // The queue fetches them; this run waits until their downloads
            // ended, or until it is stopped.
            stages.Fetch = [raw, &fetch](const std::vector<std::string>& names) {
                auto state = std::make_shared<cFetchWait>();
                fetch(names, [state] {
                    std::lock_guard lock(state->Mutex);
                    state->Done = true;
                    state->Ended.notify_all();
                });
                std::unique_lock lock(state->Mutex);
                while (!state->Done && !raw->Stop.load()) {
                    state->Ended.wait_for(lock, std::chrono::milliseconds(100));
                }
                return names;
            };
        }
        TJobPostProcess coordinator(std::move(input), std::move(stages),
                                    [&queue, id](eJobState state, int percent) {
                                        queue->SetJobState(id, state, percent, std::string());
                                    });
        const cPostProcessOutcome outcome = coordinator.Run();
        queue->SetJobState(id, outcome.State, 0, outcome.Text);
        if (ended) {
            cDownloadJob ending = job;
            ending.State = outcome.State;
            ending.StateText = outcome.Text;
            ended(ending);
        }
        raw->Finished = true;
    });
    runs_.push_back(std::move(run));
}

void TPostProcessRunner::StopAll() {
    std::vector<std::unique_ptr<cRun>> runs;
    {
        std::lock_guard lock(mutex_);
        runs.swap(runs_);
    }
    for (const std::unique_ptr<cRun>& run : runs) {
        run->Stop = true;
    }
    for (const std::unique_ptr<cRun>& run : runs) {
        run->Thread.join();
    }
}

int TPostProcessRunner::Running() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(runs_.begin(), runs_.end(),
                                          [](const auto& run) { return !run->Finished.load(); }));
}
