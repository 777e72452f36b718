#include "store/TFileHeaderCache.h"

#include "store/StoredAssemblyFile.h"
#include "util/SubjectAnalysis.h"
#include "util/Utils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <numeric>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace HeaderCacheFormat;

namespace {

// A batch larger than this is written as several blocks, so a record's
// offset in its block always fits 32 bits.
constexpr size_t kMaxBlockPosts = 1 << 18;

std::string ErrorText(int error) {
    return std::strerror(error);
}

bool WriteAll(int fd, const char* data, size_t size, uint64_t at) {
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size, static_cast<off_t>(at));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
        at += static_cast<uint64_t>(written);
    }
    return true;
}

} // namespace

// One post as a block is written: the subject split, the texts as views.
struct TFileHeaderCache::cRecordIn {
    int64_t ArticleNo = 0;
    int32_t Size = 0;
    TDateTime DateTime = 0;
    std::string_view Author;
    std::string_view MessageId;
    uint8_t Kind = kPlainSubject;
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

TFileHeaderCache::TFileHeaderCache(std::string file) : file_(std::move(file)) {}

std::shared_ptr<const void> TFileHeaderCache::LendMessageIds() const {
    if (memory_) {
        return memory_->LendMessageIds();
    }
    // What holds the texts now: the mapping and the blocks written since.
    struct cLent {
        std::shared_ptr<const cMapping> Mapping;
        std::vector<std::shared_ptr<const std::string>> Written;
    };
    auto lent = std::make_shared<cLent>();
    lent->Mapping = mapping_;
    lent->Written.assign(written_.begin(), written_.end());
    return lent;
}

int64_t TFileHeaderCache::ArticleOf(const cBlock& block, uint32_t offset) {
    const char* p = block.Records + offset;
    uint64_t delta = 0;
    GetVarint(p, block.End, delta);
    return block.From + static_cast<int64_t>(delta);
}

const TFileHeaderCache::cSubject& TFileHeaderCache::SubjectOf(const cDecoded& post) const {
    // What a damaged record shows: no subject.
    static const cSubject none;
    return post.SubjectId == kNoSubject ? none : subjects_[post.SubjectId];
}

TFileHeaderCache::~TFileHeaderCache() {
    Reset();
}

// Where the texts the cache hands out lie in the file: the mapping, and the
// blocks written since it was made, looked up by address.
class TFileHeaderCache::TTextPlaces {
  public:
    explicit TTextPlaces(const TFileHeaderCache& cache) {
        if (cache.map_ != nullptr) {
            places_.push_back({Address(cache.map_), cache.mapSize_, 0});
        }
        for (size_t b = 0; b < cache.written_.size(); ++b) {
            places_.push_back({Address(cache.written_[b]->data()), cache.written_[b]->size(),
                               cache.writtenAt_[b]});
        }
        std::sort(places_.begin(), places_.end(),
                  [](const cPlace& a, const cPlace& b) { return a.From < b.From; });
    }
    // Where text lies in the file; false for a text that is not the cache's.
    bool FileOffsetOf(std::string_view text, uint64_t& at) {
        const uintptr_t p = Address(text.data());
        if (last_ >= places_.size() || !Holds(places_[last_], p, text.size())) {
            const auto after =
                std::upper_bound(places_.begin(), places_.end(), p,
                                 [](uintptr_t address, const cPlace& place) {
                                     return address < place.From;
                                 });
            if (after == places_.begin() || !Holds(*(after - 1), p, text.size())) {
                return false;
            }
            last_ = static_cast<size_t>(after - places_.begin()) - 1;
        }
        at = places_[last_].At + (p - places_[last_].From);
        return true;
    }

  private:
    struct cPlace {
        uintptr_t From = 0;
        size_t Size = 0;
        uint64_t At = 0; // where it starts in the file
    };
    static uintptr_t Address(const char* p) { return reinterpret_cast<uintptr_t>(p); }
    static bool Holds(const cPlace& place, uintptr_t p, size_t size) {
        return p >= place.From && p - place.From <= place.Size &&
               size <= place.Size - (p - place.From);
    }
    std::vector<cPlace> places_;
    size_t last_ = 0;
};

bool TFileHeaderCache::StoreAssembly(const cStoredAssembly& stored) {
    if (memory_) {
        return memory_->StoreAssembly(stored);
    }
    StoredAssemblyFile::TWriter writer(stored.Low, stored.High, stored.Posts);
    TTextPlaces places(*this);
    uint64_t at = 0;
    for (size_t row = 0; row < stored.Rows(); ++row) {
        const uint64_t begin = stored.PartStarts[row];
        const uint64_t end = stored.PartStarts[row + 1];
        if (!places.FileOffsetOf(stored.Authors[row], at)) {
            return true; // not a text of this cache: nothing is kept
        }
        writer.AddRow(stored.Captions[row], at, stored.Authors[row].size(), stored.Dates[row],
                      end - begin);
        for (uint64_t part = begin; part < end; ++part) {
            const cCachedPartRef ref = PartAt(stored.First + stored.Parts[part], false);
            if (ref.MessageId.empty()) {
                at = 0;
            } else if (!places.FileOffsetOf(ref.MessageId, at)) {
                return true;
            }
            writer.AddPart(ref.ArticleNo, at, ref.MessageId.size(), stored.Sizes[part]);
        }
    }
    const std::string file = StoredAssemblyFile::FileFor(file_);
    std::string why;
    if (!writer.Write(file, StateStamp(), why)) {
        message_ = "The rows of the header cache could not be saved to " + file + " (" + why +
                   "); the headers are assembled again when the group is next chosen.";
        return false;
    }
    return true;
}

uint64_t TFileHeaderCache::StateStamp() const {
    std::string state;
    PutI64(state, static_cast<int64_t>(fileSize_));
    PutI64(state, range_.Low);
    PutI64(state, range_.High);
    PutI64(state, static_cast<int64_t>(offsets_.size()));
    return Checksum(state.data(), state.size());
}

bool TFileHeaderCache::OpenStoredAssembly(int64_t low, StoredAssemblyFile::TReader& kept) const {
    // The kept rows point at ids in the file as mapped: blocks written since
    // the open are not in the mapping (and the file size names them anyway).
    if (memory_ || !written_.empty() || map_ == nullptr) {
        return false;
    }
    // The kept file names the state of the cache it was made from: any
    // block added or dropped since, here or by another program, changes it.
    return kept.Open(StoredAssemblyFile::FileFor(file_), StateStamp(), {map_, mapSize_}) &&
           kept.Low() == low && kept.High() == range_.High;
}

void TFileHeaderCache::Unmap() {
    mapping_.reset();
    map_ = nullptr;
    mapSize_ = 0;
}

void TFileHeaderCache::Reset() {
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
    Reset();
    memory_.reset();
    message_.clear();
    std::string problem;
    return Load(problem);
}

THeaderCache::eOpenResult TFileHeaderCache::Load(std::string& problem) {
    fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        GoToMemory(ErrorText(errno));
        return eOpenResult::Unusable;
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        GoToMemory(ErrorText(errno));
        return eOpenResult::Unusable;
    }
    const auto size = static_cast<uint64_t>(info.st_size);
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
    const std::string damaged = "The header cache " + file_ +
                                " was damaged; it was started anew and the headers will be "
                                "fetched again.";
    if (size < kFileHeaderSize) {
        return startAnew(damaged) ? eOpenResult::Rebuilt : eOpenResult::Unusable;
    }
    // An open goes on to read every record (the assembly): mapping all pages
    // in one call spares a fault per page.
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd_, 0);
    if (map == MAP_FAILED) {
        GoToMemory(ErrorText(errno));
        return eOpenResult::Unusable;
    }
    mapping_ = std::make_shared<const cMapping>(static_cast<const char*>(map), size);
    map_ = mapping_->At;
    mapSize_ = size;
    fileSize_ = size;
    const std::string expected = FileHeader(GetI64(map_ + 16), GetI64(map_ + 24));
    if (std::memcmp(map_, kMagic, sizeof kMagic) != 0 ||
        std::memcmp(map_ + 12, expected.data() + 12, 4) != 0) {
        Unmap();
        return startAnew(damaged) ? eOpenResult::Rebuilt : eOpenResult::Unusable;
    }
    if (GetU32(map_ + 8) != kVersion) {
        Unmap();
        return startAnew("The header cache " + file_ +
                         " was written by another version of the program; it was started "
                         "anew and the headers will be fetched again.")
                   ? eOpenResult::Rebuilt
                   : eOpenResult::Unusable;
    }
    ::madvise(map, size, MADV_SEQUENTIAL);
    std::vector<cBlock> blocks;
    std::vector<uint32_t> offsets;
    // A record takes some 60 bytes: pages reserved beyond the need are
    // never touched.
    offsets.reserve(size / 24);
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
            if (ArticleOf(block, offsets[block.First + skip]) >= dropLow) {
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

size_t TFileHeaderCache::ReadBlocks(std::vector<cBlock>& blocks, std::vector<uint32_t>& offsets,
                                    std::vector<std::pair<size_t, int64_t>>& drops) {
    size_t at = kFileHeaderSize;
    while (mapSize_ - at >= kBlockHeaderSize) {
        const char* header = map_ + at;
        const uint32_t kind = GetU32(header + 4);
        const auto length = static_cast<uint64_t>(GetI64(header + 8));
        if (GetU32(header) != kBlockMagic || length > mapSize_ - at - kBlockHeaderSize) {
            break;
        }
        const char* payload = header + kBlockHeaderSize;
        // Blocks are appended whole and synced one by one, so only the last
        // one can be torn: its checksum is what tells. A block inside the
        // file is read within its bounds all the same.
        const bool last = at + kBlockHeaderSize + length == mapSize_;
        if (last && Checksum(payload, length) != static_cast<uint64_t>(GetI64(header + 16))) {
            break;
        }
        if (kind == kPostsBlock) {
            cBlock block;
            if (!ReadPostsBlock(payload, length, block, offsets)) {
                break;
            }

            blocks.push_back(block);
        } else if (kind == kDropBlock && length == 8) {
            drops.emplace_back(blocks.size(), GetI64(payload));
            range_.RaiseLow(GetI64(payload));
        } else {
            break;
        }
        at += kBlockHeaderSize + length;
    }
    return at;
}

bool TFileHeaderCache::ReadPostsBlock(const char* payload, size_t size, cBlock& block,
                                      std::vector<uint32_t>& offsets) {
    if (size < kPostsBlockFixed) {
        return false;
    }
    const char* end = payload + size;
    const int64_t from = GetI64(payload);
    const int64_t to = GetI64(payload + 8);
    block.From = from;
    block.DateBase = GetI64(payload + 16);
    const uint32_t authorCount = GetU32(payload + 24);
    const uint32_t subjectCount = GetU32(payload + 28);
    const uint32_t postCount = GetU32(payload + 32);
    const char* p = payload + kPostsBlockFixed;
    const size_t authorsBefore = authors_.size();
    const size_t subjectsBefore = subjects_.size();
    const size_t offsetsBefore = offsets.size();
    const auto fail = [&] {
        authors_.resize(authorsBefore);
        subjects_.resize(subjectsBefore);
        offsets.resize(offsetsBefore);
        return false;
    };
    const auto text = [&](std::string_view& out) {
        uint64_t length = 0;
        if (!GetVarint(p, end, length) || length > static_cast<uint64_t>(end - p)) {
            return false;
        }
        out = {p, static_cast<size_t>(length)};
        p += length;
        return true;
    };
    for (uint32_t i = 0; i < authorCount; ++i) {
        if (!text(authors_.emplace_back())) {
            return fail();
        }
    }
    for (uint32_t i = 0; i < subjectCount; ++i) {
        cSubject& subject = subjects_.emplace_back();
        if (p == end) {
            return fail();
        }
        subject.Kind = static_cast<uint8_t>(*p++);
        if (subject.Kind == kSubjectTemplate) {
            uint64_t count = 0;
            uint64_t numberAt = 0;
            if (!GetVarint(p, end, count) || !GetVarint(p, end, numberAt) || count > INT32_MAX) {
                return fail();
            }
            subject.PartCount = static_cast<int32_t>(count);
            subject.NumberAt = static_cast<uint32_t>(numberAt);
        } else if (subject.Kind != kPlainSubject) {
            return fail();
        }
        if (!text(subject.Text) || (subject.Kind == kSubjectTemplate &&
                                    (subject.NumberAt + 2 > subject.Text.size() ||
                                     subject.Text.compare(subject.NumberAt, 2, "%d") != 0))) {
            return fail();
        }
    }
    // The records, then where each starts: a load takes the table as it
    // is and reads a record only when it is asked for.
    if (static_cast<uint64_t>(end - p) < uint64_t{postCount} * 4) {
        return fail();
    }
    const char* table = end - size_t{postCount} * 4;
    block.Records = p;
    block.End = table;
    block.First = offsets.size();
    block.Count = postCount;
    for (uint32_t i = 0; i < postCount; ++i) {
        offsets.push_back(GetU32(table + size_t{i} * 4));
    }
    const auto recordsSize = static_cast<uint64_t>(table - p);
    uint64_t previous = 0;
    for (uint32_t i = 0; i < postCount; ++i) {
        const uint32_t offset = offsets[block.First + i];
        if ((i == 0 ? offset != 0 : offset <= previous) || offset >= recordsSize) {
            return fail();
        }
        previous = offset;
    }
    if (postCount == 0 && recordsSize != 0) {
        return fail();
    }
    range_.Extend(from, to);
    return true;
}

void TFileHeaderCache::SortBlocks(std::vector<cBlock>& blocks, std::vector<uint32_t>& offsets) {
    std::erase_if(blocks, [](const cBlock& block) { return block.Count == 0; });
    // By their first posts: a batch's range may reach into what was cached
    // before it, its posts never do.
    const auto firstOf = [&offsets](const cBlock& block) {
        return ArticleOf(block, offsets[block.First]);
    };
    std::stable_sort(blocks.begin(), blocks.end(),
                     [&](const cBlock& a, const cBlock& b) { return firstOf(a) < firstOf(b); });
    // Mostly the blocks lie in the file in article order, nothing dropped:
    // the offsets are already as they should be.
    size_t next = 0;
    bool inPlace = true;
    for (const cBlock& block : blocks) {
        inPlace = inPlace && block.First == next;
        next = block.First + block.Count;
    }
    if (inPlace && next == offsets.size()) {
        offsets_ = std::move(offsets);
        offsets = {};
        blocks_ = std::move(blocks);
        return;
    }
    offsets_.clear();
    offsets_.reserve(std::accumulate(blocks.begin(), blocks.end(), size_t{0},
                                     [](size_t sum, const cBlock& b) { return sum + b.Count; }));
    for (cBlock& block : blocks) {
        const size_t first = offsets_.size();
        offsets_.insert(offsets_.end(), offsets.begin() + static_cast<std::ptrdiff_t>(block.First),
                        offsets.begin() + static_cast<std::ptrdiff_t>(block.First + block.Count));
        block.First = first;
    }
    offsets = {};
    blocks_ = std::move(blocks);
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
    const uintmax_t kept = std::filesystem::file_size(StoredAssemblyFile::FileFor(file_), error);
    return fileSize_ + (error ? 0 : kept);
}

const TFileHeaderCache::cBlock& TFileHeaderCache::BlockOf(size_t i, bool inOrder) const {
    // Posts are mostly read in order: the block of the last one, or the next.
    // A look back (a file's parts when it is complete) leaves that alone.
    for (size_t b = lastBlock_; b < blocks_.size() && b <= lastBlock_ + 1; ++b) {
        if (i >= blocks_[b].First && i < blocks_[b].First + blocks_[b].Count) {
            lastBlock_ = inOrder ? b : lastBlock_;
            return blocks_[b];
        }
    }
    const auto found =
        std::upper_bound(blocks_.begin(), blocks_.end(), i,
                         [](size_t index, const cBlock& block) { return index < block.First; });
    const auto b = static_cast<size_t>(found - blocks_.begin()) - 1;
    lastBlock_ = inOrder ? b : lastBlock_;
    return blocks_[b];
}

const char* TFileHeaderCache::RecordAt(size_t i, const cBlock*& block, bool inOrder) const {
    block = &BlockOf(i, inOrder);
    return block->Records + offsets_[i];
}

const char* TFileHeaderCache::RecordEnd(size_t i, const cBlock& block) const {
    return i + 1 < block.First + block.Count ? block.Records + offsets_[i + 1] : block.End;
}

TFileHeaderCache::cDecoded TFileHeaderCache::Decode(size_t i) const {
    const cBlock* block = nullptr;
    const char* p = RecordAt(i, block, true);
    const char* end = RecordEnd(i, *block);
    cDecoded post;
    // Records are read as they are asked for, each within its bounds: a
    // damaged one gives an empty post, never a read outside the file.
    uint64_t delta = 0;
    uint64_t length = 0;
    uint64_t id = 0;
    uint64_t value = 0;
    if (!GetVarint(p, end, delta) || !GetVarint(p, end, length) ||
        length > static_cast<uint64_t>(end - p)) {
        return post;
    }
    post.ArticleNo = block->From + static_cast<int64_t>(delta);
    post.MessageId = {p, static_cast<size_t>(length)};
    p += length;
    if (!GetVarint(p, end, id) || id >= subjects_.size()) {
        return post;
    }
    post.SubjectId = static_cast<uint32_t>(id);
    if (subjects_[id].Kind == kSubjectTemplate) {
        if (!GetVarint(p, end, value) || value > INT32_MAX || p == end) {
            post.SubjectId = kNoSubject;
            return post;
        }
        post.PartNo = static_cast<int32_t>(value);
        post.Digits = static_cast<uint8_t>(*p++);
    }
    if (!GetVarint(p, end, id) || id >= authors_.size()) {
        return post;
    }
    post.Author = authors_[id];
    const char* date = p;
    if (!SkipDate(p, end) || !GetVarint(p, end, value)) {
        return post;
    }
    post.DateTime = GetDate(date, block->DateBase);
    post.Size = static_cast<int32_t>(UnZigZag(value));
    return post;
}

cCachedPartRef TFileHeaderCache::PartAt(size_t i, bool inOrder) const {
    const cBlock* block = nullptr;
    const char* p = RecordAt(i, block, inOrder);
    const char* end = RecordEnd(i, *block);
    cCachedPartRef part;
    uint64_t delta = 0;
    uint64_t length = 0;
    if (GetVarint(p, end, delta)) {
        part.ArticleNo = block->From + static_cast<int64_t>(delta);
        if (GetVarint(p, end, length) && length <= static_cast<uint64_t>(end - p)) {
            part.MessageId = {p, static_cast<size_t>(length)};
        }
    }
    return part;
}

int64_t TFileHeaderCache::ArticleNoAt(size_t i) const {
    return memory_ ? memory_->ArticleNoAt(i) : PartAt(i, false).ArticleNo;
}

cCachedPartRef TFileHeaderCache::PartRefAt(size_t i) const {
    return memory_ ? memory_->PartRefAt(i) : PartAt(i, false);
}

std::string_view TFileHeaderCache::MessageIdAt(size_t i) const {
    return memory_ ? memory_->MessageIdAt(i) : PartAt(i, false).MessageId;
}

cCachedPostView TFileHeaderCache::At(size_t i) const {
    if (memory_) {
        return memory_->At(i);
    }
    const cDecoded post = Decode(i);
    const cSubject& subject = SubjectOf(post);
    std::string_view text = subject.Text;
    if (subject.Kind == kSubjectTemplate) {
        const auto built = builtSubjects_.try_emplace(i);
        if (built.second) {
            built.first->second =
                JoinSubject(subject.Text, subject.NumberAt, post.PartNo, post.Digits);
        }
        text = built.first->second;
    }
    return {post.ArticleNo, post.Size, post.Author, text, post.DateTime, post.MessageId};
}

cCachedPostFacts TFileHeaderCache::Facts(size_t i) const {
    if (memory_) {
        return memory_->Facts(i);
    }
    const cDecoded post = Decode(i);
    cCachedPostFacts facts;
    facts.ArticleNo = post.ArticleNo;
    facts.Size = post.Size;
    facts.DateTime = post.DateTime;
    facts.Author = post.Author;
    facts.MessageId = post.MessageId;
    if (post.SubjectId == kNoSubject) {
        return facts;
    }
    const cSubject& subject = subjects_[post.SubjectId];
    if (subject.Kind == kSubjectTemplate) {
        facts.Binary = true;
        facts.PartNo = post.PartNo;
        facts.PartCount = subject.PartCount;
        facts.Template = subject.Text;
        facts.Place = {subject.NumberAt, post.Digits};
        facts.TemplateId = post.SubjectId;
        return facts;
    }
    // A plain subject is analysed once, however many posts share it.
    if (plain_.size() <= post.SubjectId) {
        plain_.resize(subjects_.size());
    }
    cPlainAnalysis& analysis = plain_[post.SubjectId];
    if (!analysis.Done) {
        analysis.Done = true;
        std::string read;
        const std::string_view text =
            SubjectNeedsReading(subject.Text) && ReadSubject(subject.Text, read)
                ? std::string_view(read)
                : subject.Text;
        analysis.Binary = IsSubjectBinary(text, analysis.PartNo, analysis.PartCount,
                                          analysis.Template, analysis.Place);
    }
    facts.Binary = analysis.Binary;
    facts.Place = analysis.Place;
    facts.PartNo = analysis.PartNo;
    facts.PartCount = analysis.PartCount;
    facts.Template = analysis.Template;
    return facts;
}

TDateTime TFileHeaderCache::NewestDate() const {
    if (memory_) {
        return memory_->NewestDate();
    }
    if (!newest_) {
        TDateTime newest = 0;
        for (size_t i = 0; i < offsets_.size(); ++i) {
            newest = std::max(newest, Decode(i).DateTime);
        }
        newest_ = newest;
    }
    return *newest_;
}

void TFileHeaderCache::Changed() {
    builtSubjects_.clear();
    lastBlock_ = 0;
}

bool TFileHeaderCache::Add(int64_t from, int64_t to, const cPostsArray& posts) {
    if (memory_) {
        return memory_->Add(from, to, posts);
    }
    // Articles inside the covered range are cached already; the rest goes in
    // ascending order, one overview per article.
    std::vector<const cPost*> fresh;
    fresh.reserve(posts.size());
    for (const cPost& post : posts) {
        if (!range_.Covers(post.ArticleNo)) {
            fresh.push_back(&post);
        }
    }
    std::stable_sort(fresh.begin(), fresh.end(),
                     [](const cPost* a, const cPost* b) { return a->ArticleNo < b->ArticleNo; });
    fresh.erase(
        std::unique(fresh.begin(), fresh.end(),
                    [](const cPost* a, const cPost* b) { return a->ArticleNo == b->ArticleNo; }),
        fresh.end());
    from = std::min(from, fresh.empty() ? from : fresh.front()->ArticleNo);
    to = std::max(to, fresh.empty() ? to : fresh.back()->ArticleNo);
    if (!ids_) {
        ids_ = std::make_unique<cTextIds>();
        IndexTexts(*ids_);
    }
    std::vector<HeaderCacheFormat::cSubjectSplit> splits;
    std::vector<cRecordIn> records;
    size_t next = 0;
    int64_t blockFrom = from;
    do {
        const size_t count = std::min(kMaxBlockPosts, fresh.size() - next);
        const int64_t blockTo =
            next + count == fresh.size() ? to : fresh[next + count - 1]->ArticleNo;
        splits.clear();
        records.clear();
        splits.reserve(count);
        records.reserve(count);
        for (size_t i = next; i < next + count; ++i) {
            const cPost& post = *fresh[i];
            const cSubjectSplit& split = splits.emplace_back(SplitSubject(post.Subject));
            records.push_back({post.ArticleNo, post.Size, post.DateTime, post.Author,
                               post.MessageId, split.Kind, split.Text, split.PartCount,
                               split.NumberAt, split.PartNo, split.Digits});
        }
        std::string payload = EncodeBlock(blockFrom, blockTo, records, *ids_);
        if (!AppendBlock(kPostsBlock, payload)) {
            const std::string why = ErrorText(errno);
            GoToMemory(why);
            memory_->Add(from, to, posts);
            return false;
        }
        const std::string& kept =
            *written_.emplace_back(std::make_shared<const std::string>(std::move(payload)));
        cBlock block;
        std::vector<uint32_t> offsets;
        const size_t authorsBefore = authors_.size();
        const size_t subjectsBefore = subjects_.size();
        ReadPostsBlock(kept.data(), kept.size(), block, offsets);
        writtenAt_.push_back(fileSize_ - kept.size());
        // The new texts' ids now name the copies kept, not the posts'.
        RenameTexts(*ids_, authorsBefore, subjectsBefore);
        Insert(block, offsets);
        for (const cRecordIn& record : records) {
            if (newest_) {
                newest_ = std::max(*newest_, record.DateTime);
            }
        }
        next += count;
        blockFrom = blockTo + 1;
    } while (next < fresh.size());
    Changed();
    WriteHeader();
    return true;
}

void TFileHeaderCache::IndexTexts(cTextIds& ids) const {
    ids.AuthorCount = static_cast<uint32_t>(authors_.size());
    ids.SubjectCount = static_cast<uint32_t>(subjects_.size());
    ids.Authors.reserve(authors_.size());
    for (uint32_t i = 0; i < authors_.size(); ++i) {
        ids.Authors.emplace(authors_[i], i);
    }
    for (uint32_t i = 0; i < subjects_.size(); ++i) {
        (subjects_[i].Kind == kSubjectTemplate ? ids.Templates : ids.Plains)
            .emplace(subjects_[i].Text, i);
    }
}

void TFileHeaderCache::RenameTexts(cTextIds& ids, size_t authorsFrom, size_t subjectsFrom) const {
    for (size_t i = authorsFrom; i < authors_.size(); ++i) {
        ids.Authors.erase(authors_[i]);
        ids.Authors.emplace(authors_[i], static_cast<uint32_t>(i));
    }
    for (size_t i = subjectsFrom; i < subjects_.size(); ++i) {
        auto& map = subjects_[i].Kind == kSubjectTemplate ? ids.Templates : ids.Plains;
        map.erase(subjects_[i].Text);
        map.emplace(subjects_[i].Text, static_cast<uint32_t>(i));
    }
}

std::string TFileHeaderCache::EncodeBlock(int64_t from, int64_t to,
                                          const std::vector<cRecordIn>& records, cTextIds& ids) {
    int64_t dateBase = 0;
    for (const cRecordIn& record : records) {
        if ((dateBase = DateSeconds(record.DateTime)) != 0) {
            break;
        }
    }
    // Ids first: the texts a block introduces come before its posts.
    std::vector<uint32_t> authorIds(records.size());
    std::vector<uint32_t> subjectIds(records.size());
    std::string authors;
    std::string subjects;
    uint32_t newAuthors = 0;
    uint32_t newSubjects = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const cRecordIn& record = records[i];
        const auto author = ids.Authors.try_emplace(record.Author, ids.AuthorCount);
        if (author.second) {
            ++ids.AuthorCount;
            ++newAuthors;
            PutVarint(authors, record.Author.size());
            authors.append(record.Author);
        }
        authorIds[i] = author.first->second;
        auto& map = record.Kind == kSubjectTemplate ? ids.Templates : ids.Plains;
        const auto subject = map.try_emplace(record.Subject, ids.SubjectCount);
        if (subject.second) {
            ++ids.SubjectCount;
            ++newSubjects;
            subjects.push_back(static_cast<char>(record.Kind));
            if (record.Kind == kSubjectTemplate) {
                PutVarint(subjects, static_cast<uint64_t>(record.PartCount));
                PutVarint(subjects, record.NumberAt);
            }
            PutVarint(subjects, record.Subject.size());
            subjects.append(record.Subject);
        }
        subjectIds[i] = subject.first->second;
    }
    std::string payload;
    payload.reserve(kPostsBlockFixed + authors.size() + subjects.size() + records.size() * 64);
    PutI64(payload, from);
    PutI64(payload, to);
    PutI64(payload, dateBase);
    PutU32(payload, newAuthors);
    PutU32(payload, newSubjects);
    PutU32(payload, static_cast<uint32_t>(records.size()));
    payload.append(authors);
    payload.append(subjects);
    const size_t recordsAt = payload.size();
    std::string table;
    table.reserve(records.size() * 4);
    for (size_t i = 0; i < records.size(); ++i) {
        const cRecordIn& record = records[i];
        PutU32(table, static_cast<uint32_t>(payload.size() - recordsAt));
        PutVarint(payload, static_cast<uint64_t>(record.ArticleNo - from));
        PutVarint(payload, record.MessageId.size());
        payload.append(record.MessageId);
        PutVarint(payload, subjectIds[i]);
        if (record.Kind == kSubjectTemplate) {
            PutVarint(payload, static_cast<uint64_t>(record.PartNo));
            payload.push_back(static_cast<char>(record.Digits));
        }
        PutVarint(payload, authorIds[i]);
        PutDate(payload, record.DateTime, dateBase);
        PutVarint(payload, ZigZag(record.Size));
    }
    payload.append(table);
    return payload;
}

bool TFileHeaderCache::AppendBlock(uint32_t kind, const std::string& payload) {
    std::string header;
    PutU32(header, kBlockMagic);
    PutU32(header, kind);
    PutI64(header, static_cast<int64_t>(payload.size()));
    PutI64(header, static_cast<int64_t>(Checksum(payload.data(), payload.size())));
    // The block is on the disk before anything counts on it: a crash loses
    // at most the batch being written.
    if (!WriteAll(fd_, header.data(), header.size(), fileSize_) ||
        !WriteAll(fd_, payload.data(), payload.size(), fileSize_ + header.size()) ||
        ::fdatasync(fd_) != 0) {
        const int error = errno;
        if (::ftruncate(fd_, static_cast<off_t>(fileSize_)) != 0) {
            // The cut part is cut again at the next load.
        }
        errno = error;
        return false;
    }
    fileSize_ += header.size() + payload.size();
    return true;
}

bool TFileHeaderCache::WriteHeader() {
    const std::string header = FileHeader(range_.Low, range_.High);
    return WriteAll(fd_, header.data(), header.size(), 0);
}

void TFileHeaderCache::Insert(cBlock block, const std::vector<uint32_t>& offsets) {
    if (block.Count == 0) {
        return;
    }
    const int64_t first = ArticleOf(block, offsets[0]);
    // Blocks never overlap: the new one goes before the first block whose
    // posts come after its first.
    size_t position = blocks_.size();
    while (position > 0 && ArticleNoAt(blocks_[position - 1].First) > first) {
        --position;
    }
    const size_t at = position == blocks_.size() ? offsets_.size() : blocks_[position].First;
    offsets_.insert(offsets_.begin() + static_cast<std::ptrdiff_t>(at), offsets.begin(),
                    offsets.end());
    for (size_t b = position; b < blocks_.size(); ++b) {
        blocks_[b].First += block.Count;
    }
    block.First = at;
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(position), block);
    lastBlock_ = 0;
}

size_t TFileHeaderCache::CountBelow(int64_t articleNo) const {
    size_t low = 0;
    size_t high = offsets_.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (ArticleNoAt(middle) < articleNo) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

void TFileHeaderCache::RemoveFront(size_t count) {
    offsets_.erase(offsets_.begin(), offsets_.begin() + static_cast<std::ptrdiff_t>(count));
    size_t left = count;
    size_t gone = 0;
    for (cBlock& block : blocks_) {
        const size_t cut = std::min(left, block.Count);
        block.Count -= cut;
        left -= cut;
        if (block.Count == 0) {
            ++gone;
        }
        // Offsets of a partly dropped block stay relative to its records.
        block.First = block.First + cut - count;
    }
    blocks_.erase(blocks_.begin(), blocks_.begin() + static_cast<std::ptrdiff_t>(gone));
    lastBlock_ = 0;
}

bool TFileHeaderCache::DropBelow(int64_t low) {
    if (memory_) {
        return memory_->DropBelow(low);
    }
    const size_t count = CountBelow(low);
    std::string payload;
    PutI64(payload, low);
    if (!AppendBlock(kDropBlock, payload)) {
        GoToMemory(ErrorText(errno));
        return memory_->DropBelow(low);
    }
    RemoveFront(count);
    dropped_ += count;
    range_.RaiseLow(low);
    newest_.reset();
    Changed();
    WriteHeader();
    // Once most of the file is expired posts, a fresh file pays.
    if (dropped_ > offsets_.size()) {
        return Compact();
    }
    return true;
}

bool TFileHeaderCache::Clear() {
    if (memory_) {
        return memory_->Clear();
    }
    const cCacheRange none;
    Unmap();
    written_.clear();
    writtenAt_.clear();
    authors_.clear();
    subjects_.clear();
    plain_.clear();
    blocks_.clear();
    offsets_.clear();
    dropped_ = 0;
    newest_.reset();
    ids_.reset();
    Changed();
    range_ = none;
    const std::string rows = StoredAssemblyFile::FileFor(file_);
    ::unlink(rows.c_str()); // an empty cache file's size would not match it anyway
    if (!StartFreshFile()) {
        GoToMemory(ErrorText(errno));
        return false;
    }
    return true;
}

bool TFileHeaderCache::StartFreshFile() {
    const std::string next = file_ + ".new";
    const int fd = ::open(next.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const std::string header = FileHeader(range_.Low, range_.High);
    if (!WriteAll(fd, header.data(), header.size(), 0) || ::fdatasync(fd) != 0 ||
        ::rename(next.c_str(), file_.c_str()) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(next.c_str());
        errno = error;
        return false;
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
    fileSize_ = kFileHeaderSize;
    return true;
}

bool TFileHeaderCache::Compact() {
    const std::string next = file_ + ".new";
    const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return true; // the file as it is still serves
    }
    bool ok = true;
    std::string header = FileHeader(range_.Low, range_.High);
    ok = WriteAll(fd, header.data(), header.size(), 0);
    uint64_t at = header.size();
    cTextIds ids;
    std::vector<cRecordIn> records;
    size_t next_ = 0;
    int64_t blockFrom = range_.Low;
    do {
        const size_t count = std::min(kMaxBlockPosts, offsets_.size() - next_);
        records.clear();
        for (size_t i = next_; i < next_ + count; ++i) {
            const cDecoded post = Decode(i);
            const cSubject& subject = SubjectOf(post);
            records.push_back({post.ArticleNo, post.Size, post.DateTime, post.Author,
                               post.MessageId, subject.Kind, subject.Text, subject.PartCount,
                               subject.NumberAt, post.PartNo, post.Digits});
        }
        const int64_t blockTo =
            next_ + count == offsets_.size() ? range_.High : records.back().ArticleNo;
        const std::string payload = EncodeBlock(blockFrom, blockTo, records, ids);
        std::string block;
        PutU32(block, kBlockMagic);
        PutU32(block, kPostsBlock);
        PutI64(block, static_cast<int64_t>(payload.size()));
        PutI64(block, static_cast<int64_t>(Checksum(payload.data(), payload.size())));
        ok = ok && WriteAll(fd, block.data(), block.size(), at) &&
             WriteAll(fd, payload.data(), payload.size(), at + block.size());
        at += block.size() + payload.size();
        next_ += count;
        blockFrom = blockTo + 1;
    } while (ok && next_ < offsets_.size());
    ok = ok && ::fdatasync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(next.c_str(), file_.c_str()) != 0) {
        ::unlink(next.c_str());
        return true;
    }
    std::string problem;
    Reset();
    return Load(problem) != eOpenResult::Unusable;
}

bool TFileHeaderCache::GoToMemory(const std::string& why) {
    // What the file held so far stays for this run.
    auto memory = std::make_unique<TMemoryHeaderCache>();
    if (!offsets_.empty() || !range_.Empty()) {
        cPostsArray posts;
        posts.reserve(offsets_.size());
        for (size_t i = 0; i < offsets_.size(); ++i) {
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
