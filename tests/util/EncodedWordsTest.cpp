/*
 * Checks the decoding of encoded words, the =?charset?encoding?text?= form that mail and news
 * headers use for text beyond ASCII. One table holds all texts and one loop runs each through
 * DecodeEncodedWords and MayHoldEncodedWords. A word that cannot be decoded cleanly stays as it
 * was written, while sound words beside it are still decoded.
 */
#include "util/EncodedWords.h"

#include <gtest/gtest.h>

namespace {

// Setting Read equal to Text is how a row says that the call must return false.
struct cWordsCase {
    const char* Name;
    std::string Text;
    std::string Read; // what a reader shows; the text itself when nothing decodes
};

TEST(EncodedWords, TableOfTexts) {
    const std::vector<cWordsCase> cases = {
        // Sound words.
        {"Q with escapes", "=?UTF-8?Q?J=C3=B6rg?= <j@x>", "J\xC3\xB6rg <j@x>"},
        {"Q underscore is a space", "=?utf-8?q?a_b=5Fc?=", "a b_c"},
        {"B padded", "=?UTF-8?B?aG9saWRheQ==?= (1/3)", "holiday (1/3)"},
        {"B without its padding", "=?UTF-8?B?aG9saWRheQ?=", "holiday"},
        {"inside other text", "x\"=?UTF-8?Q?=C3=A9?=\"y", "x\"\xC3\xA9\"y"},
        {"empty encoded text", "a =?UTF-8?Q?\?= b", "a  b"},
        {"language after the charset", "=?UTF-8*de?Q?=C3=BC?=", "\xC3\xBC"},
        {"Latin-1", "=?ISO-8859-1?Q?caf=E9?=", "caf\xC3\xA9"},
        {"windows-1252 reads its own bytes", "=?windows-1252?Q?=80?=", "\xE2\x82\xAC"},
        {"Shift_JIS", "=?Shift_JIS?B?g2WDWINn?=", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"},
        {"ISO-2022-JP",
         "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"},
        {"said to be UTF-8 but Latin-1", "=?UTF-8?Q?caf=E9?=", "caf\xC3\xA9"},
        // Joining.
        {"blanks between two words go", "=?UTF-8?Q?a?= \t =?ISO-8859-1?Q?=E9?=", "a\xC3\xA9"},
        {"blanks between a word and text stay", "=?UTF-8?Q?a?= b =?UTF-8?Q?c?=", "a b c"},
        {"a character split across two words", "=?UTF-8?Q?J=C3?= =?UTF-8?Q?=B6rg?=", "J\xC3\xB6rg"},
        // Text around the words.
        {"raw UTF-8 stays", "J\xC3\xB6rg =?UTF-8?Q?=C3=A9?=", "J\xC3\xB6rg \xC3\xA9"},
        {"raw bytes that are not UTF-8 are Latin-1",
         "J\xF6rg =?UTF-8?Q?=C3=A9?=", "J\xC3\xB6rg \xC3\xA9"},
        // Left as they stand.
        {"no word", "holiday.jpg (1/2)", "holiday.jpg (1/2)"},
        {"unknown encoding", "=?UTF-8?X?abc?=", "=?UTF-8?X?abc?="},
        {"Q escape without hex digits", "=?UTF-8?Q?a=Zb?=", "=?UTF-8?Q?a=Zb?="},
        {"Q escape cut short", "=?UTF-8?Q?a=C?=", "=?UTF-8?Q?a=C?="},
        {"not base64", "=?UTF-8?B?ab!c?=", "=?UTF-8?B?ab!c?="},
        {"base64 of impossible length", "=?UTF-8?B?abcde?=", "=?UTF-8?B?abcde?="},
        {"unknown charset", "=?x-none?Q?abc?=", "=?x-none?Q?abc?="},
        {"empty charset", "=?\?Q?abc?=", "=?\?Q?abc?="},
        {"never closed", "=?UTF-8?Q?abc", "=?UTF-8?Q?abc"},
        {"blank inside", "=?UTF-8?Q?a b?=", "=?UTF-8?Q?a b?="},
        {"bytes not of their charset", "=?Shift_JIS?Q?=FF=FF?=", "=?Shift_JIS?Q?=FF=FF?="},
        {"a line break", "=?UTF-8?Q?a=0Ab?= (1/2)", "=?UTF-8?Q?a=0Ab?= (1/2)"},
        {"a NUL", "=?UTF-8?B?YQBi?=", "=?UTF-8?B?YQBi?="},
        {"a C1 control", "=?UTF-8?Q?a=C2=85?=", "=?UTF-8?Q?a=C2=85?="},
        {"a tab", "=?UTF-8?Q?a=09?=", "=?UTF-8?Q?a=09?="},
        {"half a UTF-16 pair", "=?UTF-16LE?B?ANg=?=", "=?UTF-16LE?B?ANg=?="},
        {"a bad word beside a good one",
         "=?UTF-8?Q?=ZZ?= =?ISO-8859-1?Q?=E9?=", "=?UTF-8?Q?=ZZ?= \xC3\xA9"},
        {"a sound word after a broken start", "=?=?UTF-8?Q?ok?=", "=?ok"},
    };
    for (const cWordsCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A marker the decoder would not produce, to show that a call returning false leaves the
        // output alone.
        std::string read = "untouched";
        const bool decoded = DecodeEncodedWords(c.Text, read);
        EXPECT_EQ(decoded, c.Read != c.Text);
        EXPECT_EQ(decoded ? read : c.Text, c.Read);
        if (!decoded) {
            EXPECT_EQ(read, "untouched");
        }
        // A quick test for "=?" and no more: it says true for "=?x-none?Q?abc?=", which never
        // decodes, and false for "holiday.jpg (1/2)".
        EXPECT_EQ(MayHoldEncodedWords(c.Text), c.Text.find("=?") != std::string::npos);
    }
}

} // namespace
