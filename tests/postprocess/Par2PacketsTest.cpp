// The par2 packet reader against sets made by Debian's par2 at test time,
// and against packets written here to show damage and hostile names.
#include "postprocess/Par2Packets.h"

#include "support/TempFolder.h"
#include "support/TestBytes.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

bool HavePar2() {
    return std::system("command -v par2 >/dev/null 2>&1") == 0;
}

// par2 create in folder over the named files; false when it failed.
bool Par2Create(const TempFolder& folder, const std::string& arguments) {
    const std::string command =
        "cd '" + folder.Path() + "' && par2 create -q -q " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Lowest byte first, the byte order of par2's integers: 10 is written as 0a followed by seven zero
// bytes.
void Put64(std::string& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<char>(value >> (8 * i)));
    }
}

// A packet of the given type and body, its MD5 right (or not).
std::string Packet(const cPar2Id& setId, std::string_view type, const std::string& body,
                   bool goodMd5 = true) {
    // The set id, the type and the body are gathered first, because the packet's MD5 covers just
    // this part and not the magic, the length or the MD5 itself.
    std::string tail(reinterpret_cast<const char*>(setId.data()), 16);
    tail.append(type.data(), 16);
    tail += body;
    // The length is given because the magic holds a zero byte, where a string built from the bare
    // literal would end.
    std::string packet("PAR2\0PKT", 8);
    // The length counts the whole packet: 8 bytes of magic, 8 of length and 16 of MD5 make the 32,
    // then comes the tail. For "one.bin" the body is 64 bytes and the tail 96, so the packet says
    // 128.
    Put64(packet, 32 + tail.size());
    cMd5 md5 = Md5Of(std::span(reinterpret_cast<const uint8_t*>(tail.data()), tail.size()));
    if (!goodMd5) {
        md5[0] ^= 1;
    }
    packet.append(reinterpret_cast<const char*>(md5.data()), 16);
    return packet + tail;
}

// The file id is one byte repeated 16 times, so a test can rebuild the key from a small number.
std::string FileBody(uint8_t id, const std::string& name, uint64_t length) {
    std::string body(16, static_cast<char>(id));
    body.append(32, '\0'); // the two MD5s
    Put64(body, length);
    body += name;
    // Pads the name to a multiple of four: "one.bin" has 7 characters and gets one zero. The outer
    // remainder keeps a name of 8 characters from getting four.
    body.append((4 - name.size() % 4) % 4, '\0');
    return body;
}

constexpr std::string_view kFileType("PAR 2.0\0FileDesc", 16);

TEST(Par2Packets, ReadsASetMadeByPar2) {
    if (!HavePar2()) {
        GTEST_SKIP() << "par2 is not installed";
    }
    TempFolder folder;
    const std::string a = RandomBytes(100000, 1), b = RandomBytes(5000, 2);
    TempFolder::WriteFile(folder / "a.bin", a);
    TempFolder::WriteFile(folder / "b b.bin", b);
    // Asks for slices of 4096 bytes and 8 recovery blocks spread over 2 volumes, the numbers
    // checked below. The inner quotes keep the name with a space as one argument.
    ASSERT_TRUE(Par2Create(folder, "-s4096 -c8 -n2 set.par2 a.bin 'b b.bin'"));

    TPar2Reader reader;
    reader.Read(Bytes(TempFolder::ReadFile(folder / "set.par2")));
    const cPar2Set& set = reader.Set();
    ASSERT_TRUE(set.HasMain);
    EXPECT_EQ(set.SliceSize, 4096u);
    EXPECT_EQ(set.RecoveryFiles.size(), 2u);
    EXPECT_EQ(set.SkippedPackets, 0u);
    EXPECT_EQ(set.RecoveryBlocks, 0u); // the index file carries none
    EXPECT_FALSE(set.Creator.empty());
    ASSERT_EQ(set.Files.size(), 2u);
    // The files are keyed by id, not by name, so the matching content is picked by name.
    for (const auto& [id, file] : set.Files) {
        const std::string& content = file.Name == "a.bin" ? a : b;
        ASSERT_TRUE(file.Name == "a.bin" || file.Name == "b b.bin") << file.Name;
        EXPECT_TRUE(file.NameRefusal.empty());
        EXPECT_EQ(file.Length, content.size());
        const auto* data = reinterpret_cast<const uint8_t*>(content.data());
        EXPECT_EQ(file.FullMd5, Md5Of(std::span(data, content.size())));
        EXPECT_EQ(file.Md5Of16k, Md5Of(std::span(data, std::min<size_t>(16384, content.size()))));
        const std::vector<cPar2Slice>& slices = set.Slices.at(id);
        ASSERT_EQ(slices.size(), set.SlicesFor(file.Length));
        // The last slice is checked as if padded with zeros to the slice size.
        std::string last = content.substr((slices.size() - 1) * 4096);
        // The 5000 bytes of "b b.bin" make 2 slices, the last holding 904 bytes before the zeros;
        // the 100000 bytes of a.bin make 25.
        last.resize(4096, '\0');
        EXPECT_EQ(slices.back().Crc32,
                  crc32(0, reinterpret_cast<const Bytef*>(last.data()), last.size()));
    }

    // A recovery volume repeats the main and file packets and adds blocks.
    TPar2Reader volumes;
    int read = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("set.vol")) {
            // Both volumes go into one reader: their blocks add up to 8, while the file packets
            // they repeat must still give 2 files.
            volumes.Read(Bytes(TempFolder::ReadFile(entry.path().string())));
            ++read;
        }
    }
    EXPECT_EQ(read, 2);
    EXPECT_EQ(volumes.Set().RecoveryBlocks, 8u);
    EXPECT_EQ(volumes.Set().Files.size(), 2u);
}

TEST(Par2Packets, DamagedDuplicatedAndUnknownPacketsAreSkipped) {
    const cPar2Id setId{7};
    const std::string good = Packet(setId, kFileType, FileBody(1, "one.bin", 10));
    std::string damaged = Packet(setId, kFileType, FileBody(2, "two.bin", 20));
    // The header, set id and type fill the first 64 bytes, so byte 70 lies in the body, and the
    // MD5 no longer fits it.
    damaged[70] ^= 0x40;
    const std::string badMd5 = Packet(setId, kFileType, FileBody(3, "three.bin", 30), false);
    const std::string unknown = Packet(setId, std::string_view("PAR 2.0\0Future\0\0", 16), "abcd");
    // The reader has already met a packet of set 7, so this one, though intact, belongs to a
    // foreign set.
    const std::string otherSet = Packet(cPar2Id{9}, kFileType, FileBody(4, "four.bin", 40));
    std::string tooLong = Packet(setId, kFileType, FileBody(5, "five.bin", 50));
    // Byte 8 is the lowest byte of the length. The packet is 128 bytes long but now claims 240,
    // which reaches into the packet of six.bin behind it. That file is still expected, so the
    // reader must not jump ahead by the claimed length.
    tooLong[8] = static_cast<char>(0xf0); // a length past the end of the data
    const std::string after = Packet(setId, kFileType, FileBody(6, "six.bin", 60));

    TPar2Reader reader;
    reader.Read(Bytes("junk before" + good + damaged + good + badMd5 + unknown + otherSet + "xy" +
                      tooLong + after));
    const cPar2Set& set = reader.Set();
    ASSERT_EQ(set.Files.size(), 2u);
    // The map is ordered by id, so id 1 comes first and id 6 last.
    EXPECT_EQ(set.Files.begin()->second.Name, "one.bin");
    EXPECT_EQ(set.Files.rbegin()->second.Name, "six.bin");
    // The damaged, bad MD5, unknown, foreign and wrong-length packets make five. The second copy
    // of the good packet and the stray bytes between packets are not counted.
    EXPECT_EQ(set.SkippedPackets, 5u);
}

TEST(Par2Packets, NamesThatAreNoPlainFileNameAreRefused) {
    struct cCase {
        std::string Name;
        bool Refused;
    };
    const cCase cases[] = {
        {"holiday.part01.rar", false},
        {"with space [1].bin", false},
        {"a..b", false},
        {"../escape.bin", true},
        {"/etc/passwd", true},
        {"sub/dir.bin", true},
        {"C:\\x.bin", true},
        {"..", true},
        {".", true},
        {"bell\a.bin", true},
        {"line\nbreak", true},
        {std::string("\x7f"), true},
    };
    const cPar2Id setId{1};
    std::string bytes;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Each name gets its own file id, since packets with the same id would fall together into
        // one entry.
        bytes += Packet(setId, kFileType, FileBody(static_cast<uint8_t>(i + 1), cases[i].Name, 1));
    }
    TPar2Reader reader;
    reader.Read(Bytes(bytes));
    ASSERT_EQ(reader.Set().Files.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        cPar2Id id{};
        id.fill(static_cast<uint8_t>(i + 1));
        const cPar2File& file = reader.Set().Files.at(id);
        // A refused name is still stored as it came; only NameRefusal marks it, so code that uses
        // Name for a path has to look there first. Two dots inside a name, as in "a..b", are
        // accepted, while ".." alone is not.
        EXPECT_EQ(file.Name, cases[i].Name);
        EXPECT_EQ(!file.NameRefusal.empty(), cases[i].Refused) << cases[i].Name;
    }
}

} // namespace
