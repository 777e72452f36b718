/*
 * Checks the yEnc decoder at three levels: whole articles fed line by line or as raw text blocks,
 * the single-line kernels that turn characters into bytes, and the helpers that read fields from
 * keyword lines. An article goes in through FeedLine or FeedText, Finish gives the verdict, and
 * the decoded bytes wait in Pending until they are taken. The plain kernel serves as the reference
 * for the SIMD ones, so its own correctness rests on the table of articles with bytes worked out
 * by hand.
 */
#include "download/Crc32.h"
#include "download/TYEncDecoder.h"
#include "download/Yenc.h"
#include "support/TestBytes.h"
#include "support/YEncFixtures.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

struct cDecoded {
    TYEncDecoder::TStatus status;
    std::string data;
    int64_t offset;
    std::string name;
};

// Nothing is taken while feeding, so after Finish the pending bytes are the article's whole data
// and the offset is that of its first byte. They are copied into a string because the decoder ends
// with this function.
cDecoded DecodeLines(const std::vector<std::string>& lines, TYEncKernel kernel = YEncBestKernel()) {
    TYEncDecoder decoder(kernel);
    for (const std::string& line : lines) {
        decoder.FeedLine(line);
    }
    const TYEncDecoder::TStatus status = decoder.Finish();
    const auto pending = decoder.Pending();
    return {status, std::string(pending.begin(), pending.end()), decoder.PendingOffset(),
            decoder.Header().Name};
}

using TStatus = TYEncDecoder::TStatus;

// A plain character decodes to its code minus 42, an escaped one to its code minus 64 and 42,
// modulo 256: "r" is 114 - 42 = 72, "H"; "}" after "=" is 125 - 106 = 19, hex 13; a TAB is 9 - 42,
// which wraps to hex df.
TEST(YEncDecoderTest, TableOfArticles) {
    // "rs" is "HI"; "=}" is "\x13", "=@" is "\xd6"; "=J" is 0xe0.
    const std::string hi = "HI";
    struct cCase {
        const char* what;
        std::vector<std::string> lines;
        TStatus status;
        // Set for the failing articles as well: a truncated one or one with a wrong size or CRC
        // still hands over what was decoded.
        std::string data;
        // Rows that leave it out expect this name; the row without a header has to give an empty
        // one.
        std::string name = "a.bin";
    };
    // A part is measured against its own range, not the size= of the whole file: 4 to 5 is two
    // bytes and fits "rs", while 4 to 6 is three and gives SizeMismatch. Likewise its pcrc32
    // decides, not the crc32 beside it.
    const std::vector<cCase> cases = {
        {"plain single part",
         {"=ybegin line=128 size=2 name=a.bin", "rs", "=yend size=2 crc32=" + CrcOf(hi)},
         TStatus::Ok,
         hi},
        {"text before the header and after the end is ignored",
         {"hello", "=ybegin line=128 size=2 name=a.bin", "rs", "=yend size=2 crc32=" + CrcOf(hi),
          "-- ", "sig"},
         TStatus::Ok,
         hi},
        {"escapes at the line end and start",
         {"=ybegin line=4 size=4 name=a.bin", "r=}", "=@r", "=yend size=4"},
         TStatus::Ok,
         std::string("H\x13\xd6H", 4)},
        {"a lone = at a line end escapes the next line's first character",
         {"=ybegin line=4 size=2 name=a.bin", "r=", "}", "=yend size=2"},
         TStatus::Ok,
         std::string("H\x13", 2)},
        {"raw TAB and SPACE at the line ends are data",
         {"=ybegin line=4 size=4 name=a.bin", "\t r ", "=yend size=4"},
         TStatus::Ok,
         std::string("\xdf\xf6H\xf6", 4)},
        {"a line longer than line= is decoded whole",
         {"=ybegin line=2 size=6 name=a.bin", "rsrsrs", "=yend size=6"},
         TStatus::Ok,
         "HIHIHI"},
        {"a name with spaces",
         {"=ybegin line=128 size=2 name=  my holiday pic.jpg  ", "rs", "=yend size=2"},
         TStatus::Ok,
         hi,
         "my holiday pic.jpg"},
        {"a name with folders comes as posted",
         {"=ybegin line=128 size=2 name=../x", "rs", "=yend size=2"},
         TStatus::Ok,
         hi,
         "../x"},
        {"no =yend", {"=ybegin line=128 size=2 name=a.bin", "rs"}, TStatus::Truncated, hi},
        {"size larger than the data",
         {"=ybegin line=128 size=5 name=a.bin", "rs", "=yend size=5"},
         TStatus::SizeMismatch,
         hi},
        {"=yend size disagrees",
         {"=ybegin line=128 size=2 name=a.bin", "rs", "=yend size=3"},
         TStatus::SizeMismatch,
         hi},
        {"crc32 disagrees",
         {"=ybegin line=128 size=2 name=a.bin", "rs", "=yend size=2 crc32=12345678"},
         TStatus::CrcMismatch,
         hi},
        {"a part: its range, its pcrc32",
         {"=ybegin part=2 total=3 line=128 size=9 name=a.bin", "=ypart begin=4 end=5", "rs",
          "=yend size=2 part=2 pcrc32=" + CrcOf(hi) + " crc32=00000000"},
         TStatus::Ok,
         hi},
        {"a part whose pcrc32 disagrees",
         {"=ybegin part=2 total=3 line=128 size=9 name=a.bin", "=ypart begin=4 end=5", "rs",
          "=yend size=2 part=2 pcrc32=" + CrcOf("HJ")},
         TStatus::CrcMismatch,
         hi},
        {"a part shorter than its range",
         {"=ybegin part=2 total=3 line=128 size=9 name=a.bin", "=ypart begin=4 end=6", "rs",
          "=yend size=2 part=2"},
         TStatus::SizeMismatch,
         hi},
        {"no header at all", {"begin 644 a.bin", "M86)C"}, TStatus::NotYEnc, "", ""},
    };
    for (const cCase& c : cases) {
        // Each article must give the same outcome with the plain loop and with the fastest kernel
        // of this machine.
        for (TYEncKernel kernel : {TYEncKernel::Plain, YEncBestKernel()}) {
            const cDecoded got = DecodeLines(c.lines, kernel);
            EXPECT_EQ(got.status, c.status) << c.what;
            EXPECT_EQ(got.data, c.data) << c.what;
            EXPECT_EQ(got.name, c.name) << c.what;
        }
    }
}

TEST(YEncDecoderTest, PartOffsetFromYPart) {
    const cDecoded got = DecodeLines({"=ybegin part=2 total=3 line=128 size=9 name=a.bin",
                                      "=ypart begin=4 end=5", "rs", "=yend size=2"});
    // =ypart counts from 1 and offsets count from 0, so begin=4 becomes 3.
    EXPECT_EQ(got.offset, 3);

    // A position past any file: the bytes' offsets stay representable.
    TYEncDecoder decoder;
    for (const char* line :
         {"=ybegin part=2 total=3 line=128 name=a.bin",
          "=ypart begin=9223372036854775807 end=9223372036854775807", "rs", "rs", "=yend size=4"}) {
        decoder.FeedLine(line);
        // Taking the bytes after each line moves PendingOffset forward, which is where a start
        // near the largest value would overflow.
        decoder.TakePending();
    }
    // The stated range is a single byte, but the two "rs" lines decode to four.
    EXPECT_EQ(decoder.Finish(), TStatus::SizeMismatch);
    // The start is held at 2 to the power of 62 instead of begin - 1, and the four bytes taken
    // since then are added to it.
    EXPECT_EQ(decoder.PendingOffset(), (int64_t{1} << 62) + 4);
}

// Every kernel the processor runs against the plain loop, on random data
// and on lines made of escapes, of every length up to a few blocks.
TEST(YEncDecoderTest, SimdAndPlainKernelsAgree) {
    std::vector<TYEncKernel> kernels{TYEncKernel::Plain};
    for (TYEncKernel k : {TYEncKernel::Sse2, TYEncKernel::Avx2}) {
        // A kernel the processor lacks is left out, since running its instructions would crash the
        // test.
        if (YEncKernelAvailable(k)) {
            kernels.push_back(k);
        }
    }
    std::mt19937 random(7);
    std::vector<std::string> lines;
    for (std::size_t size = 0; size <= 100; ++size) {
        std::string line(size, '\0');
        for (char& c : line) {
            // Many "=" so escapes land on every position, also last.
            const unsigned r = random() % 8;
            // About one character in eight is an escape sign. The others are arbitrary bytes, so
            // the lines need not be ones an encoder would write.
            c = r == 0 ? '=' : static_cast<char>(random());
        }
        lines.push_back(line);
    }
    // Adds realistic lines of the usual width, made from one MiB of data, to the short artificial
    // ones.
    for (const std::string& line : YEncodeLines(RandomBytes(1 << 20, 3), 128)) {
        lines.push_back(line);
    }
    for (const std::string& line : lines) {
        // Decoding gives at most one byte per character; the extra element also keeps the buffer
        // non-empty for the line of length 0.
        std::vector<unsigned char> want(line.size() + 1);
        // Reports whether the line ended in a lone "=", which has to carry over to the next line.
        // It starts false for each kernel, so the lines are compared independently of each other.
        bool wantEscaped = false;
        const std::size_t wantSize =
            YEncDecodeLine(TYEncKernel::Plain, line, want.data(), wantEscaped);
        for (TYEncKernel k : kernels) {
            std::vector<unsigned char> got(line.size() + 1);
            bool escaped = false;
            const std::size_t size = YEncDecodeLine(k, line, got.data(), escaped);
            // Has to stop the test on a mismatch, because the comparison of the bytes below relies
            // on this size.
            ASSERT_EQ(size, wantSize) << YEncKernelName(k);
            ASSERT_EQ(escaped, wantEscaped) << YEncKernelName(k);
            ASSERT_TRUE(std::equal(got.begin(), got.begin() + size, want.begin()))
                << YEncKernelName(k) << " on a line of " << line.size();
        }
    }
}

TEST(YEncDecoderTest, RoundTripThroughTextBlocksOfAnySize) {
    const std::string data = RandomBytes(100000, 11);
    const std::string body = YEncodeParts("r.bin", data, 1)[0];
    std::string wire; // as stored: CR LF line ends
    for (char c : body) {
        if (c == '\n') {
            wire += '\r';
        }
        wire += c;
    }
    // Blocks of 1 separate CR from LF and cut through the keyword lines; the largest one takes the
    // whole text at once.
    for (std::size_t block : {1u, 7u, 128u, 129u, 4096u, 1u << 20}) {
        TYEncDecoder decoder;
        for (std::size_t at = 0; at < wire.size(); at += block) {
            // The last substr is cut at the end of the text, so the final block may be shorter.
            decoder.FeedText(std::string_view(wire).substr(at, block));
        }
        ASSERT_EQ(decoder.Finish(), TStatus::Ok) << block;
        const auto pending = decoder.Pending();
        EXPECT_EQ(std::string(pending.begin(), pending.end()), data) << block;
    }
}

TEST(YEncDecoderTest, FieldsOfKeywordLines) {
    // "name" has to be the last field: its value runs to the end of the line, inner spaces and "="
    // included, with only the outer spaces trimmed.
    const std::string_view line = "=ybegin part=1 total=10 line=128 size=x12 name=a b=c.bin ";
    EXPECT_EQ(YEncNumberField(line, "total"), 10);
    EXPECT_EQ(YEncNumberField(line, "size"), std::nullopt);
    // The "begin" inside the keyword "=ybegin" must not be taken for a field of that name.
    EXPECT_EQ(YEncNumberField(line, "begin"), std::nullopt);
    EXPECT_EQ(YEncField(line, "name"), "a b=c.bin");
    // The hex digits may be of either case, but nine of them do not fit 32 bits and give no value
    // rather than a shortened one.
    EXPECT_EQ(YEncCrcField("=yend size=1 pcrc32=DEADbeef", "pcrc32"), 0xdeadbeefu);
    EXPECT_EQ(YEncCrcField("=yend size=1 pcrc32=DEADbeef1", "pcrc32"), std::nullopt);
    EXPECT_TRUE(IsYEncKeywordLine("=yend size=1", "=yend"));
    // The keyword has to end where the name ends; a longer word that merely starts with it does
    // not count.
    EXPECT_FALSE(IsYEncKeywordLine("=yendx", "=yend"));
}

} // namespace
