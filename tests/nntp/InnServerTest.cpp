// The shared test helpers that feed the private news server: other
// subsystems' tests rely on them, so their output is checked here once.
#include "support/InnServer.h"

#include "support/TempFolder.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

// Repeatable bytes with NULs among them. 7919 is odd, so its multiples run through all 256 values;
// i / 13 shifts the pattern so that it does not simply repeat every 256 bytes. At i = 13 the sum
// is 102948, which leaves 0x24.
std::string SampleBytes(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 7919 + i / 13) & 0xff);
    return data;
}

} // namespace

// The parts, joined, must be what the system's uudecode reads back.
TEST(InnServerSupport, UuencodedPartsDecodeWithUudecode) {
    // A full uuencoded line carries 45 bytes, so the sizes fall below, on and past that limit;
    // 4096 is 91 full lines and one byte. Three parts are wanted even when there are fewer than
    // three bytes.
    for (size_t size : {0u, 1u, 44u, 45u, 46u, 1000u, 4096u}) {
        std::string data = SampleBytes(size);
        auto bodies = UuencodeParts("sample.bin", data, 3);
        ASSERT_EQ(bodies.size(), 3u);
        EXPECT_EQ(bodies[0].rfind("begin 644 sample.bin\n", 0), 0u);
        TempFolder folder;
        std::string uue = folder / "sample.uue";
        std::string joined;
        for (const auto& b : bodies)
            joined += b;
        TempFolder::WriteFile(uue, joined);
        std::string decoded = folder / "sample.out";
        std::string command = "uudecode -o '" + decoded + "' '" + uue + "'";
        if (std::system("command -v uudecode >/dev/null") != 0)
            GTEST_SKIP() << "uudecode (sharutils) is not installed";
        ASSERT_EQ(std::system(command.c_str()), 0) << size;
        EXPECT_EQ(TempFolder::ReadFile(decoded), data) << size;
    }
}

TEST(InnServerSupport, FeedsIntoOwnGroup) {
    InnServer inn;
    if (!inn.Configured())
        GTEST_SKIP() << InnServer::kSkipMessage;
    std::string group = inn.UniqueGroupName("support");
    std::string error;
    ASSERT_TRUE(inn.CreateGroup(group, &error)) << error;
    InnFeeder feeder(inn);
    EXPECT_TRUE(feeder.Feed(group, "first", "hello\n.\n..\n")) << feeder.LastReply();
    EXPECT_TRUE(PostUuencodedBinary(feeder, group, "a.bin", SampleBytes(5000), 2))
        << feeder.LastReply();
    InnArticle again;
    again.newsgroups = group;
    again.subject = "x";
    // Feed fills in the Message-ID of the article it is given, which is why the same object, fed
    // again, is a duplicate.
    ASSERT_TRUE(feeder.Feed(again));
    EXPECT_FALSE(feeder.Feed(again)); // same Message-ID
    // 435 is the answer to IHAVE for an article the server does not want.
    EXPECT_EQ(feeder.LastReply().rfind("435", 0), 0u) << feeder.LastReply();
}
