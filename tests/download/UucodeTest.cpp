/*
 * Checks the parts of uudecoding one at a time: the value of a character, the begin line and the
 * file name taken from it, the decoding of a data line, and the cutting of text into lines. Tables
 * fix the expected results, malformed input included. The last test has no table and compares the
 * two line decoders with each other on random lines.
 */
#include "download/Uucode.h"

#include "download/TLineSplitter.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

TEST(Uucode, CharValues) {
    EXPECT_EQ(UUCharValue('`'), 0);
    EXPECT_EQ(UUCharValue(' '), 0);
    EXPECT_EQ(UUCharValue('!'), 1);
    EXPECT_EQ(UUCharValue('M'), 45);
    EXPECT_EQ(UUCharValue('_'), 63);
    // Valid characters run from 32 to 96; these three lie just above, just below, and beyond 127,
    // where a char may be negative.
    EXPECT_EQ(UUCharValue('a'), 255);
    EXPECT_EQ(UUCharValue('\x1f'), 255);
    EXPECT_EQ(UUCharValue('\xe9'), 255);
}

TEST(Uucode, BeginLineNames) {
    struct Case {
        std::string line;
        bool isBegin;
        std::string name;     // as the begin line gives it
        std::string fileName; // what is written
    };
    // A begin line without a name still counts as one and yields an empty name, but "begin" needs
    // a space after it. The file name is what follows the last slash or backslash. Control
    // characters in it become "_", while a zero byte leaves no file name at all.
    const Case cases[] = {
        {"begin 644 holiday.jpg", true, "holiday.jpg", "holiday.jpg"},
        {"BEGIN 644 x.bin", true, "x.bin", "x.bin"},
        {"Begin 600 my picture.jpg  \t", true, "my picture.jpg", "my picture.jpg"},
        {"begin 644 ../x.bin", true, "../x.bin", "x.bin"},
        {"begin 644 C:\\x.bin", true, "C:\\x.bin", "x.bin"},
        {"begin 644 /etc/a:b\\c/x.bin", true, "/etc/a:b\\c/x.bin", "x.bin"},
        {"begin 644", true, "", ""},
        {"begin name", true, "", ""},
        {"begin 644 .", true, ".", ""},
        {"begin 644 sub/..", true, "sub/..", ""},
        {"begin 644 dir/", true, "dir/", ""},
        {std::string("begin 644 a\0b", 13), true, std::string("a\0b", 3), ""},
        {"begin 644 a\x1b[2J\tb\x7f.jpg", true, "a\x1b[2J\tb\x7f.jpg", "a_[2J_b_.jpg"},
        {"begin  644 x", true, "644 x", "644 x"}, // the mode ends at the first space
        {"begin", false, "", ""},
        {"begin\t644 x", false, "", ""},
        {" begin 644 x", false, "", ""},
        {"beginning of the article", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto name = FindBeginLine(c.line);
        ASSERT_EQ(name.has_value(), c.isBegin);
        if (name) {
            EXPECT_EQ(std::string(*name), c.name);
            EXPECT_EQ(UUFileName(*name), c.fileName);
        }
    }
}

TEST(Uucode, DecodeLineStaysWithinLimits) {
    struct Case {
        std::string line;
        std::string bytes;
    };
    const std::string full = "M" + std::string(60, '!'); // 45 bytes of 0x04,0x10,0x41
    std::string fullBytes;
    for (int i = 0; i < 15; ++i) {
        fullBytes += "\x04\x10\x41";
    }
    // In "#86" the values 24 and 22 give 011000 010110, filled up with zeros to 61 60 00. '$' is
    // 36 - 32 = 4, so one group of three bytes and the first byte of the next are written.
    const Case cases[] = {
        {"#86)C", "abc"},
        {"#86)CXXXX", "abc"},            // padding after the count is read, not written
        {"#86", std::string("a`\0", 3)}, // missing characters add zero bits
        {"`", ""},
        {"`ignored", ""},
        {full, fullBytes},
        {full + "MMMMM", fullBytes},             // a full line is read as 60 characters
        {"N" + std::string(64, '!'), fullBytes}, // count 46 is cut to 45
        {"$" + std::string(100, '!'), std::string("\x04\x10\x41\x04", 4)},
        {"#aaaa", "\xff\xff\xff"},                   // invalid characters are six 1-bits
        {"end", "\xff\xf0" + std::string(43, '\0')}, // invalid count: cut to 45
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        unsigned char out[kUUMaxLineBytes + 8];
        // The eight bytes behind the limit keep this pattern unless the decoder writes too far.
        // Bytes between n and the limit are not checked, so the decoder is free to write there.
        std::memset(out, 0xAA, sizeof out);
        const std::size_t n = UUDecodeLine(c.line, out);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.bytes);
        for (std::size_t i = kUUMaxLineBytes; i < sizeof out; ++i) {
            EXPECT_EQ(out[i], 0xAA) << "wrote past the line's limit";
        }
    }
}

// The lines of a text must not depend on how it is cut into blocks.
TEST(LineSplitter, SameLinesForEveryBlockSize) {
    // CR LF is one line end, but CR CR LF is two: "d", then an empty line. LF CR is two as well,
    // and the limit of 10 cuts the long line to "long-line-".
    const std::string text = "a\r\nb\n\nc\rd\r\r\ne\n\rlong-line-past-limit\r\nlast";
    const std::vector<std::string> expected = {"a", "b", "", "c",          "d",
                                               "",  "e", "", "long-line-", "last"};
    for (std::size_t block = 1; block <= text.size(); ++block) {
        SCOPED_TRACE(block);
        TLineSplitter splitter(10);
        std::vector<std::string> lines;
        auto onLine = [&](std::string_view line) {
            lines.emplace_back(line);
            return true;
        };
        std::string buffer;
        for (std::size_t pos = 0; pos < text.size(); pos += block) {
            buffer += text.substr(pos, block);
            // Split returns how many characters it has used up; the rest stays in the buffer and
            // is continued by the next block.
            buffer.erase(0, splitter.Split(buffer, onLine));
            // An overlong line must not pile up in the buffer while its end has not arrived.
            ASSERT_LT(buffer.size(), 10u + block);
        }
        splitter.Finish(buffer, onLine);
        EXPECT_EQ(lines, expected);
    }
}

// The SIMD path for full lines against the character-by-character one, on
// lines of random characters (invalid ones included) and of every count.
TEST(Uucode, FullLinesDecodeAlikeOnBothPaths) {
    std::mt19937 random(5);
    for (int n = 0; n < 20000; ++n) {
        // A full line is the count and 60 data characters, 61 in all; up to two more follow it
        // here.
        std::string line(61 + n % 3, '\0');
        for (char& c : line) {
            // Odd rounds draw from the 65 valid characters 32 to 96, even rounds from all byte
            // values.
            c = static_cast<char>(n % 2 ? 32 + random() % 65 : random());
        }
        // Every fifth round takes a random count, which brings in short and invalid ones.
        line[0] = n % 5 == 0 ? static_cast<char>(random()) : 'M';
        unsigned char fast[kUUMaxLineBytes];
        unsigned char plain[kUUMaxLineBytes];
        const std::size_t fastCount = UUDecodeLine(line, fast);
        const std::size_t plainCount = UUDecodeLinePlain(line, plain);
        ASSERT_EQ(fastCount, plainCount);
        ASSERT_EQ(std::memcmp(fast, plain, fastCount), 0) << line;
    }
}
