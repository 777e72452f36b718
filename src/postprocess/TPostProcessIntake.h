#pragma once

#include "download/IDecodedBytesObserver.h"
#include "download/cDownloadJob.h"
#include "postprocess/TJobPostProcess.h"
#include "postprocess/TJobVerifiers.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// What a queue keeps of each of its jobs with a folder while they download,
// for what they become afterwards: the recovery volumes held back from the
// queue (in the job itself, cDownloadJob::Held, so that they are kept on
// disk with it) and the block verifiers of the files decoded after the par2 index,
// so that a sound job is verified the moment its last article is decoded,
// with nothing read back. The window program and the companion both queue
// their jobs through one.
//
// Thread-safe: jobs are taken and handed on on the queue's owner's thread,
// the decoders' calls come on the download workers' threads.
class TPostProcessIntake {
  public:
    // Before the job joins its queue: its par2 index goes first, its
    // recovery volumes are held back in job.Held, its files are watched as
    // they decode. A job without a folder is left as it is.
    void Take(cDownloadJob& job);
    // A job kept on disk came back into its queue (its volumes still held
    // in job.Held): the files it decodes from now on are watched as they
    // decode, once its par2 index is decoded in this run too.
    void Resume(const cDownloadJob& job);

    // The decoder's calls (IDownloadSurroundings): the observer of a file's
    // decoded bytes, and the file's end. resumed: the decoding goes on with
    // parts an earlier run wrote, which no observer sees, so the file gets
    // none and is read back.
    IDecodedBytesObserver* ObserverFor(const cQueuedBinary& row, bool resumed);
    void BinaryEnded(const cQueuedBinary& row, const std::string& path);

    // What the coordinator is given for a job whose downloads ended
    // (downloadFolder ends in "/"): its folder and files, the volumes held
    // back and the verifiers of its files; the caller adds the settings and
    // the stop.
    cPostProcessInput InputFor(const cDownloadJob& job, const std::string& downloadFolder) const;

    // The job of folder has ended: what was kept of it goes.
    void Forget(const std::string& folder);

  private:
    std::shared_ptr<TJobVerifiers> VerifiersOf(const std::string& folder) const;

    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<TJobVerifiers>> verifiers_; // by the job's folder
};
