#include "postprocess/HeldRecoveryVolumes.h"

#include "postprocess/ArchiveCleanUp.h"
#include "postprocess/RecoveryVolumeChoice.h"

#include <algorithm>

namespace {

bool IsPar2Name(const std::string& name) {
    const std::vector<std::string> one{name};
    return !Par2FileNames(one).empty();
}

} // namespace

std::string PostedFileName(const std::string& subject) {
    const std::size_t open = subject.find('"');
    if (open != std::string::npos) {
        const std::size_t close = subject.find('"', open + 1);
        if (close != std::string::npos && close > open + 1) {
            return subject.substr(open + 1, close - open - 1);
        }
    }
    return subject;
}

std::vector<cQueuedBinary> HoldRecoveryVolumes(cDownloadJob& job) {
    std::vector<cQueuedBinary> held;
    if (!job.HasFolder()) {
        return held;
    }
    std::vector<cJobFile>& files = job.Files;
    auto index = files.end();
    auto smallestVolume = files.end();
    for (auto it = files.begin(); it != files.end(); ++it) {
        const std::string name = PostedFileName(it->Binary.Subject);
        if (!IsPar2Name(name)) {
            continue;
        }
        if (!RecoveryBlocksInName(name)) {
            if (index == files.end()) {
                index = it;
            }
        } else if (smallestVolume == files.end() ||
                   it->Binary.Info.TotalSize < smallestVolume->Binary.Info.TotalSize) {
            smallestVolume = it;
        }
    }
    if (index == files.end()) {
        index = smallestVolume;
    }
    if (index == files.end()) {
        return held;
    }
    std::rotate(files.begin(), index, index + 1);
    // The index is at the front now; the other volumes wait.
    auto keep = std::stable_partition(files.begin() + 1, files.end(), [](const cJobFile& file) {
        const std::string name = PostedFileName(file.Binary.Subject);
        return !(IsPar2Name(name) && RecoveryBlocksInName(name));
    });
    for (auto it = keep; it != files.end(); ++it) {
        held.push_back(it->Binary);
    }
    files.erase(keep, files.end());
    return held;
}
