/*
 * Builds, copies, grows and compares a list of ids held in one of two forms, told apart by whether
 * lender_ is set. Owned ids live in block_ as end offsets followed by text, and additions that
 * don't fit the reserved room go through Append, which enlarges the block with Reallocate.
 * Borrowed ids are pointers and length bytes in borrowed_, set up by Borrow and then filled in by
 * SetBorrowed. The first reserve or Append on a borrowed list turns it into an owned one through
 * Own.
 */
#include "assembly/TPartIds.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

TPartIds::TPartIds(std::initializer_list<std::string_view> ids) {
    for (std::string_view id : ids) {
        push_back(id);
    }
}

TPartIds::TPartIds(const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
        push_back(id);
    }
}

TPartIds::TPartIds(const TPartIds& other) {
    if (other.Borrowed()) {
        CopyBorrowed(other);
    } else if (other.size_ != 0) {
        // size_ is still 0 here, so this only allocates, and to what other uses rather than to its
        // capacity. The capacities it sets must be in place before Text() is called, as the text
        // starts after the last offset slot.
        Reallocate(other.size_, other.bytes_);
        std::copy_n(other.Ends(), other.size_, Ends());
        std::memcpy(Text(), other.Text(), other.bytes_);
        size_ = other.size_;
        bytes_ = other.bytes_;
    }
}

TPartIds::TPartIds(TPartIds&& other) noexcept
    : block_(std::move(other.block_)), size_(other.size_), bytes_(other.bytes_),
      partsCapacity_(other.partsCapacity_), bytesCapacity_(other.bytesCapacity_),
      lender_(std::move(other.lender_)), borrowed_(std::move(other.borrowed_)) {
    // Moving leaves plain integers as they were; without this the emptied source would still claim
    // ids and room in a block it no longer has.
    other.size_ = other.bytes_ = other.partsCapacity_ = other.bytesCapacity_ = 0;
}

void TPartIds::CopyBorrowed(const TPartIds& other) {
    // One word per pointer, then the length bytes rounded up to whole words: 9 parts take 9 + 2 =
    // 11 words. Borrow computes the same layout.
    const size_t words = other.size_ + (other.size_ + sizeof(uint64_t) - 1) / sizeof(uint64_t);
    borrowed_ = std::make_unique_for_overwrite<uint64_t[]>(words);
    std::memcpy(borrowed_.get(), other.borrowed_.get(), words * sizeof(uint64_t));
    lender_ = other.lender_;
    size_ = other.size_;
}

void TPartIds::Borrow(std::shared_ptr<const void> lender, size_t parts) {
    if (parts > UINT32_MAX) {
        throw std::length_error("too many message-ids for one file");
    }
    *this = TPartIds();
    size_ = static_cast<uint32_t>(parts);
    const size_t words = parts + (parts + sizeof(uint64_t) - 1) / sizeof(uint64_t);
    // Zeroed, unlike the copy in CopyBorrowed: a null pointer is what makes operator[] return an
    // empty id for a part not yet set.
    borrowed_ = std::make_unique<uint64_t[]>(words);
    lender_ = std::move(lender);
}

void TPartIds::SetBorrowed(size_t part, std::string_view id) {
    if (id.size() > kLongestBorrowed) {
        throw std::length_error("a message-id too long to borrow");
    }
    BorrowedAt()[part] = id.data();
    BorrowedSize()[part] = static_cast<uint8_t>(id.size());
}

TPartIds& TPartIds::operator=(const TPartIds& other) {
    if (this != &other) {
        *this = TPartIds(other);
    }
    return *this;
}

TPartIds& TPartIds::operator=(TPartIds&& other) noexcept {
    if (this != &other) {
        block_ = std::move(other.block_);
        size_ = other.size_;
        bytes_ = other.bytes_;
        partsCapacity_ = other.partsCapacity_;
        bytesCapacity_ = other.bytesCapacity_;
        lender_ = std::move(other.lender_);
        borrowed_ = std::move(other.borrowed_);
        other.size_ = other.bytes_ = other.partsCapacity_ = other.bytesCapacity_ = 0;
    }
    return *this;
}

std::string_view TPartIds::operator[](size_t part) const {
    if (Borrowed()) {
        const char* at = BorrowedAt()[part];
        return at == nullptr ? std::string_view() : std::string_view(at, BorrowedSize()[part]);
    }
    // Only ends are stored, so an id begins where the one before it ended: with ends 5 and 12,
    // part index 1 is the 7 bytes from offset 5. The index is not checked.
    const uint32_t begin = part == 0 ? 0 : Ends()[part - 1];
    return {Text() + begin, Ends()[part] - begin};
}

// Moves the ids to a block for parts offsets and bytes of text.
void TPartIds::Reallocate(uint32_t parts, uint32_t bytes) {
    const size_t words =
        parts + (static_cast<size_t>(bytes) + sizeof(uint32_t) - 1) / sizeof(uint32_t);
    auto block = std::make_unique_for_overwrite<uint32_t[]>(words);
    if (size_ != 0) {
        std::copy_n(Ends(), size_, block.get());
        // The text moves to a new distance from the block's start when parts changes. Text() still
        // has to find the old place, so partsCapacity_ is updated only after this copy.
        std::memcpy(reinterpret_cast<char*>(block.get() + parts), Text(), bytes_);
    }
    block_ = std::move(block);
    partsCapacity_ = parts;
    bytesCapacity_ = bytes;
}

// Borrowed ids are copied before they are added to.
void TPartIds::Own() {
    if (!Borrowed()) {
        return;
    }
    // Summing the lengths first lets one reservation hold everything. The list keeps its lender
    // until the finished copy replaces it, so the source texts stay readable and a throw leaves
    // the list as it was.
    size_t bytes = 0;
    for (size_t i = 0; i < size_; ++i) {
        bytes += (*this)[i].size();
    }
    TPartIds copied;
    copied.reserve(size_, bytes);
    for (size_t i = 0; i < size_; ++i) {
        copied.push_back((*this)[i]);
    }
    *this = std::move(copied);
}

void TPartIds::reserve(size_t parts, size_t bytes) {
    Own();
    if (parts > UINT32_MAX || bytes > UINT32_MAX) {
        throw std::length_error("too many message-ids for one file");
    }
    // Neither capacity ever shrinks: asking for more of one keeps the larger present value of the
    // other.
    if (parts > partsCapacity_ || bytes > bytesCapacity_) {
        Reallocate(std::max(static_cast<uint32_t>(parts), partsCapacity_),
                   std::max(static_cast<uint32_t>(bytes), bytesCapacity_));
    }
}

void TPartIds::Append(std::string_view id) {
    Own();
    const uint64_t bytes = static_cast<uint64_t>(bytes_) + id.size();
    if (bytes > UINT32_MAX || size_ == UINT32_MAX) {
        throw std::length_error("too many message-ids for one file");
    }
    if (size_ == partsCapacity_ || bytes > bytesCapacity_) {
        // Both capacities double even if just one has run out, from a minimum of 4 ids and 64
        // bytes. With 60 of 64 bytes used, a 20-byte id needs 80 and gets 128. The 64-bit
        // arithmetic keeps the doubling from wrapping before it is capped.
        const uint64_t parts = std::max<uint64_t>(partsCapacity_ * uint64_t{2}, 4);
        const uint64_t text =
            std::max<uint64_t>(bytesCapacity_ * uint64_t{2}, std::max<uint64_t>(bytes, 64));
        Reallocate(static_cast<uint32_t>(std::min<uint64_t>(parts, UINT32_MAX)),
                   static_cast<uint32_t>(std::min<uint64_t>(text, UINT32_MAX)));
    }
    std::memcpy(Text() + bytes_, id.data(), id.size());
    bytes_ = static_cast<uint32_t>(bytes);
    Ends()[size_++] = bytes_;
}

size_t TPartIds::HeapBytes() const {
    if (Borrowed()) {
        // The lender's texts and the padding after the length bytes are not counted.
        return size_ * (sizeof(const char*) + 1);
    }
    return block_ ? partsCapacity_ * sizeof(uint32_t) + (bytesCapacity_ + sizeof(uint32_t) - 1) /
                                                            sizeof(uint32_t) * sizeof(uint32_t)
                  : 0;
}

bool TPartIds::operator==(const TPartIds& other) const {
    if (Borrowed() || other.Borrowed()) {
        if (size_ != other.size_) {
            return false;
        }
        for (size_t i = 0; i < size_; ++i) {
            if ((*this)[i] != other[i]) {
                return false;
            }
        }
        return true;
    }
    if (size_ != other.size_ || bytes_ != other.bytes_) {
        return false;
    }
    // Equal text alone is not enough: "ab", "c" and "a", "bc" join to the same bytes, and the ends
    // tell them apart. Empty lists return early because they may have no block.
    return size_ == 0 || (std::equal(Ends(), Ends() + size_, other.Ends()) &&
                          std::memcmp(Text(), other.Text(), bytes_) == 0);
}

std::vector<std::string> TPartIds::ToVector() const {
    std::vector<std::string> ids;
    ids.reserve(size());
    for (size_t i = 0; i < size(); ++i) {
        ids.emplace_back((*this)[i]);
    }
    return ids;
}
