// The cache file opened and mapped, and the way to memory when it cannot
// be used.
#include "store/RegularFile.h"
#include "store/StoredAssemblyFile.h"
#include "store/TFileHeaderCacheParts.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

using namespace HeaderCacheFormat;
using namespace HeaderCacheFiles;

// The file is not touched until Open.
TFileHeaderCache::TFileHeaderCache(std::string file) : file_(std::move(file)) {}

TFileHeaderCache::~TFileHeaderCache() {
    CutDamage();
    Reset();
}

void TFileHeaderCache::SetAside(const std::string& file) {
    const std::string aside = file + ".damaged";
    if (::rename(file.c_str(), aside.c_str()) != 0) {
        ::unlink(file.c_str()); // it is started anew all the same
    }
}

// Gives up only the cache's own hold on the pages. Authors, subjects and block pointers may still
// point into them, so a caller that has filled those must clear them as well.
void TFileHeaderCache::Unmap() {
    mapping_.reset();
    map_ = nullptr;
    mapSize_ = 0;
}

void TFileHeaderCache::Reset() {
    cutAt_ = kNoCut; // it names a place in the file as mapped
    Unmap();
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = -1;
    fileSize_ = 0;
    written_.clear();
    writtenAt_.clear();
    range_ = {};
    authors_.clear();
    subjects_.clear();
    plain_.clear();
    blocks_.clear();
    offsets_.clear();
    dropped_ = 0;
    newest_.reset();
    lastBlock_ = 0;
    builtSubjects_.clear();
    ids_.reset();
}

THeaderCache::eOpenResult TFileHeaderCache::Open() {
    // Damage the last open met is cut first; the user may not have heard.
    const std::string cut = CutDamage() ? message_ : std::string();
    Reset();
    memory_.reset();
    message_ = cut;
    std::string problem;
    return Load(problem);
}

THeaderCache::eOpenResult TFileHeaderCache::Load(std::string& problem) {
    uint64_t size = 0;
    std::string why;
    fd_ = RegularFile::Open(file_, O_RDWR | O_CREAT, size, why);
    if (fd_ < 0) {
        GoToMemory(why);
        return eOpenResult::Unusable;
    }
    const auto startAnew = [&](const std::string& why) {
        if (!StartFreshFile()) {
            GoToMemory(ErrorText(errno));
            return false;
        }
        message_ = why;
        return true;
    };
    if (size == 0) {
        return startAnew("") ? eOpenResult::Empty : eOpenResult::Unusable;
    }
    // A damaged header cannot be cut around: the file is set aside and a
    // fresh one takes its place.
    const std::string damaged = "The header cache " + file_ + " was damaged; it was set aside as " +
                                file_ +
                                ".damaged, started anew, and the headers will be fetched again.";
    const auto setAside = [&] {
        Unmap();
        SetAside(file_);
        return startAnew(damaged) ? eOpenResult::Rebuilt : eOpenResult::Unusable;
    };
    if (size < kFileHeaderSize) {
        return setAside();
    }
    // An open goes on to read every record (the assembly): mapping all pages
    // in one call spares a fault per page, unless the file is too large
    // for its pages to stay in memory.
    void* map = ::mmap(nullptr, size, PROT_READ, RegularFile::MapFlags(size), fd_, 0);
    if (map == MAP_FAILED) {
        GoToMemory(ErrorText(errno));
        return eOpenResult::Unusable;
    }
    mapping_ = std::make_shared<const cMapping>(static_cast<const char*>(map), size);
    map_ = mapping_->At;
    mapSize_ = size;
    fileSize_ = size;
    if (std::memcmp(map_, kMagic, sizeof kMagic) != 0) {
        return setAside();
    }
    // The header's checksum covers its version: another version is told
    // apart first, so it is not taken for damage.
    if (GetU32(map_ + 8) != kVersion) {
        Unmap();
        return startAnew("The header cache " + file_ +
                         " was written by another version of the program; it was started "
                         "anew and the headers will be fetched again.")
                   ? eOpenResult::Rebuilt
                   : eOpenResult::Unusable;
    }
    const std::string expected = FileHeader(GetI64(map_ + 16), GetI64(map_ + 24));
    if (std::memcmp(map_ + 12, expected.data() + 12, 4) != 0) {
        return setAside();
    }
    ::madvise(map, size, MADV_SEQUENTIAL);
    std::vector<cBlock> blocks;
    std::vector<uint32_t> offsets;
    // A record takes some 60 bytes: pages reserved beyond the need are
    // never touched (and a file of mostly nothing reserves a bounded room).
    offsets.reserve(std::min<uint64_t>(size / 24, uint64_t{1} << 26));
    std::vector<std::pair<size_t, int64_t>> drops;
    const size_t end = ReadBlocks(blocks, offsets, drops);
    ::madvise(map, size, MADV_NORMAL);
    if (end < size) {
        // What a crash or a full disk left half written is cut off; the
        // fetch asks for it again.
        if (::ftruncate(fd_, static_cast<off_t>(end)) != 0) {
            problem = ErrorText(errno);
        }
        fileSize_ = end;
        message_ = "The header cache " + file_ +
                   " ended in an incomplete write (the program stopped or the disk was full); "
                   "the headers written last will be fetched again.";
    }
    // A drop block removes the posts of the blocks before it.
    int64_t dropLow = 0;
    size_t nextDrop = drops.size();
    for (size_t b = blocks.size(); b-- > 0;) {
        while (nextDrop > 0 && drops[nextDrop - 1].first > b) {
            dropLow = std::max(dropLow, drops[--nextDrop].second);
        }
        cBlock& block = blocks[b];
        size_t skip = 0;
        while (skip < block.Count) {
            if (ArticleOr0(block, offsets[block.First + skip]) >= dropLow) {
                break;
            }
            ++skip;
        }
        block.First += skip;
        block.Count -= skip;
        dropped_ += skip;
    }
    SortBlocks(blocks, offsets);
    if (!problem.empty()) {
        message_ += " (" + problem + ")";
    }
    if (end < size || range_.Low != GetI64(map_ + 16) || range_.High != GetI64(map_ + 24)) {
        WriteHeader();
    }
    if (dropped_ > 0 && dropped_ > offsets_.size()) {
        Compact();
    }
    return end < size ? eOpenResult::Loaded
                      : (Count() == 0 && range_.Empty() ? eOpenResult::Empty : eOpenResult::Loaded);
}

const std::string& TFileHeaderCache::Message() const {
    return message_;
}

int64_t TFileHeaderCache::Low() const {
    return memory_ ? memory_->Low() : range_.Low;
}

int64_t TFileHeaderCache::High() const {
    return memory_ ? memory_->High() : range_.High;
}

size_t TFileHeaderCache::Count() const {
    return memory_ ? memory_->Count() : offsets_.size();
}

uint64_t TFileHeaderCache::BytesOnDisk() const {
    if (memory_) {
        return 0;
    }
    // The kept assembly beside the file counts too.
    std::error_code error;
    // The form with an error code does not throw, so a kept file that does not exist simply counts
    // as 0.
    const uintmax_t kept = std::filesystem::file_size(StoredAssemblyFile::FileFor(file_), error);
    return fileSize_ + (error ? 0 : kept);
}

// Moves the cache to memory for good, until the next Open, and returns false.
bool TFileHeaderCache::GoToMemory(const std::string& why) {
    // What the file held so far stays for this run.
    auto memory = std::make_unique<TMemoryHeaderCache>();
    if (!offsets_.empty() || !range_.Empty()) {
        cPostsArray posts;
        posts.reserve(offsets_.size());
        for (size_t i = 0; i < offsets_.size(); ++i) {
            // The texts are copied into strings of their own because Reset lets go of the bytes
            // behind the views. At must still read from the file here, so memory_ is set only at
            // the end.
            const cCachedPostView view = At(i);
            posts.push_back({view.ArticleNo, view.Size, std::string(view.Author),
                             std::string(view.Subject), view.DateTime,
                             std::string(view.MessageId)});
        }
        memory->Add(range_.Low, range_.High, posts);
    }
    Reset();
    message_ = "The header cache " + file_ + " cannot be used (" + why +
               "); the headers are kept in memory until the program ends.";
    memory->SetMessage(message_);
    memory_ = std::move(memory);
    return false;
}
