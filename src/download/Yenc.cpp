/*
 * Picks a decoding kernel, decodes data lines with it, and reads the key=value fields of keyword
 * lines. A data line first settles an escape left open by the line before, then runs on the
 * requested kernel or the next slower one that can run here. The number and CRC readers both take
 * their text from the general field search and refuse the whole value if one character does not
 * fit.
 */
#include "download/Yenc.h"

#include "download/YencKernels.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

bool YEncKernelAvailable(TYEncKernel kernel) {
    switch (kernel) {
    case TYEncKernel::Plain:
        return true;
    case TYEncKernel::Sse2:
        return YEncSse2Built();
    case TYEncKernel::Avx2:
        // Both tests are needed: the code may be built in while the processor lacks the
        // instructions.
        return YEncAvx2Built() && YEncProcessorHasAvx2();
    }
    return false;
}

TYEncKernel YEncBestKernel() {
    // The static is initialised on the first call, once even with several threads, so later calls
    // skip the checks.
    static const TYEncKernel best = [] {
        if (YEncKernelAvailable(TYEncKernel::Avx2)) {
            return TYEncKernel::Avx2;
        }
        if (YEncKernelAvailable(TYEncKernel::Sse2)) {
            return TYEncKernel::Sse2;
        }
        return TYEncKernel::Plain;
    }();
    return best;
}

const char* YEncKernelName(TYEncKernel kernel) {
    switch (kernel) {
    case TYEncKernel::Plain:
        return "plain";
    case TYEncKernel::Sse2:
        return "SSE2";
    case TYEncKernel::Avx2:
        return "AVX2";
    }
    return "?";
}

std::size_t YEncDecodeLine(TYEncKernel kernel, std::string_view line, unsigned char* out,
                           bool& escaped) {
    const auto* in = reinterpret_cast<const unsigned char*>(line.data());
    std::size_t size = line.size();
    std::size_t written = 0;
    // The kernels set escaped but never clear it, so it is cleared here once the character is
    // used: "}" (125) gives 19. An empty line leaves it set for the line after.
    if (escaped && size > 0) {
        out[written++] = static_cast<unsigned char>(in[0] - 106);
        ++in;
        --size;
        escaped = false;
    }
    // A kernel that cannot run falls through to the next slower one, so a caller may ask for any
    // of them.
    switch (kernel) {
    case TYEncKernel::Avx2:
        if (YEncKernelAvailable(TYEncKernel::Avx2)) {
            return written + YEncDecodeAvx2(in, size, out + written, escaped);
        }
        [[fallthrough]];
    case TYEncKernel::Sse2:
        if (YEncSse2Built()) {
            return written + YEncDecodeSse2(in, size, out + written, escaped);
        }
        [[fallthrough]];
    case TYEncKernel::Plain:
        break;
    }
    return written + YEncDecodePlain(in, size, out + written, escaped);
}

// The match is case-sensitive and covers the whole word: "=ybegin2" is not "=ybegin".
bool IsYEncKeywordLine(std::string_view line, std::string_view keyword) {
    return line.size() >= keyword.size() && line.substr(0, keyword.size()) == keyword &&
           (line.size() == keyword.size() || IsBlank(line[keyword.size()]));
}

std::optional<std::string_view> YEncField(std::string_view line, std::string_view key) {
    // Fields follow the keyword, each after a blank: " key=value".
    std::size_t at = line.find_first_of(" \t");
    while (at != std::string_view::npos) {
        while (at < line.size() && IsBlank(line[at])) {
            ++at;
        }
        const std::size_t equals = line.find('=', at);
        if (equals == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view name = line.substr(at, equals - at);
        const bool isName = name == "name";
        // A value ends at the first blank after its "=", so "size= 5" gives an empty value for
        // size. Only name takes the rest of the line, which is why only its leading blanks are
        // trimmed below.
        std::size_t end = isName ? line.size() : line.find_first_of(" \t", equals);
        if (end == std::string_view::npos) {
            end = line.size();
        }
        if (name == key) {
            std::string_view value = line.substr(equals + 1, end - equals - 1);
            while (!value.empty() && IsBlank(value.back())) {
                value.remove_suffix(1);
            }
            while (isName && !value.empty() && IsBlank(value.front())) {
                value.remove_prefix(1);
            }
            return value;
        }
        if (isName) {
            return std::nullopt; // nothing follows the name
        }
        // The search resumes at the blank after this value, or ends the loop when the value
        // reached the end of the line.
        at = end == line.size() ? std::string_view::npos : end;
    }
    return std::nullopt;
}

std::optional<int64_t> YEncNumberField(std::string_view line, std::string_view key) {
    const std::optional<std::string_view> value = YEncField(line, key);
    // The largest 19-digit number is below 2^64, so the sum cannot wrap and the INT64_MAX test
    // below sees the true value. Twenty digits are refused even when they start with zeros.
    if (!value || value->empty() || value->size() > 19) {
        return std::nullopt;
    }
    uint64_t number = 0;
    for (char c : *value) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    if (number > static_cast<uint64_t>(INT64_MAX)) {
        return std::nullopt;
    }
    return static_cast<int64_t>(number);
}

std::optional<uint32_t> YEncCrcField(std::string_view line, std::string_view key) {
    const std::optional<std::string_view> value = YEncField(line, key);
    // Eight digits fill the 32 bits exactly; a ninth would shift the first one out. Shorter values
    // count as having leading zeros, so "1a2b" gives 0x00001a2b.
    if (!value || value->empty() || value->size() > 8) {
        return std::nullopt;
    }
    uint32_t crc = 0;
    for (char c : *value) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
            digit = (c | 0x20) - 'a' + 10;
        } else {
            return std::nullopt;
        }
        crc = crc << 4 | static_cast<uint32_t>(digit);
    }
    return crc;
}
