/*
 * Builds RAR 5 archives in memory as strings, then writes them out as one file or several volumes.
 * WriteRar5 walks the entries and cuts their data into parts; for each part FileHeader assembles a
 * body from Vint and Le32 fields, and Header wraps that body with its size and checksum, as it
 * does for the main and end headers. A volume is therefore a plain concatenation: signature, main
 * header, file headers with their data, end header. The order of the fields within a body is fixed
 * by the format, so a field moved or left out shifts all that follow it.
 */
#include "support/Rar5Writer.h"

#include <cstdint>
#include <fstream>
#include <zlib.h>

namespace {

// Ends in a zero byte that belongs to the signature, so strings are made from it with an explicit
// length of 8; a conversion without one would stop before that byte.
constexpr char kSignature[] = "Rar!\x1a\x07\x01\x00";

// Header types, then the flags of headers, of the main header, of files and
// of the end of archive.
constexpr uint64_t kMainHeader = 1, kFileHeader = 2, kEndHeader = 5;
constexpr uint64_t kHasExtra = 0x0001, kHasData = 0x0002, kFromPrevious = 0x0008,
                   kIntoNext = 0x0010;
// The groups reuse the same values (kHasExtra, kIsVolume, kIsDirectory and kNotLastVolume are all
// 1) because each goes into a flags field of its own.
constexpr uint64_t kIsVolume = 0x0001, kHasVolumeNumber = 0x0002;
constexpr uint64_t kIsDirectory = 0x0001, kHasCrc = 0x0004;
constexpr uint64_t kNotLastVolume = 0x0001;
constexpr uint64_t kEncryptionRecord = 0x01, kHostUnix = 1;

// 300 becomes the bytes 0xAC 0x02: the low seven bits 0x2C with the "more" bit set, then 2. The
// loop tests at its end so that 0 still yields one byte.
void Vint(std::string& out, uint64_t value) {
    do {
        uint8_t byte = value & 0x7f;
        value >>= 7;
        out.push_back(static_cast<char>(byte | (value ? 0x80 : 0)));
    } while (value);
}

void Le32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

uint32_t Crc(std::string_view bytes) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// CRC32, header size, then the body (type, flags, the rest).
std::string Header(const std::string& body) {
    // The size counts the body alone, not itself or the checksum.
    std::string sized;
    Vint(sized, body.size());
    sized += body;
    std::string header;
    Le32(header, Crc(sized));
    return header + sized;
}

std::string MainHeader(bool multiVolume, size_t volume) {
    std::string body;
    Vint(body, kMainHeader);
    Vint(body, 0);
    uint64_t flags = multiVolume ? kIsVolume : 0;
    // Volume numbers count from 0 and the first volume leaves its number out, so the file named
    // .part2.rar carries number 1.
    if (multiVolume && volume > 0)
        flags |= kHasVolumeNumber;
    Vint(body, flags);
    if (flags & kHasVolumeNumber)
        Vint(body, volume);
    return Header(body);
}

std::string EncryptionRecord() {
    std::string record;
    Vint(record, kEncryptionRecord);
    Vint(record, 0);                   // AES-256
    Vint(record, 0);                   // no password check value
    record.push_back(15);              // log2 of the key derivation rounds
    record += std::string(16, '\x11'); // salt
    record += std::string(16, '\x22'); // initialisation vector
    // The record is 36 bytes long (four single bytes, then 16 and 16), and that length goes in
    // front of it.
    std::string sized;
    Vint(sized, record.size());
    return sized + record;
}

std::string FileHeader(const cRar5Entry& entry, std::string_view part, uint32_t crc,
                       uint64_t headerFlags) {
    std::string extra = entry.Encrypted ? EncryptionRecord() : "";
    std::string body;
    Vint(body, kFileHeader);
    if (!extra.empty())
        headerFlags |= kHasExtra;
    // Folders too carry a data size (0): the readers expect the field.
    headerFlags |= kHasData;
    // The flags must be complete by here, since they tell a reader whether the extra size and the
    // data size follow.
    Vint(body, headerFlags);
    if (!extra.empty())
        Vint(body, extra.size());
    // First the bytes of this part, and two fields later the size of the whole file, which stays
    // the same in each part's header.
    Vint(body, part.size());
    Vint(body, (entry.Directory ? kIsDirectory : 0) | kHasCrc);
    Vint(body, entry.Data.size());
    Vint(body, entry.Directory ? 040755 : 0100644);
    Le32(body, crc);
    Vint(body, 0); // compression: version 0, stored, no solid
    Vint(body, kHostUnix);
    Vint(body, entry.Name.size());
    body += entry.Name;
    body += extra;
    return Header(body);
}

std::string EndHeader(bool lastVolume) {
    std::string body;
    Vint(body, kEndHeader);
    Vint(body, 0);
    Vint(body, lastVolume ? 0 : kNotLastVolume);
    return Header(body);
}

} // namespace

std::vector<std::filesystem::path> WriteRar5(const std::filesystem::path& folder,
                                             const std::string& stem,
                                             const std::vector<cRar5Entry>& entries,
                                             size_t dataPerVolume) {
    size_t total = 0;
    for (const cRar5Entry& entry : entries)
        total += entry.Data.size();
    // Data that exactly fills one volume still gives a single file without a part number.
    bool multiVolume = dataPerVolume > 0 && total > dataPerVolume;

    // The volumes' contents, built entry by entry; a full volume is closed
    // and the current file goes on in the next one.
    std::vector<std::string> volumes{std::string(kSignature, 8) + MainHeader(multiVolume, 0)};
    size_t room = multiVolume ? dataPerVolume : SIZE_MAX;
    for (const cRar5Entry& entry : entries) {
        std::string_view data(entry.Data);
        uint64_t fromPrevious = 0;
        // Runs at least once, so folders and empty files get their header too.
        do {
            // A new volume is opened only when another part is due, not as soon as the last one is
            // full. With 10 bytes per volume, a file of 25 is cut into 10, 10 and 5, flagged 0x10,
            // 0x18 and 0x08 for its neighbours.
            if (room == 0) {
                volumes.push_back(std::string(kSignature, 8) + MainHeader(true, volumes.size()));
                room = dataPerVolume;
            }
            std::string_view part = data.substr(0, std::min(room, data.size()));
            data.remove_prefix(part.size());
            bool last = data.empty();
            uint32_t crc = last ? Crc(entry.Data) : Crc(part);
            volumes.back() += FileHeader(entry, part, crc, fromPrevious | (last ? 0 : kIntoNext));
            volumes.back() += part;
            room -= part.size();
            fromPrevious = kFromPrevious;
        } while (!data.empty());
    }
    std::vector<std::filesystem::path> paths;
    for (size_t i = 0; i < volumes.size(); ++i) {
        // Only now is the number of volumes known, and with it which end header is the last.
        volumes[i] += EndHeader(i + 1 == volumes.size());
        std::string name =
            multiVolume ? stem + ".part" + std::to_string(i + 1) + ".rar" : stem + ".rar";
        paths.push_back(folder / name);
        std::ofstream(paths.back(), std::ios::binary) << volumes[i];
    }
    return paths;
}
