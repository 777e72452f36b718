// The date field of an overview line, in any local zone.
#include "nntp/InternetDateTime.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first two bytes choose the zone bias (about a day either way).
    int16_t bias = 0;
    if (size >= 2) {
        std::memcpy(&bias, data, 2);
        data += 2;
        size -= 2;
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const TDateTime value = UnixDateStrToDateTime(text, bias % 1500);
    if (!std::isfinite(value)) {
        std::abort();
    }
    return 0;
}
