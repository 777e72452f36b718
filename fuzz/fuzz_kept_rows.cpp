// The kept rows beside a header cache as the disk holds them, read row by
// row against a small cache text. The checksum and the cache's stamp are
// made to hold, so that the rows themselves are reached: a damaged file
// stops the reading with an exception, never a read outside the mapping.
#include "store/HeaderCacheFormat.h"
#include "store/StoredAssemblyFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace HeaderCacheFormat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = "/tmp/hz-fuzz-rows-" + std::to_string(getpid()) + ".cache.rows";
    // What the cache file holds, as mapped: authors and message-ids.
    static const std::string cacheText = "....Poster <p@example.net>....<1@x><2@x><3@x>....";
    std::string content(reinterpret_cast<const char*>(data), size);
    uint64_t stamp = 0;
    if (content.size() >= StoredAssemblyFile::kHeaderSize) {
        stamp = static_cast<uint64_t>(GetI64(content.data() + 20));
        std::string sum;
        PutI64(sum, static_cast<int64_t>(Checksum(content.data() + 20, content.size() - 20)));
        content.replace(12, 8, sum);
    }
    std::ofstream(file, std::ios::binary)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
    StoredAssemblyFile::TReader reader;
    if (!reader.Open(file, stamp, cacheText)) {
        return 0;
    }
    try {
        for (uint64_t row = 0; row < reader.Rows(); ++row) {
            const StoredAssemblyFile::cRowHead head = reader.NextRow();
            uint64_t missing = 0;
            for (uint64_t part = 0; part < head.Parts; ++part) {
                const StoredAssemblyFile::cPart read = reader.NextPart();
                // A part not seen has article 0 (as may a damaged part
                // seen): the row announces no more of them than are read.
                missing += read.ArticleNo == 0 ? 1 : 0;
                const auto* at = read.MessageId.data();
                if (!read.MessageId.empty() &&
                    (at < cacheText.data() ||
                     at + read.MessageId.size() > cacheText.data() + cacheText.size())) {
                    std::abort();
                }
            }
            if (missing < head.Missing) {
                std::abort();
            }
        }
    } catch (const std::runtime_error&) {
        // Damaged: set aside, as the reader does.
    }
    return 0;
}
