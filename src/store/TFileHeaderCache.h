#pragma once

#include "store/HeaderCacheFormat.h"
#include "store/THeaderCache.h"
#include "store/TMemoryHeaderCache.h"
#include "store/cCacheRange.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A header cache kept in a file of its own (HeaderCacheFormat.h has the
// layout). The file is mapped, not read: subjects, authors and message-ids
// are views into the mapping, and what stays in memory per post is the
// offset of its record. Batches added while open are kept in memory as
// written, so views handed out earlier stay valid.
//
// When the file cannot be used the cache keeps the posts in memory for the
// run and says so once (Message).
//
// Damage is met in one of two ways. A block whose checksum fails, or whose
// numbers do not fit, is found when it is first decoded (a walk of the
// posts, a fetch): its posts read as empty, and the file is cut before it
// when the assembly is next kept (which then says so), at a compaction, the
// next open or the close, as a torn tail is cut at the open. What is added
// meanwhile lies after the cut and goes with it, so the range never claims
// posts it lacks. The open from the kept rows decodes no block and
// rests on their own checksum. Damage that cannot be cut around (the file's
// header, the kept rows) sets that file aside as NAME.damaged; the next
// open or fetch makes it anew.
class TFileHeaderCache : public THeaderCache {
  public:
    explicit TFileHeaderCache(std::string file);
    ~TFileHeaderCache() override;
    TFileHeaderCache(const TFileHeaderCache&) = delete;
    TFileHeaderCache& operator=(const TFileHeaderCache&) = delete;

    eOpenResult Open() override;
    const std::string& Message() const override;

    int64_t Low() const override;
    int64_t High() const override;
    size_t Count() const override;
    cCachedPostView At(size_t i) const override;
    cCachedPostFacts Facts(size_t i) const override;
    int64_t ArticleNoAt(size_t i) const override;
    std::string_view MessageIdAt(size_t i) const override;
    cCachedPartRef PartRefAt(size_t i) const override;
    std::shared_ptr<const void> LendMessageIds() const override;
    bool KeepsAssembly() const override { return !memory_; }
    bool StoreAssembly(const cStoredAssembly& stored) override;
    bool OpenStoredAssembly(int64_t low, StoredAssemblyFile::TReader& kept) const override;
    TDateTime NewestDate() const override;
    uint64_t BytesOnDisk() const override;

    bool Add(int64_t from, int64_t to, const cPostsArray& posts) override;
    bool DropBelow(int64_t low) override;
    bool Clear() override;

  private:
    struct cSubject {
        std::string_view Text;
        uint8_t Kind = 0;
        int32_t PartCount = 0;
        uint32_t NumberAt = 0;
    };
    // A plain subject as the assembly reads it, worked out on first use.
    struct cPlainAnalysis {
        bool Done = false;
        bool Binary = false;
        int32_t PartNo = 0;
        int32_t PartCount = 0;
        std::string Template;
        cPartNumberPlace Place;
    };
    // One posts block: its records lie in article order, and so do the
    // blocks in blocks_ (their ranges never overlap).
    struct cBlock {
        const char* Records = nullptr;
        const char* End = nullptr; // of the records
        int64_t From = 0;
        int64_t DateBase = 0;
        size_t First = 0; // its first post's index in offsets_
        size_t Count = 0;
        // Where its header lies in the file, and its payload's checksum as
        // written there: checked when a post of it is first decoded.
        uint64_t FileAt = 0;
        size_t PayloadSize = 0;
        uint64_t Sum = 0;
        enum class eCheck : uint8_t { Unchecked, Sound, Damaged };
        mutable eCheck Check = eCheck::Sound;
    };
    static constexpr uint32_t kNoSubject = UINT32_MAX;
    struct cDecoded {
        int64_t ArticleNo = 0;
        std::string_view MessageId;
        uint32_t SubjectId = kNoSubject;
        int32_t PartNo = 0;
        uint8_t Digits = 0;
        std::string_view Author;
        TDateTime DateTime = 0;
        int32_t Size = 0;
    };
    struct cRecordIn;
    struct cTextIds;
    struct cMapping;

    void Reset();
    void Unmap();
    eOpenResult Load(std::string& problem);
    // Reads the blocks of the mapped file; the offset where the intact
    // blocks end.
    size_t ReadBlocks(std::vector<cBlock>& blocks, std::vector<uint32_t>& offsets,
                      std::vector<std::pair<size_t, int64_t>>& drops);
    // Takes in the tables of a posts block and lists its records; false when
    // the block does not parse.
    bool ReadPostsBlock(const char* payload, size_t size, cBlock& block,
                        std::vector<uint32_t>& offsets);
    void SortBlocks(std::vector<cBlock>& blocks, std::vector<uint32_t>& offsets);
    void Insert(cBlock block, const std::vector<uint32_t>& offsets);
    void RemoveFront(size_t count);
    size_t CountBelow(int64_t articleNo) const;

    // inOrder: the posts are being read in order, and the block found is
    // where the next search starts.
    const cBlock& BlockOf(size_t i, bool inOrder) const;
    const char* RecordAt(size_t i, const cBlock*& block, bool inOrder) const;
    const char* RecordEnd(size_t i, const cBlock& block) const;
    // The article number of the record at offset in block; false for a
    // record that does not give one within the block's bounds.
    static bool ArticleOf(const cBlock& block, uint32_t offset, int64_t& articleNo);
    // The same for the record at p, which is left after the number.
    static bool ReadArticle(const cBlock& block, const char*& p, const char* end,
                            int64_t& articleNo);
    static int64_t ArticleOr0(const cBlock& block, uint32_t offset);
    // Whether the block's posts can be read: its checksum is checked the
    // first time. A damaged block is noted for the cut.
    bool Sound(const cBlock& block) const;
    void NoteDamage(const cBlock& block) const;
    // Replaces the file by its part before the first damaged block found;
    // true when it did.
    bool CutDamage();
    // Moves a damaged file out of the way, so that a fresh one takes its
    // place and the old one can still be looked at.
    static void SetAside(const std::string& file);
    cDecoded Decode(size_t i) const;
    cCachedPartRef PartAt(size_t i, bool inOrder) const;
    const cSubject& SubjectOf(const cDecoded& post) const;

    static std::string EncodeBlock(int64_t from, int64_t to, const std::vector<cRecordIn>& records,
                                   cTextIds& ids);
    bool AppendBlock(uint32_t kind, const std::string& payload);
    bool WriteHeader();
    class TTextPlaces;
    // A stamp of the file as it is: its size, range and post count.
    uint64_t StateStamp() const;
    // Puts an empty file in the cache file's place. The old file is
    // replaced, never cut: ids lent from its mapping stay readable.
    bool StartFreshFile();
    void IndexTexts(cTextIds& ids) const;
    // Points the ids of the texts listed from these indices on at the
    // texts kept.
    void RenameTexts(cTextIds& ids, size_t authorsFrom, size_t subjectsFrom) const;
    // Forgets what views were handed out for.
    void Changed();
    bool Compact();
    bool GoToMemory(const std::string& why);

    std::string file_;
    mutable std::string message_;
    static constexpr uint64_t kNoCut = UINT64_MAX;
    mutable uint64_t cutAt_ = kNoCut; // the first damaged block found
    int fd_ = -1;
    // The file as mapped at open; shared with whoever borrowed ids from it.
    std::shared_ptr<const cMapping> mapping_;
    const char* map_ = nullptr;
    size_t mapSize_ = 0;
    uint64_t fileSize_ = 0;
    // Blocks written while open, kept as written (and lent as the mapping),
    // and where each one's payload lies in the file.
    std::deque<std::shared_ptr<const std::string>> written_;
    std::vector<uint64_t> writtenAt_;

    cCacheRange range_;
    std::vector<std::string_view> authors_;
    std::vector<cSubject> subjects_;
    mutable std::vector<cPlainAnalysis> plain_;
    std::vector<cBlock> blocks_;
    std::vector<uint32_t> offsets_; // of each post's record in its block, article order
    size_t dropped_ = 0;            // records in the file no longer listed
    mutable std::optional<TDateTime> newest_;
    mutable size_t lastBlock_ = 0;
    // Subjects built for At, kept until the cache changes.
    mutable std::unordered_map<size_t, std::string> builtSubjects_;
    // Ids of the texts already stored, made on the first Add.
    std::unique_ptr<cTextIds> ids_;

    std::unique_ptr<TMemoryHeaderCache> memory_; // set when the file cannot be used
};
