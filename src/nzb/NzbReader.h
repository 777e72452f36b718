#pragma once

#include "nzb/cNzbFile.h"

#include <string>
#include <string_view>
#include <vector>

// Reads an NZB document (NZB 1.0 or 1.1, any namespace): every "file"
// element with its poster, date, subject, groups and segments. Unknown
// elements and the "head" with its "meta" entries are skipped; segments
// keep the file's order (they may come in any). A file without segments
// is left out. A document that is not well-formed, has another root, or a
// segment without a whole number from 1 to 1,000,000 or without a plain
// message-id is refused as a whole: error then names the line and column,
// e.g. "Malformed NZB file (line 7, column 3): Opening and ending tag
// mismatch."
bool ParseNzb(std::string_view document, std::vector<cNzbFile>& files, std::string& error);

// The same for a file on disk, gzip-compressed ones (".nzb.gz", told by
// their first bytes) included.
bool ReadNzbFile(const std::string& path, std::vector<cNzbFile>& files, std::string& error);
