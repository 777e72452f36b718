#pragma once

#include "cCliContext.h"

#include <string>
#include <vector>

// download-nzb SERVER FILE: downloads and decodes every file the NZB file
// (plain or gzip-compressed) lists, in its order, asking the server for
// each segment by message-id, as one job in a folder of its own below the
// download folder named after the NZB file (without ".nzb" or ".nzb.gz";
// " (2)" and on when taken). Prints the job's folder, then each decoded
// file's full path.
int RunDownloadNzb(const cCliContext& context, const std::vector<std::string>& operands);
