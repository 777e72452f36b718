#include "CliCheckCommand.h"

#include "CliArguments.h"
#include "CliDownloadCommand.h"
#include "CliFetchCommand.h"
#include "TerminalText.h"
#include "download/TAvailabilityCheck.h"
#include "nzb/NzbBinaries.h"
#include "nzb/NzbReader.h"

#include <cstdio>

namespace {

int CheckRows(const cCliContext& context, const std::string& server,
              const std::vector<std::string>& names, const std::vector<cNodeInfo>& rows) {
    TAvailabilityCheck check(context.Store, server);
    check.OnNotice = [&context](const std::string& text) { context.Terminal.Line(text); };
    context.Interrupt.SetStopAction([&check] { check.Cancel(); });
    std::vector<cRowAvailability> result;
    std::string error;
    const bool checked = check.Run(rows, result, error);
    context.Interrupt.SetStopAction({});
    if (!checked) {
        return ReportFailure(context, error);
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // e.g. "holiday.rar\t40\t38\t40"
        std::printf("%s\t%d\t%d\t%d\n", PrintableField(names[r]).c_str(), result[r].Articles,
                    result[r].OnServer, result[r].Available);
    }
    std::fflush(stdout);
    return kExitSuccess;
}

} // namespace

int RunCheck(const cCliContext& context, const std::vector<std::string>& operands) {
    const std::string& server = operands[0];
    const std::vector<std::string> patterns(operands.begin() + 2, operands.end());
    std::vector<cBinaryRow> rows;
    if (!FetchBinaries(context, server, operands[1], rows)) {
        return kExitFailure;
    }
    std::vector<std::string> names;
    std::vector<cNodeInfo> infos;
    for (const cBinaryRow& row : rows) {
        if (SubjectMatches(row.Caption, patterns)) {
            names.push_back(row.Caption);
            infos.push_back(row.Info);
        }
    }
    if (infos.empty()) {
        context.Terminal.Line("No complete binary matches.");
        return kExitSuccess;
    }
    return CheckRows(context, server, names, infos);
}

int RunCheckNzb(const cCliContext& context, const std::vector<std::string>& operands) {
    const std::string& server = operands[0];
    if (!RequireServer(context, server)) {
        return kExitFailure;
    }
    std::vector<cNzbFile> files;
    std::string error;
    if (!ReadNzbFile(operands[1], files, error)) {
        return ReportFailure(context, error);
    }
    std::vector<std::string> names;
    std::vector<cNodeInfo> infos;
    for (const cNzbFile& file : files) {
        const cQueuedBinary binary = QueuedBinaryFromNzb(file);
        names.push_back(binary.Subject);
        infos.push_back(binary.Info);
    }
    return CheckRows(context, server, names, infos);
}
