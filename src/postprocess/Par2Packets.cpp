/*
 * Parses par2 packets out of raw bytes and gathers them into one set. The reader searches for the
 * packet magic, checks the stated length against the bytes at hand and verifies the packet's MD5
 * before its type decides which handler takes the body. A handler returns false for a body that
 * does not fit, which counts the packet as skipped and resumes the search one byte further on.
 * State persists between reads, so several volumes can add to the same set, and packets repeated
 * among them are accepted without being stored twice.
 */
#include "postprocess/Par2Packets.h"

#include "util/CheckedArithmetic.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// The lengths are given explicitly because these texts contain NULs; built from the bare literal,
// the view would end at the first one.
constexpr std::string_view kMagic("PAR2\0PKT", 8);
constexpr size_t kHeaderSize = 64; // magic, length, MD5, set id, type
constexpr std::string_view kMainType("PAR 2.0\0Main\0\0\0\0", 16);
constexpr std::string_view kFileType("PAR 2.0\0FileDesc", 16);
constexpr std::string_view kSlicesType("PAR 2.0\0IFSC\0\0\0\0", 16);
constexpr std::string_view kRecoveryType("PAR 2.0\0RecvSlic", 16);
constexpr std::string_view kCreatorType("PAR 2.0\0Creator\0", 16);

// Assembles the value from its lowest byte up, whatever the host's byte order or the pointer's
// alignment: 00 10 followed by six zero bytes gives 4096.
uint64_t Read64(const uint8_t* at) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | at[i];
    }
    return value;
}

uint32_t Read32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

template <typename T> T Copy16(const uint8_t* at) {
    T value{};
    std::memcpy(value.data(), at, 16);
    return value;
}

bool Is(std::span<const uint8_t> bytes, std::string_view text) {
    return bytes.size() >= text.size() && std::memcmp(bytes.data(), text.data(), text.size()) == 0;
}

// Where the next packet may start at or after from: packets lie on
// 4-byte boundaries, but a damaged one may have shifted what follows, so
// every byte is a candidate.
size_t FindMagic(std::span<const uint8_t> bytes, size_t from) {
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const size_t at = all.find(kMagic, from);
    return at == std::string_view::npos ? bytes.size() : at;
}

} // namespace

// Rounds up by testing the remainder, which cannot overflow as adding SliceSize - 1 to a huge
// length could: length 10 with slices of 4 gives 2 + 1 = 3.
uint64_t cPar2Set::SlicesFor(uint64_t length) const {
    if (SliceSize == 0) {
        return 0;
    }
    return length / SliceSize + (length % SliceSize != 0 ? 1 : 0);
}

std::string Par2NameRefusal(const std::string& name) {
    if (name.empty()) {
        return "an empty name";
    }
    if (name == "." || name == "..") {
        return "a name that stands for a folder";
    }
    for (unsigned char c : name) {
        if (c == '/' || c == '\\') {
            return "a path, not a file name";
        }
        if (c < 0x20 || c == 0x7f) {
            return "a control character in the name";
        }
    }
    return {};
}

void TPar2Reader::Read(std::span<const uint8_t> bytes) {
    size_t at = FindMagic(bytes, 0);
    // FindMagic returns bytes.size() when nothing more is found, which ends this loop, as does a
    // tail too short for a header.
    while (at + kHeaderSize <= bytes.size()) {
        const uint64_t length = Read64(bytes.data() + at + 8);
        // The length comes from the file and may be near the 64-bit limit; a wrapped sum would
        // look like an end within the bytes.
        const auto end = hz::CheckedAdd<uint64_t>(at, length);
        const bool fits = length >= kHeaderSize && length % 4 == 0 && end && *end <= bytes.size();
        if (fits && Take(bytes.subspan(at, length))) {
            at = FindMagic(bytes, at + length);
            continue;
        }
        ++set_.SkippedPackets;
        // A rejected packet's length can't be relied on, so the search restarts just past its
        // first byte and still finds a good packet lying inside the span it claimed.
        at = FindMagic(bytes, at + 1);
    }
}

// Needs at least the 64 header bytes, which Read has checked. The MD5 at offset 16 covers
// everything from offset 32 on: set id, type and body.
bool TPar2Reader::Take(std::span<const uint8_t> packet) {
    const cMd5 stated = Copy16<cMd5>(packet.data() + 16);
    if (Md5Of(packet.subspan(32)) != stated) {
        return false;
    }
    const cPar2Id setId = Copy16<cPar2Id>(packet.data() + 32);
    const std::span<const uint8_t> type = packet.subspan(48, 16);
    const std::span<const uint8_t> body = packet.subspan(kHeaderSize);
    const bool isMain = Is(type, kMainType);
    // The first packet with a good MD5 settles the set id. A main packet with another id may still
    // replace it, but only while neither a main packet nor a file description has been stored.
    if (!haveSetId_ || (isMain && !set_.HasMain && setId != set_.SetId && set_.Files.empty())) {
        set_.SetId = setId;
        haveSetId_ = true;
    }
    if (setId != set_.SetId) {
        return false; // another recovery set's packet
    }
    if (isMain) {
        return TakeMain(body);
    }
    if (Is(type, kFileType)) {
        return TakeFile(body);
    }
    if (Is(type, kSlicesType)) {
        return TakeSlices(body);
    }
    if (Is(type, kRecoveryType)) {
        if (body.size() < 4) {
            return false;
        }
        const uint32_t exponent = Read32(body.data());
        // Volumes may repeat a recovery block; the same exponent counts once, so RecoveryBlocks is
        // not inflated by copies.
        if (std::find(exponents_.begin(), exponents_.end(), exponent) == exponents_.end()) {
            exponents_.push_back(exponent);
            ++set_.RecoveryBlocks;
        }
        return true;
    }
    if (Is(type, kCreatorType)) {
        std::string text(reinterpret_cast<const char*>(body.data()), body.size());
        text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
        set_.Creator = std::move(text);
        return true;
    }
    return false; // a type this reader does not know: skipped, as the format allows
}

// Slice size (8), the count of recovery files (4), then the ids of the
// recovery files and of the other files.
bool TPar2Reader::TakeMain(std::span<const uint8_t> body) {
    // Twelve fixed bytes, then whole 16-byte ids: a body of 44 bytes holds (44 - 12) / 16 = 2 ids.
    if (body.size() < 12 || (body.size() - 12) % 16 != 0) {
        return false;
    }
    const uint64_t sliceSize = Read64(body.data());
    const uint32_t recoveryCount = Read32(body.data() + 8);
    const size_t ids = (body.size() - 12) / 16;
    // A recovery count above the number of ids present would claim files the packet does not list.
    if (sliceSize == 0 || sliceSize % 4 != 0 || recoveryCount > ids) {
        return false;
    }
    if (set_.HasMain) {
        return true; // every volume repeats it
    }
    set_.HasMain = true;
    set_.SliceSize = sliceSize;
    for (size_t i = 0; i < ids; ++i) {
        const cPar2Id id = Copy16<cPar2Id>(body.data() + 12 + 16 * i);
        (i < recoveryCount ? set_.RecoveryFiles : set_.OtherFiles).push_back(id);
    }
    return true;
}

// File id, full MD5, 16 KB MD5, length (8), name (padded with NULs).
bool TPar2Reader::TakeFile(std::span<const uint8_t> body) {
    // 56 is the fixed part, 16 + 16 + 16 + 8; whatever follows is the name.
    if (body.size() < 56) {
        return false;
    }
    cPar2File file;
    file.Id = Copy16<cPar2Id>(body.data());
    file.FullMd5 = Copy16<cMd5>(body.data() + 16);
    file.Md5Of16k = Copy16<cMd5>(body.data() + 32);
    file.Length = Read64(body.data() + 48);
    file.Name.assign(reinterpret_cast<const char*>(body.data() + 56), body.size() - 56);
    while (!file.Name.empty() && file.Name.back() == '\0') {
        file.Name.pop_back();
    }
    // A refused name is still stored along with its reason, so the file can be matched by its
    // checksums and the refusal reported.
    file.NameRefusal = Par2NameRefusal(file.Name);
    // The first description of an id stays; a repeat changes nothing, and the packet still counts
    // as read.
    set_.Files.try_emplace(file.Id, std::move(file));
    return true;
}

// File id, then MD5 (16) and CRC32 (4) of each slice in order.
bool TPar2Reader::TakeSlices(std::span<const uint8_t> body) {
    if (body.size() < 16 || (body.size() - 16) % 20 != 0) {
        return false;
    }
    const cPar2Id id = Copy16<cPar2Id>(body.data());
    auto [at, fresh] = set_.Slices.try_emplace(id);
    if (!fresh) {
        return true;
    }
    // Sixteen bytes of id, then 20 a slice: a body of 56 bytes describes (56 - 16) / 20 = 2
    // slices.
    const size_t count = (body.size() - 16) / 20;
    at->second.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* slice = body.data() + 16 + 20 * i;
        at->second[i].Md5 = Copy16<cMd5>(slice);
        at->second[i].Crc32 = Read32(slice + 16);
    }
    return true;
}
