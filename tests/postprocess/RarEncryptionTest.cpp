// The walk over a RAR 5 volume's headers that finds encryption: it answers
// for stored volumes from the test writer and gives up quietly on damaged
// or hostile headers (run it under the sanitizer build).
#include "postprocess/RarEncryption.h"

#include "support/Rar5Writer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::string kSignature("Rar!\x1a\x07\x01\x00", 8);

TEST(RarEncryption, FindsEncryptedFilesAndHeaders) {
    TempFolder folder;
    WriteRar5(folder.Path(), "plain", {{"a.txt", "text"}, {"dir", "", true}});
    WriteRar5(folder.Path(), "second", {{"a.txt", "text"}, {"b.txt", "more", false, true}});
    EXPECT_FALSE(Rar5IsEncrypted(folder / "plain.rar"));
    EXPECT_TRUE(Rar5IsEncrypted(folder / "second.rar"));

    struct cCase {
        const char* What;
        std::string Bytes;
        bool Encrypted;
    };
    const std::vector<cCase> cases = {
        // CRC (not checked here), size 2, type 4 (archive encryption), flags 0.
        {"encrypted headers", kSignature + std::string("\0\0\0\0\x02\x04\x00", 7), true},
        {"signature only", kSignature, false},
        {"not rar 5", "Rar!\x1a\x07\x00" + std::string(20, '\0'), false},
        {"size that never ends", kSignature + "\0\0\0\0" + std::string(12, '\xff'), false},
        {"size past the file", kSignature + std::string("\0\0\0\0\xff\x7f\x02", 7), false},
        {"zero size", kSignature + std::string("\0\0\0\0\x00\x02\x00", 7), false},
        {"extra area larger than the header",
         kSignature + std::string("\0\0\0\0\x04\x02\x01\x7f\x00", 9), false},
        {"data size near 2^64",
         kSignature + std::string("\0\0\0\0\x0d\x02\x02", 7) + std::string(9, '\xff') + "\x01" +
             std::string(3, '\0'),
         false},
    };
    for (const cCase& c : cases) {
        TempFolder::WriteFile(folder / "case.rar", c.Bytes);
        EXPECT_EQ(Rar5IsEncrypted(folder / "case.rar"), c.Encrypted) << c.What;
    }
    EXPECT_FALSE(Rar5IsEncrypted(folder / "absent.rar"));
}

} // namespace
