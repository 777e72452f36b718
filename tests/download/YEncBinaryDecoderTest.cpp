// A yEnc binary's parts put together: what the parts claim of the file
// (ranges, part numbers, sizes, CRCs) is held against what they wrote.
// The articles are small and built inline, one table row per way a post
// can be wrong.
#include "download/Crc32.h"
#include "download/TYEncBinaryDecoder.h"
#include "support/TempFolder.h"
#include "support/TestBytes.h"
#include "support/YEncFixtures.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One article of a multi-part post: bytes placed at begin (1-based) of a
// file of size bytes (-1: no size= at all), with a correct pcrc32 and the
// fileCrc given for crc32= ("" for none).
struct cArticle {
    cArticle(int32_t part, int64_t begin, std::string bytes, int64_t size = 300,
             std::string fileCrc = {}, int64_t end = -1)
        : Part(part), Begin(begin), Bytes(std::move(bytes)), Size(size),
          FileCrc(std::move(fileCrc)), End(end) {}

    // The number the article states in its part= fields. It is independent of the position at
    // which Decode feeds the article, so a case can state the same number twice.
    int32_t Part = 0;
    int64_t Begin = 1;
    std::string Bytes;
    int64_t Size = 300;
    // Goes into the =yend line unchecked, so a case can state a wrong checksum for the whole file
    // while the part's own pcrc32 stays correct.
    std::string FileCrc;
    int64_t End = -1; // =ypart end=; -1: where the bytes end

    std::vector<std::string> Lines() const {
        // The range is inclusive: 100 bytes at begin 101 end at 101 + 100 - 1 = 200. A case that
        // starts at INT64_MAX must give End itself, because this sum would overflow.
        const int64_t end = End >= 0 ? End : Begin + static_cast<int64_t>(Bytes.size()) - 1;
        // The header states total=3 whatever the number of articles in a case; the decoder gets
        // the real number through PartCount.
        std::vector<std::string> lines = {
            "=ybegin part=" + std::to_string(Part) + " total=3 line=128" +
                (Size >= 0 ? " size=" + std::to_string(Size) : "") + " name=a.bin",
            "=ypart begin=" + std::to_string(Begin) + " end=" + std::to_string(end)};
        for (const std::string& line : YEncodeLines(Bytes)) {
            lines.push_back(line);
        }
        // The size and pcrc32 come from Bytes, not from the range, so an End that disagrees with
        // the bytes is the article's only contradiction.
        lines.push_back("=yend size=" + std::to_string(Bytes.size()) +
                        " part=" + std::to_string(Part) + " pcrc32=" + CrcOf(Bytes) +
                        (FileCrc.empty() ? "" : " crc32=" + FileCrc));
        return lines;
    }
};

struct cOutcome {
    cBinaryDecodeResult Result;
    std::string Status;  // the last status shown
    // Gathers the texts in the order they arrive, so the expected strings of the tests fix the
    // order of the reports as well.
    std::string Reports; // the statuses reported as errors, "; " between them
    std::vector<std::string> Files;
};

std::vector<std::string> FolderFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Plain byte order, in which a space comes before a dot: "a (2).bin" sorts ahead of "a.bin".
    std::sort(names.begin(), names.end());
    return names;
}

// Feeds the articles as parts 1, 2, ... of one binary; a missing one is a
// part the server does not have.
cOutcome Decode(const std::string& folder, const std::vector<std::optional<cArticle>>& articles,
                std::optional<int64_t> freeBytes = std::nullopt) {
    cOutcome outcome;
    cDecodeSetup setup;
    setup.DecodeFolder = folder;
    setup.Subject = "\"a.bin\" yEnc (1/3)";
    // The messages count parts by this number, not by the total=3 in the headers: two articles
    // give "1 of 2 parts missing".
    setup.PartCount = articles.size();
    // Writes into outcome by reference; outcome is declared before the decoder and so outlives it.
    // Status keeps just the latest text, while Reports collects those flagged as errors.
    setup.Status = [&outcome](const std::string& text, bool report) {
        outcome.Status = text;
        if (report) {
            outcome.Reports += (outcome.Reports.empty() ? "" : "; ") + text;
        }
    };
    // Without a value, FreeBytes keeps whatever cDecodeSetup starts with; with one, the test
    // decides how full the folder appears to be.
    if (freeBytes) {
        setup.FreeBytes = [freeBytes] { return freeBytes; };
    }
    TYEncBinaryDecoder decoder(setup);
    // Positions count from 1, as in the "#2" of the reports, hence the k - 1 for the vector.
    for (std::size_t k = 1; k <= articles.size(); ++k) {
        if (!articles[k - 1]) {
            // Takes the place of the whole BeginPart, Line, EndPart sequence for that position.
            EXPECT_TRUE(decoder.PartMissing(k));
            continue;
        }
        EXPECT_TRUE(decoder.BeginPart(k));
        for (const std::string& line : articles[k - 1]->Lines()) {
            // Each call is expected to return true even for damaged or refused posts: such faults
            // come out through Status and the result, not through the return values.
            EXPECT_TRUE(decoder.Line(line));
        }
        EXPECT_TRUE(decoder.EndPart());
    }
    outcome.Result = decoder.Finish();
    // Listed only after Finish, so a work file still lying about at that point would show up.
    outcome.Files = FolderFiles(folder);
    return outcome;
}

} // namespace

TEST(YEncBinaryDecoderTest, PartsThatDoNotMakeThePostedFileAreDamage) {
    const std::string data = RandomBytes(300, 51);
    const std::string other = RandomBytes(300, 52);
    const std::string crc = CrcOf(data);
    // Takes a 1-based inclusive range as =ypart does: piece(101, 200) is substr(100, 100).
    const auto piece = [&data](int64_t begin, int64_t end) {
        return data.substr(static_cast<std::size_t>(begin - 1),
                           static_cast<std::size_t>(end - begin + 1));
    };
    const std::string zeros50(50, '\0');
    // The three sound parts cover 1-100, 101-200 and 201-300 and all state the same whole-file
    // crc32. The cases swap, drop or replace single ones.
    const cArticle p1{1, 1, piece(1, 100), 300, crc};
    const cArticle p2{2, 101, piece(101, 200), 300, crc};
    const cArticle p3{3, 201, piece(201, 300), 300, crc};
    // Where ranges, gaps or missing parts are already reported, no additional "CRC error in the
    // whole file" is expected, though the content differs from what crc32 describes.
    struct cCase {
        const char* what;
        std::vector<std::optional<cArticle>> articles;
        std::string reports; // "" for a sound file
        // What the file must hold even when damaged: gaps are zero bytes, bytes past the stated
        // size are cut off, and where two parts overlap the one fed later wins.
        std::string content;
    };
    // For the part at INT64_MAX the stated range is one byte long but 100 bytes arrive, which
    // gives the size error; they lie past byte 300 and are not stored, so 101-200 stay empty. With
    // an end of 7 before a begin of 101, begin alone decides the place, and the content is
    // complete.
    const std::vector<cCase> cases = {
        {"three sound parts", {p1, p2, p3}, "", data},
        {"sound parts in another order of ranges", {p3, p1, p2}, "", data},
        {"no size= and no crc32=: the parts give the size",
         {cArticle{1, 1, piece(1, 100), -1}, cArticle{2, 101, piece(101, 200), -1},
          cArticle{3, 201, piece(201, 300), -1}},
         "",
         data},
        {"overlapping ranges, each with a correct pcrc32",
         {p1, cArticle{2, 51, other.substr(0, 150), 300, crc}, p3},
         "Parts #1 and #2 both hold bytes 51-100",
         piece(1, 50) + other.substr(0, 150) + piece(201, 300)},
        {"a gap between parts",
         {p1, cArticle{2, 101, piece(101, 150), 300, crc}, p3},
         "Bytes 151-200 are in no part",
         piece(1, 150) + zeros50 + piece(201, 300)},
        {"two articles that both claim part 1",
         {p1, cArticle{1, 1, piece(1, 100), 300, crc}, p3},
         "Parts #1 and #2 both say they are part 1; Parts #1 and #2 both hold bytes 1-100; "
         "Bytes 101-200 are in no part",
         piece(1, 100) + std::string(100, '\0') + piece(201, 300)},
        {"a part number seen twice, the ranges fine",
         {p1, cArticle{1, 101, piece(101, 200), 300, crc}, p3},
         "Parts #1 and #2 both say they are part 1",
         data},
        {"the whole file's crc32 differs",
         {cArticle{1, 1, piece(1, 100), 300, "12345678"},
          cArticle{2, 101, piece(101, 200), 300, "12345678"},
          cArticle{3, 201, piece(201, 300), 300, "12345678"}},
         "CRC error in the whole file",
         data},
        {"the parts disagree on the whole file's crc32",
         {p1, cArticle{2, 101, piece(101, 200), 300, "12345678"}, p3},
         "CRC error in the whole file",
         data},
        {"a part running past the file's end",
         {p1, p2, cArticle{3, 201, piece(201, 300) + "more", 300, crc}},
         "Part #3 runs past the file's end",
         data},
        {"a missing part's range is not reported again",
         {p1, std::nullopt, p3},
         "1 of 3 parts missing",
         piece(1, 100) + std::string(100, '\0') + piece(201, 300)},
        {"a range at the largest offset",
         {p1, cArticle{2, INT64_MAX, piece(101, 200), 300, crc, INT64_MAX}, p3},
         "Size error in part #2; Part #2 runs past the file's end; Bytes 101-200 are in no part",
         piece(1, 100) + std::string(100, '\0') + piece(201, 300)},
        {"=ypart end before begin",
         {p1, cArticle{2, 101, piece(101, 200), 300, crc, 7}, p3},
         "Size error in part #2",
         data},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const cOutcome got = Decode(folder.Path(), c.articles);
        EXPECT_EQ(got.Reports, c.reports);
        // Damage and reports go together: a file is marked damaged exactly when something was
        // reported.
        EXPECT_EQ(got.Result.Damaged, !c.reports.empty());
        // A damaged file is still delivered, under its posted name.
        EXPECT_EQ(got.Result.Path, folder / "a.bin");
        EXPECT_EQ(got.Files, std::vector<std::string>{"a.bin"});
        EXPECT_TRUE(TempFolder::ReadFile(folder / "a.bin") == c.content);
        if (c.reports.empty()) {
            EXPECT_EQ(got.Status, "File decoded.");
        }
    }
}

// A size the parts cannot fill, or the folder cannot hold, is refused
// before anything is written: no file, no work file, the queue goes on.
TEST(YEncBinaryDecoderTest, SizesBeyondThePartsOrTheFolderAreRefused) {
    const std::string data = RandomBytes(100, 53);
    // The second part of the first case starts at huge - 99, so its 100 bytes end exactly at the
    // stated size. The ranges are consistent, and only the amount of data shows that the size
    // cannot be right.
    const int64_t huge = 10000000000000;
    struct cCase {
        const char* what;
        std::vector<std::optional<cArticle>> articles;
        std::optional<int64_t> freeBytes;
        // The first case has a further rendering of the size in front of its bracket, which is why
        // only the start and the end of the text are compared.
        std::string report; // the end of the text after "Refused 'a.bin': "
    };
    const std::vector<cCase> cases = {
        {"size=10000000000000 with a part at its end",
         {cArticle{1, 1, data, huge}, cArticle{2, huge - 99, data, huge}},
         std::nullopt,
         "(10000000000000 bytes) is more than its 2 parts can hold"},
        {"a size three parts of 100 bytes cannot fill",
         {cArticle{1, 1, data, 1000}, cArticle{2, 101, data, 1000}, cArticle{3, 901, data, 1000}},
         std::nullopt,
         "its size of 1000 bytes is more than its 3 parts can hold"},
        {"a size beyond the folder's free space",
         {cArticle{1, 1, data, 200}, cArticle{2, 101, data, 200}},
         199,
         "its size of 200 bytes is more than the 199 bytes free in the download folder"},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const cOutcome got = Decode(folder.Path(), c.articles, c.freeBytes);
        EXPECT_TRUE(got.Reports.starts_with("Refused 'a.bin': its size of ") &&
                    got.Reports.ends_with(c.report))
            << got.Reports;
        EXPECT_EQ(got.Result.Path, "");
        // Refusing one file must not stop the downloads after it.
        EXPECT_FALSE(got.Result.GiveUp);
        EXPECT_EQ(got.Files, std::vector<std::string>{});
    }
    // Just as much free space as the file needs is enough.
    TempFolder folder;
    // The boundary of the third case above: 200 bytes are refused with 199 free and accepted with
    // 200.
    const cOutcome fits =
        Decode(folder.Path(), {cArticle{1, 1, data, 200}, cArticle{2, 101, data, 200}}, 200);
    EXPECT_EQ(fits.Reports, "");
    EXPECT_EQ(fits.Result.Path, folder / "a.bin");
}

// A file already in the folder stays; the new one takes a free name, and
// its status says so, damaged or not.
TEST(YEncBinaryDecoderTest, ATakenNameGetsAFreeOne) {
    const std::string data = RandomBytes(200, 54);
    const cArticle p1{1, 1, data.substr(0, 100), 200, CrcOf(data)};
    const cArticle p2{2, 101, data.substr(100), 200, CrcOf(data)};
    TempFolder folder;
    TempFolder::WriteFile(folder / "a.bin", "an earlier download");

    // Both runs use the same folder and nothing is removed in between, so the second finds "a.bin"
    // and "a (2).bin" taken and moves on to 3.
    const cOutcome first = Decode(folder.Path(), {p1, p2});
    EXPECT_EQ(first.Result.Path, folder / "a (2).bin");
    EXPECT_EQ(first.Status, "File decoded, written as 'a (2).bin', since 'a.bin' is already in "
                            "the download folder.");
    EXPECT_TRUE(TempFolder::ReadFile(folder / "a (2).bin") == data);

    // With its second part missing this file is damaged and renamed at once, and both facts have
    // to appear in a single report.
    const cOutcome second = Decode(folder.Path(), {p1, std::nullopt});
    EXPECT_EQ(second.Result.Path, folder / "a (3).bin");
    EXPECT_EQ(second.Reports, "1 of 2 parts missing; written as 'a (3).bin', since 'a.bin' is "
                              "already in the download folder");
    EXPECT_EQ(second.Files, (std::vector<std::string>{"a (2).bin", "a (3).bin", "a.bin"}));
    EXPECT_EQ(TempFolder::ReadFile(folder / "a.bin"), "an earlier download");
}
