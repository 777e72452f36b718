#pragma once

#include "store/HeaderCacheFormat.h"
#include "util/CheckedArithmetic.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The file beside a header cache that keeps its last assembly, so that the
// next open makes the rows without walking every post, and without reading
// a post's record: each part lists its article number, byte count and
// where its message-id lies in the cache file.
//
// It names the state of the cache it was made from (a stamp of the cache
// file's size, range and post count), so a cache changed since (a block
// added or dropped, a compaction, here or by another program) is never
// paired with rows that no longer fit it.
//
// Layout (little-endian; "varint" and "zigzag" as in the cache file):
//   8 bytes kMagic, u32 version, u64 checksum of everything after it
//   u64 cache state, i64 low, i64 high, u64 posts, u64 rows, u64 parts,
//   u64 complete rows (listed first; the rest miss a part each)
//   per row: varint caption length, caption; varint offset of the author
//            in the cache file, varint its length; 8 bytes date (as held);
//            varint part count, varint parts missing, then per part seen:
//            zigzag article number less the part before's seen (the first
//            less low), varint message-id length (0: none), zigzag offset
//            of the id in the cache file less the end of the part before's,
//            zigzag byte count. In a row that misses parts, each part seen
//            is preceded by a varint 0 and each run of n missing parts is
//            one varint 2n + 1, so complete rows pay nothing for gaps.
namespace StoredAssemblyFile {

constexpr size_t kHeaderSize = 20 + 7 * 8;

// The file kept beside the cache file.
std::string FileFor(const std::string& cacheFile);

// Writes what AddRow/AddPart/AddMissing were given, replacing the file in
// one step (a new file renamed over the old one). The rows missing parts
// come after every complete one.
class TWriter {
  public:
    TWriter(int64_t low, int64_t high, uint64_t posts);
    // missing: how many of its parts were never seen.
    void AddRow(std::string_view caption, uint64_t authorAt, uint64_t authorLength, TDateTime date,
                uint64_t parts, uint64_t missing);
    void AddPart(int64_t articleNo, uint64_t idOffset, uint64_t idLength, int32_t size);
    // The row's next part was never seen.
    void AddMissing();
    // False with message set when the file cannot be written.
    bool Write(const std::string& file, uint64_t cacheState, std::string& message);

  private:
    void EndRun();

    std::string data_;
    uint64_t rows_ = 0;
    uint64_t completeRows_ = 0;
    uint64_t parts_ = 0;
    bool rowMissing_ = false; // the row being written misses parts
    uint64_t run_ = 0;        // missing parts not yet written
    int64_t lastArticle_ = 0;
    uint64_t lastIdEnd_ = 0;
};

// One row as kept; the texts are views into the kept file and the cache.
struct cRowHead {
    std::string_view Caption;
    std::string_view Author;
    TDateTime Date = 0;
    uint64_t Parts = 0;
    uint64_t Missing = 0; // parts never seen: article 0, no id, size 0
};
struct cPart {
    int64_t ArticleNo = 0;
    std::string_view MessageId;
    int32_t Size = 0;
};

// Reads the kept rows in order. Every value is checked against the bounds
// of the file and the cache it names, so a damaged file stops with an
// exception, never a read out of bounds; it is set aside first, so the
// next open assembles the cache again instead of failing the same way.
class TReader {
  public:
    TReader() = default;
    ~TReader();
    TReader(const TReader&) = delete;
    TReader& operator=(const TReader&) = delete;
    // Takes the file's text when it is whole, of this version and made
    // from a cache in the state cacheState; the ids are read from
    // cacheFile, the cache file's text as mapped.
    bool Open(const std::string& file, uint64_t cacheState, std::string_view cacheFile);

    int64_t Low() const { return low_; }
    int64_t High() const { return high_; }
    uint64_t Posts() const { return posts_; }
    uint64_t Rows() const { return rows_; }
    // The rows before the first one missing a part.
    uint64_t CompleteRows() const { return completeRows_; }

    cRowHead NextRow() {
        cRowHead row;
        const uint64_t captionLength = Next();
        if (captionLength > static_cast<uint64_t>(end_ - p_)) {
            Damaged();
        }
        row.Caption = {p_, static_cast<size_t>(captionLength)};
        p_ += captionLength;
        const uint64_t authorAt = Next();
        const uint64_t authorLength = Next();
        row.Author = CacheText(authorAt, authorLength);
        if (end_ - p_ < 8) {
            Damaged();
        }
        std::memcpy(&row.Date, p_, 8);
        p_ += 8;
        row.Parts = Next();
        row.Missing = Next();
        // Every part seen takes a byte at least, a run of missing ones too.
        if (row.Parts == 0 || row.Missing >= row.Parts ||
            row.Parts - row.Missing > static_cast<uint64_t>(end_ - p_) ||
            (row.Missing == 0) != (rowsRead_ < completeRows_)) {
            Damaged();
        }
        ++rowsRead_;
        partsLeft_ = row.Parts;
        missingLeft_ = row.Missing;
        rowMissing_ = row.Missing != 0;
        run_ = 0;
        return row;
    }
    cPart NextPart() {
        cPart part;
        if (partsLeft_ == 0) {
            Damaged();
        }
        --partsLeft_;
        if (rowMissing_ && run_ == 0) {
            const uint64_t tag = Next();
            if (tag != 0) {
                run_ = tag >> 1;
                // A run covers this part and ends within the row.
                if ((tag & 1) == 0 || run_ == 0 || run_ > missingLeft_ || run_ - 1 > partsLeft_) {
                    Damaged();
                }
                missingLeft_ -= run_;
            } else if (missingLeft_ > partsLeft_) {
                Damaged(); // the parts left are too few for the gaps announced
            }
        }
        if (run_ > 0) {
            --run_;
            return part;
        }
        const std::optional<int64_t> article =
            hz::CheckedAdd(article_, HeaderCacheFormat::UnZigZag(Next()));
        if (!article || !HeaderCacheFormat::IsArticleNo(*article)) {
            Damaged();
        }
        article_ = *article;
        part.ArticleNo = article_;
        const uint64_t length = Next();
        const uint64_t at = idEnd_ + static_cast<uint64_t>(HeaderCacheFormat::UnZigZag(Next()));
        const int64_t size = HeaderCacheFormat::UnZigZag(Next());
        if (length > 0) {
            part.MessageId = CacheText(at, length);
            idEnd_ = at + length;
        }
        if (size < INT32_MIN || size > INT32_MAX) {
            Damaged();
        }
        part.Size = static_cast<int32_t>(size);
        return part;
    }

  private:
    std::string_view CacheText(uint64_t at, uint64_t length) const {
        if (at > cache_.size() || length > cache_.size() - at) {
            Damaged();
        }
        return cache_.substr(at, length);
    }
    uint64_t Next() {
        uint64_t value = 0;
        if (!HeaderCacheFormat::GetVarint(p_, end_, value)) {
            Damaged();
        }
        return value;
    }
    // Sets the file aside (the next open makes it anew) and stops the
    // reading.
    [[noreturn]] void Damaged() const;

    // The file, mapped.
    const char* map_ = nullptr;
    size_t mapSize_ = 0;
    std::string_view cache_;
    std::string file_;
    const char* p_ = nullptr;
    const char* end_ = nullptr;
    int64_t low_ = 0;
    int64_t high_ = 0;
    uint64_t posts_ = 0;
    uint64_t rows_ = 0;
    uint64_t completeRows_ = 0;
    uint64_t rowsRead_ = 0;
    uint64_t partsLeft_ = 0;   // of the row being read
    uint64_t missingLeft_ = 0; // of its missing parts, not yet met
    bool rowMissing_ = false;
    uint64_t run_ = 0; // missing parts of the run being read, still to come
    int64_t article_ = 0;
    uint64_t idEnd_ = 0;
};

} // namespace StoredAssemblyFile
