#pragma once

#include "download/cDownloadJob.h"
#include "postprocess/ArchiveCleanUp.h"
#include "postprocess/TBlockVerifier.h"
#include "postprocess/TPar2Repair.h"
#include "postprocess/UnpackResult.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What a job does once its downloads ended, as the user set it.
struct cPostProcessSettings {
    bool Repair = true;             // "Repair with par2"
    bool Unpack = true;             // "Unpack archives"
    bool DeleteAfterSuccess = true; // "Delete archives and par2 files after success"
};

// What the coordinator is given: a job's folder as its download left it.
struct cPostProcessInput {
    std::string Folder;             // the job's folder, a full path
    std::vector<std::string> Files; // the files its download wrote, names in Folder
    int DamagedDownloads = 0;       // of them, written with parts missing
    int FailedDownloads = 0;        // files that gave none
    std::vector<std::string> Held;  // recovery volumes posted and not fetched (posted names)
    // Each file's verifier, by its name in Folder, when one watched its
    // bytes as they were decoded; a file without one is read back.
    std::map<std::string, std::shared_ptr<const TBlockVerifier>> Verifiers;
    cPostProcessSettings Settings;
    std::string Password; // given with the job, for a 7z set
    const std::atomic<bool>* Stop = nullptr;
};

// How the job ended: its state (Done, Damaged, Failed or Stopped) and what
// the user reads beside it: "3 files", "needs 12 recovery blocks, 4 posted".
struct cPostProcessOutcome {
    eJobState State = eJobState::Failed;
    std::string Text;
    std::vector<std::string> Files; // Done: the job's content, names relative to Folder
    // When a verify found every block of the par2 set sound (steady clock),
    // so the companion can say how long after the download the verdict
    // came; none without a set, or when only a repair made it whole.
    std::optional<std::chrono::steady_clock::time_point> VerifiedAt;
};

// The par2 set of a folder, read and compared with its files.
struct cVerifyResult {
    bool HasSet = false;               // no par2 files (or none readable): nothing to check against
    std::string IndexFile;             // the par2 file the set was read from first
    cPar2Set Set;                      // every par2 file in the folder read into it
    uint64_t Damaged = 0;              // blocks damaged or missing over the set's files
    std::vector<std::string> SetFiles; // the set's files by their par2 names
    std::vector<std::string> Notes;    // names kept as posted, and why
    std::vector<std::pair<std::string, std::string>> Renamed; // from, to: done in the folder
};

// The stages, each a function of a small input; the real ones by default,
// fake ones in a test of the coordinator.
struct cPostProcessStages {
    std::function<cVerifyResult(const cPostProcessInput&)> Verify;
    // Asks the job's queue to fetch these held volumes into the folder and
    // waits for them; returns the names now in the folder.
    std::function<std::vector<std::string>(const std::vector<std::string>&)> Fetch;
    std::function<cRepairResult(const cRepairInput&, const TRepairProgress&)> Repair;
    std::function<cUnpackResult(const cUnpackInput&)> Unpack;
    std::function<cCleanUpResult(const cCleanUpInput&)> CleanUp;
};

// Reads the par2 set of the folder, restores the names of files posted
// under others, and counts the damaged blocks (from the verifiers given,
// else by reading the files back).
cVerifyResult VerifyJobFolder(const cPostProcessInput& input);

// The stages as they run for real; Fetch is the caller's (it knows the
// queue). Setting stop ends a running par2 at once.
cPostProcessStages RealPostProcessStages(const std::atomic<bool>* stop);

// The coordinator: moves a job from its download's end to its content.
// Verify; when blocks are damaged, fetch the fewest recovery volumes that
// hold enough and repair (the next smallest when those fall short, until
// the posted recovery is used up); unpack each archive set; clean up the
// volumes and par2 files. Each step is reported through State, on the
// thread that runs it: the window and the companion only show it.
class TJobPostProcess {
  public:
    using TStateCallback = std::function<void(eJobState state, int percent)>;

    TJobPostProcess(cPostProcessInput input, cPostProcessStages stages, TStateCallback state = {});
    // Blocking, on a worker thread.
    cPostProcessOutcome Run();

  private:
    enum class eStep { Verify, Repair, Unpack, CleanUp, End };

    eStep Verify();
    eStep Repair();
    eStep Unpack();
    eStep CleanUp();
    eStep End(eJobState state, std::string text);
    bool Stopped() const;
    void Show(eJobState state, int percent);

    cPostProcessInput input_;
    cPostProcessStages stages_;
    TStateCallback state_;
    cVerifyResult verify_;
    std::vector<std::string> unpackedFiles_;
    std::vector<cArchiveSet> unpackedSets_;
    bool unpacked_ = false;
    cPostProcessOutcome outcome_;
};

// "3 files", "1 file".
std::string FilesText(std::size_t count);
