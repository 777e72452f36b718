#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The pieces of yEnc decoding that need no file: the data of one line and
// the fields of the keyword lines. Every function is pure.
//
// A data character c stands for the byte c - 42; "=" makes the character
// after it stand for c - 106 (the encoder added 64 to keep it off NUL, CR,
// LF, "=" and, at the ends of a line, TAB, SPACE and "."):
//   "rs" gives "HI",  "=}" gives "\x13",  "=@" gives "\xd6".

// The ways one line can be decoded; every kernel gives the same bytes.
enum class TYEncKernel : uint8_t {
    Plain, // one character at a time, on every processor
    Sse2,  // 16 characters at a time (every x86-64 processor)
    Avx2,  // 32 characters at a time, where the processor has AVX2
};

// Whether this processor (and build) can run kernel.
bool YEncKernelAvailable(TYEncKernel kernel);
// The fastest kernel this processor runs, chosen once.
TYEncKernel YEncBestKernel();
const char* YEncKernelName(TYEncKernel kernel);

// Decodes the data characters of one line (without its line end) into out,
// which must have room for line.size() bytes, and returns how many bytes it
// wrote. escaped carries a lone "=" at the end of a line over to the first
// character of the next: true on entry when the previous line ended so,
// true on return when this one does.
std::size_t YEncDecodeLine(TYEncKernel kernel, std::string_view line, unsigned char* out,
                           bool& escaped);

// Whether line is the keyword line "=ybegin", "=ypart" or "=yend" (the word
// followed by a blank or the line's end).
bool IsYEncKeywordLine(std::string_view line, std::string_view keyword);

// The value of key in a keyword line, or nothing when the line lacks it.
// Values end at the next blank, except name's, which is the last field and
// runs to the end of the line (spaces inside kept, blanks around it not):
//   YEncField("=ybegin part=1 line=128 size=500 name=my file.bin", "name")
//       gives "my file.bin".
std::optional<std::string_view> YEncField(std::string_view line, std::string_view key);

// A decimal field from 0 to 2^63 - 1, or nothing.
std::optional<int64_t> YEncNumberField(std::string_view line, std::string_view key);
// A CRC field: up to 8 hexadecimal digits (any case), or nothing.
std::optional<uint32_t> YEncCrcField(std::string_view line, std::string_view key);
