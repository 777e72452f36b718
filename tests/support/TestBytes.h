#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// size bytes of noise, the same for the same seed: file contents for
// fixtures that must not compress or repeat.
std::string RandomBytes(std::size_t size, uint32_t seed);

// A CRC32 as yEnc lines and par2 tools write it: eight lower-case hex digits.
std::string CrcHex(uint32_t crc);
// The CRC32 of data in that form.
std::string CrcOf(std::string_view data);
