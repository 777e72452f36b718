// An NZB document as a file holds it (plain or gzip-compressed), read and
// made into download queue rows: never a crash, and the rows' parts follow
// the segments listed.
#include "nzb/Gunzip.h"
#include "nzb/NzbBinaries.h"
#include "nzb/NzbReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string document(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (IsGzip(document)) {
        std::string unpacked;
        // A bound the fuzzer reaches: a bomb is refused, not held.
        if (!Gunzip(document, unpacked, error, size_t{1} << 20)) {
            return 0;
        }
        document = std::move(unpacked);
    }
    std::vector<cNzbFile> files;
    if (!ParseNzb(document, files, error)) {
        if (error.empty() || !files.empty()) {
            std::abort();
        }
        return 0;
    }
    for (const cNzbFile& file : files) {
        const cQueuedBinary row = QueuedBinaryFromNzb(file);
        if (row.Info.MessageIds.size() > 2 * file.Segments.size() ||
            row.Info.PartSizes.size() != row.Info.MessageIds.size() || row.Info.TotalSize < 0) {
            std::abort();
        }
    }
    return 0;
}
