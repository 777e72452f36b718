#include "util/ImageCompleteness.h"

#include <cstdint>
#include <cstdlib>

namespace {

uint8_t Byte(std::string_view data, size_t at) {
    return static_cast<uint8_t>(data[at]);
}

uint32_t LittleEndian(std::string_view data, size_t at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | Byte(data, at + static_cast<size_t>(i));
    }
    return value;
}

// After the start-of-scan header: the compressed data runs to the next
// marker. Inside it 0xFF is followed by 0x00 (a stuffed byte) or a restart
// mark 0xD0..0xD7; 0xFF 0xFF is fill before a marker. Returns the position
// of the marker's 0xFF, or npos when the data ends first.
size_t SkipEntropyData(std::string_view data, size_t pos) {
    while (pos + 1 < data.size()) {
        if (Byte(data, pos) != 0xFF) {
            ++pos;
            continue;
        }
        const uint8_t next = Byte(data, pos + 1);
        if (next == 0xFF) {
            ++pos;
        } else if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
            pos += 2;
        } else {
            return pos;
        }
    }
    return std::string_view::npos;
}

bool JpegComplete(std::string_view data) {
    size_t pos = 2; // after the start-of-image mark
    for (;;) {
        if (pos >= data.size() || Byte(data, pos) != 0xFF) {
            return false;
        }
        while (pos < data.size() && Byte(data, pos) == 0xFF) {
            ++pos;
        }
        if (pos >= data.size()) {
            return false;
        }
        const uint8_t marker = Byte(data, pos++);
        if (marker == 0xD9) {
            return true; // end of image
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue; // marks without a length
        }
        if (pos + 2 > data.size()) {
            return false;
        }
        const size_t length = (size_t{Byte(data, pos)} << 8) | Byte(data, pos + 1);
        if (length < 2 || pos + length > data.size()) {
            return false;
        }
        pos += length;
        if (marker == 0xDA) { // start of scan
            pos = SkipEntropyData(data, pos);
            if (pos == std::string_view::npos) {
                return false;
            }
        }
    }
}

bool BmpComplete(std::string_view data) {
    if (data.size() < 26) {
        return false;
    }
    const uint64_t offset = LittleEndian(data, 10, 4);
    const uint32_t headerSize = LittleEndian(data, 14, 4);
    int64_t width = 0;
    int64_t height = 0;
    uint32_t bitsPerPixel = 0;
    if (headerSize == 12) { // the old OS/2 header: never compressed
        width = LittleEndian(data, 18, 2);
        height = LittleEndian(data, 20, 2);
        bitsPerPixel = LittleEndian(data, 24, 2);
    } else if (headerSize >= 40 && data.size() >= 34) {
        const uint32_t compression = LittleEndian(data, 30, 4);
        if (compression != 0 && compression != 3) {
            return true; // run-length data has no size to check
        }
        width = static_cast<int32_t>(LittleEndian(data, 18, 4));
        height = std::llabs(static_cast<int32_t>(LittleEndian(data, 22, 4)));
        bitsPerPixel = LittleEndian(data, 28, 2);
    } else {
        return true;
    }
    if (width <= 0 || bitsPerPixel == 0 || bitsPerPixel > 32) {
        return true;
    }
    const uint64_t rowBytes = ((static_cast<uint64_t>(width) * bitsPerPixel + 31) / 32) * 4;
    return data.size() >= offset + rowBytes * static_cast<uint64_t>(height);
}

// Sub-blocks: a length byte, that many bytes, ... up to a length of 0.
bool SkipSubBlocks(std::string_view data, size_t& pos) {
    for (;;) {
        if (pos >= data.size()) {
            return false;
        }
        const size_t length = Byte(data, pos++);
        if (length == 0) {
            return true;
        }
        pos += length;
        if (pos > data.size()) {
            return false;
        }
    }
}

size_t ColourTableSize(uint8_t flags) {
    return (flags & 0x80) != 0 ? 3 * (size_t{2} << (flags & 7)) : 0;
}

bool GifComplete(std::string_view data) {
    if (data.size() < 13) {
        return false;
    }
    size_t pos = 13 + ColourTableSize(Byte(data, 10));
    int images = 0;
    for (;;) {
        if (pos >= data.size()) {
            return images > 0;
        }
        const uint8_t block = Byte(data, pos++);
        if (block == 0x3B) { // trailer
            return true;
        }
        if (block == 0x21) { // extension: a label, then sub-blocks
            ++pos;
            if (!SkipSubBlocks(data, pos)) {
                return false;
            }
        } else if (block == 0x2C) { // image: descriptor, colours, code size, data
            if (pos + 9 > data.size()) {
                return false;
            }
            pos += 9 + ColourTableSize(Byte(data, pos + 8));
            ++pos;
            if (!SkipSubBlocks(data, pos)) {
                return false;
            }
            ++images;
        } else {
            return true; // something unknown after the images: the reader decides
        }
    }
}

} // namespace

bool ImageDataComplete(std::string_view data) {
    if (data.size() >= 3 && Byte(data, 0) == 0xFF && Byte(data, 1) == 0xD8 &&
        Byte(data, 2) == 0xFF) {
        return JpegComplete(data);
    }
    if (data.starts_with("BM")) {
        return BmpComplete(data);
    }
    if (data.starts_with("GIF87a") || data.starts_with("GIF89a")) {
        return GifComplete(data);
    }
    return true;
}
