#include "CliFetchCommand.h"

#include "CliArguments.h"
#include "TTerminalFetchSurroundings.h"
#include "TerminalText.h"
#include "assembly/TNewsFetcher.h"
#include "util/DateTime.h"

#include <cstdio>

std::string BinaryRowLine(const cBinaryRow& row) {
    // Captions and authors come from the server: a tab or a line break in
    // them must not make a field or a row of its own.
    std::string line = PrintableField(row.Caption);
    line += '\t';
    line += std::to_string(row.Info.ArticleNumbers.size());
    line += '\t';
    line += std::to_string(row.Info.TotalSize);
    line += '\t';
    line += PrintableField(row.Author);
    line += '\t';
    line += DateTimeToIsoText(row.Info.DateTime);
    line += '\t';
    for (size_t i = 0; i < row.Info.ArticleNumbers.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        line += std::to_string(row.Info.ArticleNumbers[i]);
    }
    line += '\n';
    return line;
}

bool FetchBinaries(const cCliContext& context, const std::string& server, const std::string& group,
                   std::vector<cBinaryRow>& rows) {
    if (!RequireServer(context, server)) {
        return false;
    }
    TTerminalFetchSurroundings surroundings(context.Terminal);
    TNewsFetcher fetcher(context.Store, server, group, surroundings);
    context.Interrupt.SetStopAction([&fetcher] { fetcher.Cancel(); });
    fetcher.Execute();
    context.Interrupt.SetStopAction({});
    context.Terminal.End();
    if (context.Interrupt.StopRequested()) {
        // A stopped XOVER still hands over what it got; that is not the
        // group's list.
        if (surroundings.LastStatus() != "Cancelled") {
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
    rows = std::move(surroundings.Rows());
    return true;
}

int RunFetch(const cCliContext& context, const std::vector<std::string>& operands) {
    std::vector<cBinaryRow> rows;
    if (!FetchBinaries(context, operands[0], operands[1], rows)) {
        return kExitFailure;
    }
    for (const cBinaryRow& row : rows) {
        const std::string line = BinaryRowLine(row);
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? kExitSuccess
                                    : ReportFailure(context, "Unable to write to stdout");
}
