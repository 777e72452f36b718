#pragma once

#include "util/DateTime.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The layout of a header cache file, and the small encoders it is made of.
//
// The file starts with a header of kFileHeaderSize bytes:
//   8 bytes   kMagic
//   u32       format version (kVersion)
//   u32       checksum of the other 28 header bytes
//   i64, i64  the covered article range, Low and High
// then blocks, each appended whole by one write:
//   u32 kBlockMagic, u32 kind, u64 payload length, u64 checksum of the payload
//   payload
// Numbers are little-endian; "varint" is seven bits a byte, low bits first.
//
// A posts block (kind kPostsBlock) holds one batch of a fetch:
//   i64 from, i64 to              the article range the batch covers
//   i64 date base                 seconds the posts' dates are counted from
//   u32 authors, u32 subjects, u32 posts
//   the authors first seen here:  varint length, bytes
//   the subjects first seen here: u8 kind (kPlainSubject or kSubjectTemplate);
//                                 a template adds varint part count and
//                                 varint position of its "%d"; varint
//                                 length, bytes
//   the posts, ascending by article number:
//     varint article - from
//     varint message-id length, bytes
//     varint subject id; a template's post adds varint part number and
//       u8 count of its digits (leading zeros kept)
//     varint author id
//     varint date (see EncodeDate)
//     varint zigzag byte count
//   u32 per post: where its record starts, counted from the first record
// Authors and subjects are numbered in the order the file introduces them.
// A drop block (kind kDropBlock) holds one i64: posts below it expired.
namespace HeaderCacheFormat {

constexpr char kMagic[8] = {'H', 'Z', 'H', 'E', 'A', 'D', 'C', '\x1a'};
// 2: templates follow the analysis that finds a yEnc counter behind a size,
// and subjects with encoded words are stored plain.
constexpr uint32_t kVersion = 2;
constexpr size_t kFileHeaderSize = 32;
constexpr uint32_t kBlockMagic = 0x4b4c4248; // "HBLK"
constexpr size_t kBlockHeaderSize = 24;
constexpr uint32_t kPostsBlock = 1;
constexpr uint32_t kDropBlock = 2;
constexpr size_t kPostsBlockFixed = 3 * 8 + 3 * 4;

// Article numbers, a block's range and a drop mark lie within
// [-kMostArticleNo, kMostArticleNo]: no server numbers so far, and sums and
// differences of two such numbers (a fetch's next article, a record's
// offset from its block's start) cannot overflow. A file with others is
// damaged. A date base lies within kMostDateBase seconds of 1899-12-30, as
// every date the format stores as seconds does.
constexpr int64_t kMostArticleNo = int64_t{1} << 62;
constexpr int64_t kMostDateBase = int64_t{1} << 50;
inline bool IsArticleNo(int64_t value) {
    return value >= -kMostArticleNo && value <= kMostArticleNo;
}

constexpr uint8_t kPlainSubject = 0;
constexpr uint8_t kSubjectTemplate = 1;

uint64_t Checksum(const char* data, size_t size);

void PutU32(std::string& out, uint32_t value);
void PutI64(std::string& out, int64_t value);
uint32_t GetU32(const char* at);
int64_t GetI64(const char* at);
void PutVarint(std::string& out, uint64_t value);
// Reads a varint at p, not past end; false when it does not end in time.
bool GetLongVarint(const char*& p, const char* end, uint64_t& value);
inline bool GetVarint(const char*& p, const char* end, uint64_t& value) {
    // Most values of a record fit one byte.
    if (p < end && static_cast<uint8_t>(*p) < 0x80) {
        value = static_cast<uint8_t>(*p++);
        return true;
    }
    return GetLongVarint(p, end, value);
}
// The same for data known to be whole (checked when the file was loaded).
inline uint64_t GetVarint(const char*& p) {
    uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<uint8_t>(*p++);
        value |= uint64_t{byte & 0x7fu} << shift;
        if (byte < 0x80) {
            return value;
        }
    }
}
inline uint64_t ZigZag(int64_t value) {
    return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}
inline int64_t UnZigZag(uint64_t value) {
    return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1);
}

// A date as a varint counted from dateBase seconds: whole seconds in most
// posts, milliseconds otherwise, and the raw value (eight more bytes) when
// neither gives the same value back.
void PutDate(std::string& out, TDateTime value, int64_t dateBase);
// Reads a date at p, not past end; false when it does not end in time or
// its value does not fit (a damaged record).
bool GetDate(const char*& p, const char* end, int64_t dateBase, TDateTime& value);
// The seconds a date base is taken from (0 for a date not kept that way).
int64_t DateSeconds(TDateTime value);

// The file header with the range and its checksum.
std::string FileHeader(int64_t low, int64_t high);

// A subject as the file stores it: a template shared by the parts of one
// file and the part's digits, or the plain text.
struct cSubjectSplit {
    uint8_t Kind = kPlainSubject;
    std::string Text; // the template, or the subject itself
    int32_t PartCount = 0;
    uint32_t NumberAt = 0; // where "%d" stands in the template
    int32_t PartNo = 0;
    uint8_t Digits = 0;
};
// Splits a subject whenever the subject comes back exactly from the parts
// and the template is what the assembly's analysis gives.
cSubjectSplit SplitSubject(std::string_view subject);
// The subject a template's post had.
std::string JoinSubject(std::string_view templ, uint32_t numberAt, int32_t partNo, uint8_t digits);

} // namespace HeaderCacheFormat
