#pragma once

#include "download/TDownloadQueue.h"
#include "postprocess/TJobPostProcess.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Where the window program's jobs become their content: each job with a
// folder whose downloads ended runs the coordinator on a thread of its
// own, and the coordinator's states go into the job in its queue, where
// the download window shows them. Lives as long as the queues; going (or
// StopAll) stops every run (par2 and the unpack end at once, the files are
// left as they were) and waits for them; Stop does so for one queue's jobs
// and waits for none.
class TPostProcessRunner {
  public:
    TPostProcessRunner() = default;
    TPostProcessRunner(const TPostProcessRunner&) = delete;
    TPostProcessRunner& operator=(const TPostProcessRunner&) = delete;
    ~TPostProcessRunner();

    // Asks for held recovery volumes (posted names) to be fetched into the
    // job's folder; done is to be called, from any thread, once their
    // downloads ended. Called on the run's thread.
    using TFetchRequest =
        std::function<void(const std::vector<std::string>& names, std::function<void()> done)>;

    // Makes the stages of a run from its stop flag.
    using TStageMaker = std::function<cPostProcessStages(const std::atomic<bool>* stop)>;

    // Starts the job's post-processing on input (TPostProcessIntake's, with
    // the settings; its stop is the run's), unless the job has no folder or
    // was stopped. The job is verifying from here on. input.Held: the
    // recovery volumes held back from its queue, fetched through fetch when
    // a repair needs them. ended, when given, is called on the run's thread
    // with the job as it ended.
    void Start(std::shared_ptr<TDownloadQueue> queue, const cDownloadJob& job,
               cPostProcessInput input, std::function<void(const cDownloadJob&)> ended = {},
               TFetchRequest fetch = {});
    // The stages the runs started from now on are given; the real ones
    // (RealPostProcessStages) unless a test wraps them.
    void SetStages(TStageMaker maker);
    // The runs of queue's jobs end soon, each job stopped with its files as
    // they were; true when there were any.
    bool Stop(const TDownloadQueue& queue);
    void StopAll();
    // How many runs have not ended yet.
    int Running() const;

  private:
    struct cRun {
        const TDownloadQueue* Queue = nullptr;
        std::atomic<bool> Stop{false};
        std::atomic<bool> Finished{false};
        std::thread Thread;
    };

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<cRun>> runs_;
    TStageMaker stages_ = RealPostProcessStages;
};
