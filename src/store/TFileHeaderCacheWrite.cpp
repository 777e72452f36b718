// Batches and drops appended to the cache file, a fresh file started, and
// a file mostly of expired posts compacted.
#include "store/StoredAssemblyFile.h"
#include "store/TFileHeaderCacheParts.h"
#include "util/WholeWrites.h"

#include <algorithm>
#include <fcntl.h>

using namespace HeaderCacheFormat;
using namespace HeaderCacheFiles;

// Keeps the cache file and the index in memory in step as posts come and go. Add and DropBelow
// append a block to the file first, then change blocks_ and offsets_, then rewrite the file
// header. Changed must follow any such shift of post indexes, since built subjects and the block
// hint depend on them. When an append fails, GoToMemory is called and the request is repeated on
// memory_. Clear, Compact and CutDamage replace the whole file instead: they write a ".new" file,
// sync it and rename it over the old one.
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
    // The sort is stable and unique keeps the first of equals, so of two overviews for one article
    // the one earlier in posts is stored.
    std::stable_sort(fresh.begin(), fresh.end(),
                     [](const cPost* a, const cPost* b) { return a->ArticleNo < b->ArticleNo; });
    fresh.erase(
        std::unique(fresh.begin(), fresh.end(),
                    [](const cPost* a, const cPost* b) { return a->ArticleNo == b->ArticleNo; }),
        fresh.end());
    // The range is widened to take in posts outside it, so no article lies below its block's from
    // and the distances EncodeBlock stores stay non-negative. For from 100 and a first post 98,
    // from becomes 98.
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
        // The blocks of one batch join without a gap: for 100 to 500, a first block whose last
        // post is 300 covers 100 to 300 and the next starts at 301. The last block ends at to.
        // With no fresh posts the loop still runs once and writes a block that holds just the
        // range.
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
            // The error text is taken before GoToMemory runs, as later calls can overwrite errno.
            const std::string why = ErrorText(errno);
            GoToMemory(why);
            memory_->Add(from, to, posts);
            return false;
        }
        // The payload stays on the heap behind a shared pointer, so its bytes do not move when
        // written_ grows. The block read from it below points into those bytes.
        const std::string& kept =
            *written_.emplace_back(std::make_shared<const std::string>(std::move(payload)));
        cBlock block;
        std::vector<uint32_t> offsets;
        const size_t authorsBefore = authors_.size();
        const size_t subjectsBefore = subjects_.size();
        ReadPostsBlock(kept.data(), kept.size(), block, offsets);
        // AppendBlock has already moved fileSize_ past the block, so both places are counted back
        // from the end. With 1000 bytes before, a 24-byte block header and a payload of 500,
        // fileSize_ is 1524, the payload is at 1024 and the block at 1000.
        writtenAt_.push_back(fileSize_ - kept.size());
        block.FileAt = fileSize_ - kept.size() - kBlockHeaderSize;
        // The new texts' ids now name the copies kept, not the posts'.
        RenameTexts(*ids_, authorsBefore, subjectsBefore);
        Insert(block, offsets);
        for (const cRecordIn& record : records) {
            // An unset newest_ stays unset: a maximum over this batch alone would hide older posts
            // that are newer by date. NewestDate walks them all when asked.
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

// A text's id is its position in authors_ or subjects_. Plain subjects and templates share one
// numbering but have separate maps, since the same text may occur as both kinds.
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
        // The old key is erased first because emplace leaves an existing entry, and with it the
        // old key, in place.
        ids.Authors.erase(authors_[i]);
        ids.Authors.emplace(authors_[i], static_cast<uint32_t>(i));
    }
    for (size_t i = subjectsFrom; i < subjects_.size(); ++i) {
        auto& map = subjects_[i].Kind == kSubjectTemplate ? ids.Templates : ids.Plains;
        map.erase(subjects_[i].Text);
        map.emplace(subjects_[i].Text, static_cast<uint32_t>(i));
    }
}

// Lays out one block: range, date base, three counts, new authors, new subjects, records, then the
// table of record offsets. It also enters the new texts in ids, so blocks must be encoded in the
// order they are written.
std::string TFileHeaderCache::EncodeBlock(int64_t from, int64_t to,
                                          const std::vector<cRecordIn>& records, cTextIds& ids) {
    // The base is the first non-zero date of the block, or 0 when no post has one.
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
        // The next free number is offered and taken only if the text is new. With 7 authors known,
        // a new one gets id 7 and the count becomes 8; a known one keeps its id and writes no
        // text.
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
        // Offsets count from the first record, not from the payload's start: the first is 0, and
        // after a record of 60 bytes the second is 60.
        PutU32(table, static_cast<uint32_t>(payload.size() - recordsAt));
        PutVarint(payload, static_cast<uint64_t>(record.ArticleNo - from));
        PutVarint(payload, record.MessageId.size());
        payload.append(record.MessageId);
        PutVarint(payload, subjectIds[i]);
        // Decode tells from the subject's kind whether these two fields are present, so they must
        // be written for templates and for nothing else.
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

// Returns false with errno set for the caller. fileSize_ moves only after the sync, so after a
// failure it still marks the end of the last whole block.
bool TFileHeaderCache::AppendBlock(uint32_t kind, const std::string& payload) {
    std::string header;
    PutU32(header, kBlockMagic);
    PutU32(header, kind);
    PutI64(header, static_cast<int64_t>(payload.size()));
    PutI64(header, static_cast<int64_t>(Checksum(payload.data(), payload.size())));
    // The block is on the disk before anything counts on it: a crash loses
    // at most the batch being written.
    if (!WriteWholeAt(fd_, header.data(), header.size(), fileSize_) ||
        !WriteWholeAt(fd_, payload.data(), payload.size(), fileSize_ + header.size()) ||
        ::fdatasync(fd_) != 0) {
        // The first error is saved because ftruncate may set errno itself.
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

// Overwrites the header in place with the present range_. It is not synced here.
bool TFileHeaderCache::WriteHeader() {
    const std::string header = FileHeader(range_.Low, range_.High);
    return WriteWholeAt(fd_, header.data(), header.size(), 0);
}

// Must be called with the indexes still consistent, as the search reads posts through them. A
// block without posts adds nothing to the index.
void TFileHeaderCache::Insert(cBlock block, const std::vector<uint32_t>& offsets) {
    if (block.Count == 0) {
        return;
    }
    const int64_t first = ArticleOr0(block, offsets[0]);
    // Blocks never overlap: the new one goes before the first block whose
    // posts come after its first.
    size_t position = blocks_.size();
    // The search runs from the end, so a batch above all others stops at once. With blocks
    // starting at articles 100 and 300, a block starting at 200 gets position 1.
    while (position > 0 && ArticleNoAt(blocks_[position - 1].First) > first) {
        --position;
    }
    const size_t at = position == blocks_.size() ? offsets_.size() : blocks_[position].First;
    offsets_.insert(offsets_.begin() + static_cast<std::ptrdiff_t>(at), offsets.begin(),
                    offsets.end());
    // Later blocks move up by the new posts. With blocks of 50 and 40 posts and 10 inserted
    // between them, the new block's First is 50 and the last one's goes from 50 to 60.
    for (size_t b = position; b < blocks_.size(); ++b) {
        blocks_[b].First += block.Count;
    }
    block.First = at;
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(position), block);
    lastBlock_ = 0;
}

// A binary search that relies on ascending article numbers. For articles 10, 20 and 30, a limit of
// 20 gives 1 and a limit of 35 gives 3.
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

// Drops posts from the index alone; their bytes stay in the file until it is compacted. With two
// blocks of 5 posts and count 7, the first is emptied and erased, and the second loses 2, keeps 3
// and gets First 5 + 2 - 7 = 0.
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
    // The drop is recorded in the file as a block of its own before the index changes.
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
        // Dropped posts must outnumber those left: 600 dropped with 500 left compacts, 500 with
        // 500 does not.
        return Compact();
    }
    return true;
}

bool TFileHeaderCache::Clear() {
    if (memory_) {
        return memory_->Clear();
    }
    const cCacheRange none;
    cutAt_ = kNoCut;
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
    // The text ids are positions in the lists just emptied, so they go too; the next Add builds
    // them again.
    ids_.reset();
    Changed();
    // The range is emptied before the fresh file is started, as that file's header is made from
    // range_.
    range_ = none;
    const std::string rows = StoredAssemblyFile::FileFor(file_);
    ::unlink(rows.c_str()); // an empty cache file's size would not match it anyway
    if (!StartFreshFile()) {
        GoToMemory(ErrorText(errno));
        return false;
    }
    return true;
}

// Until the rename succeeds, fd_ and the old file are untouched. The new descriptor stays valid
// across the rename, so it becomes fd_ without reopening.
bool TFileHeaderCache::StartFreshFile() {
    const std::string next = file_ + ".new";
    const int fd = ::open(next.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const std::string header = FileHeader(range_.Low, range_.High);
    if (!WriteWholeAt(fd, header.data(), header.size(), 0) || ::fdatasync(fd) != 0 ||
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

// True means the cache still works from its file, even if nothing was compacted.
bool TFileHeaderCache::Compact() {
    // Damaged blocks are cut, not copied into the fresh file.
    for (const cBlock& block : blocks_) {
        Sound(block);
    }
    if (CutDamage()) {
        return !memory_;
    }
    const std::string next = file_ + ".new";
    const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return true; // the file as it is still serves
    }
    bool ok = true;
    std::string header = FileHeader(range_.Low, range_.High);
    ok = WriteWholeAt(fd, header.data(), header.size(), 0);
    uint64_t at = header.size();
    // Numbering starts afresh: a text is written when the first kept post uses it, so texts of
    // dropped posts alone are left out.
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
        // The last block ends at High, not at its last post, so the covered range survives. With
        // no posts left this branch is also what keeps back() from being called on an empty list.
        const int64_t blockTo =
            next_ + count == offsets_.size() ? range_.High : records.back().ArticleNo;
        const std::string payload = EncodeBlock(blockFrom, blockTo, records, ids);
        std::string block;
        PutU32(block, kBlockMagic);
        PutU32(block, kPostsBlock);
        PutI64(block, static_cast<int64_t>(payload.size()));
        PutI64(block, static_cast<int64_t>(Checksum(payload.data(), payload.size())));
        ok = ok && WriteWholeAt(fd, block.data(), block.size(), at) &&
             WriteWholeAt(fd, payload.data(), payload.size(), at + block.size());
        at += block.size() + payload.size();
        next_ += count;
        blockFrom = blockTo + 1;
    } while (ok && next_ < offsets_.size());
    ok = ok && ::fdatasync(fd) == 0;
    ::close(fd);
    // A record that did not decode was written empty: the file is cut
    // before its block instead.
    if (cutAt_ != kNoCut) {
        ::unlink(next.c_str());
        CutDamage();
        return !memory_;
    }
    if (!ok || ::rename(next.c_str(), file_.c_str()) != 0) {
        ::unlink(next.c_str());
        return true;
    }
    std::string problem;
    // The open descriptor and the mapping still belong to the replaced file, so everything is
    // loaded again from the new one.
    Reset();
    return Load(problem) != eOpenResult::Unusable;
}

// True means there was damage and the cache has been reloaded or has gone to memory; callers check
// memory_ to tell which. Indexes and views taken before must not be used afterwards.
bool TFileHeaderCache::CutDamage() {
    if (cutAt_ == kNoCut) {
        return false;
    }
    const uint64_t at = cutAt_;
    cutAt_ = kNoCut;
    const std::string said = message_;
    // The file is replaced by its sound part, never cut in place: ids lent
    // from its mapping stay readable.
    const std::string next = file_ + ".new";
    const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // NoteDamage records only offsets inside the mapping, so these bytes can be copied from map_.
    // Blocks appended in this run lie behind the cut and go with the rest.
    bool ok = fd >= 0 && WriteWholeAt(fd, map_, at, 0) && ::fdatasync(fd) == 0;
    int error = errno;
    if (fd >= 0) {
        ::close(fd);
    }
    if (ok && ::rename(next.c_str(), file_.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(next.c_str());
        GoToMemory(ErrorText(error));
        return true;
    }
    Reset();
    std::string problem;
    Load(problem);
    // Load may set a message of its own, so the one about the damage is put back, unless the cache
    // has gone to memory and has that to report.
    if (!memory_) {
        message_ = said;
    }
    return true;
}
