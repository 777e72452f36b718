#include "CliDownloadsCommands.h"

#include "CliArguments.h"
#include "download/DownloadFileType.h"
#include "download/DownloadFolder.h"
#include "util/DateTime.h"

#include <algorithm>
#include <cstdio>

// One line per file, in name order: name, size in bytes, type, last write
// (local time), separated by tabs:
//   holiday.jpg	183000	Image	2026-12-14T10:20:30
int RunDownloads(const cCliContext& context) {
    std::vector<cDownloadedFile> files = ListDownloadFolder(context.Paths.DecodeFolder);
    std::sort(files.begin(), files.end(),
              [](const cDownloadedFile& a, const cDownloadedFile& b) { return a.Name < b.Name; });
    for (const cDownloadedFile& file : files) {
        const std::string line = file.Name + "\t" + std::to_string(file.Size) + "\t" +
                                 DownloadFileTypeOf(file.Name).TypeText + "\t" +
                                 DateTimeToIsoText(file.Modified) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return kExitSuccess;
}

int RunRenameDownload(const cCliContext& context, const std::vector<std::string>& operands) {
    const std::string error =
        RenameDownloadedFile(context.Paths.DecodeFolder, operands[0], operands[1]);
    return error.empty() ? kExitSuccess : ReportFailure(context, error);
}

// Deletes every file named; one that cannot be deleted is reported and the
// others are still deleted.
int RunDeleteDownload(const cCliContext& context, const std::vector<std::string>& operands) {
    int status = kExitSuccess;
    for (const std::string& name : operands) {
        // Only plain names: the command looks after the download folder alone.
        const std::string error = name.find('/') != std::string::npos || name == "." || name == ".."
                                      ? "Unable to delete " + name + ": not a file name"
                                      : DeleteDownloadedFile(context.Paths.DecodeFolder, name);
        if (!error.empty()) {
            status = ReportFailure(context, error);
        }
    }
    return status;
}
