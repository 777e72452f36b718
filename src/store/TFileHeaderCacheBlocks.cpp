// The blocks of a mapped cache file read: each block's tables taken in
// and checked, the records listed in article order.
#include "store/TFileHeaderCacheParts.h"

#include <algorithm>
#include <numeric>

using namespace HeaderCacheFormat;
using namespace HeaderCacheFiles;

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
        // one can be torn: its checksum is checked now. A block inside the
        // file is read within its bounds, and its checksum is checked when
        // its posts are first decoded: an open from the kept rows reads
        // none of them.
        const auto sum = static_cast<uint64_t>(GetI64(header + 16));
        const bool last = at + kBlockHeaderSize + length == mapSize_;
        if (last && Checksum(payload, length) != sum) {
            break;
        }
        if (kind == kPostsBlock) {
            cBlock block;
            if (!ReadPostsBlock(payload, length, block, offsets)) {
                break;
            }
            block.FileAt = at;
            block.Sum = sum;
            block.Check = last ? cBlock::eCheck::Sound : cBlock::eCheck::Unchecked;
            blocks.push_back(block);
        } else if (kind == kDropBlock && length == 8 && IsArticleNo(GetI64(payload)) &&
                   (last || Checksum(payload, length) == sum)) {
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
    block.PayloadSize = size;
    if (!IsArticleNo(from) || !IsArticleNo(to) || block.DateBase < -kMostDateBase ||
        block.DateBase > kMostDateBase) {
        return false;
    }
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
            // "%d" lies inside the text: checked once the text is read.
            if (numberAt > UINT32_MAX - 2) {
                return fail();
            }
            subject.PartCount = static_cast<int32_t>(count);
            subject.NumberAt = static_cast<uint32_t>(numberAt);
        } else if (subject.Kind != kPlainSubject) {
            return fail();
        }
        if (!text(subject.Text) || (subject.Kind == kSubjectTemplate &&
                                    (size_t{subject.NumberAt} + 2 > subject.Text.size() ||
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
    // The blocks are sorted by their first posts' numbers.
    int64_t first = 0;
    if (postCount > 0 && !ArticleOf(block, 0, first)) {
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
        return ArticleOr0(block, offsets[block.First]);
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
