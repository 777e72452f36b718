#pragma once

#include "assembly/cBinaryRow.h"
#include "download/cQueuedBinary.h"
#include "nzb/cNzbFile.h"

#include <string>
#include <vector>

// A listed binary as an NZB file entry: its caption as the subject, the
// group it was listed in, one segment per part (none for a part the server
// never listed). False when a part seen has no message-id (the overview
// gave none that could be used): such a binary cannot be fetched from an
// NZB file.
bool NzbFileFromRow(const cBinaryRow& row, const std::string& group, cNzbFile& file);

// The rows of an export, in their order; skipped receives the captions of
// the rows left out (see NzbFileFromRow).
std::vector<cNzbFile> NzbFilesFromRows(const std::vector<cBinaryRow>& rows,
                                       const std::string& group,
                                       std::vector<std::string>* skipped = nullptr);

// An NZB file entry as a download queue row: its first group, its subject,
// and one part per segment listed, in number order, by message-id. A
// number listed twice keeps its first segment; numbers not listed between
// two that are (or before the first) make one part with no id, which the
// download reports as missing: a single gap reads as it is, and a file
// that lists segment 90,000 alone takes two parts, not 90,000.
cQueuedBinary QueuedBinaryFromNzb(const cNzbFile& file);
