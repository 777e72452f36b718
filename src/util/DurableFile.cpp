/*
 * Replaces a file by writing a sibling and renaming it over the target. The order carries the
 * guarantee: the data is synced before the rename, and the folder after it. Failures travel
 * through errno, which is saved before any cleanup call can change it.
 */
#include "util/DurableFile.h"

#include "util/WholeWrites.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

std::string ErrnoText(int error) {
    // An errno of 0 would read as success in a failure message, so it is told as an I/O error.
    return std::strerror(error == 0 ? EIO : error);
}

} // namespace

bool SyncFolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) {
        folder = ".";
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    // close may overwrite errno, which the caller reads after a false result.
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

cReplaceResult ReplaceFileDurably(const std::string& path, std::string_view bytes) {
    cReplaceResult result;
    const std::string fresh = path + ".new";
    // O_TRUNC empties a ".new" file left by an interrupted run.
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && WriteWhole(fd, bytes) && ::fdatasync(fd) == 0;
    int error = errno;
    if (fd >= 0) {
        ::close(fd);
    }
    if (ok && ::rename(fresh.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(fresh.c_str());
        result.Message = "Could not write " + fresh + ": " + ErrnoText(error);
        return result;
    }
    result.Replaced = true;
    result.FolderSynced = SyncFolderOf(path);
    if (!result.FolderSynced) {
        result.Message = "Could not sync the folder of " + path + ": " + ErrnoText(errno);
    }
    return result;
}
