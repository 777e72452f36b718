#pragma once

#include "cCliContext.h"

#include <string>
#include <vector>

// The commands that look after the download folder, as the downloads
// browser does: list the decoded files, rename one, delete some. The
// program's own work files are never listed. Each returns the exit status.
int RunDownloads(const cCliContext& context);
int RunRenameDownload(const cCliContext& context, const std::vector<std::string>& operands);
int RunDeleteDownload(const cCliContext& context, const std::vector<std::string>& operands);
