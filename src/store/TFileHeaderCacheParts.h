#pragma once

// What the parts of TFileHeaderCache share: the records as a block is
// written, the ids of the texts a file holds and the mapping.
#include "store/TFileHeaderCache.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <unordered_map>

namespace HeaderCacheFiles {

// A batch larger than this is written as several blocks, so a record's
// offset in its block always fits 32 bits.
constexpr size_t kMaxBlockPosts = 1 << 18;

inline std::string ErrorText(int error) {
    return std::strerror(error);
}

} // namespace HeaderCacheFiles

// One post as a block is written: the subject split, the texts as views.
struct TFileHeaderCache::cRecordIn {
    int64_t ArticleNo = 0;
    int32_t Size = 0;
    TDateTime DateTime = 0;
    std::string_view Author;
    std::string_view MessageId;
    uint8_t Kind = HeaderCacheFormat::kPlainSubject;
    std::string_view Subject; // the template, or the plain subject
    int32_t PartCount = 0;
    uint32_t NumberAt = 0;
    int32_t PartNo = 0;
    uint8_t Digits = 0;
};

// Ids of the texts a file holds: the cache's own, or a fresh set while a
// compacted file is written.
struct TFileHeaderCache::cTextIds {
    std::unordered_map<std::string_view, uint32_t> Authors;
    std::unordered_map<std::string_view, uint32_t> Plains;
    std::unordered_map<std::string_view, uint32_t> Templates;
    uint32_t AuthorCount = 0;
    uint32_t SubjectCount = 0;
};

// The file's mapping, unmapped when neither the cache nor a borrower needs it.
struct TFileHeaderCache::cMapping {
    const char* At = nullptr;
    size_t Size = 0;
    cMapping(const char* at, size_t size) : At(at), Size(size) {}
    cMapping(const cMapping&) = delete;
    cMapping& operator=(const cMapping&) = delete;
    ~cMapping() { ::munmap(const_cast<char*>(At), Size); }
};
