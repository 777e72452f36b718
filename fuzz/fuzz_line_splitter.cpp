// The line splitter gives the same lines whatever the block size: the input
// split in blocks of the size its first byte chooses, against one block.
#include "download/TLineSplitter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> Lines(std::string_view text, size_t blockSize, size_t limit) {
    TLineSplitter splitter(limit);
    std::vector<std::string> lines;
    auto keep = [&](std::string_view line) {
        if (line.size() > limit) {
            std::abort();
        }
        lines.emplace_back(line);
        return true;
    };
    std::string pending;
    for (size_t at = 0; at < text.size(); at += blockSize) {
        pending.append(text.substr(at, blockSize));
        pending.erase(0, splitter.Split(pending, keep));
    }
    splitter.Finish(pending, keep);
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const size_t blockSize = 1 + data[0] % 16;
    const size_t limit = 1 + data[1] % 64;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    if (Lines(text, blockSize, limit) != Lines(text, text.size() + 1, limit)) {
        std::abort();
    }
    return 0;
}
