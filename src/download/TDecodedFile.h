#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// A decoded file while it is written: a work file (".hzdecode<N>.tmp") in
// the download folder, renamed to its final name by Commit and removed if
// it never gets there, so a failure or a stop never leaves a partial file
// looking finished. Writes go straight to the file (no stdio buffer):
// callers hand over large blocks.
class TDecodedFile {
  public:
    TDecodedFile() = default;
    ~TDecodedFile();
    TDecodedFile(const TDecodedFile&) = delete;
    TDecodedFile& operator=(const TDecodedFile&) = delete;

    // Creates the work file in folder (ending in "/"). forName names the
    // file in the error text.
    bool Open(const std::string& folder, const std::string& forName, std::string& error);
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& WorkPath() const { return workPath_; }

    // Appends at the end of what Write wrote before.
    bool Write(const unsigned char* data, std::size_t size, std::string& error);
    // Writes at a byte offset; a gap before it reads as zeros.
    bool WriteAt(int64_t offset, const unsigned char* data, std::size_t size, std::string& error);
    // Cuts or extends (with zeros) the file to size bytes.
    bool Resize(int64_t size, std::string& error);

    // Closes the file and renames it to postedPath, or, when a file of that
    // name is there already, to the first free NumberedFileName beside it
    // (DownloadFolder.h): a finished download is never replaced. The path
    // it got; on failure nothing, error set and the work file removed.
    std::optional<std::string> Commit(const std::string& postedPath, std::string& error);
    // Closes and removes the work file.
    void Discard();
    // Opens a work file an earlier run left (a kept queue's), as it is,
    // for more writes at offsets.
    bool Reopen(const std::string& workPath, const std::string& forName, std::string& error);
    // Closes the work file and leaves it on disk, for a later run to
    // reopen (a download stopped with its queue kept).
    void Keep();

  private:
    std::string WriteError() const;

    int fd_ = -1;
    int64_t appendAt_ = 0;
    std::string workPath_;
    std::string forName_;
};
