#pragma once

#include "cCliContext.h"
#include "download/cDownloadJob.h"

#include <string>
#include <vector>

class TTerminalDownloadSurroundings;

// After a download: each job with a folder runs the post-processing
// coordinator (verify, repair, unpack, clean up), fetching the recovery
// volumes it asks for from server through another run of the worker. Its
// states go to the progress line; the files it made (those not printed as
// decoded already), one full path a line, to standard output; how each job
// ended, and why when not done, to standard error. Each job's stages and
// the volumes it still holds go into the queue surroundings keeps on disk,
// which the job leaves once it ended (unless stopped). Returns true when
// every job ended done.
bool PostProcessJobs(const cCliContext& context, const std::string& server,
                     TTerminalDownloadSurroundings& surroundings,
                     const std::vector<cDownloadJob>& jobs);
