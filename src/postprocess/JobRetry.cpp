#include "postprocess/JobRetry.h"

#include "postprocess/HeldRecoveryVolumes.h"

#include <algorithm>
#include <filesystem>

namespace {

std::string InFolder(const std::string& folder, const std::string& name) {
    return (std::filesystem::path(folder) / name).string();
}

// Where a decoded file of the job lies: the path it was decoded to, or,
// for one decoded in an earlier run (no path kept), its posted name in
// the folder. Empty when it is gone.
std::string PathOnDisk(const cJobFile& file, const std::string& folder) {
    std::error_code error;
    if (!file.Path.empty() && std::filesystem::is_regular_file(file.Path, error)) {
        return file.Path;
    }
    const std::string name = PostedFileName(file.Binary.Subject);
    const std::string posted = name.empty() ? std::string() : InFolder(folder, name);
    return !posted.empty() && std::filesystem::is_regular_file(posted, error) ? posted
                                                                              : std::string();
}

cJobFile Waiting(const cQueuedBinary& binary) {
    return cJobFile{binary, eJobFileState::Waiting, {}};
}

} // namespace

cDownloadJob JobToRetry(const cDownloadJob& ended, const std::string& folder) {
    cDownloadJob job;
    job.Name = ended.Name;
    job.Folder = ended.Folder;
    const bool keepDecoded = ended.State == eJobState::Damaged;
    for (const cJobFile& file : ended.Files) {
        const bool decoded =
            file.State == eJobFileState::Decoded || file.State == eJobFileState::Damaged;
        std::string path = keepDecoded && decoded ? PathOnDisk(file, folder) : std::string();
        if (path.empty()) {
            job.Files.push_back(Waiting(file.Binary));
        } else {
            job.Files.push_back(cJobFile{file.Binary, file.State, std::move(path)});
        }
    }
    for (const cQueuedBinary& volume : ended.Held) {
        // A volume fetched for the last repair: the verify reads it back
        // with the rest, and par2 takes the blocks it still holds.
        const std::string name = PostedFileName(volume.Subject);
        std::error_code error;
        const std::string path = name.empty() ? std::string() : InFolder(folder, name);
        if (keepDecoded && !path.empty() && std::filesystem::is_regular_file(path, error)) {
            job.Files.push_back(cJobFile{volume, eJobFileState::Decoded, path});
        } else {
            job.Held.push_back(volume);
        }
    }
    for (cJobFile& file : job.Files) {
        file.Binary.Folder = job.Folder;
    }
    for (cQueuedBinary& volume : job.Held) {
        volume.Folder = job.Folder;
    }
    return job;
}

bool NothingToDownload(const cDownloadJob& job) {
    return std::none_of(job.Files.begin(), job.Files.end(),
                        [](const cJobFile& file) { return file.State == eJobFileState::Waiting; });
}
