/*
 * Checks case folding of text that may be UTF-8 or Latin-1, and the comparison and sorting built
 * on it. Folded results are expected in UTF-8, so the same word in both encodings compares equal.
 * TFoldedTextOrder collects texts with a caller's number each and returns those numbers in sorted
 * order.
 */
#include "util/TextFolding.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

TEST(TextFolding, FoldsAsciiAndBeyond) {
    const struct {
        const char* text;
        const char* folded;
    } cases[] = {
        {"Holiday.JPG (1/5)", "holiday.jpg (1/5)"},
        {"", ""},
        {"\xc3\x89T\xc3\x89 2026.jpg", "\xc3\xa9t\xc3\xa9 2026.jpg"}, // "ÉTÉ" in UTF-8
        {"J\xd6RG", "j\xc3\xb6rg"},                                   // Latin-1 in, UTF-8 out
        {"\xd0\x9c\xd0\x98\xd0\xa0", "\xd0\xbc\xd0\xb8\xd1\x80"},     // "МИР"
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FoldedText(c.text), c.folded) << c.text;
    }
    std::string out = "kept ";
    // Appends to the string and leaves what it already holds unfolded.
    AppendFoldedText("\xc3\x89t\xc3\xa9", out);
    EXPECT_EQ(out, "kept \xc3\xa9t\xc3\xa9");
}

TEST(TextFolding, AsciiLettersFoldAlikeInEveryLocale) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const std::string plain = FoldedText("ZIP FILE");
    // The literal is split because A is a hexadecimal digit and would otherwise be read as part of
    // the \x87 escape.
    const std::string mixed = FoldedText("ZIP \xc3\x87"
                                         "AY"); // "ZIP ÇAY"
    QLocale::setDefault(saved);
    EXPECT_EQ(plain, "zip file");
    EXPECT_EQ(mixed, "zip \xc3\xa7"
                     "ay");
}

TEST(TextFolding, CompareIgnoresCaseAndOrdersByCodePoint) {
    EXPECT_EQ(CompareTextIgnoringCase("ALPHA", "alpha"), 0);
    EXPECT_EQ(CompareTextIgnoringCase("\xc3\x89t\xc3\xa9", "\xc3\xa9T\xc3\x89"), 0);
    EXPECT_LT(CompareTextIgnoringCase("a", "B"), 0);
    EXPECT_LT(CompareTextIgnoringCase("ab", "AB c"), 0);                 // a prefix first
    EXPECT_LT(CompareTextIgnoringCase("zebra", "\xc3\x89t\xc3\xa9"), 0); // é after z
    // The same text in Latin-1 and in UTF-8 folds to one text.
    EXPECT_EQ(CompareTextIgnoringCase("J\xd6RG", "j\xc3\xb6rg"), 0);
}

TEST(TextFolding, OrderSortsStablyBeyondTheFirstEightBytes) {
    TFoldedTextOrder order;
    const char* texts[] = {
        "holiday pictures 2", "Holiday Pictures 10", "HOLIDAY pictures 2", "holiday", "Beach",
        "\xc3\x89t\xc3\xa9"};
    for (uint32_t i = 0; i < 6; ++i) {
        order.Add(texts[i], i);
    }
    EXPECT_EQ(order.Size(), 6u);
    // Texts 0, 1 and 2 share the eight bytes "holiday " and differ only later, where "10" sorts
    // before "2". Texts 0 and 2 fold alike and keep their order.
    EXPECT_EQ(order.Sorted(true), (std::vector<uint32_t>{4, 3, 1, 0, 2, 5}));
    // Descending turns the order round but keeps equal texts as they came.
    EXPECT_EQ(order.Sorted(false), (std::vector<uint32_t>{5, 0, 2, 1, 3, 4}));

    TFoldedTextOrder folded;
    folded.AddFolded("b", 7);
    folded.Add("A", 9);
    // The result holds the numbers given to Add and AddFolded, not positions: "a" brings 9 before
    // the 7 of "b".
    EXPECT_EQ(folded.Sorted(true), (std::vector<uint32_t>{9, 7}));
}

} // namespace
