// check-nzb on a release with a par2 set (made here by par2 create), posted
// to the private news server with articles left out: after the files' lines
// one line for the release says whether its recovery makes up for them.
#include "CliRunner.h"
#include "support/InnServer.h"
#include "support/TempFolder.h"
#include "support/TestBytes.h"
#include "support/YEncFixtures.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kPartSize = 16384;

// a.bin (8 blocks of 8 KB, 4 parts), b.bin (13 blocks, 7 parts) and par2
// volumes of +1, +2, +4 and +1 beside the index rel.par2.
const std::vector<std::string> kFiles = {"a.bin",           "b.bin",           "rel.par2",
                                         "rel.vol0+1.par2", "rel.vol1+2.par2", "rel.vol3+4.par2",
                                         "rel.vol7+1.par2"};

bool MakeRelease(const TempFolder& folder) {
    TempFolder::WriteFile(folder / "a.bin", RandomBytes(65536, 5));
    TempFolder::WriteFile(folder / "b.bin", RandomBytes(100000, 6));
    const std::string command = "cd '" + folder.Path() +
                                "' && par2 create -q -q -s8192 -c8 rel.par2 a.bin b.bin >/dev/null";
    if (std::system(command.c_str()) != 0) {
        return false;
    }
    return std::all_of(kFiles.begin(), kFiles.end(), [&](const std::string& file) {
        return std::filesystem::exists(folder / file);
    });
}

// Posts the release to group but the parts in skip, and returns the NZB file
// naming every part, with each article's real byte count.
std::string PostRelease(InnFeeder& feeder, const std::string& group, const TempFolder& folder,
                        const std::string& token,
                        const std::vector<std::pair<std::string, std::vector<int>>>& skip) {
    std::string nzb =
        "<?xml version=\"1.0\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n";
    for (const std::string& file : kFiles) {
        const std::string data = TempFolder::ReadFile(folder / file);
        const int parts = static_cast<int>((data.size() + kPartSize - 1) / kPartSize);
        const std::vector<std::string> bodies = YEncodeParts(file, data, parts);
        std::vector<int> skipped;
        for (const auto& [skippedFile, numbers] : skip) {
            if (skippedFile == file) {
                skipped = numbers;
            }
        }
        nzb += "<file poster=\"p\" date=\"1700000000\" subject=\"&quot;" + file +
               "&quot; yEnc (1/" + std::to_string(parts) + ")\">\n<groups><group>" + group +
               "</group></groups>\n<segments>\n";
        for (int k = 1; k <= parts; ++k) {
            const std::string id = token + "." + file + "." + std::to_string(k) + "@rc.test";
            const std::string& body = bodies[static_cast<std::size_t>(k - 1)];
            nzb += "<segment bytes=\"" + std::to_string(body.size() + 400) + "\" number=\"" +
                   std::to_string(k) + "\">" + id + "</segment>\n";
            if (std::find(skipped.begin(), skipped.end(), k) != skipped.end()) {
                continue;
            }
            InnArticle article;
            article.newsgroups = group;
            article.subject =
                "\"" + file + "\" yEnc (" + std::to_string(k) + "/" + std::to_string(parts) + ")";
            article.body = body;
            article.messageId = "<" + id + ">";
            if (!feeder.Feed(article)) {
                ADD_FAILURE() << feeder.LastReply();
                return "";
            }
        }
        nzb += "</segments>\n</file>\n";
    }
    return nzb + "</nzb>\n";
}

} // namespace

TEST(CliReleaseCheck, SaysWhetherTheRecoveryMakesUpForTheMissingArticles) {
    InnServer inn;
    if (!inn.Configured()) {
        GTEST_SKIP() << InnServer::kSkipMessage;
    }
    if (std::system("command -v par2 >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "par2 is needed (scripts/lib/deps.sh installs it)";
    }
    TempFolder release;
    ASSERT_TRUE(MakeRelease(release));

    struct {
        const char* Name;
        std::vector<std::pair<std::string, std::vector<int>>> Skip;
        int Available; // of the 4 + 7 + 1 + 1 + 2 + 3 + 1 = 19 articles
        // The release line's verdict starts so; the blocks needed lie in
        // [NeededLow, NeededHigh] (a missing part's place is estimated, never
        // narrower than the truth).
        const char* Verdict;
        int NeededLow = 0;
        int NeededHigh = 0;
    } const cases[] = {
        {"whole", {}, 19, "complete: 8 recovery blocks available"},
        // Part 2 of a.bin holds blocks 3 and 4; the estimate may add one on
        // each side.
        {"a part missing", {{"a.bin", {2}}}, 18, "recoverable: needs ", 2, 4},
        // With a part of the +4 volume gone too, only 4 recovery blocks are whole.
        {"a volume damaged",
         {{"a.bin", {2}}, {"rel.vol3+4.par2", {1}}},
         17,
         "recoverable: needs ",
         2,
         4},
        // All of a.bin (8 blocks) and the start of b.bin.
        {"beyond repair",
         {{"a.bin", {1, 2, 3, 4}}, {"b.bin", {1}}},
         14,
         "not recoverable: needs ",
         10,
         12},
        {"no index", {{"rel.par2", {1}}}, 18, "par2 index not on the servers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string group = inn.UniqueGroupName("relcheck");
        ASSERT_TRUE(inn.CreateGroup(group));
        InnFeeder feeder(inn);
        const std::string nzb = PostRelease(feeder, group, release, group, c.Skip);
        ASSERT_FALSE(nzb.empty());

        TempFolder home;
        const cRun add =
            RunCli(home.Path(), {"add-server", "main", inn.Host(), std::to_string(inn.Port())});
        ASSERT_EQ(add.ExitCode, 0) << Describe(add);
        const std::string nzbFile = home.Path() + "holiday.nzb";
        TempFolder::WriteFile(nzbFile, nzb);
        const cRun run = RunCli(home.Path(), {"check-nzb", "main", nzbFile});
        ASSERT_EQ(run.ExitCode, 0) << Describe(run);
        const std::vector<std::string> out = Lines(run.Out);
        // One line per file, then the release's.
        ASSERT_EQ(out.size(), kFiles.size() + 1) << Describe(run);
        EXPECT_EQ(out[0].substr(0, out[0].find('\t')), "\"a.bin\" yEnc (1/4)");
        const std::vector<std::string> fields = Fields(out.back());
        ASSERT_EQ(fields.size(), 5u) << out.back();
        EXPECT_EQ(fields[0], "holiday");
        EXPECT_EQ(fields[1], "19");
        EXPECT_EQ(fields[3], std::to_string(c.Available));
        const std::string& verdict = fields[4];
        ASSERT_TRUE(verdict.starts_with(c.Verdict)) << verdict;
        if (c.NeededHigh > 0) {
            const int needed = std::stoi(verdict.substr(std::string(c.Verdict).size()));
            EXPECT_GE(needed, c.NeededLow) << verdict;
            EXPECT_LE(needed, c.NeededHigh) << verdict;
            const bool damagedVolume = c.Skip.size() == 2 && c.Skip[1].first.ends_with(".par2");
            EXPECT_TRUE(verdict.ends_with(damagedVolume ? ", 4 available" : ", 8 available"))
                << verdict;
        }
    }
}
