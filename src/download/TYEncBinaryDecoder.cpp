#include "download/TYEncBinaryDecoder.h"

#include "download/Crc32.h"
#include "download/DownloadFolder.h"
#include "download/Uucode.h"
#include "util/Utils.h"

#include <algorithm>

namespace {

// Decoded bytes are written once this many have gathered (and at the end
// of each part): few system calls, little memory.
constexpr std::size_t kFlushSize = 4 * 1024 * 1024;

} // namespace

TYEncBinaryDecoder::TYEncBinaryDecoder(cDecodeSetup setup, TYEncKernel kernel)
    : setup_(std::move(setup)), kernel_(kernel) {}

TYEncBinaryDecoder::~TYEncBinaryDecoder() = default;

bool TYEncBinaryDecoder::BeginPart(std::size_t k) {
    if (part_) {
        part_->Restart();
    } else {
        part_ = std::make_unique<TYEncDecoder>(kernel_);
    }
    partNumber_ = k;
    partCount_ = std::max(partCount_, k);
    return true;
}

bool TYEncBinaryDecoder::Line(std::string_view line) {
    part_->FeedLine(line);
    return part_->Pending().size() < kFlushSize || Flush();
}

// Writes the decoded bytes gathered so far at their offset. Bytes past the
// size the header announced are dropped: the part then fails its size
// check, and a hostile offset cannot grow the file without bound.
bool TYEncBinaryDecoder::Flush() {
    if (!header_ && part_->SeenBegin()) {
        header_ = part_->Header();
    }
    const auto pending = part_->Pending();
    if (pending.empty()) {
        return true;
    }
    const std::string forName = setup_.DecodeFolder + (header_ ? UUFileName(header_->Name) : "");
    if (!file_.IsOpen() && !file_.Open(setup_.DecodeFolder, forName, error_)) {
        return false;
    }
    int64_t offset = part_->PendingOffset();
    std::size_t size = pending.size();
    if (header_ && header_->Size >= 0) {
        const int64_t room = std::max<int64_t>(header_->Size - offset, 0);
        size = static_cast<std::size_t>(std::min<int64_t>(room, static_cast<int64_t>(size)));
    }
    if (size > 0 && !file_.WriteAt(offset, pending.data(), size, error_)) {
        return false;
    }
    part_->TakePending();
    return true;
}

bool TYEncBinaryDecoder::EndPart() {
    const TYEncDecoder::TStatus status = part_->Finish();
    if (!Flush()) {
        return false;
    }
    if (status == TYEncDecoder::TStatus::NotYEnc) {
        // Not a part of this binary at all: as good as missing.
        missing_.push_back(partNumber_);
        return true;
    }
    if (part_->Trailer().FileCrc && part_->Header().Part > 0) {
        fileCrc_ = part_->Trailer().FileCrc;
    }
    cPartDone done;
    done.Number = partNumber_;
    done.Status = status;
    done.Offset = std::max<int64_t>(part_->Header().PartBegin - 1, 0);
    done.Size = part_->DecodedSize();
    done.Crc = part_->DecodedCrc();
    done_.push_back(done);
    return true;
}

bool TYEncBinaryDecoder::PartMissing(std::size_t k) {
    partCount_ = std::max(partCount_, k);
    missing_.push_back(k);
    return true;
}

// Whether the parts, all fine on their own, add up to a file whose CRC is
// not the one posted. Only judged when they cover the file exactly.
bool TYEncBinaryDecoder::WholeFileCrcDiffers() const {
    if (!fileCrc_ || !header_ || header_->Size < 0) {
        return false;
    }
    std::vector<cPartDone> parts = done_;
    std::sort(parts.begin(), parts.end(),
              [](const cPartDone& a, const cPartDone& b) { return a.Offset < b.Offset; });
    uint32_t crc = 0;
    int64_t end = 0;
    for (const cPartDone& p : parts) {
        if (p.Offset != end) {
            return false;
        }
        crc = Crc32Combine(crc, p.Crc, p.Size);
        end += p.Size;
    }
    return end == header_->Size && crc != *fileCrc_;
}

std::vector<std::string> TYEncBinaryDecoder::Problems() const {
    std::vector<std::string> problems;
    if (!missing_.empty()) {
        problems.push_back(std::to_string(missing_.size()) + " of " + std::to_string(partCount_) +
                           " parts missing");
    }
    bool partsFine = missing_.empty();
    // Parts may have come in any order; the report goes by part number.
    std::vector<cPartDone> done = done_;
    std::sort(done.begin(), done.end(),
              [](const cPartDone& a, const cPartDone& b) { return a.Number < b.Number; });
    for (const cPartDone& p : done) {
        const std::string number = std::to_string(p.Number);
        switch (p.Status) {
        case TYEncDecoder::TStatus::Ok:
        case TYEncDecoder::TStatus::NotYEnc:
            continue;
        case TYEncDecoder::TStatus::CrcMismatch:
            problems.push_back("CRC error in part #" + number);
            break;
        case TYEncDecoder::TStatus::SizeMismatch:
            problems.push_back("Size error in part #" + number);
            break;
        case TYEncDecoder::TStatus::Truncated:
            problems.push_back("Part #" + number + " ends early");
            break;
        }
        partsFine = false;
    }
    if (partsFine && WholeFileCrcDiffers()) {
        problems.push_back("CRC error in the whole file");
    }
    return problems;
}

cBinaryDecodeResult TYEncBinaryDecoder::Finish() {
    cBinaryDecodeResult result;
    const std::string name = header_ ? UUFileName(header_->Name) : std::string();
    if (name.empty()) {
        file_.Discard();
        setup_.Status(Quoted(setup_.Subject) +
                          (header_ ? " names no usable file: " + Quoted(header_->Name)
                                   : " does not contain a valid yEnc binary!"),
                      true);
        return result;
    }
    const std::string postedPath = setup_.DecodeFolder + name;
    int64_t size = header_->Size;
    if (size < 0) {
        size = 0;
        for (const cPartDone& p : done_) {
            size = std::max(size, p.Offset + p.Size);
        }
    }
    // Missing ranges, also at the end, read as zeros.
    std::optional<std::string> path;
    if ((!file_.IsOpen() && !file_.Open(setup_.DecodeFolder, postedPath, error_)) ||
        !file_.Resize(size, error_) || !(path = file_.Commit(postedPath, error_))) {
        setup_.Status(error_, true);
        result.GiveUp = true;
        return result;
    }
    result.Path = *path;
    const std::vector<std::string> problems = Problems();
    if (problems.empty()) {
        setup_.Status(FileDecodedText(postedPath, *path), false);
        return result;
    }
    std::string text;
    for (const std::string& problem : problems) {
        text += (text.empty() ? "" : "; ") + problem;
    }
    if (const std::string note = TakenNameNote(postedPath, *path); !note.empty()) {
        text += "; " + note;
    }
    setup_.Status(text, true);
    result.Damaged = true;
    return result;
}
