#pragma once

#include "cCliContext.h"

#include <string>
#include <vector>

// download-nzb SERVER FILE: downloads and decodes every file the NZB file
// (plain or gzip-compressed) lists, in its order, asking the server for
// each segment by message-id. Prints each decoded file's full path.
int RunDownloadNzb(const cCliContext& context, const std::vector<std::string>& operands);
