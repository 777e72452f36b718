/*
 * Stands in for the real decoder until a line shows which one is needed, then passes every call on
 * to it. Lines are held back with their end offsets, and Choose begins the current part on the new
 * decoder and replays them. Resume, PartMissing and Finish can settle the decoder too, without a
 * replay. Once set, the choice stays for the rest of the binary.
 */
#include "download/TBinaryDecoderChoice.h"

#include "download/DownloadFolder.h"
#include "download/TUUBinaryDecoder.h"
#include "download/TYEncBinaryDecoder.h"
#include "download/Uucode.h"
#include "download/Yenc.h"
#include "util/SubjectAnalysis.h"

namespace {

// The first row whose Shows accepts a line wins, so a new format's test must not accept lines of
// the others.
struct cFormat {
    bool (*Shows)(std::string_view line);
    std::unique_ptr<IBinaryDecoder> (*Create)(const cDecodeSetup& setup);
};

// Tried on each line of the first article, in this order.
const cFormat kFormats[] = {
    {[](std::string_view line) { return IsYEncKeywordLine(line, "=ybegin"); },
     [](const cDecodeSetup& setup) -> std::unique_ptr<IBinaryDecoder> {
         return std::make_unique<TYEncBinaryDecoder>(setup);
     }},
    {[](std::string_view line) { return FindBeginLine(line).has_value(); },
     [](const cDecodeSetup& setup) -> std::unique_ptr<IBinaryDecoder> {
         return std::make_unique<TUUBinaryDecoder>(setup);
     }},
};

// What an article that shows no format is taken for.
std::unique_ptr<IBinaryDecoder> CreateFallback(const cDecodeSetup& setup) {
    return std::make_unique<TUUBinaryDecoder>(setup);
}

} // namespace

TBinaryDecoderChoice::TBinaryDecoderChoice(cDecodeSetup setup) : setup_(std::move(setup)) {}

TBinaryDecoderChoice::~TBinaryDecoderChoice() = default;

const std::string& TBinaryDecoderChoice::LastError() const {
    return chosen_ ? chosen_->LastError() : error_;
}

bool TBinaryDecoderChoice::Resume(const std::string& workFile,
                                  const std::vector<cPartPlace>& done) {
    // Refused once a part has begun, as lines may already be held or passed on.
    if (chosen_ || part_ != 0) {
        return false;
    }
    std::unique_ptr<IBinaryDecoder> decoder;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is tested;
    // "holiday/dnl4.uue" gives "dnl4.uue".
    if (IsScratchFileName(workFile.substr(workFile.rfind('/') + 1))) {
        decoder = std::make_unique<TUUBinaryDecoder>(setup_);
    } else {
        decoder = std::make_unique<TYEncBinaryDecoder>(setup_);
    }
    if (!decoder->Resume(workFile, done)) {
        error_ = decoder->LastError();
        return false;
    }
    // Set only on success, so after a failed resume the format can still be found from the lines.
    chosen_ = std::move(decoder);
    return true;
}

bool TBinaryDecoderChoice::BeginPart(std::size_t k) {
    part_ = k;
    return chosen_ ? chosen_->BeginPart(k) : true;
}

// Starts the chosen decoder on the part in progress and replays what was
// held back.
bool TBinaryDecoderChoice::Choose(std::unique_ptr<IBinaryDecoder> decoder) {
    chosen_ = std::move(decoder);
    if (!chosen_->BeginPart(part_)) {
        return false;
    }
    std::size_t start = 0;
    // Lines "ab" and "cde" are held as "abcde" with ends 2 and 5, which cuts them apart again
    // exactly; empty lines survive too.
    for (std::size_t end : ends_) {
        if (!chosen_->Line(std::string_view(held_).substr(start, end - start))) {
            return false;
        }
        start = end;
    }
    held_.clear();
    held_.shrink_to_fit();
    ends_.clear();
    return true;
}

bool TBinaryDecoderChoice::Line(std::string_view line) {
    if (chosen_) {
        return chosen_->Line(line);
    }
    for (const cFormat& format : kFormats) {
        if (format.Shows(line)) {
            // The line that shows the format is not in held_ yet, so it follows the replay.
            return Choose(format.Create(setup_)) && chosen_->Line(line);
        }
    }
    held_.append(line);
    ends_.push_back(held_.size());
    return true;
}

bool TBinaryDecoderChoice::EndPart() {
    // The choice falls at the end of the first article at the latest, so no more than one article
    // is held.
    if (!chosen_ && !Choose(CreateFallback(setup_))) {
        return false;
    }
    return chosen_->EndPart();
}

bool TBinaryDecoderChoice::PartMissing(std::size_t k) {
    if (!chosen_) {
        std::size_t open = 0;
        std::size_t slash = 0;
        // Only whether the marker is there matters; the two positions are not used.
        if (!FindYEncCounter(setup_.Subject, open, slash)) {
            return false;
        }
        chosen_ = std::make_unique<TYEncBinaryDecoder>(setup_);
    }
    return chosen_->PartMissing(k);
}

cBinaryDecodeResult TBinaryDecoderChoice::Finish() {
    if (!chosen_) {
        // Reached without a decoder when no part was ended or settled as missing; the fallback
        // then supplies the result.
        chosen_ = CreateFallback(setup_);
    }
    return chosen_->Finish();
}
