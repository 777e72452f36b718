// Any bytes as a par2 file: the reader may skip what it cannot use, but
// what it keeps must hang together (slice tables sized by their packets,
// names judged), whatever a damaged or hostile file holds.
#include "postprocess/Par2Packets.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TPar2Reader reader;
    reader.Read(std::span(data, size));
    reader.Read(std::span(data, size)); // a second volume with the same packets adds nothing
    const cPar2Set& set = reader.Set();
    size_t slices = 0;
    for (const auto& [id, table] : set.Slices) {
        slices += table.size();
    }
    if (slices * 20 > size) {
        std::abort();
    }
    for (const auto& [id, file] : set.Files) {
        if (file.NameRefusal.empty() && Par2NameRefusal(file.Name) != file.NameRefusal) {
            std::abort();
        }
    }
    if (set.HasMain && (set.SliceSize == 0 || set.SliceSize % 4 != 0)) {
        std::abort();
    }
    return 0;
}
