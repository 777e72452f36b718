// UU data lines, begin lines and the decoder's walk over them: the input's
// lines are fed one by one.
#include "download/TUUDecoder.h"
#include "download/Uucode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // Exactly the longest decoded line, on the heap, so a memory checker notices a write past the
    // limit.
    std::vector<unsigned char> out(kUUMaxLineBytes);
    // One decoder for the whole input, so what it learns from one line affects how it takes the
    // next.
    TUUDecoder decoder;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // With "ab\ncd" the first pass removes three bytes; the last line has no line end, so all
        // that remains is removed and the loop stops.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (UUDecodeLine(line, out.data()) > kUUMaxLineBytes) {
            std::abort();
        }
        if (const auto name = FindBeginLine(line)) {
            const std::string file = UUFileName(*name);
            const bool control = std::any_of(file.begin(), file.end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
            });
            // The name comes from the article, and a slash in it could lead out of the folder a
            // file is written to.
            if (file.find('/') != std::string::npos || control) {
                std::abort();
            }
        }
        if (decoder.Feed(line, out.data()) > kUUMaxLineBytes) {
            std::abort();
        }
    }
    return 0;
}
