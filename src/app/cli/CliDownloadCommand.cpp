#include "CliDownloadCommand.h"

#include "CliArguments.h"
#include "CliFetchCommand.h"
#include "CliPostProcess.h"
#include "TTerminalDownloadSurroundings.h"
#include "download/ArticleSourcesText.h"
#include "download/DownloadJob.h"
#include "download/TDownloadThread.h"

#include <algorithm>
#include <cstdio>

bool SubjectMatches(const std::string& subject, const std::vector<std::string>& patterns) {
    return patterns.empty() ||
           std::any_of(patterns.begin(), patterns.end(), [&subject](const std::string& pattern) {
               return subject.find(pattern) != std::string::npos;
           });
}

int RunDownload(const cCliContext& context, const std::vector<std::string>& operands) {
    const std::string& server = operands[0];
    const std::string& group = operands[1];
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
    if (surroundings.QueuedCount() == 0) {
        context.Terminal.Line(patterns.empty() ? "No complete binary in '" + group + "'."
                                               : "No complete binary matches.");
        return kExitSuccess;
    }
    return RunQueued(context, server, surroundings);
}

bool RunWorker(const cCliContext& context, const std::string& server,
               TTerminalDownloadSurroundings& surroundings) {
    TDownloadThread worker(server, context.Store, context.Paths.DecodeFolder, surroundings);
    surroundings.SetWorker(&worker);
    worker.SetRateLimit(context.RateLimit);
    // A stop lets the part in progress finish, decodes nothing more and
    // removes the scratch file.
    context.Interrupt.SetStopAction([&worker] { worker.RequestCancel(); });
    worker.Run();
    context.Interrupt.SetStopAction({});
    surroundings.SetWorker(nullptr);
    // e.g. "main: 986 articles, from fill: 14 articles (block: 14)"
    context.Terminal.Line(ArticleSourcesText(worker.ArticleSources()));
    return worker.QueueFinished() && !worker.CancelRequested();
}

int RunQueued(const cCliContext& context, const std::string& server,
              TTerminalDownloadSurroundings& surroundings, bool postProcess) {
    const bool finished = RunWorker(context, server, surroundings);
    // Each job's summary, with where its files are.
    const std::vector<cDownloadJob> jobs = surroundings.EndJobs(!finished);
    for (const cDownloadJob& job : jobs) {
        context.Terminal.Line(JobSummaryText(job, context.Paths.DecodeFolder));
    }
    if (postProcess) {
        // A job's verdict is its content's: articles missing are no
        // failure when the repair makes up for them.
        if (!PostProcessJobs(context, server, surroundings, jobs)) {
            return ReportFailure(context, "Not every job ended done.");
        }
        return kExitSuccess;
    }

    const bool complete = finished && !surroundings.ErrorReported() &&
                          surroundings.DecodedFiles().size() == surroundings.QueuedCount();
    if (!complete) {
        return ReportFailure(context, std::to_string(surroundings.DecodedFiles().size()) + " of " +
                                          std::to_string(surroundings.QueuedCount()) +
                                          " binaries decoded.");
    }
    return kExitSuccess;
}
