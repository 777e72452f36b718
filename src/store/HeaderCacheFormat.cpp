/*
 * Encodes and decodes the pieces of the header cache: a checksum, fixed-width and variable-length
 * integers, dates, the file's header, and subjects split into a template and a part number. The
 * Put functions append to a string; GetLongVarint and GetDate move the caller's pointer on and
 * return false when the bytes run out or make no sense. Dates and subjects take their short form
 * only after a trial decoding has given back the exact original, and are kept whole otherwise.
 */
#include "store/HeaderCacheFormat.h"

#include "util/CheckedArithmetic.h"
#include "util/SubjectAnalysis.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

namespace HeaderCacheFormat {

uint64_t Checksum(const char* data, size_t size) {
    // Eight bytes a step: the whole file is checked at every load.
    uint64_t hash = 0x9e3779b97f4a7c15ULL ^ size;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word = 0;
        // memcpy reads at any alignment. The word has the machine's byte order, so the sum depends
        // on that order too.
        std::memcpy(&word, data + i, 8);
        hash = (hash ^ word) * 0xff51afd7ed558ccdULL;
        hash ^= hash >> 29;
    }
    // The last 0 to 7 bytes go into a word filled up with zeros. Since size is part of the
    // starting value, data that differs only in zero bytes at its end does not start alike.
    uint64_t tail = 0;
    std::memcpy(&tail, data + i, size - i);
    hash = (hash ^ tail) * 0xc4ceb9fe1a85ec53ULL;
    return hash ^ (hash >> 32);
}

// The bytes are in the machine's own order, which GetU32 expects.
void PutU32(std::string& out, uint32_t value) {
    char bytes[4];
    std::memcpy(bytes, &value, 4);
    out.append(bytes, 4);
}

void PutI64(std::string& out, int64_t value) {
    char bytes[8];
    std::memcpy(bytes, &value, 8);
    out.append(bytes, 8);
}

// No end is passed: the caller makes sure that four bytes are there.
uint32_t GetU32(const char* at) {
    uint32_t value = 0;
    std::memcpy(&value, at, 4);
    return value;
}

int64_t GetI64(const char* at) {
    int64_t value = 0;
    std::memcpy(&value, at, 8);
    return value;
}

// Seven bits a byte, lowest first, the top bit set on all but the last: 300 becomes 0xAC 0x02, and
// 0 still takes one byte.
void PutVarint(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

// Reads ten bytes at most, for shifts 0 to 63. False when the input ends, or the tenth byte still
// announces another; p has moved on even then.
bool GetLongVarint(const char*& p, const char* end, uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 64 && p < end; shift += 7) {
        const auto byte = static_cast<uint8_t>(*p++);
        value |= uint64_t{byte & 0x7fu} << shift;
        if (byte < 0x80) {
            return true;
        }
    }
    return false;
}

namespace {

constexpr int64_t kMSecsPerDay = 86400000;
// The form of a stored date, held in the low two bits of its code with the count above them.
// GetDate refuses the fourth value, 3.
constexpr uint64_t kSeconds = 0;
constexpr uint64_t kMSecs = 1;
constexpr uint64_t kRaw = 2;

// Dates are days since the base date with the time of day as a fraction;
// as milliseconds they are whole numbers for every date a server sends.
bool ToMSecs(TDateTime value, int64_t& msecs) {
    // Written with a negation so that NaN is refused too. The upper limit of 1e7 days is 8.64e14
    // milliseconds, far inside 64 bits.
    if (!(value >= 0) || value > 1e7) {
        return false;
    }
    const double days = std::floor(value);
    msecs = static_cast<int64_t>(days) * kMSecsPerDay +
            std::llround((value - days) * static_cast<double>(kMSecsPerDay));
    return true;
}

TDateTime FromMSecs(int64_t msecs) {
    const int64_t days = msecs / kMSecsPerDay;
    return static_cast<double>(days) +
           static_cast<double>(msecs % kMSecsPerDay) / static_cast<double>(kMSecsPerDay);
}

} // namespace

// Whole seconds, the fraction dropped: 1.5 days give 129600. A date that ToMSecs refuses gives 0.
int64_t DateSeconds(TDateTime value) {
    int64_t msecs = 0;
    return ToMSecs(value, msecs) ? msecs / 1000 : 0;
}

void PutDate(std::string& out, TDateTime value, int64_t dateBase) {
    int64_t msecs = 0;
    // The bits are compared, not the values: -0.0 equals 0 but would come back without its sign,
    // so it is stored raw.
    if (ToMSecs(value, msecs) &&
        std::bit_cast<uint64_t>(FromMSecs(msecs)) == std::bit_cast<uint64_t>(value)) {
        if (msecs % 1000 == 0) {
            // dateBase is in seconds. A date at second 1005 with base 1000 has the difference 5,
            // zigzag 10, and code 40, which is a single byte.
            PutVarint(out, ZigZag(msecs / 1000 - dateBase) << 2 | kSeconds);
        } else {
            PutVarint(out, ZigZag(msecs - dateBase * 1000) << 2 | kMSecs);
        }
        return;
    }
    PutVarint(out, kRaw);
    char bytes[8];
    std::memcpy(bytes, &value, 8);
    out.append(bytes, 8);
}

bool GetDate(const char*& p, const char* end, int64_t dateBase, TDateTime& value) {
    uint64_t code = 0;
    if (!GetVarint(p, end, code)) {
        return false;
    }
    // The counts are the file's: a sum or product past 64 bits is damage.
    const int64_t counted = UnZigZag(code >> 2);
    std::optional<int64_t> msecs;
    switch (code & 3) {
    case kSeconds:
        if (const auto seconds = hz::CheckedAdd(counted, dateBase)) {
            msecs = hz::CheckedMul<int64_t>(*seconds, 1000);
        }
        break;
    case kMSecs:
        if (const auto base = hz::CheckedMul<int64_t>(dateBase, 1000)) {
            msecs = hz::CheckedAdd(counted, *base);
        }
        break;
    case kRaw:
        // The raw form needs the eight bytes of the double after its code.
        if (end - p < 8) {
            return false;
        }
        std::memcpy(&value, p, 8);
        p += 8;
        return true;
    default:
        return false;
    }
    if (!msecs) {
        return false;
    }
    value = FromMSecs(*msecs);
    return true;
}

std::string FileHeader(int64_t low, int64_t high) {
    std::string header(kMagic, sizeof kMagic);
    PutU32(header, kVersion);
    // Holds the place of the checksum, which is filled in below. Its offset of 12 rests on a
    // kMagic of eight bytes and the version's four.
    PutU32(header, 0);
    PutI64(header, low);
    PutI64(header, high);
    // The sum leaves out its own four bytes, so whoever verifies it has to leave them out as well.
    std::string checked = header.substr(0, 12) + header.substr(16);
    const auto sum = static_cast<uint32_t>(Checksum(checked.data(), checked.size()));
    std::memcpy(header.data() + 12, &sum, 4);
    return header;
}

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string PartDigits(int32_t partNo, uint8_t digits) {
    std::string text = std::to_string(partNo);
    // digits is a least width: part 7 with 2 digits gives "07", while part 123 stays "123".
    if (text.size() < digits) {
        text.insert(0, digits - text.size(), '0');
    }
    return text;
}

} // namespace

// Puts the number in place of the two characters "%d": "x (%d/10)" with numberAt 3, part 7 and 2
// digits gives "x (07/10)". numberAt must lie within templ, with both characters there.
std::string JoinSubject(std::string_view templ, uint32_t numberAt, int32_t partNo, uint8_t digits) {
    std::string subject;
    subject.reserve(templ.size() + digits);
    subject.append(templ.substr(0, numberAt));
    subject.append(PartDigits(partNo, digits));
    subject.append(templ.substr(numberAt + 2));
    return subject;
}

cSubjectSplit SplitSubject(std::string_view subject) {
    cSubjectSplit split;
    int32_t partNo = 0;
    int32_t partCount = 0;
    std::string templ;
    // The assembly reads "%20" as a space and decodes encoded words: such
    // subjects keep their text, as the server sent it.
    if (SubjectNeedsReading(subject) || !IsSubjectBinary(subject, partNo, partCount, templ)) {
        split.Text = subject;
        return split;
    }
    size_t numberAt = 0;
    size_t digits = 0;
    size_t open = 0;
    size_t slash = 0;
    if (FindYEncCounter(subject, open, slash)) {
        numberAt = open + 1;
        digits = slash - numberAt;
    } else {
        slash = subject.find('/');
        // Counts the digits leftwards from the slash, at most to the subject's start. In "a 05/12"
        // the slash is at 4, digits becomes 2 and numberAt 2.
        while (digits < slash && IsDigit(subject[slash - digits - 1])) {
            ++digits;
        }
        numberAt = slash - digits;
    }
    // The split is kept only if joining it again gives the subject byte for byte. The first tests
    // guard the later ones: digits has to fit a uint8_t, and "%d" has to lie inside templ before
    // it is compared and replaced.
    const bool exact = digits > 0 && digits <= 255 && numberAt + 2 <= templ.size() &&
                       templ.compare(numberAt, 2, "%d") == 0 &&
                       JoinSubject(templ, static_cast<uint32_t>(numberAt), partNo,
                                   static_cast<uint8_t>(digits)) == subject;
    if (!exact) {
        split.Text = subject;
        return split;
    }
    split.Kind = kSubjectTemplate;
    split.Text = std::move(templ);
    split.PartCount = partCount;
    split.NumberAt = static_cast<uint32_t>(numberAt);
    split.PartNo = partNo;
    split.Digits = static_cast<uint8_t>(digits);
    return split;
}

} // namespace HeaderCacheFormat
