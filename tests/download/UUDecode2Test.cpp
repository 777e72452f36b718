/*
 * Runs UUDecode2 on small uuencoded files written into a temporary folder and checks what is left
 * on disk: the decoded bytes, the name they were given, the error text and the absence of stray
 * files. The fixture supplies the folder and a listing of it; the tests write an input, decode it
 * and compare the result's fields with the folder. Tests that decode the same name repeatedly must
 * clear away the earlier output, since a taken name makes the decoder pick a numbered one. One
 * test lowers a process limit and another calls the system's uuencode, so a POSIX environment is
 * needed.
 */
#include "download/UUDecode2.h"

#include "support/TempFolder.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture object for each test, so no test sees another's files. Within a
// test the folder is shared by its cases, and emptying it between them is up to the test.
class UUDecode2Test : public ::testing::Test {
  protected:
    // Returns the full path, ready to be passed to UUDecode2. The name is appended without a
    // separator, so dir_ has to end in one.
    std::string Write(const std::string& name, const std::string& content) {
        TempFolder::WriteFile(dir_ + name, content);
        return dir_ + name;
    }
    // Everything in the folder but the input, so a stray temporary shows.
    std::vector<std::string> OtherFiles(const std::string& input) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) {
            // Compares the path text, so input must be spelled as Write returned it; another
            // spelling of the same file would be listed as a stray.
            if (e.path().string() != input) {
                names.push_back(e.path().filename().string());
            }
        }
        // A directory_iterator gives no fixed order; sorting makes the list comparable with an
        // expected vector.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder folder_;
    // Initialised from folder_, so it has to stay declared after it: members are built in
    // declaration order.
    const std::string dir_ = folder_.Path();
};

// "M" announces 77 - 32 = 45 bytes. Each "!" has the value 33 - 32 = 1, so four of them are the
// bits 000001 000001 000001 000001, which regroup into the three bytes 04 10 41.
const std::string kFull45 = "M" + std::string(60, '!'); // 45 bytes of 04 10 41
// The expected content for one kFull45 line, put together from the bytes directly so that it does
// not depend on the decoder under test.
std::string Full45Bytes() {
    std::string s;
    for (int i = 0; i < 15; ++i) {
        s += "\x04\x10\x41";
    }
    return s;
}

} // namespace

// Each input is decoded with several block sizes, so every line end falls
// on a block boundary somewhere; the result must not change.
TEST_F(UUDecode2Test, DecodesTheCasesOfTheFormat) {
    // The data line "#86)C" used in the rows decodes to "abc": "#" is the count 3, and 8, 6, ) and
    // C are 24, 22, 9 and 35, whose bits 011000 010110 001001 100011 regroup into 61 62 63.
    struct Case {
        const char* what;
        std::string text;
        std::string name; // "" = nothing written
        // In the row with a count beyond 45, "N" announces 78 - 32 = 46 bytes, yet only the 45
        // bytes of sixty characters are expected; the ten further "!" are dropped.
        std::string bytes;
    };
    // In the row where "end" directly follows the begin line, it is read as data: "e" gives a
    // count above 45, which is cut to 45, and the expected ff f0 means that "n" and "d", both
    // above the six-bit range, count as 63 each. The characters missing from the line count as
    // zero.
    const Case cases[] = {
        {"article text before the begin line",
         "From: someone\r\nSubject: holiday\r\n\r\nHere it is.\r\nbegin 644 "
         "holiday.jpg\r\n#86)C\r\n"
         "`\r\nend\r\n",
         "holiday.jpg", "abc"},
        {"name with an inner space", "begin 644 my picture.jpg\n#86)C\nend\n", "my picture.jpg",
         "abc"},
        {"upper-case begin", "BEGIN 644 x.bin\n#86)C\n`\nend\n", "x.bin", "abc"},
        {"folders are dropped", "begin 644 ../x.bin\n#86)C\nend\n", "x.bin", "abc"},
        {"drive is dropped", "begin 644 C:\\x.bin\n#86)C\nend\n", "x.bin", "abc"},
        {"full line read as 60 characters", "begin 644 f\n" + kFull45 + "XYZ\n#86)C\nend\n", "f",
         Full45Bytes() + "abc"},
        {"empty lines between data lines are skipped", "begin 644 f\n#86)C\n\n\n#86)C\nend\n", "f",
         "abcabc"},
        {"backquote ends the data", "begin 644 f\n#86)C\n`\n#86)C\nend\n", "f", "abc"},
        {"end ends the data, later blocks ignored",
         "begin 644 f\n#86)C\nend\n#86)C\nbegin 644 g\n#86)C\nend\n", "f", "abc"},
        {"line after begin always decoded", "begin 644 f\nend\n#86)C\nend\n", "f",
         "\xff\xf0" + std::string(43, '\0') + "abc"},
        {"empty file", "begin 644 empty\n`\nend\n", "empty", ""},
        {"CR line ends", "begin 644 f\r#86)C\r#86)C\rend\r", "f", "abcabc"},
        {"no end line", "begin 644 f\n#86)C\n#86)C", "f", "abcabc"},
        {"count beyond 45 is cut", "begin 644 f\nN" + std::string(70, '!') + "\nend\n", "f",
         Full45Bytes()},
        {"no begin line", "just text\nM" + std::string(60, '!') + "\nend\n", "", ""},
        {"begin without name", "begin 644\n#86)C\nend\n", "", ""},
        {"begin without mode", "begin x.bin\n#86)C\nend\n", "", ""},
        {"name that is only a folder", "begin 644 ..\n#86)C\nend\n", "", ""},
        {"begin without name as last line", "begin 644", "", ""},
        {"empty input", "", "", ""},
    };
    for (const Case& c : cases) {
        for (std::size_t block :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, kUUDecodeBlockSize}) {
            SCOPED_TRACE(std::string(c.what) + ", block " + std::to_string(block));
            // Written anew in each round, because the previous round removed it along with the
            // folder.
            const std::string input = Write("in.uue", c.text);
            cUUDecodeResult result = UUDecode2(input, block);
            // A text without a usable begin line is not an error: Error and Path both stay empty
            // then, and a caller has to look at Path to know whether there is a file.
            EXPECT_EQ(result.Error, "");
            if (c.name.empty()) {
                EXPECT_EQ(result.Path, "");
                EXPECT_EQ(OtherFiles(input), std::vector<std::string>{});
            } else {
                EXPECT_EQ(result.Path, dir_ + c.name);
                EXPECT_EQ(TempFolder::ReadFile(result.Path), c.bytes);
                EXPECT_EQ(OtherFiles(input), std::vector<std::string>{c.name});
            }
            // Without this the next block size would find the name taken and the file would come
            // out as "x (2).bin" instead of "x.bin".
            fs::remove_all(dir_);
            fs::create_directory(dir_);
        }
    }
}

// A finished download is never replaced, nor anything else of that name:
// the new file takes the first free numbered name, and says so.
TEST_F(UUDecode2Test, NeverReplacesWhatIsThere) {
    struct cCase {
        const char* what;
        std::vector<std::string> there; // files; a trailing "/" makes a folder
        std::string posted;
        // The number starts at 2 and goes in front of the extension, or at the end of a name that
        // has none.
        std::string got;
    };
    const cCase cases[] = {
        {"an earlier download", {"x.bin"}, "x.bin", "x (2).bin"},
        {"the first numbered names too", {"x.bin", "x (2).bin"}, "x.bin", "x (3).bin"},
        {"a folder", {"x.bin/"}, "x.bin", "x (2).bin"},
        {"its own input", {}, "in.uue", "in (2).uue"},
        {"no extension", {"README"}, "README", "README (2)"},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : c.there) {
            if (name.ends_with("/")) {
                fs::create_directory(dir_ + name);
            } else {
                // Longer than the three decoded bytes, so even an overwrite that kept the old
                // file's tail would show when it is read back.
                Write(name, "an older, longer file");
            }
        }
        // The input itself occupies "in.uue", which is why the row posting that name lists nothing
        // as already there.
        const std::string input = Write("in.uue", "begin 644 " + c.posted + "\n#86)C\nend\n");
        cUUDecodeResult result = UUDecode2(input);
        EXPECT_EQ(result.Error, "");
        EXPECT_EQ(result.Path, dir_ + c.got);
        // PostedPath keeps the name from the begin line while Path holds the one really used, so a
        // rename shows as a difference between the two.
        EXPECT_EQ(result.PostedPath, dir_ + c.posted);
        EXPECT_EQ(TempFolder::ReadFile(dir_ + c.got), "abc");
        for (const std::string& name : c.there) {
            if (!name.ends_with("/")) {
                EXPECT_EQ(TempFolder::ReadFile(dir_ + name), "an older, longer file");
            }
        }
        fs::remove_all(dir_);
        fs::create_directory(dir_);
    }
}

// A posted name equal to the scratch file's (or to a decoder's work file)
// is written with a "_" in front, so removing the scratch file afterwards
// cannot remove the decoded file.
TEST_F(UUDecode2Test, NeverTakesAWorkFileName) {
    for (const std::string name : {"dnl4711.uue", ".hzdecode0.tmp"}) {
        // For the first name the input carries the posted name itself; for the second the input is
        // a plain "in.uue" and only the posted name is special. The two outputs differ, so the
        // folder needs no emptying in between.
        const std::string input =
            Write(name == "dnl4711.uue" ? name : "in.uue", "begin 644 " + name + "\n#86)C\nend\n");
        cUUDecodeResult result = UUDecode2(input);
        EXPECT_EQ(result.Path, dir_ + "_" + name);
        // Done before the content is read: had the decoded data landed under the input's name, it
        // would be gone by now.
        std::remove(input.c_str());
        EXPECT_EQ(TempFolder::ReadFile(dir_ + "_" + name), "abc");
    }
}

TEST_F(UUDecode2Test, FailuresAreReportedAndLeaveNothing) {
    {
        SCOPED_TRACE("begin line is the last line");
        // This begin line has a name but nothing after it, which is an error. A bare "begin 644"
        // at the end of a file, as in the table of the format, has no name and counts as no begin
        // line.
        const std::string input = Write("in.uue", "text\r\nbegin 644 x.bin\r\n");
        cUUDecodeResult result = UUDecode2(input, 3);
        EXPECT_EQ(result.Path, "");
        EXPECT_EQ(result.Error, "The file ends right after its \"begin\" line");
        EXPECT_EQ(OtherFiles(input), std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("input missing");
        cUUDecodeResult result = UUDecode2(dir_ + "missing.uue");
        EXPECT_EQ(result.Error,
                  "Unable to open " + dir_ + "missing.uue: No such file or directory");
    }
}

// A write that fails half-way (here: past the process's file size limit,
// as on a full disk) is reported with the file's path and leaves neither
// the file nor a temporary behind.
TEST_F(UUDecode2Test, FailedWriteLeavesNoPartialFile) {
    std::string text = "begin 644 big.bin\n";
    // The integer division gives 4444 lines, so the decoded file would have 4444 * 45 = 199980
    // bytes, about four times the limit set below.
    for (int i = 0; i < 200000 / 45; ++i) {
        text += kFull45 + "\n";
    }
    text += "`\nend\n";
    // Has to be written before the limit drops: at 62 characters a line the input is more than
    // 275000 bytes and would itself run into it.
    const std::string input = Write("in.uue", text);

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error code, which is what the decoder has to report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, since a process without privileges could not raise the hard
    // limit again.
    small.rlim_cur = 50000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    cUUDecodeResult result = UUDecode2(input, 4096);
    // Limit and signal handler are put back before the checks, so that neither their output nor
    // later tests run under the small limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(result.Path, "");
    EXPECT_EQ(result.Error, "Unable to write to " + dir_ + "big.bin: File too large");
    EXPECT_EQ(OtherFiles(input), std::vector<std::string>{});
}

// Byte-exact round trips through the system's uuencode, with line-feed and
// CR LF line ends. Sizes cover empty, short and full last lines, the last
// line of 14 bytes (count character "."), and several blocks.
TEST_F(UUDecode2Test, RoundTripsWithUuencode) {
    if (std::system("command -v uuencode >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "uuencode (sharutils) is not installed";
    }
    // The fixed seed gives the same bytes in each run, so a failing size can be reproduced.
    std::mt19937 random(4711);
    for (std::size_t size : {0, 1, 14, 44, 45, 46, 59, 45 * 100 + 14, 100000, (3 << 20) + 14}) {
        std::string original(size, '\0');
        for (char& c : original) {
            c = static_cast<char>(random());
        }
        const std::string source = Write("source.bin", original);
        const std::string encoded = dir_ + "encoded.uue";
        // The quotes keep the space in the posted name from splitting it into two shell arguments.
        const std::string command =
            "uuencode '" + source + "' 'decoded file.bin' > '" + encoded + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        // True for 14, 59 and 4514 bytes. Full lines start with "M", so a line starting with "."
        // can only be the short last one; the check makes sure the encoder really produced that
        // case.
        if (size % 45 == 14) {
            ASSERT_NE(TempFolder::ReadFile(encoded).find("\n."), std::string::npos);
        }
        for (bool crlf : {false, true}) {
            SCOPED_TRACE("size " + std::to_string(size) + (crlf ? ", CR LF" : ", LF"));
            std::string input = encoded;
            if (crlf) {
                std::string text = TempFolder::ReadFile(encoded), converted;
                for (char c : text) {
                    if (c == '\n') {
                        converted += '\r';
                    }
                    converted += c;
                }
                input = Write("crlf.uue", converted);
            }
            // 4093 has no common factor with the 63 characters of a full CR LF line, so in the
            // largest file the block ends move through each position of a line, between CR and LF
            // too.
            cUUDecodeResult result = UUDecode2(input, crlf ? 4093 : kUUDecodeBlockSize);
            ASSERT_EQ(result.Error, "");
            ASSERT_EQ(result.Path, dir_ + "decoded file.bin");
            // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary
            // data.
            EXPECT_TRUE(TempFolder::ReadFile(result.Path) == original);
            // Frees the name for the next round; otherwise the decoder would choose a numbered one
            // and the check of Path would fail.
            fs::remove(result.Path);
        }
    }
}
