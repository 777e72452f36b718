#pragma once

#include "TCliInterrupt.h"
#include "TTerminalProgress.h"
#include "postprocess/TJobPostProcess.h"
#include "store/TJobPasswords.h"
#include "store/TServerStore.h"
#include "util/AppPaths.h"

#include <string>

class TRateLimit;

// What every command works with: the program's folders, the server store
// under them, the error stream (with its progress line), the stop request
// of Ctrl-C and the jobs' passwords.
struct cCliContext {
    cAppPaths Paths;
    TServerStore& Store;
    TTerminalProgress& Terminal;
    TCliInterrupt& Interrupt;
    // The passwords given with this run's jobs (an NZB file's).
    TJobPasswords& JobPasswords;
    // The speed limit of this run's downloads (--limit-rate); none when null.
    TRateLimit* RateLimit = nullptr;
    // What a job with a folder does after its download: the options'
    // settings, changed for this run by --no-repair, --no-unpack and
    // --keep-archives.
    cPostProcessSettings PostProcess;
    // Off for this run with --no-verify: a job's files are all fetched,
    // recovery volumes too, and stay as posted (no verify, repair or
    // unpack), as one does to check or repair them by hand.
    bool PostProcessJobs = true;
};

// "There is no server named 'x'." on stderr and false when the store does
// not hold the server; commands that use a server check this first.
bool RequireServer(const cCliContext& context, const std::string& server);

// Prints a failure on stderr (above any progress line); returns kExitFailure.
int ReportFailure(const cCliContext& context, const std::string& text);
