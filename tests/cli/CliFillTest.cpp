// The companion's fill-server settings, check and the counts a download
// prints, against two private news servers.
#include "CliRunner.h"
#include "support/InnServer.h"
#include "support/TempFolder.h"
#include "support/YEncFixtures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Runs the companion through RunCli and judges it by exit code, output and the files it leaves.
// The first test needs no news server: it writes fill settings, changes one of them and tries bad
// arguments. The other two post yEnc parts to two servers, with some parts only on the second,
// write an NZB file by hand and compare the counts with that split. Runs that share a home folder
// share its settings and queue, so the order of the RunCli calls within a test matters.
TEST(CliFill, SetServerKeepsLevelFillOnlyAndQuota) {
    TempFolder home;
    ASSERT_EQ(RunCli(home.Path(), {"add-server", "b", "b.example"}).ExitCode, 0);
    const cRun set = RunCli(home.Path(), {"set-server", "b", "b.example", "--level", "7",
                                          "--fill-only", "--quota", "250"});
    ASSERT_EQ(set.ExitCode, 0) << Describe(set);
    const std::string file = home.Path() + "NewsDB/b.NGF/Settings.ini";
    std::string settings = TempFolder::ReadFile(file);
    for (const char* line : {"Level=7", "FillOnly=1", "QuotaGB=250"}) {
        EXPECT_NE(settings.find(line), std::string::npos) << line << "\n" << settings;
    }
    // What the command line does not name stays.
    ASSERT_EQ(RunCli(home.Path(), {"set-server", "b", "b.example", "--no-fill-only"}).ExitCode, 0);
    // The string still holds the file as it was before the second set-server, so it has to be read
    // again.
    settings = TempFolder::ReadFile(file);
    for (const char* line : {"Level=7", "FillOnly=0", "QuotaGB=250"}) {
        EXPECT_NE(settings.find(line), std::string::npos) << line << "\n" << settings;
    }
    // 100 is one past the top of the range, "x" is no number and -1 is below zero; the last row
    // gives a valid option to a command that does not take it. All four must end with 2, not with
    // the 1 of a download that failed.
    struct {
        std::vector<std::string> Args;
        const char* Error;
    } const refused[] = {
        {{"set-server", "b", "b.example", "--level", "100"}, "--level needs a number from 0 to 99"},
        {{"set-server", "b", "b.example", "--level", "x"}, "--level needs a number from 0 to 99"},
        {{"set-server", "b", "b.example", "--quota", "-1"}, "--quota needs a number of gigabytes"},
        {{"servers", "--fill-only"}, "belong to add-server and set-server"},
    };
    for (const auto& c : refused) {
        const cRun run = RunCli(home.Path(), c.Args);
        EXPECT_EQ(run.ExitCode, 2) << Describe(run);
        EXPECT_NE(run.Err.find(c.Error), std::string::npos) << Describe(run);
    }
}

TEST(CliFill, CheckAndDownloadUseTheFillServer) {
    InnServer first(1);
    InnServer second(2);
    if (!first.Configured() || !second.Configured()) {
        GTEST_SKIP() << "two news servers are needed (scripts/test starts them)";
    }
    const std::string group = first.UniqueGroupName("cli-fill");
    // This group exists only on the second server and the NZB file never names it, so part 2 can
    // be found there only by its message id.
    const std::string other = second.UniqueGroupName("cli-fill-other");
    ASSERT_TRUE(first.CreateGroup(group));
    ASSERT_TRUE(second.CreateGroup(other));
    // Three parts; the second only on the fill server, with the same id.
    const std::string data(3 * 1500, 'z');
    const std::vector<std::string> bodies = YEncodeParts("cli.bin", data, 3);
    InnFeeder feedFirst(first);
    InnFeeder feedSecond(second);
    // A news server refuses a message id it has already seen, so the ids are built on a fresh
    // unique name and the test can run again on the same servers.
    const std::string token = first.UniqueGroupName("id");
    for (int k = 1; k <= 3; ++k) {
        InnArticle article;
        article.subject = "\"cli.bin\" yEnc (" + std::to_string(k) + "/3)";
        article.body = bodies[static_cast<std::size_t>(k - 1)];
        article.messageId = "<" + token + "." + std::to_string(k) + "@cli.test>";
        article.newsgroups = k == 2 ? other : group;
        InnFeeder& feeder = k == 2 ? feedSecond : feedFirst;
        ASSERT_TRUE(feeder.Feed(article)) << feeder.LastReply();
    }

    TempFolder home;
    // "main" is the server the later commands name; "block" is never named there and comes in only
    // through its fill settings.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"add-server", "main", first.Host(), std::to_string(first.Port())},
             {"add-server", "block", second.Host(), std::to_string(second.Port()), "--fill-only",
              "--level", "1"}}) {
        const cRun run = RunCli(home.Path(), args);
        ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    }
    // An NZB file names all three.
    std::string nzb =
        "<?xml version=\"1.0\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n"
        "<file poster=\"p\" date=\"1700000000\" subject=\"&quot;cli.bin&quot; yEnc "
        "(1/3)\">\n<groups><group>" +
        group + "</group></groups>\n<segments>\n";
    for (int k = 1; k <= 3; ++k) {
        nzb += "<segment bytes=\"2000\" number=\"" + std::to_string(k) + "\">" + token + "." +
               std::to_string(k) + "@cli.test</segment>\n";
    }
    nzb += "</segments>\n</file>\n</nzb>\n";
    const std::string nzbFile = home.Path() + "cli.nzb";
    TempFolder::WriteFile(nzbFile, nzb);

    const cRun check = RunCli(home.Path(), {"check-nzb", "main", nzbFile});
    ASSERT_EQ(check.ExitCode, 0) << Describe(check);
    // After the subject: 3 parts in all, 2 found on main (parts 1 and 3), 3 once the fill server
    // is counted.
    EXPECT_EQ(check.Out, "\"cli.bin\" yEnc (1/3)\t3\t2\t3\n");

    const cRun download = RunCli(home.Path(), {"download-nzb", "main", nzbFile});
    ASSERT_EQ(download.ExitCode, 0) << Describe(download);
    EXPECT_NE(download.Err.find("main: 2 articles, from fill: 1 article (block: 1)"),
              std::string::npos)
        << Describe(download);
    // The decoded file's path is the line of stdout that ends in its name.
    const std::size_t end = download.Out.find("cli.bin\n");
    ASSERT_NE(end, std::string::npos) << Describe(download);
    // If the path is on the first line, rfind gives npos and adding 1 wraps it to 0, the start of
    // the output. The 7 is the length of "cli.bin": for "/d/cli.bin" end is 3, begin is 0 and the
    // length is 10.
    const std::size_t begin = download.Out.rfind('\n', end) + 1;
    const std::string path = download.Out.substr(begin, end + 7 - begin);
    EXPECT_TRUE(TempFolder::ReadFile(path) == data) << Describe(download);
}

// Two jobs in one run, one with an article only on the fill server, the
// other without: each job's summary is followed by what the fill servers
// gave it, and only when they gave any. The first job is queued by a run
// whose server was down, so the next run takes both.
TEST(CliFill, EachJobSaysWhatTheFillServersGaveIt) {
    InnServer first(1);
    InnServer second(2);
    if (!first.Configured() || !second.Configured()) {
        GTEST_SKIP() << "two news servers are needed (scripts/test starts them)";
    }
    const std::string group = first.UniqueGroupName("cli-jobs");
    const std::string other = second.UniqueGroupName("cli-jobs-other");
    ASSERT_TRUE(first.CreateGroup(group));
    ASSERT_TRUE(second.CreateGroup(other));
    InnFeeder feedFirst(first);
    InnFeeder feedSecond(second);
    TempFolder home;
    // An NZB file of one two-part binary; part 2 only on the fill server
    // when filled.
    const auto post = [&](const std::string& name, bool filled) {
        const std::vector<std::string> bodies = YEncodeParts(name, std::string(3000, 'y'), 2);
        const std::string token = first.UniqueGroupName(name);
        std::string nzb = "<?xml version=\"1.0\"?>\n<nzb>\n<file subject=\"&quot;" + name +
                          "&quot; yEnc (1/2)\">\n<groups><group>" + group +
                          "</group></groups>\n<segments>\n";
        for (int k = 1; k <= 2; ++k) {
            InnArticle article;
            article.subject = "\"" + name + "\" yEnc (" + std::to_string(k) + "/2)";
            article.body = bodies[static_cast<std::size_t>(k - 1)];
            article.messageId = "<" + token + "." + std::to_string(k) + "@cli.test>";
            const bool onFill = filled && k == 2;
            article.newsgroups = onFill ? other : group;
            InnFeeder& feeder = onFill ? feedSecond : feedFirst;
            // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not
            // compile in a lambda that returns a string.
            EXPECT_TRUE(feeder.Feed(article)) << feeder.LastReply();
            nzb += "<segment bytes=\"2000\" number=\"" + std::to_string(k) + "\">" +
                   article.messageId.substr(1, article.messageId.size() - 2) + "</segment>\n";
        }
        // The file's base name becomes the job's name, which the summaries checked at the end
        // begin with.
        const std::string file = home.Path() + name + ".nzb";
        TempFolder::WriteFile(file, nzb + "</segments>\n</file>\n</nzb>\n");
        return file;
    };
    const std::string filled = post("filled", true);
    const std::string plain = post("plain", false);

    // Nothing is expected to listen on port 1 of this machine, so main cannot be reached while
    // block can.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"add-server", "main", "127.0.0.1", "1"},
             {"add-server", "block", second.Host(), std::to_string(second.Port()), "--fill-only",
              "--level", "1"}}) {
        const cRun run = RunCli(home.Path(), args);
        ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    }
    // Part 1 is only on the first server, so this job cannot finish; it ends with 1 and stays
    // queued in home.
    const cRun down = RunCli(home.Path(), {"download-nzb", "main", filled});
    ASSERT_EQ(down.ExitCode, 1) << Describe(down);
    // The server keeps its name, so the queued job now reaches the real host under "main".
    const cRun up =
        RunCli(home.Path(), {"set-server", "main", first.Host(), std::to_string(first.Port())});
    ASSERT_EQ(up.ExitCode, 0) << Describe(up);

    const cRun download = RunCli(home.Path(), {"download-nzb", "main", plain});
    ASSERT_EQ(download.ExitCode, 0) << Describe(download);
    // Main gives part 1 of "filled" and both parts of "plain", 3 in all; block gives part 2 of
    // "filled". The command named only plain.nzb, so these counts also show that the queued job
    // was taken up.
    EXPECT_NE(download.Err.find("main: 3 articles, from fill: 1 article (block: 1)"),
              std::string::npos)
        << Describe(download);
    EXPECT_NE(download.Err.find("filled: from fill: 1 article\n"), std::string::npos)
        << Describe(download);
    // A job that took nothing from a fill server must have no such line at all, not one with a
    // zero.
    EXPECT_EQ(download.Err.find("plain: from fill"), std::string::npos) << Describe(download);
}
