// A header cache file as the disk holds it: opened, every post read as a
// walk and the assembly read them, a batch added, closed (a damaged block
// found is cut then), opened again. The first input byte says whether the
// checksums are made to hold, so that the blocks' contents are reached,
// not only the checks in front of them.
#include "store/HeaderCacheFormat.h"
#include "store/THeaderCache.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace HeaderCacheFormat;

namespace {

// Writes the checksums the file's header and blocks would carry.
void MakeChecksumsHold(std::string& file) {
    if (file.size() < kFileHeaderSize) {
        return;
    }
    const std::string header = FileHeader(GetI64(file.data() + 16), GetI64(file.data() + 24));
    file.replace(12, 4, header, 12, 4);
    for (size_t at = kFileHeaderSize; file.size() - at >= kBlockHeaderSize;) {
        const auto length = static_cast<uint64_t>(GetI64(file.data() + at + 8));
        if (length > file.size() - at - kBlockHeaderSize) {
            return;
        }
        std::string sum;
        PutI64(sum, static_cast<int64_t>(Checksum(file.data() + at + kBlockHeaderSize, length)));
        file.replace(at + 16, 8, sum);
        at += kBlockHeaderSize + length;
    }
}

// Every text handed out is read, so a view outside the mapping shows.
void Walk(const THeaderCache& cache) {
    size_t sum = 0;
    const auto read = [&sum](std::string_view text) {
        for (const char c : text) {
            sum += static_cast<unsigned char>(c);
        }
    };
    for (size_t i = 0; i < cache.Count(); ++i) {
        const cCachedPostView view = cache.At(i);
        read(view.Subject);
        read(view.Author);
        read(view.MessageId);
        read(cache.Facts(i).Template);
        read(cache.PartRefAt(i).MessageId);
    }
    (void)cache.NewestDate();
    static volatile size_t sink = 0;
    sink = sink + sum; // keeps the reads
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = "/tmp/hz-fuzz-cache-" + std::to_string(getpid()) + "/";
    static const bool made = std::filesystem::create_directories(folder) || true;
    (void)made;
    const std::string file = THeaderCache::FileIn(folder);
    std::string message;
    THeaderCache::Remove(file, message);
    if (size == 0) {
        return 0;
    }
    std::string content(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        MakeChecksumsHold(content);
    }
    std::ofstream(file, std::ios::binary)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
    {
        auto cache = THeaderCache::ForFile(file);
        cache->Open();
        Walk(*cache);
        if (cache->High() < kMostArticleNo - 10) {
            cPost post;
            post.ArticleNo = cache->High() + 1;
            post.Subject = "a.jpg (1/1)";
            post.MessageId = "<a@b>";
            cache->Add(post.ArticleNo, post.ArticleNo, {post});
        }
        Walk(*cache);
    }
    auto again = THeaderCache::ForFile(file);
    again->Open();
    Walk(*again);
    return 0;
}
