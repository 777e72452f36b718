/*
 * Lets a download start with one par2 file and hold the other recovery volumes back until they are
 * asked for. HoldRecoveryVolumes moves the chosen file to the front of the job and takes the
 * remaining volumes out; TakeHeldVolumes later picks from those by name. Both compare names as
 * PostedFileName reads them from the subject.
 */
#include "postprocess/HeldRecoveryVolumes.h"

#include "postprocess/ArchiveCleanUp.h"
#include "postprocess/RecoveryVolumeChoice.h"

#include <algorithm>

// The subject [1/5] "x.par2" yEnc gives x.par2; with no closing quote, or nothing between the
// first two, the whole subject stands in.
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

bool IsPar2FileName(const std::string& name) {
    const std::vector<std::string> one{name};
    return !Par2FileNames(one).empty();
}

// A par2 file without a block count in its name wins over any volume, whatever their sizes. Among
// volumes of equal size the first is kept.
std::optional<std::size_t> Par2IndexAmong(std::span<const cListedFile> files) {
    std::optional<std::size_t> index;
    std::optional<std::size_t> smallestVolume;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!IsPar2FileName(files[i].Name)) {
            continue;
        }
        if (!RecoveryBlocksInName(files[i].Name)) {
            if (!index) {
                index = i;
            }
        } else if (!smallestVolume || files[i].Size < files[*smallestVolume].Size) {
            smallestVolume = i;
        }
    }
    return index ? index : smallestVolume;
}

std::vector<cQueuedBinary> HoldRecoveryVolumes(cDownloadJob& job) {
    std::vector<cQueuedBinary> held;
    if (!job.HasFolder()) {
        return held;
    }
    std::vector<cJobFile>& files = job.Files;
    std::vector<cListedFile> posted;
    posted.reserve(files.size());
    for (const cJobFile& file : files) {
        posted.push_back({PostedFileName(file.Binary.Subject), file.Binary.Info.TotalSize});
    }
    const std::optional<std::size_t> chosen = Par2IndexAmong(posted);
    if (!chosen) {
        return held;
    }
    const auto index = files.begin() + static_cast<std::ptrdiff_t>(*chosen);
    // Turns A, B, C with C chosen into C, A, B, so the others keep their order. The partition
    // below starts behind the front, which keeps a chosen recovery volume from being held.
    std::rotate(files.begin(), index, index + 1);
    // The index is at the front now; the other volumes wait.
    auto keep = std::stable_partition(files.begin() + 1, files.end(), [](const cJobFile& file) {
        const std::string name = PostedFileName(file.Binary.Subject);
        return !(IsPar2FileName(name) && RecoveryBlocksInName(name));
    });
    for (auto it = keep; it != files.end(); ++it) {
        held.push_back(it->Binary);
    }
    files.erase(keep, files.end());
    return held;
}

std::vector<cQueuedBinary> TakeHeldVolumes(std::vector<cQueuedBinary>& held,
                                           const std::vector<std::string>& names) {
    // The wanted volumes gather at the end, in their order, to be moved out and erased in one go;
    // names that match nothing are passed over.
    const auto wanted =
        std::stable_partition(held.begin(), held.end(), [&](const cQueuedBinary& volume) {
            return std::find(names.begin(), names.end(), PostedFileName(volume.Subject)) ==
                   names.end();
        });
    std::vector<cQueuedBinary> taken(std::make_move_iterator(wanted),
                                     std::make_move_iterator(held.end()));
    held.erase(wanted, held.end());
    return taken;
}
