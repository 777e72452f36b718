#pragma once

#include "download/IDecodedBytesObserver.h"
#include "postprocess/TBlockVerifier.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// The block verifiers of one job's files while they download. The job's
// par2 index comes first (HoldRecoveryVolumes puts it there); once it is
// decoded the slice size is known, and every file after it gets a verifier
// that its decoder feeds, so its damaged blocks are known the moment it is
// complete. Called from the download worker's thread; read by the
// coordinator after the job's downloads ended.
class TJobVerifiers {
  public:
    // A file of the job was decoded to path: the first par2 file read
    // gives the slice size; any other file's verifier is kept by its name.
    void FileEnded(uint64_t fileId, const std::string& path);
    // The observer for a file's decoded bytes, in place of what an earlier
    // decoding of it left; none before the index is in, nor for a decoding
    // resumed with parts an earlier run wrote (their bytes are not fed
    // again, so its blocks could not be judged: the file is read back).
    IDecodedBytesObserver* ObserverFor(uint64_t fileId, bool resumed);
    // The verifiers of the files that ended, by file name.
    std::map<std::string, std::shared_ptr<const TBlockVerifier>> ByName() const;

  private:
    mutable std::mutex mutex_;
    uint64_t sliceSize_ = 0;
    std::map<uint64_t, std::shared_ptr<TBlockVerifier>> running_; // by file Id
    std::map<std::string, std::shared_ptr<const TBlockVerifier>> ended_;
};
