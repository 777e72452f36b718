/*
 * Walks the headers of a RAR 5 volume to find out whether it is encrypted, without unpacking
 * anything. After the signature, each round reads one header into memory, decodes its type, flags
 * and sizes, and seeks over the data area to the next. An encryption header, or an encryption
 * record in the extra area of a file or service header, answers true. The end header, a malformed
 * field, a failed read or too many headers answers false.
 */
#include "postprocess/RarEncryption.h"

#include "util/CheckedArithmetic.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char kSignature[] = "Rar!\x1a\x07\x01\x00";
constexpr uint64_t kFileHeader = 2, kServiceHeader = 3, kEncryptionHeader = 4, kEndHeader = 5;
constexpr uint64_t kHasExtra = 0x0001, kHasData = 0x0002;
constexpr uint64_t kEncryptionRecord = 0x01;
// Bounds the memory taken for one header, since its size is read from the file before the header
// itself.
constexpr uint64_t kMaxHeader = 2 << 20;
constexpr int kMaxHeaders = 10000;

// A vint: 7 bits a byte, low first, the high bit saying another follows.
std::optional<uint64_t> Vint(std::string_view& bytes) {
    uint64_t value = 0;
    // Ten bytes at most, with shifts 0 to 63. The bytes 0x81 0x01 give 1 + (1 << 7) = 129; input
    // that ends while another byte is announced gives nothing.
    for (int shift = 0; shift < 64 && !bytes.empty(); shift += 7) {
        uint8_t byte = static_cast<uint8_t>(bytes.front());
        bytes.remove_prefix(1);
        value |= static_cast<uint64_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return value;
    }
    return std::nullopt;
}

bool HasEncryptionRecord(std::string_view extra) {
    while (!extra.empty()) {
        std::optional<uint64_t> size = Vint(extra);
        if (!size || *size == 0 || *size > extra.size())
            return false;
        // The record is cut off and extra moved on before the type is read, so the next round
        // starts at the next record however much of this one was decoded.
        std::string_view record = extra.substr(0, *size);
        extra.remove_prefix(*size);
        if (Vint(record) == kEncryptionRecord)
            return true;
    }
    return false;
}

} // namespace

bool Rar5IsEncrypted(const std::filesystem::path& firstVolume) {
    std::ifstream in(firstVolume, std::ios::binary);
    char signature[8];
    if (!in.read(signature, 8) || std::memcmp(signature, kSignature, 8) != 0)
        return false;
    for (int count = 0; count < kMaxHeaders; ++count) {
        // CRC32 (4 bytes), then the header's size as a vint of at most 3 bytes.
        char start[7];
        in.read(start, sizeof start);
        // Four bytes of CRC32 and at least one of size are needed.
        if (in.gcount() < 5)
            return false;
        std::string_view sizeBytes(start + 4, static_cast<size_t>(in.gcount()) - 4);
        // Vint moves sizeBytes past the size, leaving just the header bytes read ahead: a one-byte
        // size leaves two.
        std::optional<uint64_t> size = Vint(sizeBytes);
        if (!size || *size == 0 || *size > kMaxHeader)
            return false;
        std::string body(sizeBytes); // what was read past the size: the body's start
        if (body.size() > *size) {
            // A header shorter than what was read ahead: give the rest back.
            in.seekg(-static_cast<std::streamoff>(body.size() - *size), std::ios::cur);
            body.resize(*size);
        }
        std::string rest(*size - body.size(), '\0');
        if (!in.read(rest.data(), static_cast<std::streamsize>(rest.size())))
            return false;
        body += rest;

        std::string_view fields(body);
        // The two are initialised left to right, and each call moves fields on, so type must come
        // before flags.
        std::optional<uint64_t> type = Vint(fields), flags = Vint(fields);
        if (!type || !flags)
            return false;
        if (*type == kEncryptionHeader)
            return true;
        if (*type == kEndHeader)
            return false;
        uint64_t extraSize = 0, dataSize = 0;
        if (*flags & kHasExtra) {
            std::optional<uint64_t> value = Vint(fields);
            // This bound keeps the extra area within the body, so the subtraction that finds its
            // start below can't wrap.
            if (!value || *value > fields.size())
                return false;
            extraSize = *value;
        }
        if (*flags & kHasData) {
            std::optional<uint64_t> value = Vint(fields);
            if (!value)
                return false;
            dataSize = *value;
        }
        // The extra area closes the header.
        if ((*type == kFileHeader || *type == kServiceHeader) && extraSize > 0 &&
            HasEncryptionRecord(std::string_view(body).substr(body.size() - extraSize)))
            return true;
        // The seek offset is signed; a larger size would turn negative and move the walk
        // backwards.
        if (dataSize > static_cast<uint64_t>(INT64_MAX) ||
            !in.seekg(static_cast<std::streamoff>(dataSize), std::ios::cur))
            return false;
    }
    return false;
}
