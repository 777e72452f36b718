#include "download/TUUBinaryDecoder.h"

#include "download/Crc32.h"
#include "download/DownloadFolder.h"
#include "download/UUDecode2.h"
#include "util/CheckedArithmetic.h"
#include "util/Utils.h"

#include <cerrno>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace {

constexpr std::size_t kScratchBufferSize = 256 * 1024;

std::string FileNameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

} // namespace

TUUBinaryDecoder::TUUBinaryDecoder(cDecodeSetup setup) : setup_(std::move(setup)) {}

TUUBinaryDecoder::~TUUBinaryDecoder() {
    DeleteScratch();
}

// Two workers may pick the same free name at once; creating it exclusively
// makes the loser pick again. A kept queue is told the name before the file
// is made, so a kill leaves no scratch file nobody knows; a name not made
// after all is taken back (an empty name).
bool TUUBinaryDecoder::CreateScratch() {
    const std::string& folder = setup_.DecodeFolder;
    const auto tell = [this](const std::string& path) {
        if (setup_.WorkFileOpened) {
            setup_.WorkFileOpened(path);
        }
    };
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::optional<std::string> name =
            GetUniqueFileName(folder, kScratchFilePrefix, kScratchFileExtension);
        if (!name) {
            break;
        }
        tell(*name);
        file_ = std::fopen(name->c_str(), "w+bx");
        if (file_) {
            path_ = *name;
            std::setvbuf(file_, nullptr, _IOFBF, kScratchBufferSize);
            return true;
        }
        if (errno != EEXIST) {
            error_ = "Unable to create " + *name + ": " + std::generic_category().message(errno);
            tell({});
            return false;
        }
    }
    tell({});
    error_ = "Unable to create a scratch file in " + folder;
    return false;
}

bool TUUBinaryDecoder::BeginPart(std::size_t k) {
    if (!file_ && !CreateScratch()) {
        return false;
    }
    part_ = k;
    partStart_ = written_;
    partCrc_ = 0;
    lastPlace_.reset();
    return true;
}

bool TUUBinaryDecoder::Write(const char* data, std::size_t size) {
    if (std::fwrite(data, 1, size, file_) != size) {
        return false;
    }
    partCrc_ = Crc32(partCrc_, data, size);
    written_ += static_cast<int64_t>(size);
    return true;
}

// Each line but the file's first starts on a line of its own: after the
// line end of the line before, in this part or the previous one.
bool TUUBinaryDecoder::Line(std::string_view line) {
    if ((anyLine_ && !Write("\r\n", 2)) || !Write(line.data(), line.size())) {
        return WriteFailed();
    }
    anyLine_ = true;
    return true;
}

// The part's bytes reach the file before a kept queue may record them.
bool TUUBinaryDecoder::EndPart() {
    if (std::fflush(file_) != 0 || std::ferror(file_)) {
        return WriteFailed();
    }
    lastPlace_ = cPartPlace{path_, part_, partStart_, written_ - partStart_, partCrc_};
    return true;
}

bool TUUBinaryDecoder::Resume(const std::string& workFile, const std::vector<cPartPlace>& done) {
    if (file_ || !path_.empty() || done.empty()) {
        return false;
    }
    int64_t end = 0;
    for (std::size_t i = 0; i < done.size(); ++i) {
        const std::optional<int64_t> next =
            done[i].Length < 0 ? std::nullopt : hz::CheckedAdd(end, done[i].Length);
        if (done[i].Part != i + 1 || done[i].Offset != end || !next) {
            error_ = "The parts kept in " + workFile + " do not follow each other";
            return false;
        }
        end = *next;
    }
    file_ = std::fopen(workFile.c_str(), "r+b");
    if (!file_ || ::ftruncate(::fileno(file_), end) != 0 || std::fseek(file_, 0, SEEK_END) != 0) {
        error_ = "Unable to go on with " + workFile + ": " + std::generic_category().message(errno);
        CloseScratch();
        return false;
    }
    std::setvbuf(file_, nullptr, _IOFBF, kScratchBufferSize);
    path_ = workFile;
    written_ = end;
    anyLine_ = end > 0;
    return true;
}

bool TUUBinaryDecoder::WriteFailed() {
    error_ = "Unable to write to " + path_;
    return false;
}

bool TUUBinaryDecoder::CloseScratch() {
    if (!file_) {
        return true;
    }
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
}

void TUUBinaryDecoder::DeleteScratch() {
    CloseScratch();
    if (!path_.empty() && !keep_) {
        std::remove(path_.c_str());
        path_.clear();
    }
}

cBinaryDecodeResult TUUBinaryDecoder::Finish() {
    cBinaryDecodeResult result;
    if ((!file_ && path_.empty() && !CreateScratch()) || (!CloseScratch() && !WriteFailed())) {
        setup_.Status(error_, true);
        DeleteScratch();
        result.GiveUp = true;
        return result;
    }
    const std::string scratchPath = path_;
    setup_.Status("Decoding file... (" + FileNameOf(scratchPath) + ")", false);
    const cUUDecodeResult decoded = UUDecode2(scratchPath);
    // The scratch file is gone by the time the user reads a report: the
    // binary is named by its subject.
    if (decoded.Failed()) {
        setup_.Status("While decoding " + Quoted(setup_.Subject) + ": " + decoded.Error, true);
    }
    DeleteScratch();
    if (!decoded.Path.empty()) {
        setup_.Status(FileDecodedText(decoded.PostedPath, decoded.Path), false);
    } else if (!decoded.Failed()) {
        // A failure has said what went wrong; this is only for a text that
        // holds no attachment at all.
        setup_.Status(Quoted(setup_.Subject) +
                          " does not contain an attachment or a valid UUE binary!",
                      true);
    }
    result.Path = decoded.Path;
    return result;
}
