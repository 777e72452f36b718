/*
 * Decodes uuencoded text one line at a time, with the phase left by earlier lines deciding how
 * Feed treats the next.
 */
#include "download/TUUDecoder.h"

#include "download/Uucode.h"

std::size_t TUUDecoder::Feed(std::string_view line, unsigned char* out) {
    switch (phase_) {
    case TPhase::SeekingBegin:
        if (auto name = FindBeginLine(line)) {
            fileName_ = UUFileName(*name);
            phase_ = fileName_.empty() ? TPhase::Done : TPhase::FirstLine;
        }
        return 0;
    case TPhase::FirstLine:
        // Moving on before decoding means the end test applies only from the second data line.
        phase_ = TPhase::Data;
        return UUDecodeLine(line, out);
    case TPhase::Data:
        if (line == "end" || line == "`") {
            phase_ = TPhase::Done;
            return 0;
        }
        return UUDecodeLine(line, out);
    case TPhase::Done:
        break;
    }
    return 0;
}
