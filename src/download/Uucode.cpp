/*
 * Recognises a begin line, turns its name into a plain file name, and decodes data lines into
 * bytes. One table built at compile time gives the value of a character to both the public lookup
 * and the plain decoder. A data line goes to the SIMD kernel when it is full and long enough; if
 * the kernel declines, or the line is shorter, the plain loop does the work.
 */
#include "download/Uucode.h"

#include "download/DownloadFolder.h"
#include "download/UucodeKernels.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr std::array<uint8_t, 256> MakeValueTable() {
    std::array<uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        // The backtick is 96, just past the range below, so it needs its own test. In that range
        // "A" (65) gives 33 and "_" (95) gives 63.
        if (c == '`') {
            table[c] = 0;
        } else if (c >= 32 && c <= 95) {
            table[c] = static_cast<uint8_t>(c - 32);
        } else {
            table[c] = 255;
        }
    }
    return table;
}

constexpr std::array<uint8_t, 256> kValue = MakeValueTable();

// The six bits a character contributes: an invalid character's 255 gives
// all six set.
inline uint32_t Bits(unsigned char c) {
    return kValue[c] & 0x3F;
}

// Control characters count as blanks too, so a stray CR or TAB is trimmed. The cast keeps bytes
// from 0x80 up, as in UTF-8 names, from comparing as negative and being trimmed as well.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

uint8_t UUCharValue(char c) {
    return kValue[static_cast<unsigned char>(c)];
}

// The returned view points into line and is valid only as long as that text. An empty view still
// means a begin line, unlike nullopt.
std::optional<std::string_view> FindBeginLine(std::string_view line) {
    static constexpr std::string_view kBegin = "begin ";
    if (line.size() < kBegin.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kBegin.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != kBegin[i]) {
            return std::nullopt;
        }
    }
    std::string_view rest = line.substr(kBegin.size());
    std::size_t space = rest.find(' ');
    if (space == std::string_view::npos) {
        return std::string_view{};
    }
    rest.remove_prefix(space);
    while (!rest.empty() && IsBlank(rest.front())) {
        rest.remove_prefix(1);
    }
    while (!rest.empty() && IsBlank(rest.back())) {
        rest.remove_suffix(1);
    }
    return rest;
}

std::string UUFileName(std::string_view beginName) {
    std::size_t cut = beginName.find_last_of("\\/:");
    if (cut != std::string_view::npos) {
        beginName.remove_prefix(cut + 1);
    }
    // A name ending in a separator, such as "docs/", is empty by now and is refused here.
    if (beginName.empty() || beginName == "." || beginName == ".." ||
        beginName.find('\0') != std::string_view::npos) {
        return {};
    }
    // A control character in a file name would reach every listing and
    // terminal that shows it (an escape sequence, a line break).
    std::string name(beginName);
    for (char& c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '_';
        }
    }
    return AvoidWorkFileName(std::move(name));
}

std::size_t UUDecodeLine(std::string_view line, unsigned char* out) {
    // Nearly every line is a full one: 16 characters at a time.
    if (line.size() >= kUUMaxLineChars + 1 && UUCharValue(line[0]) >= kUUMaxLineBytes &&
        UUDecodeFullLineSimd(reinterpret_cast<const unsigned char*>(line.data()) + 1, out)) {
        return kUUMaxLineBytes;
    }
    return UUDecodeLinePlain(line, out);
}

std::size_t UUDecodeLinePlain(std::string_view line, unsigned char* out) {
    if (line.empty()) {
        return 0;
    }
    const std::size_t count = std::min<std::size_t>(UUCharValue(line[0]), kUUMaxLineBytes);
    const std::size_t available = std::min(line.size() - 1, kUUMaxLineChars);
    const std::size_t chars = count == kUUMaxLineBytes ? kUUMaxLineChars : line.size() - 1;
    const std::size_t used = std::min(chars, available);
    const auto* s = reinterpret_cast<const unsigned char*>(line.data()) + 1;

    std::size_t produced = 0;
    std::size_t i = 0;
    // Four characters make three bytes: "#0V%T" has count 3 and values 16, 54, 5 and 52, which
    // join to 0x436174, or "Cat". With at most 60 characters used, this writes no more than 45
    // bytes.
    for (; i + 4 <= used; i += 4) {
        const uint32_t v =
            Bits(s[i]) << 18 | Bits(s[i + 1]) << 12 | Bits(s[i + 2]) << 6 | Bits(s[i + 3]);
        out[produced] = static_cast<unsigned char>(v >> 16);
        out[produced + 1] = static_cast<unsigned char>(v >> 8);
        out[produced + 2] = static_cast<unsigned char>(v);
        produced += 3;
    }
    if (i < used) {
        // A group cut short: the missing characters add zero bits.
        uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            v = v << 6 | (i + k < used ? Bits(s[i + k]) : 0);
        }
        out[produced] = static_cast<unsigned char>(v >> 16);
        out[produced + 1] = static_cast<unsigned char>(v >> 8);
        out[produced + 2] = static_cast<unsigned char>(v);
        produced += 3;
    }
    // A line that lost its trailing spaces still gives its full count, since a space is worth 0:
    // "M" alone becomes 45 zero bytes.
    if (produced < count) {
        std::memset(out + produced, 0, count - produced);
    }
    return count;
}
