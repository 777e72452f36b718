#include "CliDownloadCommand.h"

#include "CliArguments.h"
#include "CliFetchCommand.h"
#include "CliPostProcess.h"
#include "TTerminalDownloadSurroundings.h"
#include "download/ArticleSourcesText.h"
#include "download/DownloadJob.h"
#include "download/TDownloadThread.h"
#include "download/TQueueRecorder.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string_view>

bool SubjectMatches(const std::string& subject, const std::vector<std::string>& patterns) {
    // A plain, case-sensitive substring search: "holiday" matches "my holiday.jpg" but not
    // "Holiday.jpg". One matching pattern is enough.
    return patterns.empty() ||
           std::any_of(patterns.begin(), patterns.end(), [&subject](const std::string& pattern) {
               return subject.find(pattern) != std::string::npos;
           });
}

int RunDownload(const cCliContext& context, const std::vector<std::string>& operands) {
    const std::string& server = operands[0];
    const std::string& group = operands[1];
    // Needs at least two operands; with exactly two the list is empty, which SubjectMatches takes
    // as a match for every row.
    const std::vector<std::string> patterns(operands.begin() + 2, operands.end());

    std::vector<cBinaryRow> rows;
    if (!FetchBinaries(context, server, group, rows)) {
        return kExitFailure;
    }
    TTerminalDownloadSurroundings surroundings(context.Terminal, stdout);
    for (const cBinaryRow& row : rows) {
        if (SubjectMatches(row.Caption, patterns)) {
            surroundings.Queue(group, row.Caption, row.Info);
        }
    }
    // Nothing to download counts as success, unlike a failed fetch.
    if (surroundings.QueuedCount() == 0) {
        context.Terminal.Line(patterns.empty() ? "No complete binary in '" + group + "'."
                                               : "No complete binary matches.");
        return kExitSuccess;
    }
    return RunQueued(context, server, surroundings);
}

bool OpenKeptQueue(const cCliContext& context, const std::string& server,
                   TQueueRecorder& recorder) {
    TQueueRecorder::cOpenResult opened;
    const bool ok = recorder.Open(context.Store.GetServerFolder(server), server, opened);
    if (!opened.Notice.empty()) {
        context.Terminal.Line(opened.Notice);
    }
    if (!ok) {
        context.Terminal.Line(opened.Error);
    }
    return ok;
}

namespace {

// HZ_HELD_BODY_BYTES (a count of bytes) bounds the memory of bodies waiting
// for their turn instead of the default, so a test can make them go to
// part files with small binaries. Anything else is said and left aside.
void ApplyHeldBytes(const cCliContext& context, TDownloadThread& worker) {
    const char* text = std::getenv("HZ_HELD_BODY_BYTES");
    if (text == nullptr) {
        return;
    }
    const std::string_view value(text);
    int64_t bytes = 0;
    const auto [stop, fault] = std::from_chars(value.data(), value.data() + value.size(), bytes);
    if (value.empty() || fault != std::errc() || stop != value.data() + value.size() || bytes < 0) {
        context.Terminal.Line("HZ_HELD_BODY_BYTES is not a count of bytes: " + std::string(value));
        return;
    }
    cDownloadLimits limits;
    limits.HeldBytes = bytes;
    worker.SetLimits(limits);
}

// One run of the worker; with recorder the queue is kept on disk as it
// goes, and running hears of the worker while it runs (so a failure to
// keep the queue can stop it).
bool RunWorkerKept(const cCliContext& context, const std::string& server,
                   TTerminalDownloadSurroundings& surroundings, TQueueRecorder* recorder,
                   const std::function<void(TDownloadThread*)>& running) {
    TDownloadThread worker(server, context.Store, context.Paths.DecodeFolder, surroundings);
    surroundings.SetWorker(&worker);
    worker.SetRateLimit(context.RateLimit);
    ApplyHeldBytes(context, worker);
    if (recorder != nullptr) {
        worker.SetKeptWorkFiles(recorder->KeptWorkFiles());
        worker.SetPartJournal(recorder);
    }
    if (running) {
        running(&worker);
    }
    // A stop lets the part in progress finish, decodes nothing more and
    // removes the scratch file (a kept queue keeps the files it names, for
    // the resume).
    context.Interrupt.SetStopAction([&worker] { worker.RequestCancel(); });
    worker.Run();
    context.Interrupt.SetStopAction({});
    if (running) {
        running(nullptr);
    }
    surroundings.SetWorker(nullptr);
    // e.g. "main: 986 articles, from fill: 14 articles (block: 14)"
    context.Terminal.Line(ArticleSourcesText(worker.ArticleSources()));
    return worker.QueueFinished() && !worker.CancelRequested();
}

} // namespace

bool RunWorker(const cCliContext& context, const std::string& server,
               TTerminalDownloadSurroundings& surroundings) {
    return RunWorkerKept(context, server, surroundings, nullptr, {});
}

int RunQueued(const cCliContext& context, const std::string& server,
              TTerminalDownloadSurroundings& surroundings, bool postProcess) {
    TQueueRecorder recorder;
    if (!OpenKeptQueue(context, server, recorder)) {
        return kExitFailure;
    }
    // A queue that cannot be kept any more (a full disk) stops the
    // download; what the journal holds is still what was queued.
    std::mutex keepMutex;
    std::string keepFailure;
    TDownloadThread* running = nullptr;
    recorder.SetFailureCallback([&](const std::string& message) {
        std::lock_guard lock(keepMutex);
        keepFailure = message;
        if (running) {
            running->RequestCancel();
        }
    });
    // The passwords of the jobs that leave the queue go once the run is
    // over (after their post-processing, which still needs them).
    std::vector<std::string> passwordsGone;
    recorder.SetPasswordGoneCallback([&](const std::string& key) {
        std::lock_guard lock(keepMutex);
        passwordsGone.push_back(key);
    });
    struct cForgetAtEnd {
        const cCliContext& Context;
        std::vector<std::string>& Keys;
        ~cForgetAtEnd() {
            for (const std::string& key : Keys) {
                Context.JobPasswords.Forget(key);
            }
        }
    } forgetAtEnd{context, passwordsGone};
    recorder.SetDownloadFolder(context.Paths.DecodeFolder);
    surroundings.KeepOnDisk(recorder, postProcess);
    if (recorder.Failed()) {
        surroundings.LeaveDisk(recorder, false);
        return ReportFailure(context, keepFailure);
    }
    if (surroundings.QueuedCount() == 0 && surroundings.RestoredEnded() == 0) {
        surroundings.LeaveDisk(recorder, false);
        context.Terminal.Line("The queue of '" + server + "' is empty.");
        return kExitSuccess;
    }
    // A run that did not go through the queue leaves what is unfinished
    // queued on disk, as stopped, for `queue SERVER --resume`. Nothing to
    // download (only jobs to post-process again): no run.
    const bool through =
        surroundings.QueuedCount() == 0 ||
        RunWorkerKept(context, server, surroundings, &recorder, [&](TDownloadThread* worker) {
            std::lock_guard lock(keepMutex);
            running = worker;
        });
    // Each job's summary, with where its files are, and what fill servers
    // gave it ("holiday: from fill: 14 articles").
    const std::vector<cDownloadJob> jobs = surroundings.EndJobs(!through);
    for (const cDownloadJob& job : jobs) {
        context.Terminal.Line(JobSummaryText(job, context.Paths.DecodeFolder));
        if (const std::string fill = FillSourcesText(job.Sources); !fill.empty()) {
            context.Terminal.Line(job.Name + ": " + fill);
        }
    }
    if (recorder.Failed()) {
        surroundings.LeaveDisk(recorder, false);
        std::lock_guard lock(keepMutex);
        return ReportFailure(context, keepFailure);
    }
    if (postProcess) {
        // A job's verdict is its content's: articles missing are no
        // failure when the repair makes up for them. Each job stays on
        // disk until it became its content, so a kill during a repair or
        // its fetch loses neither the job nor the volumes it holds back.
        const bool allDone = PostProcessJobs(context, server, surroundings, jobs);
        surroundings.LeaveDisk(recorder, through && !recorder.Failed());
        if (recorder.Failed()) {
            std::lock_guard lock(keepMutex);
            return ReportFailure(context, keepFailure);
        }
        if (!allDone) {
            return ReportFailure(context, "Not every job ended done.");
        }
        // A resumed queue may hold files queued by themselves too.
        if (surroundings.LooseDecoded() < surroundings.LooseQueued()) {
            return ReportFailure(context, std::to_string(surroundings.LooseDecoded()) + " of " +
                                              std::to_string(surroundings.LooseQueued()) +
                                              " binaries decoded.");
        }
        return kExitSuccess;
    }
    surroundings.LeaveDisk(recorder, through && !recorder.Failed());
    if (recorder.Failed()) {
        std::lock_guard lock(keepMutex);
        return ReportFailure(context, keepFailure);
    }
    const bool complete = through && !surroundings.ErrorReported() &&
                          surroundings.DecodedFiles().size() == surroundings.QueuedCount();
    if (!complete) {
        return ReportFailure(context, std::to_string(surroundings.DecodedFiles().size()) + " of " +
                                          std::to_string(surroundings.QueuedCount()) +
                                          " binaries decoded.");
    }
    return kExitSuccess;
}
