/*
 * Computes and joins CRC-32 values, with the library behind Crc32 chosen at build time.
 * Crc32Combine goes through zlib in either build, so zlib is needed even with libdeflate.
 */
#include "download/Crc32.h"

#include <algorithm>
#include <limits>
#include <zlib.h>

#ifdef HZ_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

uint32_t Crc32(uint32_t crc, const void* data, std::size_t size) {
#ifdef HZ_HAVE_LIBDEFLATE
    return libdeflate_crc32(crc, data, size);
#else
    // zlib counts in uInt: hand it at most 1 GiB at a time.
    const auto* bytes = static_cast<const Bytef*>(data);
    while (size > 0) {
        // A 2.5 GiB buffer takes three steps, each continuing from the previous crc; size 0
        // returns crc unchanged.
        const std::size_t step = std::min<std::size_t>(size, std::size_t{1} << 30);
        crc = static_cast<uint32_t>(::crc32(crc, bytes, static_cast<uInt>(step)));
        bytes += step;
        size -= step;
    }
    return crc;
#endif
}

uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, int64_t sizeB) {
    return static_cast<uint32_t>(::crc32_combine(crcA, crcB, static_cast<z_off_t>(sizeB)));
}

const char* Crc32Library() {
#ifdef HZ_HAVE_LIBDEFLATE
    return "libdeflate";
#else
    return "zlib";
#endif
}
