// A uuencoded binary's bodies joined in part order in a scratch file: where
// each part lies in it, and a resume from the parts recorded there.
#include "download/Crc32.h"
#include "download/TBinaryDecoderChoice.h"
#include "support/InnServer.h"
#include "support/TempFolder.h"
#include "support/TestBytes.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

cDecodeSetup DecodeSetup(const TempFolder& folder, std::vector<std::string>& opened) {
    cDecodeSetup setup;
    setup.DecodeFolder = folder.Path();
    setup.Subject = "\"a.bin\" (1/4)";
    setup.PartCount = 4;
    setup.Status = [](const std::string&, bool) {};
    setup.WorkFileOpened = [&opened](const std::string& path) { opened.push_back(path); };
    return setup;
}

// Feeds part k (1-based) of bodies, its lines split on "\n".
void Feed(IBinaryDecoder& decoder, const std::vector<std::string>& bodies, std::size_t k) {
    ASSERT_TRUE(decoder.BeginPart(k));
    std::size_t start = 0;
    const std::string& body = bodies[k - 1];
    while (start <= body.size()) {
        const std::size_t end = std::min(body.find('\n', start), body.size());
        ASSERT_TRUE(decoder.Line(std::string_view(body).substr(start, end - start)));
        start = end + 1;
    }
    ASSERT_TRUE(decoder.EndPart()) << decoder.LastError();
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A stop after two parts keeps the scratch file; a resume from their places
// cuts off what a kill left after them, goes on with the rest, and decodes
// the file the posted bytes. The places lie back to back, each with the
// CRC of its bytes.
TEST(UUBinaryDecoder, AResumeGoesOnFromThePartsRecordedInTheScratchFile) {
    TempFolder folder;
    const std::string data = RandomBytes(4000, 7);
    const std::vector<std::string> bodies = UuencodeParts("a.bin", data, 4);
    std::vector<std::string> opened;
    std::vector<cPartPlace> places;
    {
        TBinaryDecoderChoice decoder(DecodeSetup(folder, opened));
        for (std::size_t k : {1, 2}) {
            Feed(decoder, bodies, k);
            ASSERT_TRUE(decoder.LastPartPlace());
            places.push_back(*decoder.LastPartPlace());
        }
        decoder.KeepWorkFile();
    }
    ASSERT_EQ(opened.size(), 1u);
    const std::string scratch = opened[0];
    EXPECT_EQ(std::filesystem::path(scratch).filename().string().substr(0, 3), "dnl");
    const std::string kept = Read(scratch);
    ASSERT_EQ(places[0].Offset, 0);
    ASSERT_EQ(places[1].Offset, places[0].Length);
    ASSERT_EQ(static_cast<std::size_t>(places[1].Offset + places[1].Length), kept.size());
    for (const cPartPlace& place : places) {
        EXPECT_EQ(place.WorkFile, scratch);
        EXPECT_EQ(place.Crc, Crc32(0, kept.data() + place.Offset, place.Length));
    }
    // Part 3 half written when the program was killed.
    std::ofstream(scratch, std::ios::binary | std::ios::app) << "\r\nM86)C";

    TBinaryDecoderChoice resumed(DecodeSetup(folder, opened));
    ASSERT_TRUE(resumed.Resume(scratch, places)) << resumed.LastError();
    for (std::size_t k : {3, 4}) {
        Feed(resumed, bodies, k);
    }
    EXPECT_EQ(opened.size(), 1u); // no new scratch file
    const cBinaryDecodeResult result = resumed.Finish();
    ASSERT_FALSE(result.Path.empty());
    EXPECT_EQ(Read(result.Path), data);
    EXPECT_FALSE(std::filesystem::exists(scratch));
}

// Only parts 1..m lying back to back make a scratch file to go on with.
TEST(UUBinaryDecoder, AResumeRefusesPartsThatDoNotFollowEachOther) {
    TempFolder folder;
    const std::string scratch = folder / "dnl1.uue";
    TempFolder::WriteFile(scratch, std::string(100, 'M'));
    const std::vector<std::vector<cPartPlace>> cases = {
        {{scratch, 2, 0, 50, 0}},                          // not from part 1
        {{scratch, 1, 10, 50, 0}},                         // not from the start
        {{scratch, 1, 0, 50, 0}, {scratch, 2, 60, 40, 0}}, // a gap
        {{scratch, 1, 0, -5, 0}},
    };
    for (const std::vector<cPartPlace>& done : cases) {
        std::vector<std::string> opened;
        TBinaryDecoderChoice decoder(DecodeSetup(folder, opened));
        EXPECT_FALSE(decoder.Resume(scratch, done)) << done.size();
        EXPECT_NE(decoder.LastError(), "");
    }
    EXPECT_EQ(Read(scratch), std::string(100, 'M'));
}

} // namespace
