#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The pieces of uudecoding that need no file: character values, the
// "begin " line and one data line. Every function is pure.

// One data line never carries more than this many bytes (60 characters).
inline constexpr std::size_t kUUMaxLineBytes = 45;
inline constexpr std::size_t kUUMaxLineChars = 60;

// The value of one character of the uuencode alphabet: "`" and " " are 0,
// "!" to "_" are 1 to 63; anything else is 255 (decoded as six 1-bits).
uint8_t UUCharValue(char c);

// For a line starting "begin " (any case), the name it gives, trimmed, with
// its folders still on; nothing for any other line. The permission digits
// are skipped up to the first space and not interpreted, so
//   "begin 644 my picture.jpg"  gives "my picture.jpg",
//   "BEGIN 644 x.bin"           gives "x.bin",
//   "begin 644" or "begin name" give "" (no mode or no name).
std::optional<std::string_view> FindBeginLine(std::string_view line);

// The name a decoded file is written under: the last component of the
// begin line's name, so the file always lands beside the input
// ("../x.bin", "C:\x.bin" and "a/b:x.bin" give "x.bin"), with every other
// control character replaced by "_" ("a\x1b[2Jb" gives "a_[2Jb"). "" when
// nothing usable is left: empty, ".", "..", or a name holding a NUL byte. A
// name the program's own work files use gets a "_" in front (DownloadFolder.h),
// so a posted "dnl4711.uue" can never replace the scratch file it came from.
std::string UUFileName(std::string_view beginName);

// Decodes one non-empty data line into out, which must have room for
// kUUMaxLineBytes, and returns the number of bytes the line carries (its
// count character). A full line (count 45) is read as exactly 60 characters
// whatever follows them, a shorter one up to its end; bits no character
// fills are 0. Lines beyond those limits are cut to them: a count worth
// more than 45 (including an invalid count character) counts as 45, and at
// most 60 characters are read. Bytes past the returned count may be
// overwritten.
// Full lines are decoded with SIMD where the processor has it (SSSE3);
// UUDecodeLinePlain is the same one character at a time, with the same
// result on every line.
std::size_t UUDecodeLine(std::string_view line, unsigned char* out);
std::size_t UUDecodeLinePlain(std::string_view line, unsigned char* out);
