#pragma once

#include <cstddef>
#include <cstdint>

// CRC-32 (the one zip, zlib and yEnc use) of data, continuing from crc (0
// for a fresh start): Crc32(Crc32(0, a), b) is the CRC of a followed by b.
uint32_t Crc32(uint32_t crc, const void* data, std::size_t size);

// The CRC of A followed by B from the CRCs of both and B's length, so parts
// checked one by one give the CRC of the whole file without reading it.
uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, int64_t sizeB);

// Which library computes Crc32: "libdeflate" or "zlib".
const char* Crc32Library();
