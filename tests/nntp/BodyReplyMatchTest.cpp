// Whether a pipelined BODY reply answers the request it is read for.
#include "nntp/BodyReplyMatch.h"

#include <gtest/gtest.h>

TEST(ReplyAnswersRequest, ChecksTheNumberOrTheIdTheReplyNames) {
    struct cCase {
        const char* Status;
        const char* Asked;
        bool Answers;
    };
    const cCase cases[] = {
        {"222 123 <a@x> body follows", "123", true},
        {"222 124 <b@x>", "123", false},
        {"222 0123 <a@x>", "123", true}, // the same number
        {"222 3000000001 <a@x>", "3000000001", true},
        {"222 body follows", "123", true}, // nothing to compare
        {"222 123", "123", true},
        {"222 0 <a@x>", "<a@x>", true},
        {"222 77 <a@x>", "<a@x>", true},
        {"222 77 <b@x>", "<a@x>", false},
        {"222 0 <A@x>", "<a@x>", false}, // ids are compared as sent
        {"222 77", "<a@x>", true},
        {"430 no such article", "123", true},
        {"423 no article with that number", "123", true},
        {"502 access denied", "<a@x>", true},
        {"220 123 <a@x>", "123", false}, // an ARTICLE reply
        {"224 overview follows", "123", false},
        {"211 3 1 3 alt.x", "123", false},
        {"", "123", false},
        {"nonsense", "123", false},
    };
    for (const cCase& c : cases) {
        EXPECT_EQ(ReplyAnswersRequest(c.Status, c.Asked), c.Answers)
            << c.Status << " for " << c.Asked;
    }
}
