#pragma once

#include "postprocess/Par2Packets.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

// What a repair is given: a job's folder with its par2 set.
struct cRepairInput {
    std::string Folder;
    std::string IndexFile;            // the par2 file to start from, a name in Folder
    std::vector<std::string> Volumes; // the recovery volumes fetched, names in Folder
    std::vector<std::string> Files;   // the set's files, by their par2 names, in Folder
    cPar2Set Set;                     // read from IndexFile: checks the repaired blocks
    int Threads = 0;                  // 0: the processor count
    std::string Program = "par2";
    std::vector<std::string> ProgramFolders; // where Program is looked for; empty: PATH
};

enum class TRepairOutcome {
    Repaired, // every file's blocks are sound (also when none needed repair)
    Damaged,  // too few recovery blocks: more volumes may help
    Failed,   // par2 missing, or it failed otherwise: Text says why
    Stopped,  // Stop: the files are as they were
};

struct cRepairResult {
    TRepairOutcome Outcome = TRepairOutcome::Failed;
    std::string Text;         // for the job: "repaired", "needs 3 more recovery blocks", ...
    uint64_t BlocksShort = 0; // Damaged: the recovery blocks par2 said it lacks
};

using TRepairProgress = std::function<void(int percent)>;

// The repair stage: Debian's par2 program (par2cmdline; Debian ships the
// engine without a library) run in the job's folder on the files named
// explicitly, its arguments a list and no shell between. It runs in a
// process group of its own, so Stop ends it and anything it started at
// once. Its progress lines become a percentage; its verdict is read from
// its output and its exit code, and a repair is believed only once every
// file's blocks check out against the set again.
//
// par2 keeps each file it rewrites as "name.1": those backups go once the
// repair checks out. Whatever else happens (Stop, a failure) the files are
// put back as they were: the rewritten ones removed, their backups renamed
// back, so nothing is left half-repaired or half-deleted.
class TPar2Repair {
  public:
    // Blocking, on a worker thread; progress is called on it too.
    cRepairResult Run(const cRepairInput& input, const TRepairProgress& progress);
    // From any thread: ends a running par2 at once; a Run not begun yet
    // returns Stopped at its start.
    void Stop();

  private:
    cRepairResult RunPar2(const cRepairInput& input, const std::string& program,
                          const TRepairProgress& progress);

    std::mutex mutex_; // guards group_ against a Stop while par2 ends
    pid_t group_ = 0;
    std::atomic<bool> stopped_{false};
};
