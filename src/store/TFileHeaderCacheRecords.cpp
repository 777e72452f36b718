// The posts read from their records, each as it is asked for.
#include "store/TFileHeaderCacheParts.h"
#include "util/CheckedArithmetic.h"
#include "util/SubjectAnalysis.h"
#include "util/Utils.h"

#include <algorithm>

using namespace HeaderCacheFormat;
using namespace HeaderCacheFiles;

// Decodes cached posts straight from the bytes of their blocks, one record per request, unless
// memory_ is set, in which case the calls go there. A post index leads through BlockOf to its
// block and through offsets_ to the record's start, and RecordEnd bounds every read. Decode reads
// whole records for At, Facts and NewestDate; PartAt stops after the message-id. Const calls still
// update shared state: the block hint, the checksum verdicts, the place to cut, built subjects and
// plain analyses. Article numbers are stored as distances: with From 1000, a stored 25 is article
// 1025.
bool TFileHeaderCache::ReadArticle(const cBlock& block, const char*& p, const char* end,
                                   int64_t& articleNo) {
    uint64_t delta = 0;
    if (!GetVarint(p, end, delta) || delta > static_cast<uint64_t>(kMostArticleNo) * 2) {
        return false;
    }
    // From lies within the bounds (checked at the load), so the sum fits.
    const std::optional<int64_t> sum = hz::CheckedAdd(block.From, static_cast<int64_t>(delta));
    if (!sum || !IsArticleNo(*sum)) {
        return false;
    }
    articleNo = *sum;
    return true;
}

bool TFileHeaderCache::ArticleOf(const cBlock& block, uint32_t offset, int64_t& articleNo) {
    const char* p = block.Records + offset;
    return ReadArticle(block, p, block.End, articleNo);
}

int64_t TFileHeaderCache::ArticleOr0(const cBlock& block, uint32_t offset) {
    int64_t articleNo = 0;
    return ArticleOf(block, offset, articleNo) ? articleNo : 0;
}

// The checksum of a block is computed on the first request and the verdict kept in Check, so later
// posts of the same block cost one comparison. A mismatch goes through NoteDamage, which also
// marks where the file is to be cut.
bool TFileHeaderCache::Sound(const cBlock& block) const {
    if (block.Check == cBlock::eCheck::Unchecked) {
        const char* payload = map_ + block.FileAt + kBlockHeaderSize;
        if (Checksum(payload, block.PayloadSize) == block.Sum) {
            block.Check = cBlock::eCheck::Sound;
        } else {
            NoteDamage(block);
        }
    }
    return block.Check == cBlock::eCheck::Sound;
}

void TFileHeaderCache::NoteDamage(const cBlock& block) const {
    block.Check = cBlock::eCheck::Damaged;
    if (block.FileAt >= mapSize_) {
        return; // written in this run, from posts: never damaged
    }
    if (cutAt_ == kNoCut) {
        message_ = "The header cache " + file_ +
                   " was damaged inside (a block of it does not match its checksum or its "
                   "numbers do not fit); it is cut there and the headers after it will be "
                   "fetched again.";
    }
    // The lowest damaged offset wins, whatever order the blocks are read in: damage found at 9000
    // and then at 4000 cuts at 4000. The message is set only for the first find.
    cutAt_ = std::min(cutAt_, block.FileAt);
}

const TFileHeaderCache::cSubject& TFileHeaderCache::SubjectOf(const cDecoded& post) const {
    // What a damaged record shows: no subject.
    static const cSubject none;
    return post.SubjectId == kNoSubject ? none : subjects_[post.SubjectId];
}

// Needs i below the number of posts. At most two blocks are tried from the hint before the binary
// search.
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
    // The search finds the first block that starts after i, so the one before it holds i. With
    // First values 0, 100 and 250, i = 120 finds the third block and gives index 1.
    const auto b = static_cast<size_t>(found - blocks_.begin()) - 1;
    lastBlock_ = inOrder ? b : lastBlock_;
    return blocks_[b];
}

const char* TFileHeaderCache::RecordAt(size_t i, const cBlock*& block, bool inOrder) const {
    block = &BlockOf(i, inOrder);
    return block->Records + offsets_[i];
}

const char* TFileHeaderCache::RecordEnd(size_t i, const cBlock& block) const {
    // Offsets count from their own block's Records, so the next offset is an end only within the
    // same block; the last record runs to the block's End.
    return i + 1 < block.First + block.Count ? block.Records + offsets_[i + 1] : block.End;
}

// Fields are read in the order EncodeBlock writes them: article, message-id, subject id, part
// number and digits for a template, author id, date, size. The order must change in both places
// together.
TFileHeaderCache::cDecoded TFileHeaderCache::Decode(size_t i) const {
    const cBlock* block = nullptr;
    const char* p = RecordAt(i, block, true);
    const char* end = RecordEnd(i, *block);
    cDecoded post;
    if (!Sound(*block)) {
        return post;
    }
    // Records are read as they are asked for, each within its bounds: a
    // damaged one gives an empty post, never a read outside the file, and
    // its block is cut.
    const auto damaged = [&] {
        NoteDamage(*block);
        return post;
    };
    uint64_t length = 0;
    uint64_t id = 0;
    uint64_t value = 0;
    // The length is compared with the bytes left after its own varint, since GetVarint has moved
    // p; only then is the view over the message-id made.
    if (!ReadArticle(*block, p, end, post.ArticleNo) || !GetVarint(p, end, length) ||
        length > static_cast<uint64_t>(end - p)) {
        return damaged();
    }
    post.MessageId = {p, static_cast<size_t>(length)};
    p += length;
    if (!GetVarint(p, end, id) || id >= subjects_.size()) {
        return damaged();
    }
    post.SubjectId = static_cast<uint32_t>(id);
    if (subjects_[id].Kind == kSubjectTemplate) {
        // The digits take one byte after the part number, so p must not have reached the end yet.
        // The subject id is taken back on failure, because a template without its part number
        // cannot be joined.
        if (!GetVarint(p, end, value) || value > INT32_MAX || p == end) {
            post.SubjectId = kNoSubject;
            return damaged();
        }
        post.PartNo = static_cast<int32_t>(value);
        post.Digits = static_cast<uint8_t>(*p++);
    }
    if (!GetVarint(p, end, id) || id >= authors_.size()) {
        return damaged();
    }
    post.Author = authors_[id];
    if (!GetDate(p, end, block->DateBase, post.DateTime) || !GetVarint(p, end, value)) {
        return damaged();
    }
    post.Size = static_cast<int32_t>(UnZigZag(value));
    return post;
}

// Reads only the two leading fields and neither runs the checksum nor notes damage. An unreadable
// article number leaves both fields at their defaults, an unreadable id leaves just the id empty.
cCachedPartRef TFileHeaderCache::PartAt(size_t i, bool inOrder) const {
    const cBlock* block = nullptr;
    const char* p = RecordAt(i, block, inOrder);
    const char* end = RecordEnd(i, *block);
    cCachedPartRef part;
    uint64_t length = 0;
    if (ReadArticle(*block, p, end, part.ArticleNo)) {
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
        // The joined text is kept per post index because the returned view points into it. Indexes
        // shift when posts are added or dropped, so Changed empties this map.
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
    // Without a subject the rest of facts keeps its defaults: not binary, no template.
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
        // One slot per subject id. Subjects can grow after the first call, so the size is checked
        // each time.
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
    // The first call decodes every post and keeps the result. Add then raises it in place, and
    // DropBelow resets it, as the newest post may be among those dropped.
    if (!newest_) {
        TDateTime newest = 0;
        for (size_t i = 0; i < offsets_.size(); ++i) {
            newest = std::max(newest, Decode(i).DateTime);
        }
        newest_ = newest;
    }
    return *newest_;
}
