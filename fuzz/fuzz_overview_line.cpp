// One overview line, read the way XOVER stores it.
#include "nntp/InternetDateTime.h"
#include "nntp/NntpUtils.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    std::array<std::string_view, 7> fields;
    // A refused line is a valid outcome; the checks below apply only to lines that were split.
    if (!SplitOverviewFields(line, fields)) {
        return 0;
    }
    for (std::string_view field : fields) {
        // Tabs separate the fields, so one inside a field means the split missed a boundary.
        if (field.find('\t') != std::string_view::npos) {
            std::abort();
        }
    }
    // Text that is no number may give nothing; only a negative number is a failure.
    if (const auto number = TextToArticleNumber(fields[0]); number && *number < 0) {
        std::abort();
    }
    (void)UnixDateStrToDateTime(fields[3], 0);
    (void)TextToInt(fields[6]);
    return 0;
}
