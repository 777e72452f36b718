/*
 * Groups a newsgroup's binaries into releases, then either prints them or downloads those that
 * match. Both commands fetch rows with FetchBinaries and pass them to GroupIntoReleases; the
 * download then turns each chosen release into a job with its own folder, queues it in one shared
 * surroundings object and starts a single RunQueued for the lot.
 */
#include "CliReleaseCommands.h"

#include "CliArguments.h"
#include "CliDownloadCommand.h"
#include "TTerminalDownloadSurroundings.h"
#include "TerminalText.h"
#include "assembly/ReleaseGrouping.h"
#include "download/DownloadJob.h"
#include "util/DateTime.h"

#include <cstdio>

// Name and author go through PrintableField because they are free text that could upset the
// tab-separated columns; the other fields are numbers and a date formatted here.
std::string ReleaseLine(const cRelease& release) {
    std::string line = PrintableField(release.Name);
    line += '\t';
    line += std::to_string(release.FilesSeen) + "/" + std::to_string(release.FilesAnnounced);
    line += '\t';
    line += std::to_string(release.TotalSize);
    line += '\t';
    line += PrintableField(release.Author);
    line += '\t';
    line += DateTimeToIsoText(release.NewestDate);
    line += '\n';
    return line;
}

int RunFetchReleases(const cCliContext& context, const std::vector<std::string>& operands,
                     cFetchChoices choices) {
    std::vector<cBinaryRow> rows;
    if (!FetchBinaries(context, operands[0], operands[1], rows, &choices)) {
        return kExitFailure;
    }
    for (const cRelease& release : GroupIntoReleases(rows)) {
        const std::string line = ReleaseLine(release);
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    // Lines may still sit in the stdio buffer, so a write error such as a full disk may first show
    // at this flush.
    return std::fflush(stdout) == 0 ? kExitSuccess
                                    : ReportFailure(context, "Unable to write to stdout");
}

int RunDownloadReleases(const cCliContext& context, const std::vector<std::string>& operands) {
    const std::string& server = operands[0];
    const std::string& group = operands[1];
    // Needs at least two operands; with exactly two, the range is empty and so is patterns.
    const std::vector<std::string> patterns(operands.begin() + 2, operands.end());

    std::vector<cBinaryRow> rows;
    if (!FetchBinaries(context, server, group, rows)) {
        return kExitFailure;
    }
    TTerminalDownloadSurroundings surroundings(context.Terminal, stdout);
    surroundings.SetDownloadFolder(context.Paths.DecodeFolder);
    for (const cRelease& release : GroupIntoReleases(rows)) {
        if (!SubjectMatches(release.Name, patterns)) {
            continue;
        }
        std::vector<cQueuedBinary> binaries;
        // Files holds indexes into rows, so rows must keep its order and contents until the loop
        // is over.
        for (uint32_t index : release.Files) {
            const cBinaryRow& row = rows[index];
            cQueuedBinary binary;
            binary.Newsgroup = group;
            binary.Subject = row.Caption;
            binary.Info = row.Info;
            binaries.push_back(std::move(binary));
        }
        std::string error;
        std::string folder = MakeJobFolder(context.Paths.DecodeFolder, release.Name, error);
        // An empty folder name signals failure. Returning here skips RunQueued, so jobs queued in
        // earlier passes do not start either.
        if (folder.empty()) {
            return ReportFailure(context, error);
        }
        surroundings.QueueJob(MakeDownloadJob(release.Name, std::move(folder), binaries),
                              context.PostProcessJobs);
    }
    // Nothing to download counts as success; the message only tells an empty group from patterns
    // that matched nothing.
    if (surroundings.QueuedCount() == 0) {
        context.Terminal.Line(patterns.empty() ? "No release in '" + group + "'."
                                               : "No release matches.");
        return kExitSuccess;
    }
    return RunQueued(context, server, surroundings, context.PostProcessJobs);
}
