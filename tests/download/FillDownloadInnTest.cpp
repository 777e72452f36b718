// Downloads whose own server lacks articles that fill servers have, against
// two private news servers (the second one: HZ_NNTP2_*).
#include "TDownloadRecorder.h"
#include "download/DownloadJob.h"
#include "download/TAvailabilityCheck.h"
#include "download/TDownloadThread.h"
#include "nntp/TLiteNNTP.h"
#include "store/ServerQuota.h"
#include "store/TServerStore.h"
#include "support/InnServer.h"
#include "support/TempFolder.h"
#include "support/TestBytes.h"
#include "support/YEncFixtures.h"
#include "util/Utils.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FillDownloadInn : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!first_.Configured() || !second_.Configured()) {
            GTEST_SKIP() << "two news servers are needed (scripts/test starts them)";
        }
        fs::create_directory(store_.WorkFolder());
        fs::create_directory(decodeFolder_);
        AddServer("main", first_, 0);
    }

    void AddServer(const std::string& name, const InnServer& inn, int level,
                   bool fillOnly = false) {
        cServerSettings settings;
        settings.Host = inn.Host();
        settings.Port = inn.Port();
        settings.Level = level;
        settings.FillOnly = fillOnly;
        const cStoreResult created = store_.CreateServer(name, settings);
        ASSERT_TRUE(created) << created.message;
    }

    // Feeds the yEnc parts of data: part k to the first server when k is
    // not in notOnFirst, to the second when it is in onSecond, each with
    // the same message-id. The row names the first server's numbers (an
    // absent one by a number it never gave) and every part's id.
    cNodeInfo Post(const std::string& name, const std::string& data, int parts,
                   const std::set<int>& notOnFirst, const std::set<int>& onSecond) {
        const std::string group = first_.UniqueGroupName("fill");
        const std::string otherGroup = second_.UniqueGroupName("fill-other");
        EXPECT_TRUE(first_.CreateGroup(group));
        EXPECT_TRUE(second_.CreateGroup(otherGroup));
        group_ = group;
        fed_ = 0;
        const std::vector<std::string> bodies = YEncodeParts(name, data, parts);
        cNodeInfo info;
        info.DateTime = 45000.5;
        info.TotalSize = static_cast<int64_t>(data.size()) * 102 / 100 + 200 * parts;
        const std::string token = first_.UniqueGroupName("id");
        for (int k = 1; k <= parts; ++k) {
            InnArticle article;
            article.subject =
                "\"" + name + "\" yEnc (" + std::to_string(k) + "/" + std::to_string(parts) + ")";
            article.body = bodies[static_cast<std::size_t>(k - 1)];
            article.messageId = "<" + token + "." + std::to_string(k) + "@fill.test>";
            info.MessageIds.push_back(article.messageId);
            if (notOnFirst.count(k) == 0) {
                article.newsgroups = group;
                EXPECT_TRUE(firstFeeder_.Feed(article)) << firstFeeder_.LastReply();
                info.ArticleNumbers.push_back(++fed_);
            } else {
                info.ArticleNumbers.push_back(999999);
            }
            if (onSecond.count(k) != 0) {
                article.newsgroups = otherGroup;
                EXPECT_TRUE(secondFeeder_.Feed(article)) << secondFeeder_.LastReply();
            }
        }
        return info;
    }

    // Commands each server's connections sent, by server name ("main" for
    // the run's own).
    void Watch(TDownloadThread& worker) {
        worker.OnConnectionCreated = [this](TLiteNNTP& nntp) { WatchCommands("main", nntp); };
        worker.OnFillConnectionCreated = [this](const std::string& server, TLiteNNTP& nntp) {
            WatchCommands(server, nntp);
        };
    }
    void WatchCommands(const std::string& server, TLiteNNTP& nntp) {
        nntp.OnWriteToSocket = [this, server](TLiteNNTP&, std::string_view line) {
            std::string word(line.substr(0, line.find(' ')));
            std::transform(word.begin(), word.end(), word.begin(), ::toupper);
            std::lock_guard lock(commandsMutex_);
            commands_[server].push_back(word);
        };
    }
    int Count(const std::string& server, const std::string& command) {
        std::lock_guard lock(commandsMutex_);
        const std::vector<std::string>& sent = commands_[server];
        return static_cast<int>(std::count(sent.begin(), sent.end(), command));
    }

    static std::map<std::string, int> Given(const TDownloadThread& worker) {
        std::map<std::string, int> given;
        for (const cArticleSourceCount& source : worker.ArticleSources()) {
            given[source.Server] = source.Articles;
        }
        return given;
    }

    InnServer first_{1};
    InnServer second_{2};
    InnFeeder firstFeeder_{first_};
    InnFeeder secondFeeder_{second_};
    int32_t fed_ = 0;
    std::string group_;
    TempFolder folder_;
    TServerStore store_{folder_ / "NewsDB/"};
    std::string decodeFolder_ = folder_ / "Download/";
    TDownloadRecorder window_;
    std::mutex commandsMutex_;
    std::map<std::string, std::vector<std::string>> commands_;
};

} // namespace

// Parts 2 and 4 are only on the fill server: fetched from it by id, with no
// group selected there (it does not carry the group), and the file comes out
// byte-equal. Part 5 is on neither: reported once, as a gap.
TEST_F(FillDownloadInn, MissingArticlesComeFromTheFillServer) {
    AddServer("block", second_, 1, true);
    const std::string data = RandomBytes(6 * 3000, 11);
    const cNodeInfo info = Post("filled.bin", data, 6, {2, 4, 5}, {2, 4});
    window_.Queue(group_, "filled.bin", info);
    const std::string whole = RandomBytes(4000, 12);
    const cNodeInfo wholeInfo = Post("whole.bin", whole, 2, {1}, {1});
    window_.Queue(group_, "whole.bin", wholeInfo);

    TDownloadThread worker("main", store_, decodeFolder_, window_);
    window_.SetWorker(&worker);
    Watch(worker);
    RunToEnd(worker);

    EXPECT_EQ(window_.EventsStartingWith("report:"),
              std::vector<std::string>{"1 of 6 parts missing"});
    std::string holes = data;
    std::fill(holes.begin() + 4 * 3000, holes.begin() + 5 * 3000, '\0');
    EXPECT_TRUE(TempFolder::ReadFile(decodeFolder_ + "filled.bin") == holes);
    EXPECT_TRUE(TempFolder::ReadFile(decodeFolder_ + "whole.bin") == whole);
    EXPECT_EQ(Given(worker), (std::map<std::string, int>{{"main", 4}, {"block", 3}}));
    EXPECT_EQ(Count("block", "GROUP"), 0);
    EXPECT_EQ(Count("block", "BODY"), 4); // the three it had, and part 5
    EXPECT_TRUE(worker.FillNotices().empty());
    EXPECT_EQ(store_.ConnectionSlots().InUse("block"), 0);
    EXPECT_EQ(store_.ConnectionSlots().InUse("main"), 0);
}

// Two jobs in one run, one with articles only on the fill server (a part of
// one file, the whole of another), the other with none: each job counts
// what each server gave its own files, and the run's counts are their sum.
TEST_F(FillDownloadInn, EachJobCountsWhatEachServerGaveIt) {
    AddServer("block", second_, 1, true);
    const auto binary = [this](const std::string& name, int parts, const std::set<int>& onFill,
                               unsigned seed) {
        cQueuedBinary row;
        row.Info = Post(name, RandomBytes(static_cast<std::size_t>(parts) * 2000, seed), parts,
                        onFill, onFill);
        row.Newsgroup = group_;
        row.Subject = name;
        return row;
    };
    const cQueuedBinary f1 = binary("f1.bin", 3, {2}, 21);
    const cQueuedBinary f2 = binary("f2.bin", 2, {1, 2}, 22);
    window_.QueueJob(MakeDownloadJob("filled", "filled", {f1, f2}));
    window_.QueueJob(MakeDownloadJob("plain", "plain", {binary("p.bin", 3, {}, 23)}));

    TDownloadThread worker("main", store_, decodeFolder_, window_);
    window_.SetWorker(&worker);
    RunToEnd(worker);

    EXPECT_EQ(window_.EventsStartingWith("report:"), std::vector<std::string>{});
    const std::vector<cDownloadJob> ended = window_.EndedJobs();
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].Name, "filled");
    EXPECT_EQ(ended[0].State, eJobState::Done);
    EXPECT_EQ(ended[0].Sources,
              (std::vector<cArticleSourceCount>{{"main", 2, false}, {"block", 3, true}}));
    EXPECT_EQ(ended[1].Name, "plain");
    EXPECT_EQ(ended[1].Sources, (std::vector<cArticleSourceCount>{{"main", 3, false}}));
    EXPECT_EQ(Given(worker), (std::map<std::string, int>{{"main", 5}, {"block", 3}}));
}

// A fill-only server serves no download of its own.
TEST_F(FillDownloadInn, AFillOnlyServerHasNoDownloadOfItsOwn) {
    AddServer("block", second_, 0, true);
    window_.Queue("any.group", "x.bin", cNodeInfo{100, 45000, {1}, {}, {}});

    TDownloadThread worker("block", store_, decodeFolder_, window_);
    window_.SetWorker(&worker);
    Watch(worker);
    RunToEnd(worker);

    EXPECT_EQ(window_.EventsStartingWith("report:"),
              std::vector<std::string>{"Server 'block' is only for missing articles: it serves "
                                       "no download of its own."});
    EXPECT_EQ(Count("block", "BODY") + Count("main", "BODY"), 0);
    EXPECT_EQ(window_.QueueLength(), 1u);
}

// Levels: the level-1 server (which lacks the article too) is asked before
// the level-2 one, whatever their names; a server of a level of its own
// that has it spares the rest.
TEST_F(FillDownloadInn, LevelsAreAskedLowestFirst) {
    AddServer("a-second", second_, 2);
    AddServer("z-first", first_, 1);
    AddServer("zz-never", second_, 3);
    const std::string data = RandomBytes(3 * 2000, 13);
    const cNodeInfo info = Post("levels.bin", data, 3, {2}, {2});
    window_.Queue(group_, "levels.bin", info);

    TDownloadThread worker("main", store_, decodeFolder_, window_);
    window_.SetWorker(&worker);
    Watch(worker);
    RunToEnd(worker);

    EXPECT_EQ(window_.EventsStartingWith("report:"), std::vector<std::string>{});
    EXPECT_TRUE(TempFolder::ReadFile(decodeFolder_ + "levels.bin") == data);
    EXPECT_EQ(Count("z-first", "BODY"), 1);
    EXPECT_EQ(Count("a-second", "BODY"), 1);
    EXPECT_EQ(Count("zz-never", "BODY"), 0);
    EXPECT_EQ(Given(worker), (std::map<std::string, int>{{"main", 2}, {"a-second", 1}}));
}

// A fill server that refuses the account is skipped with one message; the
// next level makes up for it, and the main server's articles never wait.
TEST_F(FillDownloadInn, AFillServerRefusingTheAccountIsSkippedOnce) {
    if (second_.TlsPort() == 0) {
        GTEST_SKIP() << "the second server has no TLS reader port";
    }
    cServerSettings locked;
    locked.Host = second_.Host();
    locked.Port = second_.TlsPort();
    locked.Tls = true;
    locked.TrustedFingerprint = second_.TlsFingerprint();
    locked.User = second_.User();
    ASSERT_TRUE(store_.CreateServer("locked", locked));
    store_.Passwords().Remember("locked", "not-the-password");
    AddServer("open", second_, 5);
    const std::string data = RandomBytes(4 * 2000, 14);
    const cNodeInfo info = Post("locked.bin", data, 4, {1, 3}, {1, 3});
    window_.Queue(group_, "locked.bin", info);

    TDownloadThread worker("main", store_, decodeFolder_, window_);
    window_.SetWorker(&worker);
    RunToEnd(worker);

    EXPECT_EQ(window_.EventsStartingWith("report:"), std::vector<std::string>{});
    EXPECT_TRUE(TempFolder::ReadFile(decodeFolder_ + "locked.bin") == data);
    const std::vector<std::string> notices = worker.FillNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("Server 'locked' refused the connection or the account", 0), 0u)
        << notices[0];
    EXPECT_EQ(Given(worker), (std::map<std::string, int>{{"main", 2}, {"open", 2}}));
}

// What a server with a quota served is counted in its folder across runs;
// once the quota is used up it is skipped with one message.
TEST_F(FillDownloadInn, AUsedUpQuotaSkipsTheServer) {
    cServerSettings block;
    block.Host = second_.Host();
    block.Port = second_.Port();
    block.QuotaGB = 1;
    ASSERT_TRUE(store_.CreateServer("block", block));
    const std::string data = RandomBytes(3 * 2000, 15);
    const cNodeInfo first = Post("quota.bin", data, 3, {2}, {2});
    window_.Queue(group_, "quota.bin", first);
    {
        TDownloadThread worker("main", store_, decodeFolder_, window_);
        window_.SetWorker(&worker);
        RunToEnd(worker);
        EXPECT_TRUE(worker.FillNotices().empty());
    }
    const int64_t served = ReadQuotaUsed(store_, "block");
    EXPECT_GT(served, 2000);

    ASSERT_TRUE(AddQuotaUsed(store_, "block", QuotaBytes(1) - served));
    TDownloadRecorder again;
    const cNodeInfo second = Post("quota.bin", data, 3, {2}, {2});
    again.Queue(group_, "quota.bin", second);
    TDownloadThread worker("main", store_, decodeFolder_, again);
    again.SetWorker(&worker);
    RunToEnd(worker);
    EXPECT_EQ(worker.FillNotices(),
              std::vector<std::string>{"Server 'block' has used up its quota of " +
                                       FormatSize(QuotaBytes(1)) +
                                       ": it is not asked in this run."});
    const std::vector<std::string> reports = again.EventsStartingWith("report:");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind("1 of 3 parts missing", 0), 0u) << reports[0];
}

// The availability check: the first server for everything, the fill server
// only for what the first lacks; a part on neither counts as missing.
TEST_F(FillDownloadInn, AvailabilityCheckAsksFillServersForWhatIsLacking) {
    AddServer("block", second_, 1, true);
    const cNodeInfo gappy = Post("gappy.bin", RandomBytes(5 * 1000, 16), 5, {2, 4}, {2});
    const cNodeInfo whole = Post("whole.bin", RandomBytes(2 * 1000, 17), 2, {}, {});

    TAvailabilityCheck check(store_, "main");
    check.OnConnectionCreated = [this](const std::string& server, TLiteNNTP& nntp) {
        WatchCommands(server, nntp);
    };
    std::vector<cRowAvailability> result;
    std::string error;
    ASSERT_TRUE(check.Run({gappy, whole}, result, error)) << error;

    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ((std::vector<int>{result[0].Articles, result[0].OnServer, result[0].Available}),
              (std::vector<int>{5, 3, 4}));
    EXPECT_EQ((std::vector<int>{result[1].Articles, result[1].OnServer, result[1].Available}),
              (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(Count("main", "STAT"), 7);
    EXPECT_EQ(Count("block", "STAT"), 2);
    EXPECT_EQ(Count("block", "GROUP") + Count("main", "GROUP"), 0);
    EXPECT_EQ(store_.ConnectionSlots().InUse("main"), 0);
}
