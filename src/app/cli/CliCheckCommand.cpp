/*
 * Counts how many articles of each binary the servers hold and prints the counts as a table, for
 * binaries picked from a group's headers or listed in an NZB file. Both entry points reduce their
 * input to the same rows and releases and pass them to CheckRows, which runs the check, has the
 * releases judged and prints. No row is printed before the check has succeeded, so a failed check
 * leaves only its error.
 */
#include "CliCheckCommand.h"

#include "CliArguments.h"
#include "CliDownloadCommand.h"
#include "CliFetchCommand.h"
#include "TerminalText.h"
#include "assembly/ReleaseGrouping.h"
#include "download/DownloadJob.h"
#include "download/TAvailabilityCheck.h"
#include "nzb/NzbBinaries.h"
#include "nzb/NzbJobNaming.h"
#include "nzb/NzbReader.h"
#include "postprocess/ReleaseRecoveryCheck.h"

#include <cstdio>

namespace {

// The rows of a check and the releases they form.
struct cCheckRows {
    // Names and Infos run in parallel: row i is Names[i] with Infos[i], and a release's Files are
    // such row numbers.
    std::vector<std::string> Names;
    std::vector<cNodeInfo> Infos;
    std::vector<cCheckedRelease> Releases; // every row in one
};

int CheckRows(const cCliContext& context, const std::string& server, const cCheckRows& rows) {
    TAvailabilityCheck check(context.Store, server);
    check.OnNotice = [&context](const std::string& text) { context.Terminal.Line(text); };
    TReleaseRecoveryCheck releases(rows.Names, rows.Infos, rows.Releases);
    // Prepare has to see the check before Run, and Judge then needs both that check and the counts
    // Run gave.
    releases.Prepare(check);
    // The action refers to the local check, so it is cleared right after Run, before a return can
    // destroy what it points to.
    context.Interrupt.SetStopAction([&check] { check.Cancel(); });
    std::vector<cRowAvailability> result;
    std::string error;
    const bool checked = check.Run(rows.Infos, result, error);
    context.Interrupt.SetStopAction({});
    if (!checked) {
        return ReportFailure(context, error);
    }
    const std::vector<cReleaseAvailability> verdicts = releases.Judge(check, result);
    for (std::size_t r = 0; r < rows.Releases.size(); ++r) {
        const cCheckedRelease& release = rows.Releases[r];
        // Rows come out release by release, not in the order of Names; a row that no release lists
        // would not be printed.
        for (std::size_t row : release.Files) {
            // e.g. "holiday.rar\t40\t38\t40"
            std::printf("%s\t%d\t%d\t%d\n", PrintableField(rows.Names[row]).c_str(),
                        result[row].Articles, result[row].OnServer, result[row].Available);
        }
        // A release of several files: the same summed, and what its par2
        // set can do, e.g. "holiday\t400\t388\t400\trecoverable: needs 12
        // blocks, 40 available"; a file of its own has its row.
        if (release.Files.size() > 1) {
            const cReleaseAvailability& verdict = verdicts[r];
            std::printf("%s\t%d\t%d\t%d\t%s\n", PrintableField(release.Name).c_str(),
                        verdict.Articles, verdict.OnServer, verdict.Available,
                        PrintableField(verdict.Text).c_str());
        }
    }
    std::fflush(stdout);
    // Success means the check ran: missing articles do not change the exit status.
    return kExitSuccess;
}

} // namespace

int RunCheck(const cCliContext& context, const std::vector<std::string>& operands) {
    const std::string& server = operands[0];
    // Needs at least two operands; with exactly two the patterns are empty, and every subject
    // matches.
    const std::vector<std::string> patterns(operands.begin() + 2, operands.end());
    std::vector<cBinaryRow> rows;
    if (!FetchBinaries(context, server, operands[1], rows)) {
        return kExitFailure;
    }
    std::vector<cBinaryRow> matching;
    for (cBinaryRow& row : rows) {
        if (SubjectMatches(row.Caption, patterns)) {
            matching.push_back(std::move(row));
        }
    }
    if (matching.empty()) {
        context.Terminal.Line("No complete binary matches.");
        return kExitSuccess;
    }
    cCheckRows check;
    // Filled in the order of matching and without gaps, because the releases below number their
    // files by position in matching.
    for (const cBinaryRow& row : matching) {
        check.Names.push_back(row.Caption);
        check.Infos.push_back(row.Info);
    }
    for (const cRelease& release : GroupIntoReleases(matching)) {
        check.Releases.push_back({release.Name, {release.Files.begin(), release.Files.end()}});
    }
    return CheckRows(context, server, check);
}

int RunCheckNzb(const cCliContext& context, const std::vector<std::string>& operands) {
    const std::string& server = operands[0];
    // RunCheck gets this test inside FetchBinaries; here no fetch comes first.
    if (!RequireServer(context, server)) {
        return kExitFailure;
    }
    std::vector<cNzbFile> files;
    std::string error;
    if (!ReadNzbFile(operands[1], files, error)) {
        return ReportFailure(context, WithNzbPasswordMasked(error, operands[1]));
    }
    // The NZB file is one release, as download-nzb makes it one job.
    cCheckRows check;
    // Named as its job is, without a password its file name carries.
    check.Releases.push_back({NzbJobNaming(operands[1], cNzbHead{}).Name, {}});
    for (const cNzbFile& file : files) {
        const cQueuedBinary binary = QueuedBinaryFromNzb(file);
        // Taken before the name is pushed, the size is the number of the row about to be added: 0
        // for the first file, 1 for the second.
        check.Releases.back().Files.push_back(check.Names.size());
        check.Names.push_back(binary.Subject);
        check.Infos.push_back(binary.Info);
    }
    return CheckRows(context, server, check);
}
