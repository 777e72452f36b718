#include "download/TUUBinaryDecoder.h"

#include "download/DownloadFolder.h"
#include "download/UUDecode2.h"
#include "util/Utils.h"

#include <cerrno>
#include <optional>
#include <system_error>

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
// makes the loser pick again.
bool TUUBinaryDecoder::CreateScratch() {
    const std::string& folder = setup_.DecodeFolder;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::optional<std::string> name =
            GetUniqueFileName(folder, kScratchFilePrefix, kScratchFileExtension);
        if (!name) {
            break;
        }
        file_ = std::fopen(name->c_str(), "w+bx");
        if (file_) {
            path_ = *name;
            std::setvbuf(file_, nullptr, _IOFBF, kScratchBufferSize);
            return true;
        }
        if (errno != EEXIST) {
            error_ = "Unable to create " + *name + ": " + std::generic_category().message(errno);
            return false;
        }
    }
    error_ = "Unable to create a scratch file in " + folder;
    return false;
}

bool TUUBinaryDecoder::BeginPart(std::size_t k) {
    if (!file_ && !CreateScratch()) {
        return false;
    }
    // Each part but the first starts on a line of its own: the line end
    // after the previous part's last line.
    if (k > 1 && !firstLine_ && std::fputs("\r\n", file_) == EOF) {
        return WriteFailed();
    }
    firstLine_ = true;
    return true;
}

bool TUUBinaryDecoder::Line(std::string_view line) {
    if ((!firstLine_ && std::fwrite("\r\n", 1, 2, file_) != 2) ||
        std::fwrite(line.data(), 1, line.size(), file_) != line.size()) {
        return WriteFailed();
    }
    firstLine_ = false;
    return true;
}

bool TUUBinaryDecoder::EndPart() {
    return std::ferror(file_) ? WriteFailed() : true;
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
    if (!path_.empty()) {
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
