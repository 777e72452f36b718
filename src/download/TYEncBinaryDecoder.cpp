#include "download/TYEncBinaryDecoder.h"

#include "download/DownloadFolder.h"
#include "download/Uucode.h"
#include "util/CheckedArithmetic.h"
#include "util/Utils.h"

#include <algorithm>
#include <limits>

namespace {

// Decoded bytes are written once this many have gathered (and at the end
// of each part): few system calls, little memory.
constexpr std::size_t kFlushSize = 4 * 1024 * 1024;

constexpr int64_t kNoBound = std::numeric_limits<int64_t>::max();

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
    partWritten_ = 0;
    partPastEnd_ = false;
    return true;
}

bool TYEncBinaryDecoder::Line(std::string_view line) {
    part_->FeedLine(line);
    return part_->Pending().size() < kFlushSize || Flush();
}

std::size_t TYEncBinaryDecoder::PartsOfBinary() const {
    return std::max(setup_.PartCount, partCount_);
}

std::optional<int64_t> TYEncBinaryDecoder::FreeBytes() const {
    return setup_.FreeBytes ? setup_.FreeBytes() : FreeBytesInFolder(setup_.DecodeFolder);
}

void TYEncBinaryDecoder::Refuse(const std::string& why) {
    refusal_ = "Refused " + Quoted(UUFileName(header_->Name)) + ": " + why;
}

// Before the first byte is written: whether the size the header declares
// is one the binary's parts can fill and the folder can hold. Sets the end
// no write may pass: that size, or without one the same bounds.
bool TYEncBinaryDecoder::AcceptSize() {
    sizeAccepted_ = true;
    const int64_t parts = static_cast<int64_t>(PartsOfBinary());
    const int64_t partsCanFill = hz::CheckedMul(parts, kLargestPartBytes).value_or(kNoBound);
    const int64_t free = FreeBytes().value_or(kNoBound);
    const int64_t declared = header_->Size;
    if (declared < 0) {
        end_ = std::min(partsCanFill, free);
        return true;
    }
    end_ = declared;
    if (declared > partsCanFill) {
        Refuse("its size of " + FormatSize(declared) + " is more than its " +
               std::to_string(parts) + " parts can hold");
    } else if (declared > free) {
        Refuse("its size of " + FormatSize(declared) + " is more than the " + FormatSize(free) +
               " free in the download folder");
    }
    return refusal_.empty();
}

// Writes the decoded bytes gathered so far at their offset. Bytes at or
// past the file's end are dropped and mark the part: a hostile offset
// cannot grow the file. Once the file is refused nothing is written.
bool TYEncBinaryDecoder::Flush() {
    if (!header_ && part_->SeenBegin()) {
        header_ = part_->Header();
    }
    const auto pending = part_->Pending();
    if (pending.empty()) {
        return true;
    }
    if (refusal_.empty() && !file_.IsOpen() && AcceptSize()) {
        const std::string forName = setup_.DecodeFolder + UUFileName(header_->Name);
        if (!file_.Open(setup_.DecodeFolder, forName, error_)) {
            return false;
        }
        if (setup_.WorkFileOpened) {
            setup_.WorkFileOpened(file_.WorkPath());
        }
    }
    // A reopened file's end comes from the first header after the resume.
    if (resumed_ && !sizeAccepted_ && header_ && refusal_.empty() && !AcceptSize()) {
        file_.Discard();
    }
    if (file_.IsOpen()) {
        const int64_t offset = part_->PendingOffset();
        const int64_t room = std::max<int64_t>(hz::CheckedSub(end_, offset).value_or(0), 0);
        const std::size_t size =
            static_cast<std::size_t>(std::min<int64_t>(room, static_cast<int64_t>(pending.size())));
        partPastEnd_ = partPastEnd_ || size < pending.size();
        if (size > 0 && !file_.WriteAt(offset, pending.data(), size, error_)) {
            return false;
        }
        partWritten_ += static_cast<int64_t>(size);
        if (size > 0 && setup_.Observer) {
            const uint32_t crc = setup_.Observer->Written(offset, pending.first(size));
            if (size == pending.size()) {
                part_->TakePending(crc);
                return true;
            }
        }
    }
    part_->TakePending();
    return true;
}

bool TYEncBinaryDecoder::EndPart() {
    // Written before the article is judged, so that an observer's CRC of
    // the bytes serves for the judgement too.
    if (!Flush()) {
        return false;
    }
    const TYEncDecoder::TStatus status = part_->Finish();
    if (!Flush()) {
        return false;
    }
    if (status == TYEncDecoder::TStatus::NotYEnc) {
        // Not a part of this binary at all: as good as missing.
        missing_.push_back(partNumber_);
        return true;
    }
    const cYEncHeader& header = part_->Header();
    if (const std::optional<uint32_t> crc = part_->Trailer().FileCrc; crc && header.Part > 0) {
        fileCrcsDisagree_ = fileCrcsDisagree_ || (fileCrc_ && *fileCrc_ != *crc);
        fileCrc_ = crc;
    }
    cPartDone done;
    done.Status = status;
    done.Piece.Part = partNumber_;
    done.Piece.Claimed = header.Part;
    done.Piece.Offset = part_->PartOffset();
    done.Piece.Written = partWritten_;
    done.Piece.PastEnd = partPastEnd_;
    done.Piece.Sound = status == TYEncDecoder::TStatus::Ok;
    done.Piece.Crc = part_->DecodedCrc();
    done_.push_back(done);
    largestPart_ = std::max(largestPart_, part_->DecodedSize());
    return true;
}

std::optional<cPartPlace> TYEncBinaryDecoder::LastPartPlace() const {
    if (done_.empty() || !file_.IsOpen()) {
        return std::nullopt;
    }
    const cPartDone& last = done_.back();
    if (last.Piece.Part != partNumber_ || !last.Piece.Sound || last.Piece.PastEnd ||
        last.Piece.Written != part_->DecodedSize()) {
        return std::nullopt;
    }
    cPartPlace place;
    place.WorkFile = file_.WorkPath();
    place.Part = last.Piece.Part;
    place.Offset = last.Piece.Offset;
    place.Length = last.Piece.Written;
    place.Crc = last.Piece.Crc;
    return place;
}

// Only sound parts are recorded (LastPartPlace), so each comes back as one.
bool TYEncBinaryDecoder::Resume(const std::string& workFile, const std::vector<cPartPlace>& done) {
    if (!done_.empty() || file_.IsOpen() || done.empty()) {
        return false;
    }
    if (!file_.Reopen(workFile, Quoted(setup_.Subject), error_)) {
        return false;
    }
    resumed_ = true;
    for (const cPartPlace& place : done) {
        cPartDone part;
        part.Piece.Part = place.Part;
        part.Piece.Claimed = 0; // not kept: no claim to compare
        part.Piece.Offset = place.Offset;
        part.Piece.Written = place.Length;
        part.Piece.Sound = true;
        part.Piece.Crc = place.Crc;
        done_.push_back(part);
        partCount_ = std::max(partCount_, place.Part);
        largestPart_ = std::max(largestPart_, place.Length);
    }
    return true;
}

void TYEncBinaryDecoder::KeepWorkFile() {
    file_.Keep();
}

bool TYEncBinaryDecoder::PartMissing(std::size_t k) {
    partCount_ = std::max(partCount_, k);
    missing_.push_back(k);
    return true;
}

// The declared size, or without one the end of the last byte written.
int64_t TYEncBinaryDecoder::FileSize() const {
    if (header_->Size >= 0) {
        return header_->Size;
    }
    int64_t size = 0;
    for (const cPartDone& p : done_) {
        size = std::max(size, p.Piece.Offset + p.Piece.Written); // within end_
    }
    return size;
}

std::vector<std::string> TYEncBinaryDecoder::Problems(int64_t fileSize) const {
    std::vector<std::string> problems;
    if (!missing_.empty()) {
        problems.push_back(std::to_string(missing_.size()) + " of " + std::to_string(partCount_) +
                           " parts missing");
    }
    // Parts may have come in any order; the report goes by part number.
    std::vector<cPartDone> done = done_;
    std::sort(done.begin(), done.end(),
              [](const cPartDone& a, const cPartDone& b) { return a.Piece.Part < b.Piece.Part; });
    std::vector<cYEncPiece> pieces;
    for (const cPartDone& p : done) {
        pieces.push_back(p.Piece);
        const std::string number = std::to_string(p.Piece.Part);
        switch (p.Status) {
        case TYEncDecoder::TStatus::Ok:
        case TYEncDecoder::TStatus::NotYEnc:
            break;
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
    }
    cYEncFileClaims claims;
    claims.Size = fileSize;
    claims.Crc = fileCrc_;
    claims.CrcsDisagree = fileCrcsDisagree_;
    claims.PartsMissing = !missing_.empty();
    for (std::string& problem : YEncCoverageProblems(std::move(pieces), claims)) {
        problems.push_back(std::move(problem));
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
    if (refusal_.empty() && !file_.IsOpen() && AcceptSize() &&
        !file_.Open(setup_.DecodeFolder, setup_.DecodeFolder + name, error_)) {
        setup_.Status(error_, true);
        result.GiveUp = true;
        return result;
    }
    // Every part is in: the size must be one they could fill. Honest parts
    // are all as large as the first but the last.
    const int64_t size = FileSize();
    const int64_t parts = static_cast<int64_t>(PartsOfBinary());
    if (refusal_.empty() && size > hz::CheckedMul(parts, largestPart_).value_or(kNoBound)) {
        Refuse("its size of " + FormatSize(size) + " is more than its " + std::to_string(parts) +
               " parts can hold");
    }
    if (!refusal_.empty()) {
        file_.Discard();
        setup_.Status(refusal_, true);
        return result;
    }
    // Missing ranges, also at the end, read as zeros.
    const std::string postedPath = setup_.DecodeFolder + name;
    std::optional<std::string> path;
    if (!file_.Resize(size, error_) || !(path = file_.Commit(postedPath, error_))) {
        setup_.Status(error_, true);
        result.GiveUp = true;
        return result;
    }
    result.Path = *path;
    const std::vector<std::string> problems = Problems(size);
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
