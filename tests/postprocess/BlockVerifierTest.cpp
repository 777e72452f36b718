// The block verifier fed by the yEnc decoder as articles come, against
// par2's own verify of the file written; and fed directly to show how
// pieces join.
#include "Par2Fixture.h"
#include "download/Crc32.h"
#include "download/TYEncBinaryDecoder.h"
#include "postprocess/TBlockVerifier.h"
#include "support/TempFolder.h"
#include "support/YEncFixtures.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace par2fixture;

namespace {

std::vector<std::string> SplitLines(const std::string& body) {
    std::vector<std::string> lines;
    std::istringstream in(body);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// One data character changed on the line that many from the body's end:
// the article fails its CRC, but its bytes are written.
std::string Damaged(const std::string& body, std::size_t fromEnd) {
    std::vector<std::string> lines = SplitLines(body);
    std::string& line = lines[lines.size() - fromEnd];
    std::size_t at = 10;
    while (line[at] == '=' || line[at - 1] == '=') {
        ++at;
    }
    line[at] = line[at] == 'a' ? 'b' : 'a';
    std::string joined;
    for (const std::string& l : lines) {
        joined += l + "\n";
    }
    return joined;
}

std::span<const unsigned char> AsBytes(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

const std::vector<cPar2Slice>& SlicesOf(const cPar2Set& set, const cPar2File& file) {
    return set.Slices.at(file.Id);
}

} // namespace

// 13 articles over 16 blocks, so most articles end inside a block: two come
// damaged (one of them the last, in the padded last block), one is missing,
// and they come shuffled. The blocks found damaged are those that differ
// from the original, and as many as par2 verify finds.
TEST(BlockVerifier, DamagedBlocksWhileDecodingAreThoseOfPar2Verify) {
    if (!HavePar2()) {
        GTEST_SKIP() << "par2 is not installed";
    }
    TempFolder posted;
    TempFolder downloaded;
    const std::string original = RandomBytes(1'000'000, 7);
    TempFolder::WriteFile(posted / "a.bin", original);
    ASSERT_TRUE(Create(posted, "-s65536 -r5 set.par2 a.bin"));
    const cPar2Set set = ReadSet(posted, {"set.par2"});
    ASSERT_EQ(set.Files.size(), 1u);
    const cPar2File& file = set.Files.begin()->second;

    std::vector<std::string> bodies = YEncodeParts("a.bin", original, 13);
    bodies[2] = Damaged(bodies[2], 100);
    bodies[12] = Damaged(bodies[12], 3);
    std::vector<std::size_t> order(bodies.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i + 1;
    }
    std::shuffle(order.begin(), order.end(), std::mt19937(3));

    TBlockVerifier verifier(set.SliceSize);
    cDecodeSetup setup;
    setup.DecodeFolder = downloaded.Path();
    setup.Subject = "\"a.bin\" yEnc (1/13)";
    setup.PartCount = bodies.size();
    std::string status;
    setup.Status = [&status](const std::string& text, bool) { status = text; };
    setup.Observer = &verifier;
    TYEncBinaryDecoder decoder(setup);
    for (std::size_t k : order) {
        if (k == 7) {
            ASSERT_TRUE(decoder.PartMissing(k));
            continue;
        }
        ASSERT_TRUE(decoder.BeginPart(k));
        for (const std::string& line : SplitLines(bodies[k - 1])) {
            ASSERT_TRUE(decoder.Line(line));
        }
        ASSERT_TRUE(decoder.EndPart());
    }
    const cBinaryDecodeResult result = decoder.Finish();
    ASSERT_TRUE(result.Damaged);
    // The articles are judged by the verifier's CRCs: the damaged ones, and
    // no other, fail.
    EXPECT_EQ(status, "1 of 13 parts missing; CRC error in part #3; CRC error in part #13");

    const auto damaged = verifier.DamagedBlocks(SlicesOf(set, file), file.Length);
    ASSERT_TRUE(damaged);
    const std::string written = TempFolder::ReadFile(downloaded / "a.bin");
    ASSERT_EQ(written.size(), original.size());
    std::vector<uint64_t> differing;
    for (uint64_t b = 0; b * set.SliceSize < original.size(); ++b) {
        const std::size_t at = static_cast<std::size_t>(b * set.SliceSize);
        if (original.compare(at, set.SliceSize, written, at, set.SliceSize) != 0) {
            differing.push_back(b);
        }
    }
    EXPECT_EQ(*damaged, differing);
    EXPECT_EQ(differing.back(), 15u); // the last block, padded
    EXPECT_GE(differing.size(), 4u);

    fs::copy_file(posted / "set.par2", downloaded / "set.par2");
    EXPECT_EQ(Par2VerifyDamagedBlocks(downloaded, "set.par2 a.bin"),
              static_cast<int>(damaged->size()));
    EXPECT_EQ(verifier.Md5Of16k(file.Length), file.Md5Of16k);
}

// Fed directly: the same bytes in any order and any cut give a sound file;
// a piece written twice, or one never written, damages its block; the 16 KB
// MD5 needs every one of those bytes.
TEST(BlockVerifier, PiecesJoinInAnyOrder) {
    const uint64_t slice = 1000;
    const std::string data = RandomBytes(4500, 11); // 5 blocks, the last half full
    std::vector<cPar2Slice> slices;
    for (std::size_t at = 0; at < data.size(); at += slice) {
        std::string block = data.substr(at, slice);
        block.resize(slice, '\0');
        cPar2Slice s;
        s.Crc32 = Crc32(0, block.data(), block.size());
        slices.push_back(s);
    }
    struct cCase {
        const char* what;
        std::vector<std::pair<std::size_t, std::size_t>> writes; // offset, size
        std::vector<uint64_t> damaged;
    };
    const std::vector<cCase> cases = {
        {"whole, in one write", {{0, 4500}}, {}},
        {"backwards, in odd cuts", {{3700, 800}, {2100, 1600}, {999, 1101}, {1, 998}, {0, 1}}, {}},
        {"a gap of one byte", {{0, 1500}, {1501, 2999}}, {1}},
        {"the tail missing", {{0, 4000}}, {4}},
        {"a range written twice", {{0, 4500}, {2200, 10}}, {2}},
    };
    for (const cCase& c : cases) {
        TBlockVerifier verifier(slice);
        for (const auto& [offset, size] : c.writes) {
            verifier.Written(static_cast<int64_t>(offset), AsBytes(data).subspan(offset, size));
        }
        EXPECT_EQ(verifier.DamagedBlocks(slices, data.size()), c.damaged) << c.what;
        EXPECT_EQ(verifier.DamagedBlocks(slices, data.size() + slice), std::nullopt) << c.what;
    }

    // A set claiming 4-byte blocks for a 1 MB file: no verdict, and the
    // verifier keeps track of no more blocks than a set can have.
    const std::string large = RandomBytes(1 << 20, 13);
    TBlockVerifier tiny(4);
    EXPECT_EQ(tiny.Written(0, AsBytes(large)), Crc32(0, large.data(), large.size()));
    EXPECT_EQ(tiny.DamagedBlocks(std::vector<cPar2Slice>(large.size() / 4), large.size()),
              std::nullopt);

    const std::string head = RandomBytes(20000, 12);
    TBlockVerifier verifier(slice);
    verifier.Written(100, AsBytes(head).subspan(100));
    EXPECT_EQ(verifier.Md5Of16k(head.size()), std::nullopt);
    EXPECT_EQ(verifier.Md5Of16k(50), std::nullopt);
    verifier.Written(0, AsBytes(head).first(100));
    EXPECT_EQ(verifier.Md5Of16k(head.size()),
              Md5Of(std::span(reinterpret_cast<const uint8_t*>(head.data()), 16384)));
}
