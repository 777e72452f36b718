/*
 * Gives each job a thread that runs the coordinator and passes its states on to the queue. A run's
 * record is shared between its thread and the owner: Stop flows in, Finished flows out, and the
 * record stays in the list until its thread is joined. Start clears out ended runs as it goes,
 * Stop merely raises flags, and StopAll raises them and joins.
 */
#include "postprocess/TPostProcessRunner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>

namespace {

// Shared by a waiting run and the callback that reports its downloads ended; the mutex guards
// Done.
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
                               cPostProcessInput input,
                               std::function<void(const cDownloadJob&)> ended,
                               TFetchRequest fetch) {
    if (!job.HasFolder() || job.State == eJobState::Stopped) {
        return;
    }
    std::lock_guard lock(mutex_);
    // Runs that ended are joined here, so the list does not grow.
    std::erase_if(runs_, [](const std::unique_ptr<cRun>& run) {
        // Finished is set as the thread's last step, so the join below hardly waits; a run still
        // going is never joined here, which would block the caller.
        if (!run->Finished.load()) {
            return false;
        }
        run->Thread.join();
        return true;
    });
    // On the heap, so that raw and the stop flag's address stay valid when the list grows or
    // shrinks.
    auto run = std::make_unique<cRun>();
    cRun* raw = run.get();
    raw->Queue = queue.get();
    input.Stop = &raw->Stop;
    // Said at once, so the job shows as becoming its content (and a Stop
    // finds it) before its thread has begun.
    queue->SetJobState(job.Id, eJobState::Verifying, 0, std::string());
    // The thread owns copies of all it needs, including a share of the queue and the stage maker
    // as it was at this moment, so a later SetStages does not touch it. It starts after the
    // Verifying state is set, or that state could overwrite a newer one.
    raw->Thread = std::thread([raw, queue = std::move(queue), job, input = std::move(input),
                               ended = std::move(ended), fetch = std::move(fetch),
                               makeStages = stages_]() mutable {
        const uint64_t id = job.Id;
        cPostProcessStages stages = makeStages(&raw->Stop);
        if (fetch) {
            // The queue fetches them; this run waits until their downloads
            // ended, or until it is stopped.
            stages.Fetch = [raw, &fetch](const std::vector<std::string>& names) {
                // Held by the callback too: after a Stop this run leaves while the downloads may
                // still be going, and a late call must find the state alive.
                auto state = std::make_shared<cFetchWait>();
                fetch(names, [state] {
                    std::lock_guard lock(state->Mutex);
                    state->Done = true;
                    state->Ended.notify_all();
                });
                std::unique_lock lock(state->Mutex);
                // Stop sets a flag without waking this condition, so the wait looks again every
                // 100 ms.
                while (!state->Done && !raw->Stop.load()) {
                    state->Ended.wait_for(lock, std::chrono::milliseconds(100));
                }
                // The names come back unchanged after a stop as well; they do not say that the
                // volumes arrived.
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
        // Must stay last: from here on Start may join this thread, and Running no longer counts
        // it.
        raw->Finished = true;
    });
    runs_.push_back(std::move(run));
}

void TPostProcessRunner::SetStages(TStageMaker maker) {
    std::lock_guard lock(mutex_);
    stages_ = std::move(maker);
}

bool TPostProcessRunner::Stop(const TDownloadQueue& queue) {
    std::lock_guard lock(mutex_);
    bool any = false;
    for (const std::unique_ptr<cRun>& run : runs_) {
        if (run->Queue == &queue && !run->Finished.load()) {
            run->Stop = true;
            any = true;
        }
    }
    return any;
}

void TPostProcessRunner::StopAll() {
    std::vector<std::unique_ptr<cRun>> runs;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock but joined without it, so a run whose ended callback calls back
        // into the runner does not deadlock.
        runs.swap(runs_);
    }
    for (const std::unique_ptr<cRun>& run : runs) {
        // All flags go up before the first join, so the runs wind down side by side rather than
        // one after another.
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
