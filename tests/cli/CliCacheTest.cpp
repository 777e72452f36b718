// The header cache through the command-line program: kept between runs in
// the group's folder, asked only for what is new, shown, cleared, ignored
// with --no-cache and taken along when the group is unsubscribed.
#include "CliRunner.h"
#include "store/HeaderCacheFormat.h"
#include "support/InnServer.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// "Overviews over 1 connection: 123 bytes on the wire, 456 bytes of text."
// -> 456.
long long TextBytes(const std::string& err) {
    const size_t end = err.rfind(" bytes of text.");
    const size_t start = err.rfind(' ', end - 1);
    return end == std::string::npos ? -1 : std::stoll(err.substr(start + 1, end - start - 1));
}

TEST(CliCache, FetchAsksOnlyForWhatTheCacheLacks) {
    InnServer inn;
    if (!inn.Configured()) {
        GTEST_SKIP() << InnServer::kSkipMessage;
    }
    const std::string group = inn.UniqueGroupName("clicache");
    std::string error;
    ASSERT_TRUE(inn.CreateGroup(group, &error)) << error;
    InnFeeder feeder(inn);
    for (const char* subject : {"a.jpg (1/2)", "a.jpg (2/2)", "b.jpg (1/1)", "c.rar (1/2)"}) {
        ASSERT_TRUE(feeder.Feed(group, subject, "begin 644 x\n`\nend\n")) << feeder.LastReply();
    }
    TempFolder home;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"add-server", "inn", inn.Host(), std::to_string(inn.Port())},
             {"set-limit", "inn", "off"},
             {"subscribe", "inn", group}}) {
        const cRun run = RunCli(home.Path(), args);
        ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    }
    cRun run = RunCli(home.Path(), {"cache", "inn", group});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    EXPECT_EQ(Lines(run.Out), (std::vector<std::string>{"posts: 0", "range: none",
                                                        "size on disk: 0 bytes", "newest: none"}));

    run = RunCli(home.Path(), {"fetch", "inn", group});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    EXPECT_EQ(Lines(run.Out).size(), 2u) << run.Out;
    run = RunCli(home.Path(), {"cache", "inn", group});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    std::vector<std::string> lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 4u) << run.Out;
    EXPECT_EQ(lines[0], "posts: 4");
    EXPECT_EQ(lines[1], "range: 1-4");
    EXPECT_NE(lines[2], "size on disk: 0 bytes");
    EXPECT_EQ(lines[3], "newest: 2024-01-01T12:00:00");

    // Two more: the next run asks for those only, and lists what a run
    // without the cache lists.
    for (const char* subject : {"c.rar (2/2)", "d.jpg (1/1)"}) {
        ASSERT_TRUE(feeder.Feed(group, subject, "begin 644 x\n`\nend\n")) << feeder.LastReply();
    }
    const cRun cached = RunCli(home.Path(), {"fetch", "inn", group});
    ASSERT_EQ(cached.ExitCode, 0) << Describe(cached);
    const cRun uncached = RunCli(home.Path(), {"fetch", "inn", group, "--no-cache"});
    ASSERT_EQ(uncached.ExitCode, 0) << Describe(uncached);
    EXPECT_EQ(cached.Out, uncached.Out);
    EXPECT_EQ(Lines(cached.Out).size(), 4u) << cached.Out;
    EXPECT_LT(TextBytes(cached.Err), TextBytes(uncached.Err)) << cached.Err << uncached.Err;
    EXPECT_GT(TextBytes(cached.Err), 0) << cached.Err;
    EXPECT_EQ(Lines(RunCli(home.Path(), {"cache", "inn", group}).Out)[1], "range: 1-6");

    // A bit flipped inside the first block: looking at the cache meets it
    // (at the open or while reading the posts), says so, and the cache is
    // cut there.
    const std::string file = home.Path() + "NewsDB/inn.NGF/" + group + ".NGF/Headers.cache";
    std::string content = TempFolder::ReadFile(file);
    ASSERT_GT(content.size(),
              HeaderCacheFormat::kFileHeaderSize + HeaderCacheFormat::kBlockHeaderSize);
    const auto firstLength = static_cast<size_t>(
        HeaderCacheFormat::GetI64(content.data() + HeaderCacheFormat::kFileHeaderSize + 8));
    content[HeaderCacheFormat::kFileHeaderSize + HeaderCacheFormat::kBlockHeaderSize + firstLength -
            6] ^= 0x10;
    TempFolder::WriteFile(file, content);
    run = RunCli(home.Path(), {"cache", "inn", group});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    EXPECT_NE(run.Err.find("The header cache " + file), std::string::npos) << Describe(run);
    EXPECT_EQ(Lines(RunCli(home.Path(), {"cache", "inn", group}).Out)[0], "posts: 0");

    run = RunCli(home.Path(), {"cache", "inn", group, "--clear"});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(Lines(RunCli(home.Path(), {"cache", "inn", group}).Out)[0], "posts: 0");
    // --no-cache neither reads nor fills it.
    ASSERT_EQ(RunCli(home.Path(), {"fetch", "inn", group, "--no-cache"}).ExitCode, 0);
    EXPECT_EQ(Lines(RunCli(home.Path(), {"cache", "inn", group}).Out)[0], "posts: 0");

    // The cache lives in the group's folder and goes with it.
    ASSERT_EQ(RunCli(home.Path(), {"fetch", "inn", group}).ExitCode, 0);
    ASSERT_EQ(RunCli(home.Path(), {"unsubscribe", "inn", group}).ExitCode, 0);
    EXPECT_TRUE(
        std::filesystem::exists(home.Path() + "data/Trash/files/" + group + ".NGF/Headers.cache"));
    run = RunCli(home.Path(), {"cache", "inn", group});
    EXPECT_EQ(run.ExitCode, 1) << Describe(run);
    EXPECT_NE(run.Err.find("is not subscribed"), std::string::npos) << Describe(run);
}

} // namespace
