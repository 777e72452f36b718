// NZB files written and read back, the faults a reader must refuse with
// their place, gzip-compressed files, and the way between NZB entries,
// list rows and download queue rows.
#include "nntp/MessageId.h"
#include "nzb/NzbBinaries.h"
#include "nzb/NzbJobNaming.h"
#include "nzb/NzbReader.h"
#include "nzb/NzbWriter.h"
#include "support/TempFolder.h"
#include "util/DateTime.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

// A file with two groups and two segments, where only subject and poster vary. A segment is given
// as byte count, number and id, the id without its angle brackets. The date is in epoch seconds,
// 14 Dec 2026 10:20:30 UTC.
cNzbFile SampleFile(const std::string& subject, const std::string& poster) {
    cNzbFile file;
    file.Poster = poster;
    file.Date = 1797243630;
    file.Subject = subject;
    file.Groups = {"alt.binaries.test", "alt.binaries.other"};
    file.Segments = {{250000, 1, "part1.abc@poster.example"},
                     {1200, 2, "part2.abc@poster.example"}};
    return file;
}

// Packs the data in memory with a single deflate call, which works because the output buffer is
// made large enough beforehand.
std::string Gzipped(const std::string& data) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // zlib wrapper.
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the largest size the packed data can take with these settings, so the one
    // call below cannot run out of room.
    std::string out(deflateBound(&stream, data.size()) + 64, '\0');
    // The cast is needed where zlib declares next_in without const; deflate only reads from it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // Z_STREAM_END means that all input was taken and the trailer written; Z_OK would mean that
    // output is still pending.
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Cuts off the unused zero bytes, which would otherwise follow the gzip trailer as stray data.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// One document with many oddities: segments out of order, an id with blanks around it and one in
// escaped brackets, unknown elements, and a second file with no segments and a date that is no
// number. The raw string is broken off around \xe9 because escapes are not decoded inside a raw
// literal; this way the document holds the single byte that means é in the encoding it declares.
const char* const kDocument = R"nzb(<?xml version="1.0" encoding="iso-8859-1"?>
<!DOCTYPE nzb PUBLIC "-//newzBin//DTD NZB 1.1//EN" "http://www.newzbin.com/DTD/nzb/nzb-1.1.dtd">
<nzb xmlns="http://www.newzbin.com/DTD/2003/nzb">
 <head>
  <meta type="title">Holiday</meta>
  <meta type="password">secret</meta>
 </head>
 <file poster="Poster &lt;p@example.com&gt;" date="1071674882" subject="Holiday &quot;beach.jpg&quot; yEnc (1/3)">
  <groups>
   <group>alt.binaries.pictures</group>
  </groups>
  <segments>
   <segment bytes="102394" number="3"> c@x.example </segment>
   <segment bytes="102394" number="1">a@x.example</segment>
   <segment bytes="102394" number="2">&lt;b@x.example&gt;</segment>
  </segments>
  <extra><deeper>ignored</deeper></extra>
 </file>
 <file poster="caf)nzb"
                              "\xe9"
                              R"nzb(" date="x" subject="no segments here">
  <groups><group>alt.binaries.test</group></groups>
  <segments/>
 </file>
 <something-newer/>
</nzb>
)nzb";

} // namespace

// Special characters, control characters and bytes that are not UTF-8 come
// out as a well-formed document that reads back as written (Latin-1 bytes
// as their UTF-8 form).
TEST(NzbWriter, EscapesWhatServersSendAndReadsBack) {
    // The first entry has the characters that XML reserves, the second mixes a UTF-8 subject with
    // a Latin-1 poster, and the third has a control character that XML 1.0 does not allow.
    const std::vector<cNzbFile> written = {
        SampleFile("Tom & Jerry <1> \"quoted\" 'single' (1/2)", "A <a@example.com>"),
        SampleFile("caf\xc3\xa9 \xe2\x80\x94 utf-8 (1/2)", "Latin \xe9t\xe9"),
        SampleFile("bell\x07 and tab\there (1/2)", "nul-free"),
    };
    const std::string document = NzbDocument(written);
    QXmlStreamReader check(QByteArray::fromStdString(document));
    // Qt's parser reads the document first, so that a fault shared by NzbDocument and ParseNzb
    // cannot hide. atEnd() also turns true on an error, so the loop ends on a broken document too.
    while (!check.atEnd()) {
        check.readNext();
    }
    ASSERT_FALSE(check.hasError()) << check.errorString().toStdString() << "\n" << document;
    EXPECT_NE(document.find("<!DOCTYPE nzb PUBLIC \"-//newzBin//DTD NZB 1.1//EN\""),
              std::string::npos);
    EXPECT_NE(document.find("<segment bytes=\"250000\" number=\"1\">part1.abc@poster.example<"),
              std::string::npos);

    std::vector<cNzbFile> read;
    std::string error;
    ASSERT_TRUE(ParseNzb(document, read, error)) << error;
    std::vector<cNzbFile> expected = written;
    // Two fields do not come back byte for byte. The lone \xe9 is not valid UTF-8 and returns as
    // \xc3\xa9. The bell character becomes a blank, which with the blank after it makes two, while
    // the tab stays.
    expected[1].Poster = "Latin \xc3\xa9t\xc3\xa9";
    expected[2].Subject = "bell  and tab\there (1/2)";
    EXPECT_EQ(read, expected);
}

// Heads, unknown elements and files without segments are passed over;
// segments keep the file's order; ids lose any brackets and blanks.
TEST(NzbReader, ReadsWhatOtherProgramsWrite) {
    std::vector<cNzbFile> files;
    std::string error;
    ASSERT_TRUE(ParseNzb(kDocument, files, error)) << error;
    // The file without segments is dropped without an error, and its date "x" does not fail the
    // document either.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].Poster, "Poster <p@example.com>");
    EXPECT_EQ(files[0].Subject, "Holiday \"beach.jpg\" yEnc (1/3)");
    EXPECT_EQ(files[0].Date, 1071674882);
    EXPECT_EQ(files[0].Groups, std::vector<std::string>{"alt.binaries.pictures"});
    // The order stays 3, 1, 2 as listed: the reader does not sort, and putting parts in order is
    // left to QueuedBinaryFromNzb.
    EXPECT_EQ(files[0].Segments, (std::vector<cNzbSegment>{{102394, 3, "c@x.example"},
                                                           {102394, 1, "a@x.example"},
                                                           {102394, 2, "b@x.example"}}));
}

// A job's password: from the head's meta (entities decoded, the first
// that is not blank), from "{{...}}" at the end of the file's name (the
// job's name and folder lose it), the name's winning over the head's.
TEST(NzbReader, JobPasswordFromHeadAndFileName) {
    // Wraps the head in a minimal document with one file and one segment. Poster, date, groups and
    // byte count are left out, so these cases also show that the reader does without them.
    const auto documentWith = [](const std::string& head) {
        return "<?xml version=\"1.0\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">" +
               head + "<file subject=\"s\"><segments><segment number=\"1\">a@b</segment>" +
               "</segments></file></nzb>";
    };
    // Head goes into the document and Path is the file's name; Name and Password are what must
    // come out. "Holiday {{a b}}.NZB.gz" loses both endings whatever their case, then the braces,
    // then the blank before them, which leaves "Holiday" and "a b". "{{only}}.nzb" leaves nothing
    // for a name, so the job is called "release".
    struct cCase {
        const char* What;
        std::string Head;
        const char* Path;
        const char* Name;
        const char* Password;
    } const cases[] = {
        {"meta", "<head><meta type=\"password\">s&amp;cr&lt;t</meta></head>", "/x/Holiday.nzb",
         "Holiday", "s&cr<t"},
        {"meta with other metas and blank lines around it",
         "<head><meta type=\"title\">T</meta><meta type=\"Password\">\n  pw 1\n</meta></head>",
         "Holiday.nzb", "Holiday", "pw 1"},
        {"the first meta that is not blank",
         "<head><meta type=\"password\"> </meta><meta type=\"password\">two</meta>"
         "<meta type=\"password\">three</meta></head>",
         "Holiday.nzb", "Holiday", "two"},
        {"file name", "", "/x/Holiday{{s3cret}}.nzb", "Holiday", "s3cret"},
        {"file name, packed, blank before the braces", "", "Holiday {{a b}}.NZB.gz", "Holiday",
         "a b"},
        {"both: the name's wins", "<head><meta type=\"password\">old</meta></head>",
         "Holiday{{new}}.nzb", "Holiday", "new"},
        {"empty braces: the head's", "<head><meta type=\"password\">old</meta></head>",
         "Holiday{{}}.nzb", "Holiday", "old"},
        {"none", "<head><meta type=\"title\">T</meta></head>", "Holiday.nzb", "Holiday", ""},
        {"braces not at the end", "", "Holiday{{a}}b.nzb", "Holiday{{a}}b", ""},
        {"the last pair of braces", "", "Show {{x}} {{y}}.nzb", "Show {{x}}", "y"},
        {"all password", "", "{{only}}.nzb", "release", "only"},
    };
    TempFolder folder;
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<cNzbFile> files;
        // A new head for each case, so that a password from an earlier one cannot show up in a
        // case that expects none.
        cNzbHead head;
        std::string error;
        ASSERT_TRUE(ParseNzb(documentWith(c.Head), files, head, error)) << error;
        EXPECT_EQ(files.size(), 1u);
        // Only the text of the path counts here; the test puts no file at these places.
        const cNzbJobNaming naming = NzbJobNaming(c.Path, head);
        EXPECT_EQ(naming.Name, c.Name);
        EXPECT_EQ(naming.Password, c.Password);
    }
    // Read from a file too, and a head in the sample of another program.
    TempFolder::WriteFile(folder / "plain.nzb", kDocument);
    std::vector<cNzbFile> files;
    cNzbHead head;
    std::string error;
    ASSERT_TRUE(ReadNzbFile(folder / "plain.nzb", files, head, error)) << error;
    EXPECT_EQ(head.Password, "secret");
    // A message about the file names it without the password.
    EXPECT_EQ(WithNzbPasswordMasked("Could not read /x/Holiday{{s3cret}}.nzb: gone",
                                    "/x/Holiday{{s3cret}}.nzb"),
              "Could not read /x/Holiday{{***}}.nzb: gone");
    // With no braces in the path there is nothing to mask, and the message passes unchanged.
    EXPECT_EQ(WithNzbPasswordMasked("Could not read /x/Holiday.nzb", "/x/Holiday.nzb"),
              "Could not read /x/Holiday.nzb");
}

// Each document must make ParseNzb return false with no files handed over, and the error must
// contain the given piece of text: the line of the fault or what is wrong there.
TEST(NzbReader, RefusesMalformedFilesWithTheirPlace) {
    struct cCase {
        const char* Name;
        std::string Document;
        std::string Error;
    };
    const std::string head =
        "<?xml version=\"1.0\"?>\n<nzb>\n <file subject=\"s\">\n  <segments>\n";
    // 9223372036854775807 is the largest signed 64-bit value: it can be read, but adding to it
    // would overflow, so it is refused like the longer numbers that do not fit at all. In the id
    // with a line break, &#13;&#10; decodes to CR LF, which in an NNTP command would end the line
    // and make QUIT a command of its own. Several documents also leave their elements open, yet
    // the error names the fault that comes first.
    const std::vector<cCase> cases = {
        {"tags crossed", head + "   <segment number=\"1\">a@b</file>\n", "(line 5, column"},
        {"cut short", head + "   <segment number=\"1\">a@b</segment>\n", "(line 6, column"},
        {"not XML", "nzb files are XML", "(line 1, column"},
        {"another root", "<?xml version=\"1.0\"?>\n<html></html>", "not an 'nzb'"},
        {"number zero", head + "   <segment number=\"0\">a@b</segment>", "(line 5, column"},
        {"number missing", head + "   <segment bytes=\"5\">a@b</segment>", "whole number"},
        {"number too big", head + "   <segment number=\"1000001\">a@b</segment>", "whole number"},
        {"number past the bound", head + "   <segment number=\"100001\">a@b</segment>",
         "(line 5, column"},
        {"bytes near the top",
         head + "   <segment number=\"1\" bytes=\"9223372036854775807\">a@b</segment>",
         "(line 5, column"},
        {"bytes past 64 bits",
         head + "   <segment number=\"2\" bytes=\"99999999999999999999\">a@b</segment>",
         "segment 2 has a byte count above"},
        {"date near the top",
         "<?xml version=\"1.0\"?>\n<nzb>\n <file date=\"9223372036854775807\">\n",
         "(line 3, column"},
        {"date past 64 bits",
         "<?xml version=\"1.0\"?>\n<nzb>\n <file date=\"-99999999999999999999\">\n",
         "the file's date"},
        {"id with a space", head + "   <segment number=\"1\">a b@c</segment>",
         "segment 1 has no usable message-id"},
        {"id with a line break", head + "   <segment number=\"1\">a@b&#13;&#10;QUIT</segment>",
         "no usable message-id"},
        {"empty id", head + "   <segment number=\"1\"></segment>", "no usable message-id"},
        {"no file", "<?xml version=\"1.0\"?><nzb><head/></nzb>", "lists no file"},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<cNzbFile> files;
        std::string error;
        EXPECT_FALSE(ParseNzb(c.Document, files, error));
        EXPECT_NE(error.find(c.Error), std::string::npos) << error;
        // In "cut short" a whole segment had been read before the fault, and still no partial list
        // may come back.
        EXPECT_TRUE(files.empty());
    }
}

// The same document is read plain and packed and must give equal files. A packed file cut in half,
// a missing file and one above the size bound must each fail with a message that tells which it
// was.
TEST(NzbReader, ReadsGzipCompressedFilesAndRefusesDamagedOnes) {
    TempFolder folder;
    TempFolder::WriteFile(folder / "plain.nzb", kDocument);
    TempFolder::WriteFile(folder / "packed.nzb.gz", Gzipped(kDocument));
    const std::string packed = Gzipped(kDocument);
    TempFolder::WriteFile(folder / "cut.nzb.gz", packed.substr(0, packed.size() / 2));

    std::vector<cNzbFile> plain, unpacked;
    std::string error;
    ASSERT_TRUE(ReadNzbFile(folder / "plain.nzb", plain, error)) << error;
    ASSERT_TRUE(ReadNzbFile(folder / "packed.nzb.gz", unpacked, error)) << error;
    EXPECT_EQ(unpacked, plain);

    EXPECT_FALSE(ReadNzbFile(folder / "cut.nzb.gz", unpacked, error));
    EXPECT_NE(error.find("cut short"), std::string::npos) << error;
    EXPECT_FALSE(ReadNzbFile(folder / "absent.nzb", unpacked, error));
    EXPECT_NE(error.find("absent.nzb"), std::string::npos) << error;

    // Plain or packed, a document above the bound is refused before it is
    // parsed.
    const size_t bound = std::string(kDocument).size() - 1;
    // The bound is one byte less than the document, so the smallest possible excess is already
    // refused.
    EXPECT_FALSE(ReadNzbFile(folder / "plain.nzb", plain, error, bound));
    EXPECT_NE(error.find("larger than " + std::to_string(bound) + " bytes"), std::string::npos)
        << error;
    // For a packed file the bound applies to the unpacked bytes, so a small file cannot grow
    // without limit in memory.
    EXPECT_FALSE(ReadNzbFile(folder / "packed.nzb.gz", plain, error, bound));
    EXPECT_NE(error.find("unpacks to more than"), std::string::npos) << error;
}

// Segments in any order, a number listed twice and a number left out: the
// queue row has one part per segment, by id, and one without an id where
// numbers are missing; sparse numbers take no more than that.
TEST(NzbBinaries, QueueRowHasOnePartPerSegmentNumber) {
    cNzbFile file = SampleFile("s (1/4)", "p");
    // Number 4 comes first, 1 is listed twice and 3 is left out.
    file.Segments = {{30, 4, "d@x"}, {10, 1, "a@x"}, {99, 1, "again@x"}, {20, 2, "b@x"}};
    const cQueuedBinary row = QueuedBinaryFromNzb(file);
    // The sample names two groups; the row takes the first.
    EXPECT_EQ(row.Newsgroup, "alt.binaries.test");
    EXPECT_EQ(row.Subject, "s (1/4)");
    EXPECT_TRUE(row.Info.ByMessageId());
    // The first listing of a number wins: part 1 is a@x with 10 bytes, and again@x with its 99 is
    // dropped. Part 3 has an empty id and size 0 to keep the gap visible, so the total is 10 + 20
    // + 30 = 60. The ids get their brackets back here.
    EXPECT_EQ(row.Info.MessageIds.ToVector(),
              (std::vector<std::string>{"<a@x>", "<b@x>", "", "<d@x>"}));
    EXPECT_EQ(row.Info.PartSizes, (std::vector<int32_t>{10, 20, 0, 30}));
    EXPECT_EQ(row.Info.TotalSize, 60);
    EXPECT_EQ(DateTimeToEpochSeconds(row.Info.DateTime), 1797243630);

    // A run of missing numbers becomes one empty part, however long it is. Numbers 1 and 2 give
    // one, 4 to 99999 another, so the row has four parts and not 100000. A part's place in the row
    // is therefore not always its segment number.
    file.Segments = {{7, 100000, "far@x"}, {5, 3, "c@x"}};
    const cQueuedBinary sparse = QueuedBinaryFromNzb(file);
    EXPECT_EQ(sparse.Info.MessageIds.ToVector(),
              (std::vector<std::string>{"", "<c@x>", "", "<far@x>"}));
    EXPECT_EQ(sparse.Info.TotalSize, 12);
}

// A listed row becomes an entry with its caption, author, date and group;
// a row whose overviews gave no usable id for a part is left out.
TEST(NzbBinaries, RowsBecomeEntriesWhenEveryPartHasAnId) {
    // The three lists run in parallel: index 0 of the article numbers, ids and sizes is part 1,
    // index 1 is part 2.
    cBinaryRow good;
    good.Caption = "a.jpg (1/2)";
    good.Author = "Poster";
    good.Info.DateTime = EpochMSecsToDateTime(1797243630000LL);
    good.Info.ArticleNumbers = {7, 8};
    good.Info.MessageIds = TPartIds{"<a1@x>", "<a2@x>"};
    good.Info.PartSizes = {100, 50};
    cBinaryRow lacking = good;
    lacking.Caption = "b.jpg (1/2)";
    // Part 2 has an article number but no id, which is not the same as a part missing on the
    // server, as in the incomplete row below.
    lacking.Info.MessageIds = TPartIds{"<b1@x>", ""};

    std::vector<std::string> skipped;
    // The lacking row stands first, to show that skipping it does not stop the rows after it. Its
    // caption is reported through skipped.
    const std::vector<cNzbFile> files = NzbFilesFromRows({lacking, good}, "alt.test", &skipped);
    EXPECT_EQ(skipped, std::vector<std::string>{"b.jpg (1/2)"});
    ASSERT_EQ(files.size(), 1u);
    cNzbFile expected;
    expected.Poster = "Poster";
    expected.Date = 1797243630;
    expected.Subject = "a.jpg (1/2)";
    expected.Groups = {"alt.test"};
    expected.Segments = {{100, 1, "a1@x"}, {50, 2, "a2@x"}};
    EXPECT_EQ(files[0], expected);

    // A file missing a part on the server: the segments present, numbered
    // as the parts, so reading it back gives the same gap.
    cBinaryRow incomplete = good;
    // Here part 1 has article number 0, no id and size 0, and is counted in PartsMissing. Such a
    // known gap does not keep the row out.
    incomplete.Caption = "c.jpg (1/3)";
    incomplete.Info.ArticleNumbers = {0, 8, 9};
    incomplete.Info.MessageIds = TPartIds{"", "<c2@x>", "<c3@x>"};
    incomplete.Info.PartSizes = {0, 50, 60};
    incomplete.Info.PartsMissing = 1;
    cNzbFile written;
    ASSERT_TRUE(NzbFileFromRow(incomplete, "alt.test", written));
    EXPECT_EQ(written.Segments, (std::vector<cNzbSegment>{{50, 2, "c2@x"}, {60, 3, "c3@x"}}));
    EXPECT_EQ(QueuedBinaryFromNzb(written).Info.MessageIds.ToVector(),
              (std::vector<std::string>{"", "<c2@x>", "<c3@x>"}));
}

// An id passes with both brackets or with neither, and comes back with both. One bracket alone, a
// bracket inside, blanks, tabs, line breaks, bytes outside ASCII and an empty id give no value,
// shown here as an empty string.
TEST(MessageId, OnlyPlainIdsPass) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"part1of5.abc@poster.example", "<part1of5.abc@poster.example>"},
        {"<part1of5.abc@poster.example>", "<part1of5.abc@poster.example>"},
        {"<a b@x>", ""},
        {"<a@x>\r\nQUIT", ""},
        {"a@x\nQUIT", ""},
        {"<>", ""},
        {"", ""},
        {"<a@x", ""},
        {"a@x>", ""},
        {"<a<b@x>", ""},
        {"<caf\xc3\xa9@x>", ""},
        {"<tab\t@x>", ""},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(NormalizedMessageId(text).value_or(""), expected);
    }
}
