#pragma once

#include "download/cDownloadJob.h"

#include <string>
#include <vector>

// A job with par2 files fetches its small index file first and leaves its
// recovery volumes ("x.vol03+04.par2") unfetched until a repair asks for
// some: most jobs need none, and providers bill bytes.

// The file name a subject posts: the text between its first pair of double
// quotes ("[1/9] \"x.par2\" yEnc (1/1)" -> "x.par2"), else the subject.
std::string PostedFileName(const std::string& subject);

// Moves the job's par2 index to the front of its files and takes its
// recovery volumes out of it, returning them. Without an index file
// ("x.par2") the smallest volume stays in the job as the index: every
// volume repeats the main and file packets. A job without a folder (files
// queued one by one) is left as it is.
std::vector<cQueuedBinary> HoldRecoveryVolumes(cDownloadJob& job);
