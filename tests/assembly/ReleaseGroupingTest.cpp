// Release grouping over assembled rows: subjects in, releases out.
#include "assembly/ReleaseGrouping.h"

#include "assembly/ReleaseSubject.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One subject and what ParseReleaseSubject must read from it. FileNo and FileCount are both 0 when
// the subject has no valid file counter; the part counter after yEnc is never reported here.
struct cSubjectCase {
    const char* Subject;
    int32_t FileNo;
    int32_t FileCount;
    const char* FileName;
    const char* Text;
};

// The text before the counter loses the blanks and punctuation that joined it to the rest: "Re: "
// gives "Re" and "My trip - " gives "My trip". Brackets that belong to the text stay, as in
// "[TAG]-[TAG]-[Name]".
TEST(ReleaseSubject, CounterNameAndTextAreTakenApart) {
    // The file counter may stand in square or round brackets or be written as "3 of 9". Quotes set
    // the name apart, so "[Holiday]" inside them stays in the name, and an empty pair gives an
    // empty name while the counter still holds. A refused counter such as "[7/3]" is left in the
    // text.
    const cSubjectCase cases[] = {
        {R"([03/17] - "holiday.part02.rar" yEnc (1/8))", 3, 17, "holiday.part02.rar", ""},
        {R"(Release [04/12] - "x.part04.rar" yEnc (01/06))", 4, 12, "x.part04.rar", "Release"},
        {R"(Re: [1/1] - "a.bin" yEnc (1/1))", 1, 1, "a.bin", "Re"},
        {R"((Holiday pics) [2/4] - "b.jpg" yEnc (1/2))", 2, 4, "b.jpg", "(Holiday pics)"},
        {R"([TAG]-[TAG]-[Name]-[3/9] - "n.7z.003" yEnc (5/40))", 3, 9, "n.7z.003",
         "[TAG]-[TAG]-[Name]"},
        {R"(Holiday (2/4) "c.jpg" yEnc (1/1))", 2, 4, "c.jpg", "Holiday"},
        {R"(My trip - 3 of 9 - "trip.7z.003" yEnc (1/40) 50 MB)", 3, 9, "trip.7z.003", "My trip"},
        {R"([5/9] - "" yEnc 1048576 (1/3))", 5, 9, "", ""},
        {R"([2/3] - "My [Holiday] pics.part2.rar" yEnc (1/2))", 2, 3, "My [Holiday] pics.part2.rar",
         ""},
        // A counter past its total, or of zero, is no counter.
        {R"([7/3] - "d.bin" yEnc (1/2))", 0, 0, "d.bin", "[7/3]"},
        {R"(big.bin yEnc (01/04))", 0, 0, "big.bin", ""},
        // Without a yEnc marker the first "/" is the part counter.
        {"holiday.jpg (2/5)", 0, 0, "holiday.jpg", ""},
        {"trail map.pdf (1/2)", 0, 0, "trail map.pdf", ""},
        {"pics [03/12] - beach.jpg", 0, 0, "beach.jpg", ""},
    };
    for (const cSubjectCase& c : cases) {
        SCOPED_TRACE(c.Subject);
        const cReleaseSubject s = ParseReleaseSubject(c.Subject);
        EXPECT_EQ(s.FileNo, c.FileNo);
        EXPECT_EQ(s.FileCount, c.FileCount);
        EXPECT_EQ(s.FileName, c.FileName);
        EXPECT_EQ(s.Text, c.Text);
    }
}

// FileFamilyOf takes off the ending by which the files of one set differ: "holiday.part02.rar" and
// "holiday.vol03+04.par2" both give "holiday". Letter case in the ending does not matter, and
// "holiday.rar.par2" loses both of its endings.
TEST(ReleaseSubject, FamilyEndingsGiveTheStem) {
    struct cCase {
        const char* Name;
        const char* Stem;
        // False when the ending is not a known one or nothing stands before it; the stem is then
        // the whole name, so ".rar" stays ".rar".
        bool InFamily;
        // True for a par2 file without a volume part in its name, "holiday.par2" but not
        // "holiday.vol03+04.par2".
        bool Index;
        // The number after the plus sign of a par2 volume: 4 for "vol03+04", 128 for "vol127+128",
        // and 0 for other names.
        int32_t Blocks;
    };
    const cCase cases[] = {
        {"holiday.part02.rar", "holiday", true, false, 0},
        {"holiday.PART10.RAR", "holiday", true, false, 0},
        {"holiday.rar", "holiday", true, false, 0},
        {"holiday.r07", "holiday", true, false, 0},
        {"holiday.7z", "holiday", true, false, 0},
        {"holiday.7z.003", "holiday", true, false, 0},
        {"holiday.zip", "holiday", true, false, 0},
        {"holiday.z01", "holiday", true, false, 0},
        {"holiday.001", "holiday", true, false, 0},
        {"holiday.par2", "holiday", true, true, 0},
        {"holiday.rar.par2", "holiday", true, true, 0},
        {"holiday.vol03+04.par2", "holiday", true, false, 4},
        {"holiday.vol127+128.PAR2", "holiday", true, false, 128},
        {"holiday.nfo", "holiday", true, false, 0},
        {"holiday.sfv", "holiday", true, false, 0},
        {"my pics [2026].part1.rar", "my pics [2026]", true, false, 0},
        {"sunrise.png", "sunrise.png", false, false, 0},
        {".rar", ".rar", false, false, 0},
        {"", "", false, false, 0},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const cFileFamily f = FileFamilyOf(c.Name);
        EXPECT_EQ(std::string(f.Stem), c.Stem);
        EXPECT_EQ(f.InFamily, c.InFamily);
        EXPECT_EQ(f.IsPar2Index, c.Index);
        EXPECT_EQ(f.RecoveryBlocks, c.Blocks);
    }
}

// A posted file: its subject, author and when (minutes after a start).
struct cPosted {
    std::string Subject;
    std::string Author;
    double Minutes;
};

// Makes the rows directly, without running an assembler, so the part counter in a subject has no
// effect on the row's two article numbers. A row's index is its place in posted, which is what the
// expected Files refer to.
std::vector<cBinaryRow> RowsOf(const std::vector<cPosted>& posted) {
    std::vector<cBinaryRow> rows;
    int64_t article = 1000;
    for (const cPosted& p : posted) {
        cBinaryRow row;
        row.Caption = p.Subject;
        row.Author = p.Author;
        // Dates count in days, so minutes are divided by 1440: minute 90 gives 46000.0625.
        row.Info.DateTime = 46000.0 + p.Minutes / (24 * 60);
        row.Info.TotalSize = 1000;
        row.Info.ArticleNumbers = {article, article + 1};
        // Steps of ten keep the pairs of different rows apart: 1000 and 1001, then 1010 and 1011.
        article += 10;
        rows.push_back(std::move(row));
    }
    return rows;
}

// What one release must hold. Seen counts different files, so a repost adds an index to Files but
// leaves Seen as it was. Announced is the total from the file counters, such as 4 with only 2
// seen; in the cases without counters it equals Seen.
struct cExpected {
    std::string Name;
    int32_t Seen;
    int32_t Announced;
    std::vector<uint32_t> Files;
};

// Groups the same rows through both overloads and compares the two results whole, so the field
// checks below need to look at only one of them.
void ExpectReleases(const std::vector<cPosted>& posted, const std::vector<cExpected>& expected) {
    const std::vector<cBinaryRow> rows = RowsOf(posted);
    const std::vector<cRelease> releases = GroupIntoReleases(rows);
    // Rows kept elsewhere, as the main list keeps them, group alike.
    std::vector<const cBinaryRow*> pointers;
    // The loop variable must be a reference: the pointers have to name the elements of rows, not a
    // copy that ends with each turn.
    for (const cBinaryRow& row : rows) {
        pointers.push_back(&row);
    }
    EXPECT_EQ(GroupIntoReleases(pointers), releases);
    // The loop below indexes releases by the size of expected, so a wrong count has to stop here.
    // ASSERT leaves only this function, and the caller goes on with its next case.
    ASSERT_EQ(releases.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("release " + std::to_string(i));
        EXPECT_EQ(releases[i].Name, expected[i].Name);
        EXPECT_EQ(releases[i].FilesSeen, expected[i].Seen);
        EXPECT_EQ(releases[i].FilesAnnounced, expected[i].Announced);
        EXPECT_EQ(releases[i].Files, expected[i].Files);
    }
}

// Two posters, to show that the same file names from different authors are kept apart. Of this
// text only "Ann" enters a release name made from poster and date.
const std::string kAnn = "Ann <ann@example.com>";
const std::string kBob = "Bob <bob@example.com>";

// Counted(1, 2, "aa11.bin", "Film") gives 'Film [1/2] - "aa11.bin" yEnc (1/3)'. The part counter
// is the same for every file, so differences between rows come from the file counter, the name and
// the text.
std::string Counted(int i, int n, const std::string& name, const std::string& text = "") {
    return (text.empty() ? "" : text + " ") + "[" + std::to_string(i) + "/" + std::to_string(n) +
           "] - \"" + name + "\" yEnc (1/3)";
}

TEST(ReleaseGrouping, OneReleaseOfVolumesAndItsPar2Set) {
    const std::vector<cPosted> posted = {
        {Counted(1, 6, "holiday.par2"), kAnn, 0},
        {Counted(2, 6, "holiday.part1.rar"), kAnn, 1},
        {Counted(3, 6, "holiday.part2.rar"), kAnn, 2},
        {Counted(4, 6, "holiday.vol0+1.par2"), kAnn, 3},
        {Counted(5, 6, "holiday.vol1+2.par2"), kAnn, 4},
        {Counted(6, 6, "holiday.nfo"), kAnn, 5},
    };
    const std::vector<cRelease> releases = GroupIntoReleases(RowsOf(posted));
    // The checks that follow read releases[0], which must exist.
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].Name, "holiday");
    // "vol0+1" brings 1 block and "vol1+2" brings 2; the index file adds none.
    EXPECT_EQ(releases[0].RecoveryBlocks, 3);
    // Six rows of the 1000 bytes RowsOf gives each.
    EXPECT_EQ(releases[0].TotalSize, 6000u);
    EXPECT_EQ(releases[0].Author, kAnn);
    // The last file, at minute 5, sets the date, worked out with the same expression as in RowsOf.
    EXPECT_DOUBLE_EQ(releases[0].NewestDate, 46000.0 + 5.0 / (24 * 60));
    EXPECT_EQ(releases[0].Files, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
}

// A file missing a part on the server stays in its release, in the place
// its first part seen gives it, and is counted as incomplete; a release
// made only of such files is a release all the same.
TEST(ReleaseGrouping, IncompleteFilesAreListedAndCounted) {
    std::vector<cBinaryRow> rows = RowsOf({
        {Counted(1, 3, "trip.par2"), kAnn, 0},
        {Counted(2, 3, "trip.part1.rar"), kAnn, 1},
        {Counted(3, 3, "trip.part2.rar"), kAnn, 2},
        {Counted(1, 1, "lost.bin"), kBob, 3},
    });
    // Row 1 is a volume between whole files of "trip"; row 3 is the only file of its release.
    for (const size_t i : {size_t{1}, size_t{3}}) {
        rows[i].Info.ArticleNumbers[0] = 0; // part 1 never seen
        // One zeroed article number goes with one missing part; the two must be changed together
        // to describe the same row.
        rows[i].Info.PartsMissing = 1;
    }
    const std::vector<cRelease> releases = GroupIntoReleases(rows);
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(releases[0].Name, "trip");
    EXPECT_EQ(releases[0].Files, (std::vector<uint32_t>{0, 1, 2}));
    // An incomplete file still counts as seen, so 1 of these 3 is also in IncompleteFiles.
    EXPECT_EQ(releases[0].FilesSeen, 3);
    EXPECT_EQ(releases[0].IncompleteFiles, 1);
    EXPECT_EQ(releases[1].Files, (std::vector<uint32_t>{3}));
    EXPECT_EQ(releases[1].IncompleteFiles, 1);
}

// Files with a common stem join when poster and counter total agree: "show" with totals 3, 3 and 4
// gives two releases. Names without a common stem are held together by poster, total, text and
// time instead. There a counter number already taken starts the next release, as the second
// "[1/2]" of "Film" does, whereas the repeated "song.part2.rar" joins its release as a second
// copy.
TEST(ReleaseGrouping, PostingRunsAsTheyAreSeen) {
    struct cCase {
        const char* What;
        // The minutes decide some cases. Unrelated names 4 minutes apart join, while a gap of 299
        // minutes splits them. Files without counters join by stem across 60 minutes, but the one
        // at minute 2000, 1880 after the last, stands alone.
        std::vector<cPosted> Posted;
        // Releases are listed by their first row: with two posters taking turns, {0, 2} comes
        // before {1, 3}.
        std::vector<cExpected> Expected;
    };
    // Names come from the common stem where there is one. Otherwise the text before the counter
    // serves ("Film"), or the stem of the par2 file among unrelated names ("d41d8cd98f"), or else
    // the poster with the date of the release's first file. For that date the expected text has
    // its character at index 10 turned into a space and is cut to 16 characters.
    const std::vector<cCase> cases = {
        {"releases one after the other by one poster, told apart by their stems",
         {{Counted(1, 2, "alpha.part1.rar"), kAnn, 0},
          {Counted(2, 2, "alpha.part2.rar"), kAnn, 1},
          {Counted(1, 2, "beta.part1.rar"), kAnn, 2},
          {Counted(2, 2, "beta.part2.rar"), kAnn, 3}},
         {{"alpha", 2, 2, {0, 1}}, {"beta", 2, 2, {2, 3}}}},
        {"obfuscated names of one poster, one N and one text, minutes apart",
         {{Counted(1, 3, "9f3ac1d0e2.bin"), kAnn, 0},
          {Counted(2, 3, "0c77ab12ef.bin"), kAnn, 4},
          {Counted(3, 3, "d41d8cd98f.par2"), kAnn, 8}},
         {{"d41d8cd98f", 3, 3, {0, 1, 2}}}},
        {"two obfuscated runs back to back with the same N: a counter taken starts the next",
         {{Counted(1, 2, "aa11.bin", "Film"), kAnn, 0},
          {Counted(2, 2, "bb22.bin", "Film"), kAnn, 1},
          {Counted(1, 2, "cc33.bin", "Film"), kAnn, 2},
          {Counted(2, 2, "dd44.bin", "Film"), kAnn, 3}},
         {{"Film", 2, 2, {0, 1}}, {"Film", 2, 2, {2, 3}}}},
        {"obfuscated files hours apart are two releases, named by poster and date",
         {{Counted(1, 4, "aa11.bin"), kAnn, 0},
          {Counted(2, 4, "bb22.bin"), kAnn, 1},
          {Counted(3, 4, "cc33.bin"), kAnn, 300},
          {Counted(4, 4, "dd44.bin"), kAnn, 301}},
         {{"Ann " + DateTimeToIsoText(46000.0).replace(10, 1, " ").substr(0, 16), 2, 4, {0, 1}},
          {"Ann " +
               DateTimeToIsoText(46000.0 + 300.0 / (24 * 60)).replace(10, 1, " ").substr(0, 16),
           2,
           4,
           {2, 3}}}},
        {"the same name by two posters",
         {{Counted(1, 2, "trip.7z.001"), kAnn, 0},
          {Counted(1, 2, "trip.7z.001"), kBob, 0},
          {Counted(2, 2, "trip.7z.002"), kAnn, 1},
          {Counted(2, 2, "trip.7z.002"), kBob, 1}},
         {{"trip", 2, 2, {0, 2}}, {"trip", 2, 2, {1, 3}}}},
        {"a counter total that disagrees is another posting",
         {{Counted(1, 3, "show.part1.rar"), kAnn, 0},
          {Counted(2, 3, "show.part2.rar"), kAnn, 1},
          {Counted(3, 4, "show.part3.rar"), kAnn, 2}},
         {{"show", 2, 3, {0, 1}}, {"show", 1, 4, {2}}}},
        {"a repost is a second copy in its release",
         {{Counted(1, 2, "song.part1.rar"), kAnn, 0},
          {Counted(2, 2, "song.part2.rar"), kAnn, 1},
          {Counted(2, 2, "song.part2.rar"), kAnn, 90}},
         {{"song", 2, 2, {0, 1, 2}}}},
        {"names with spaces and brackets; a sample among the volumes",
         {{Counted(1, 3, "My [Holiday] pics.part1.rar"), kAnn, 0},
          {Counted(2, 3, "My [Holiday] pics.part2.rar"), kAnn, 1},
          {Counted(3, 3, "sample.mkv"), kAnn, 2}},
         {{"My [Holiday] pics", 3, 3, {0, 1, 2}}}},
        {"files without counters share a family's stem within hours",
         {{R"("sun.rar" yEnc (1/9))", kAnn, 0},
          {R"("sun.r00" yEnc (1/9))", kAnn, 60},
          {R"("sun.r01" yEnc (1/9))", kBob, 70},
          {R"("sun.r02" yEnc (1/9))", kAnn, 120},
          {R"("sun.r03" yEnc (1/9))", kAnn, 2000}},
         {{"sun", 3, 3, {0, 1, 3}}, {"sun", 1, 1, {2}}, {"sun", 1, 1, {4}}}},
        {"anything else is a release of one file",
         {{"sunrise.jpg (1/3)", kAnn, 0}, {"sunrise.jpg (1/3)", kAnn, 1}},
         {{"sunrise.jpg", 1, 1, {0}}, {"sunrise.jpg", 1, 1, {1}}}},
    };
    for (const cCase& c : cases) {
        // All cases share the checks in ExpectReleases, so the trace is what tells which one
        // failed.
        SCOPED_TRACE(c.What);
        ExpectReleases(c.Posted, c.Expected);
    }
}

} // namespace
