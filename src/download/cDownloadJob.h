#pragma once

#include "download/cArticleSourceCount.h"
#include "download/cQueuedBinary.h"

#include <cstdint>
#include <string>
#include <vector>

// Where a job stands. A job is queued until its first file's download
// begins and downloading until every file has ended; a job with a folder
// then becomes its content (verifying, repairing, unpacking: the
// post-processing coordinator moves it on), and it ends done, damaged,
// failed or stopped. The values are kept as they are when a state is added
// (paused goes after them), since a job written out names its state by
// this number.
enum class eJobState : uint8_t {
    Queued = 0,
    Downloading = 1,
    Done = 2,    // every file decoded whole
    Damaged = 3, // files written with parts missing, or some files gave none
    Failed = 4,  // no file came of it
    Stopped = 5, // the user stopped it before it ended
    // After the downloads, while the job becomes its content (the
    // post-processing coordinator moves it through these).
    Verifying = 6,
    Repairing = 7, // with the percentage in Progress
    Unpacking = 8, // with the percentage in Progress
};

// Where one file of a job stands.
enum class eJobFileState : uint8_t {
    Waiting = 0,
    Downloading = 1,
    Decoded = 2,
    Damaged = 3, // written, with parts missing or failing their checks
    Failed = 4,  // nothing could be decoded
};

struct cJobFile {
    cQueuedBinary Binary; // its Id names the file in the queue
    eJobFileState State = eJobFileState::Waiting;
    std::string Path; // the decoded file, once there is one
};

// How a job ended, counted over its files.
struct cJobSummary {
    int Decoded = 0; // files written, damaged ones included
    int Damaged = 0; // of the decoded, those with parts missing or failing their checks
    int Failed = 0;  // files that gave none (stopped ones included)
};

// One job of a server's download queue: a release or an NZB file fetched
// into a folder of its own below the download folder, or a file queued by
// itself (no folder of its own: it lands in the download folder). A plain
// value, so it can be copied to a window or written out as it stands.
struct cDownloadJob {
    uint64_t Id = 0;    // given by the queue; files' Ids come from the same count
    std::string Name;   // the release's, the NZB file's, or the file's subject
    std::string Folder; // the folder's name below the download folder; "" for none
    eJobState State = eJobState::Queued;
    std::vector<cJobFile> Files;
    cJobSummary Summary; // filled in when the job ends
    // Articles each server gave its ended files, summed as they end: the
    // own server first, then each fill server in the order it first gave
    // one. A queue kept on disk keeps them; a binary cut short by the end
    // of a run counts again from nothing when it is fetched again.
    std::vector<cArticleSourceCount> Sources;
    int Progress = 0; // repairing, unpacking: the percentage done
    // What the last step said: "3 files", "needs 12 recovery blocks, 4
    // posted"; empty until the job is post-processed.
    std::string StateText;
    // The par2 recovery volumes held back, unfetched, until a repair asks
    // for some (TPostProcessIntake::Take puts them here): kept on disk with
    // the job, so a queue resumed after a restart can still repair it.
    std::vector<cQueuedBinary> Held;
    // Names the password given with the job (an NZB file's) where it is
    // kept: the run's memory and the keyring (TJobPasswords). A random
    // name, never the password, so the job may be written out and shown as
    // it stands; empty when no password was given.
    std::string PasswordKey;

    bool HasFolder() const { return !Folder.empty(); }
    // Named one by one: the stages to come are no end.
    bool Ended() const {
        return State == eJobState::Done || State == eJobState::Damaged ||
               State == eJobState::Failed || State == eJobState::Stopped;
    }
    // Its downloads have ended and it is becoming its content.
    bool PostProcessing() const {
        return State == eJobState::Verifying || State == eJobState::Repairing ||
               State == eJobState::Unpacking;
    }
    bool DownloadsEnded() const { return Ended() || PostProcessing(); }
};
