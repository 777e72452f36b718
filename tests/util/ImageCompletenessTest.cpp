#include "util/ImageCompleteness.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) {
        bytes.push_back(static_cast<char>(v));
    }
    return bytes;
}

// A JPEG's skeleton: start, an EXIF segment whose thumbnail carries its own
// end mark, a table, the scan with stuffed bytes and a restart mark, end.
std::string Jpeg() {
    return Bytes({0xFF, 0xD8}) +
           Bytes({0xFF, 0xE1, 0x00, 0x08, 0xFF, 0xD8, 0x00, 0x00, 0xFF, 0xD9}) + // APP1
           Bytes({0xFF, 0xDB, 0x00, 0x04, 0x01, 0x02}) +                         // DQT
           Bytes({0xFF, 0xDA, 0x00, 0x03, 0x01}) +                               // SOS
           Bytes({0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, 0xFF, 0xFF}) +       // data, fill
           Bytes({0xFF, 0xD9});
}

// A 2 x 2 bitmap of 24 bits: 54 header bytes, two rows of 6 + 2 padding.
std::string Bmp() {
    std::string bmp = Bytes({'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0,  0, 0, 40, 0, 0,
                             0,   2,   0,  0, 0, 2, 0, 0, 0, 1, 0,  24, 0, 0, 0,  0, 0});
    bmp.resize(70, '\x7f');
    return bmp;
}

// A 1 x 1 GIF: header, screen without colour table, a control extension,
// one image with two data sub-blocks, trailer.
std::string Gif() {
    return std::string("GIF89a") + Bytes({1, 0, 1, 0, 0, 0, 0}) +
           Bytes({0x21, 0xF9, 4, 0, 0, 0, 0, 0}) +
           Bytes({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 1, 0x44, 0}) + Bytes({0x3B});
}

} // namespace

TEST(ImageCompletenessTest, WholeAndCutFiles) {
    const std::string jpeg = Jpeg();
    const std::string bmp = Bmp();
    const std::string gif = Gif();
    const struct {
        const char* what;
        std::string data;
        bool complete;
    } cases[] = {
        {"jpeg", jpeg, true},
        {"jpeg with bytes after its end", jpeg + "trailing", true},
        {"jpeg cut inside the scan", jpeg.substr(0, jpeg.size() - 4), false},
        {"jpeg cut right before its end mark", jpeg.substr(0, jpeg.size() - 2), false},
        // The thumbnail's end mark inside the EXIF segment is not the image's.
        {"jpeg cut after the thumbnail", jpeg.substr(0, 12), false},
        {"jpeg cut inside a segment's length", jpeg.substr(0, 3), false},
        {"bmp", bmp, true},
        {"bmp one byte short", bmp.substr(0, bmp.size() - 1), false},
        {"bmp header only", bmp.substr(0, 54), false},
        {"gif", gif, true},
        {"gif without its trailer", gif.substr(0, gif.size() - 1), true},
        {"gif cut inside the image data", gif.substr(0, gif.size() - 3), false},
        {"gif cut inside the extension", gif.substr(0, 16), false},
        {"png: the reader judges", std::string("\x89PNG\r\n\x1a\n", 8), true},
        {"empty: the reader judges", std::string(), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImageDataComplete(c.data), c.complete) << c.what;
    }
}
