/*
 * Writes decoded data through a raw descriptor into a temporary file, which ends up renamed, kept
 * or deleted. Open or Reopen comes first and discards any work file still held; writes and Resize
 * then use the descriptor until Commit, Keep or Discard gives it up. A non-empty workPath_ means
 * this object must delete that file, so each way out clears it, and the destructor's Discard then
 * finds nothing to do.
 */
#include "download/TDecodedFile.h"

#include "download/DownloadFolder.h"
#include "util/WholeWrites.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace {

std::string ErrorText(int error) {
    return std::generic_category().message(error);
}

} // namespace

TDecodedFile::~TDecodedFile() {
    Discard();
}

bool TDecodedFile::Open(const std::string& folder, const std::string& forName, std::string& error) {
    Discard();
    forName_ = forName;
    for (int n = 0; n < 10000; ++n) {
        workPath_ = folder + DecoderTempFileName(n);
        // O_EXCL: fail rather than share a name with another decoder.
        fd_ = ::open(workPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ >= 0) {
            appendAt_ = 0;
            return true;
        }
        // Only a taken name is worth another number; any other error ends the search.
        if (errno != EEXIST) {
            break;
        }
    }
    error = "Unable to create " + forName_ + ": " + ErrorText(errno);
    // The last name tried may be another decoder's file, which Discard would otherwise delete.
    workPath_.clear();
    return false;
}

bool TDecodedFile::Reopen(const std::string& workPath, const std::string& forName,
                          std::string& error) {
    Discard();
    forName_ = forName;
    fd_ = ::open(workPath.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) {
        error = "Unable to open " + forName_ + " again: " + ErrorText(errno);
        return false;
    }
    // Set only after the open succeeded, so a failed Reopen leaves the earlier run's file on disk.
    workPath_ = workPath;
    appendAt_ = 0;
    return true;
}

void TDecodedFile::Keep() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // Forgetting the path is what saves the file from the destructor.
    workPath_.clear();
}

std::string TDecodedFile::WriteError() const {
    return "Unable to write to " + forName_ + ": " + ErrorText(errno);
}

bool TDecodedFile::WriteAt(int64_t offset, const unsigned char* data, std::size_t size,
                           std::string& error) {
    if (!WriteWholeAt(fd_, data, size, static_cast<uint64_t>(offset))) {
        error = WriteError();
        return false;
    }
    return true;
}

bool TDecodedFile::Write(const unsigned char* data, std::size_t size, std::string& error) {
    if (!WriteAt(appendAt_, data, size, error)) {
        return false;
    }
    // Only Write moves this position: after Write of 100 bytes and WriteAt at 500, the next Write
    // starts at 100.
    appendAt_ += static_cast<int64_t>(size);
    return true;
}

bool TDecodedFile::Resize(int64_t size, std::string& error) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        error = WriteError();
        return false;
    }
    return true;
}

std::optional<std::string> TDecodedFile::Commit(const std::string& postedPath, std::string& error) {
    const int fd = fd_;
    // Cleared before the close, so that Discard cannot close the same descriptor twice.
    fd_ = -1;
    if (::close(fd) != 0) {
        error = WriteError();
        Discard();
        return std::nullopt;
    }
    // Without a slash, npos + 1 wraps to 0: the folder is empty and the name is the whole path.
    const std::size_t slash = postedPath.rfind('/') + 1;
    const std::string folder = postedPath.substr(0, slash);
    const std::string name = postedPath.substr(slash);
    std::string path = postedPath;
    for (int n = 2;; ++n) {
        const int failure = RenameNoReplace(workPath_, path);
        if (failure == 0) {
            workPath_.clear();
            return path;
        }
        if (failure != EEXIST || n > kMostNumberedNames) {
            // RenameNoReplace returns its error, while WriteError reads errno.
            errno = failure;
            error = WriteError();
            Discard();
            return std::nullopt;
        }
        path = folder + NumberedFileName(name, n);
    }
}

void TDecodedFile::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!workPath_.empty()) {
        std::remove(workPath_.c_str());
        workPath_.clear();
    }
}
