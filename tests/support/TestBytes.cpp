/*
 * Makes repeatable noise and checksum texts for fixtures.
 */
#include "support/TestBytes.h"

#include "download/Crc32.h"

#include <cstdio>
#include <random>

std::string RandomBytes(std::size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (char& c : data) {
        // Keeps the low byte of each draw; mt19937 gives the same sequence on every platform.
        c = static_cast<char>(random());
    }
    return data;
}

std::string CrcHex(uint32_t crc) {
    // Eight digits and the closing NUL.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", crc);
    return text;
}

std::string CrcOf(std::string_view data) {
    return CrcHex(Crc32(0, data.data(), data.size()));
}
