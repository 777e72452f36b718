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
    // The observer for a file's decoded bytes; none before the index is in.
    IDecodedBytesObserver* ObserverFor(uint64_t fileId);
    // The verifiers of the files that ended, by file name.
    std::map<std::string, std::shared_ptr<const TBlockVerifier>> ByName() const;

  private:
    mutable std::mutex mutex_;
    uint64_t sliceSize_ = 0;
    std::map<uint64_t, std::shared_ptr<TBlockVerifier>> running_; // by file Id
    std::map<std::string, std::shared_ptr<const TBlockVerifier>> ended_;
};
