#include "download/TYEncDecoder.h"

#include "download/Crc32.h"
#include "util/CheckedArithmetic.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace {

// The header's sizes let the buffer be set up once, up to this much; a
// post claiming more grows it as its data really comes.
constexpr int64_t kLargestReserve = int64_t{256} << 20;

// No file is 2^62 bytes long: a part said to begin further on begins
// there, so that the positions of its bytes never overflow. Its bytes land
// past any real file's end and are dropped there.
constexpr int64_t kLargestPosition = int64_t{1} << 62;

// Left uninitialised: pages of a generous reserve cost nothing until
// written. A large buffer asks for huge pages: writing 100 MB into fresh
// 4 KiB pages costs more page faults than decoding costs.
TYEncDecoder::TBuffer AllocateBuffer(std::size_t capacity) {
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    if (capacity < 2 * kHugePage) {
        return TYEncDecoder::TBuffer(static_cast<unsigned char*>(std::malloc(capacity)));
    }
    capacity = (capacity + kHugePage - 1) / kHugePage * kHugePage;
    auto* memory = static_cast<unsigned char*>(std::aligned_alloc(kHugePage, capacity));
#ifdef MADV_HUGEPAGE
    if (memory) {
        ::madvise(memory, capacity, MADV_HUGEPAGE);
    }
#endif
    return TYEncDecoder::TBuffer(memory);
}

} // namespace

TYEncDecoder::TYEncDecoder(TYEncKernel kernel)
    : kernel_(YEncKernelAvailable(kernel) ? kernel : TYEncKernel::Plain) {}

TYEncDecoder::~TYEncDecoder() = default;

void TYEncDecoder::Restart() {
    phase_ = TPhase::SeekingBegin;
    header_ = {};
    trailer_ = {};
    escaped_ = false;
    pending_ = 0;
    crcDone_ = 0;
    partOffset_ = 0;
    pendingOffset_ = 0;
    decoded_ = 0;
    crc_ = 0;
    partial_.clear();
    skipLF_ = false;
}

void TYEncDecoder::FeedLine(std::string_view line) {
    if (phase_ == TPhase::Done) {
        return;
    }
    // "=y" never starts a data line: an encoder escapes no "y".
    if (line.size() >= 2 && line[0] == '=' && line[1] == 'y') {
        KeywordLine(line);
        return;
    }
    if (phase_ == TPhase::SeekingBegin) {
        return;
    }
    phase_ = TPhase::Data;
    Reserve(line.size());
    const std::size_t written = YEncDecodeLine(kernel_, line, buffer_.get() + pending_, escaped_);
    pending_ += written;
    decoded_ += static_cast<int64_t>(written);
}

void TYEncDecoder::KeywordLine(std::string_view line) {
    escaped_ = false; // an "=" at the end of the line before was cut off
    if (IsYEncKeywordLine(line, "=ybegin")) {
        if (phase_ != TPhase::SeekingBegin) {
            return; // a second header inside the data: ignored
        }
        header_.Line = YEncNumberField(line, "line").value_or(0);
        header_.Size = YEncNumberField(line, "size").value_or(-1);
        header_.Part = static_cast<int32_t>(
            std::min<int64_t>(YEncNumberField(line, "part").value_or(0), INT32_MAX));
        header_.Total = static_cast<int32_t>(
            std::min<int64_t>(YEncNumberField(line, "total").value_or(0), INT32_MAX));
        header_.Name = std::string(YEncField(line, "name").value_or(""));
        phase_ = header_.Part > 0 ? TPhase::PartLine : TPhase::Data;
        if (phase_ == TPhase::Data && header_.Size > 0) {
            Reserve(static_cast<std::size_t>(std::min(header_.Size, kLargestReserve)));
        }
    } else if (IsYEncKeywordLine(line, "=ypart")) {
        if (phase_ != TPhase::PartLine) {
            return;
        }
        // The numbers stay as posted; what is computed from them is checked,
        // and a part whose range makes no sense is judged by its size.
        header_.PartBegin = YEncNumberField(line, "begin").value_or(0);
        header_.PartEnd = YEncNumberField(line, "end").value_or(0);
        if (header_.PartBegin > 0) {
            partOffset_ =
                std::min(*hz::CheckedSub<int64_t>(header_.PartBegin, 1), kLargestPosition);
            pendingOffset_ = partOffset_;
            if (const std::optional<int64_t> size = PartRangeSize()) {
                Reserve(static_cast<std::size_t>(std::min(*size, kLargestReserve)));
            }
        }
        phase_ = TPhase::Data;
    } else if (IsYEncKeywordLine(line, "=yend")) {
        if (phase_ == TPhase::SeekingBegin) {
            return;
        }
        trailer_.Size = YEncNumberField(line, "size").value_or(-1);
        trailer_.PartCrc = YEncCrcField(line, "pcrc32");
        trailer_.FileCrc = YEncCrcField(line, "crc32");
        phase_ = TPhase::Done;
    }
}

void TYEncDecoder::FeedText(std::string_view text) {
    std::size_t at = 0;
    if (skipLF_ && !text.empty()) {
        skipLF_ = false;
        if (text[0] == '\n') {
            at = 1;
        }
    }
    while (at < text.size()) {
        const char* start = text.data() + at;
        const std::size_t left = text.size() - at;
        const void* lf = std::memchr(start, '\n', left);
        const void* cr = std::memchr(start, '\r', lf ? static_cast<const char*>(lf) - start : left);
        const char* eol = static_cast<const char*>(cr ? cr : lf);
        if (!eol) {
            partial_.append(start, left);
            return;
        }
        const std::string_view piece(start, static_cast<std::size_t>(eol - start));
        if (partial_.empty()) {
            FeedLine(piece);
        } else {
            partial_.append(piece);
            FeedLine(partial_);
            partial_.clear();
        }
        at = static_cast<std::size_t>(eol - text.data()) + 1;
        if (*eol == '\r') {
            if (at == text.size()) {
                skipLF_ = true;
            } else if (text[at] == '\n') {
                ++at;
            }
        }
    }
}

void TYEncDecoder::Reserve(std::size_t more) {
    if (pending_ + more <= capacity_) {
        return;
    }
    std::size_t capacity = std::max<std::size_t>(capacity_ * 2, 64 * 1024);
    while (capacity < pending_ + more) {
        capacity *= 2;
    }
    TBuffer bigger = AllocateBuffer(capacity);
    if (!bigger) {
        throw std::bad_alloc();
    }
    if (pending_ > 0) {
        std::memcpy(bigger.get(), buffer_.get(), pending_);
    }
    buffer_ = std::move(bigger);
    capacity_ = capacity;
}

std::span<const unsigned char> TYEncDecoder::Pending() const {
    return {buffer_.get(), pending_};
}

void TYEncDecoder::CrcPending() {
    crc_ = Crc32(crc_, buffer_.get() + crcDone_, pending_ - crcDone_);
    crcDone_ = pending_;
}

std::optional<int64_t> TYEncDecoder::PartRangeSize() const {
    if (header_.PartBegin <= 0) {
        return std::nullopt;
    }
    return hz::CheckedRangeCount(header_.PartBegin, header_.PartEnd);
}

void TYEncDecoder::TakePending() {
    CrcPending();
    // Never more than kLargestPosition plus the bytes fed: no overflow.
    pendingOffset_ += static_cast<int64_t>(pending_);
    pending_ = 0;
    crcDone_ = 0;
}

void TYEncDecoder::TakePending(uint32_t crcOfPending) {
    if (crcDone_ == 0) {
        crc_ = Crc32Combine(crc_, crcOfPending, static_cast<int64_t>(pending_));
        crcDone_ = pending_;
    }
    TakePending();
}

TYEncDecoder::TStatus TYEncDecoder::Finish() {
    if (!partial_.empty()) {
        const std::string last = std::move(partial_);
        partial_.clear();
        FeedLine(last);
    }
    skipLF_ = false;
    CrcPending();
    if (phase_ == TPhase::SeekingBegin) {
        return TStatus::NotYEnc;
    }
    if (phase_ != TPhase::Done) {
        return TStatus::Truncated;
    }
    // The size this article should hold: its =ypart range, or the whole
    // file for a single part; =yend's size must agree.
    const int64_t expected = PartRangeSize().value_or(header_.Size);
    if ((expected >= 0 && decoded_ != expected) ||
        (trailer_.Size >= 0 && decoded_ != trailer_.Size)) {
        return TStatus::SizeMismatch;
    }
    const std::optional<uint32_t> crc =
        trailer_.PartCrc ? trailer_.PartCrc : (header_.Part == 0 ? trailer_.FileCrc : std::nullopt);
    if (crc && *crc != crc_) {
        return TStatus::CrcMismatch;
    }
    return TStatus::Ok;
}

const char* TYEncDecoder::StatusText(TStatus status) {
    switch (status) {
    case TStatus::Ok:
        return "ok";
    case TStatus::CrcMismatch:
        return "CRC mismatch";
    case TStatus::SizeMismatch:
        return "size mismatch";
    case TStatus::Truncated:
        return "truncated (no =yend)";
    case TStatus::NotYEnc:
        return "not yEnc";
    }
    return "?";
}
