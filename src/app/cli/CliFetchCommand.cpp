/*
 * Fetches a group's headers, assembles them into binary rows and prints these as tab-separated
 * lines, on request also writing them to an NZB file. FetchBinaries is the step shared with the
 * check and download commands: it runs the fetcher to its end and either hands over the rows or
 * returns false. RunFetch passes its choices in and reads the traffic counts back from the same
 * struct. The export narrows the rows and comes before the printing, so when it fails no row is
 * printed.
 */
#include "CliFetchCommand.h"

#include "CliArguments.h"
#include "CliDownloadCommand.h"
#include "TTerminalFetchSurroundings.h"
#include "TerminalText.h"
#include "assembly/TNewsFetcher.h"
#include "nzb/NzbBinaries.h"
#include "nzb/NzbWriter.h"
#include "store/THeaderCache.h"
#include "util/DateTime.h"

#include <algorithm>
#include <cstdio>

std::string BinaryRowLine(const cBinaryRow& row) {
    // Captions and authors come from the server: a tab or a line break in
    // them must not make a field or a row of its own.
    std::string line = PrintableField(row.Caption);
    line += '\t';
    // The seen count goes in front only when parts are missing: 7 of 9 parts reads "7/9", a full
    // set just "9".
    if (!row.IsComplete()) {
        line += std::to_string(row.Info.PartsSeen());
        line += '/';
    }
    line += std::to_string(row.Info.ArticleNumbers.size());
    line += '\t';
    line += std::to_string(row.Info.TotalSize);
    line += '\t';
    line += PrintableField(row.Author);
    line += '\t';
    line += DateTimeToIsoText(row.Info.DateTime);
    line += '\t';
    for (size_t i = 0; i < row.Info.ArticleNumbers.size(); ++i) {
        // The comma goes before each number but the first, so the list has no trailing comma and
        // is empty for a row without numbers.
        if (i > 0) {
            line += ',';
        }
        line += std::to_string(row.Info.ArticleNumbers[i]);
    }
    line += '\n';
    return line;
}

bool FetchBinaries(const cCliContext& context, const std::string& server, const std::string& group,
                   std::vector<cBinaryRow>& rows, cFetchChoices* choices) {
    if (!RequireServer(context, server)) {
        return false;
    }
    TTerminalFetchSurroundings surroundings(context.Terminal);
    TNewsFetcher fetcher(context.Store, server, group, surroundings);
    // Owns the cache that the fetcher gets as a plain pointer; declared out here because it must
    // still exist during Execute, after the block below has ended.
    std::unique_ptr<THeaderCache> memoryOnly;
    if (choices) {
        fetcher.SetConnections(choices->Connections);
        fetcher.SetCompression(choices->Compression);
        fetcher.KeepIncomplete(choices->Incomplete);
        if (!choices->UseCache) {
            memoryOnly = THeaderCache::InMemory();
            memoryOnly->Open();
            fetcher.UseCache(memoryOnly.get());
        }
    }
    context.Interrupt.SetStopAction([&fetcher] { fetcher.Cancel(); });
    fetcher.Execute();
    context.Interrupt.SetStopAction({});
    // Copied before the outcome is tested, so the counts are filled in for a stopped or failed run
    // too.
    if (choices) {
        choices->Traffic = fetcher.Traffic();
        choices->ConnectionsUsed = fetcher.ConnectionsUsed();
    }
    context.Terminal.End();
    // Tested before Succeeded, so a stopped run that ended without an error cannot pass as
    // complete.
    if (context.Interrupt.StopRequested()) {
        // A stopped XOVER still hands over what it got; that is not the
        // group's list.
        if (surroundings.LastStatus() != "Cancelled") {
            // Left out when the last status already says so.
            ReportFailure(context, "Cancelled");
        }
        return false;
    }
    if (!surroundings.Succeeded()) {
        // A run that ends early without an error (a malformed overview, a
        // stop) said why in its last status, which may have been only on
        // the progress line.
        if (!surroundings.ErrorReported()) {
            ReportFailure(context, surroundings.LastStatus());
        }
        return false;
    }
    // The only place rows is written: after a false return the caller's vector is as it was.
    rows = std::move(surroundings.Rows());
    return true;
}

namespace {

// The rows matching the patterns, written to path; false (reported) when
// none could be.
bool ExportNzb(const cCliContext& context, const std::string& path, const std::string& group,
               const std::vector<std::string>& patterns, std::vector<cBinaryRow>& rows) {
    // rows is input and output: matches are moved into chosen, rows is emptied, and after a
    // successful write the exported ones are moved back. On failure it stays empty.
    std::vector<cBinaryRow> chosen;
    for (cBinaryRow& row : rows) {
        if (SubjectMatches(row.Caption, patterns)) {
            chosen.push_back(std::move(row));
        }
    }
    rows.clear();
    std::vector<std::string> skipped;
    std::vector<cNzbFile> files = NzbFilesFromRows(chosen, group, &skipped);
    for (const std::string& caption : skipped) {
        context.Terminal.Line("'" + PrintableField(caption) +
                              "' has a part without a message-id; left out of the NZB file.");
    }
    // Also reached when rows matched but each of them was skipped above.
    if (files.empty()) {
        ReportFailure(context, "No complete binary matches.");
        return false;
    }
    std::string error;
    if (!WriteNzbFile(path, files, error)) {
        ReportFailure(context, error);
        return false;
    }
    for (cBinaryRow& row : chosen) {
        // A row reported above as left out is recognised by its caption and is not printed either.
        if (std::find(skipped.begin(), skipped.end(), row.Caption) == skipped.end()) {
            rows.push_back(std::move(row));
        }
    }
    return true;
}

} // namespace

int RunFetch(const cCliContext& context, const std::vector<std::string>& operands,
             const std::optional<std::string>& nzb, cFetchChoices choices) {
    std::vector<cBinaryRow> rows;
    const std::string& group = operands[1];
    // choices is this function's own copy, which FetchBinaries fills with the counts printed
    // below.
    if (!FetchBinaries(context, operands[0], group, rows, &choices)) {
        return kExitFailure;
    }
    // e.g. "Overviews over 4 connections: 9123456 bytes on the wire,
    // 45678901 bytes of text."
    context.Terminal.Line("Overviews over " + std::to_string(choices.ConnectionsUsed) +
                          (choices.ConnectionsUsed == 1 ? " connection: " : " connections: ") +
                          std::to_string(choices.Traffic.WireIn) + " bytes on the wire, " +
                          std::to_string(choices.Traffic.TextIn) + " bytes of text.");
    // The patterns serve the export alone; without nzb every fetched row is printed.
    if (nzb && !ExportNzb(context, *nzb, group,
                          std::vector<std::string>(operands.begin() + 2, operands.end()), rows)) {
        return kExitFailure;
    }
    for (const cBinaryRow& row : rows) {
        const std::string line = BinaryRowLine(row);
        // Written by length and not as a format, so a percent sign in a caption stays plain text.
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    // Lines may still sit in the stream's buffer, so a full disk can show only at this flush; its
    // result decides the exit status.
    return std::fflush(stdout) == 0 ? kExitSuccess
                                    : ReportFailure(context, "Unable to write to stdout");
}
