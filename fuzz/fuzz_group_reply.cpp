// A status line and a 211 reply as a server sends them.
#include "nntp/NntpUtils.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    const std::string_view code = ReplyCode(reply);
    if (code.size() > 4) {
        std::abort();
    }
    if (const auto figures = ParseGroupReply(reply)) {
        if (figures->Total < 0 || figures->Low < 0 || figures->High < 0) {
            std::abort();
        }
    }
    return 0;
}
