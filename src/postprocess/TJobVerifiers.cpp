/*
 * Hands each download of a job a block verifier once a par2 file has given the slice size.
 * ObserverFor files it under the download's id, and FileEnded moves it to its file name, or drops
 * it when the path is empty. One mutex guards all of this state.
 */
#include "postprocess/TJobVerifiers.h"

#include "postprocess/ArchiveCleanUp.h"
#include "postprocess/Par2Packets.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

void TJobVerifiers::FileEnded(uint64_t fileId, const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const std::vector<std::string> one{name};
    std::lock_guard lock(mutex_);
    const auto running = running_.find(fileId);
    if (running != running_.end()) {
        if (!path.empty()) {
            ended_[name] = running->second;
        }
        running_.erase(running);
        return;
    }
    if (sliceSize_ == 0 && !path.empty() && !Par2FileNames(one).empty()) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        TPar2Reader reader;
        reader.Read(bytes);
        if (reader.Set().HasMain) {
            sliceSize_ = reader.Set().SliceSize;
        }
    }
}

IDecodedBytesObserver* TJobVerifiers::ObserverFor(uint64_t fileId, bool resumed) {
    std::lock_guard lock(mutex_);
    // Dropped even when no new one follows, so FileEnded cannot keep a verifier fed by an earlier
    // decoding.
    running_.erase(fileId);
    if (sliceSize_ == 0 || resumed) {
        return nullptr;
    }
    auto& verifier = running_[fileId];
    verifier = std::make_shared<TBlockVerifier>(sliceSize_);
    // The map owns the verifier; the caller's pointer is only borrowed.
    return verifier.get();
}

std::map<std::string, std::shared_ptr<const TBlockVerifier>> TJobVerifiers::ByName() const {
    std::lock_guard lock(mutex_);
    return ended_;
}
