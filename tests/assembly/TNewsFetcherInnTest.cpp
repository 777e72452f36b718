// The header fetch against the private INN2 server: real overviews of
// posted multipart articles, the fetch limit, the rows and texts shown.
#include "TFetchRecorder.h"
#include "assembly/TNewsFetcher.h"
#include "store/TServerStore.h"
#include "support/InnServer.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Feeds eleven small articles to a live INN server and checks what TNewsFetcher makes of their
// overviews. The fixture's set-up creates a group and posts to it, Fetch stores the server's
// settings and runs one fetch into the recorder, and the tests read rows, statuses and events back
// from that recorder. Article numbers follow the feeding order, so the expected rows depend on the
// order of the subjects array. Without a configured server the tests are skipped.
class FetchAgainstInn : public ::testing::Test {
  protected:
    // GTEST_SKIP and a failed ASSERT both return from here, and gtest then leaves out the test
    // body.
    void SetUp() override {
        if (!inn.Configured()) {
            GTEST_SKIP() << InnServer::kSkipMessage;
        }
        group = inn.UniqueGroupName("fetch");
        ASSERT_TRUE(inn.CreateGroup(group));
        // Numbers 1..11 in this order: a complete file, an incomplete one, a
        // "1 of 1" posted twice, a file with a description as part 0, and a
        // subject with an encoded space.
        const char* subjects[] = {"a.jpg (1/3)",    "a.jpg (2/3)",        "a.jpg (3/3)",
                                  "inc.zip (1/3)",  "inc.zip (3/3)",      "song.mp3 (1/1)",
                                  "song.mp3 (1/1)", "info (0/2)",         "info (1/2)",
                                  "info (2/2)",     "my%20file.rar (1/1)"};
        InnFeeder feeder(inn);
        for (const char* subject : subjects) {
            ASSERT_TRUE(feeder.Feed(group, subject, "begin 644 x\n`\nend\n")) << feeder.LastReply();
        }
    }

    // Creates the server entry first, then changes it, because the limit and the count are only
    // passed to ChangeServer. The count travels as text.
    void Fetch(bool fetchLimit, int32_t fetchCount) {
        const std::string port = std::to_string(inn.Port());
        ASSERT_TRUE(store.CreateServer("inn", inn.Host(), port));
        ASSERT_TRUE(
            store.ChangeServer("inn", inn.Host(), port, fetchLimit, std::to_string(fetchCount)));
        TNewsFetcher fetcher(store, "inn", group, recorder);
        fetcher.Execute();
    }

    std::vector<std::string> Captions() const {
        std::vector<std::string> captions;
        for (const cBinaryRow& row : recorder.Rows()) {
            captions.push_back(row.Caption);
        }
        return captions;
    }

    bool SawStatus(const std::string& text) const {
        // One local holds the list, so that begin and end belong to the same container.
        const auto statuses = recorder.Statuses();
        return std::find(statuses.begin(), statuses.end(), text) != statuses.end();
    }

    InnServer inn;
    std::string group;
    // Must stay above store, whose initializer takes the folder's path; members are built in this
    // order and destroyed in reverse.
    TempFolder folder;
    TServerStore store{folder.Path()};
    TFetchRecorder recorder;
};

TEST_F(FetchAgainstInn, WholeGroupGivesOneRowPerCompleteFile) {
    Fetch(false, 2500);
    const std::vector<std::string> captions = {"a.jpg (1/3)", "song.mp3 (1/1)", "song.mp3 (1/1)",
                                               "info (1/2)", "my file.rar (1/1)"};
    EXPECT_EQ(Captions(), captions);
    const auto rows = recorder.Rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].Info.ArticleNumbers, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(rows[0].PartCount(), 3);
    EXPECT_EQ(rows[0].Author, "Test Poster <poster@example.com>");
    EXPECT_GT(rows[0].Info.TotalSize, 0);
    EXPECT_NE(rows[0].Info.DateTime, 0);
    // Part 0 of "info" is article 8; it is missing here and from the part numbers, so the row
    // starts at article 9.
    EXPECT_EQ(rows[3].Info.ArticleNumbers, (std::vector<int64_t>{9, 10}));

    const auto statuses = recorder.Statuses();
    // Keeps begin() + 4 and end() - 3 below inside the list. The statuses between head and tail
    // are not compared.
    ASSERT_GE(statuses.size(), 6u);
    const std::vector<std::string> head = {" Connecting...", " Selecting group '" + group + "'",
                                           " Fetching headers...", " Fetching headers (1/11)..."};
    EXPECT_EQ(std::vector<std::string>(statuses.begin(), statuses.begin() + 4), head);
    const std::vector<std::string> tail = {" Fetching headers (11/11)...",
                                           " Headers fetched, sorting...",
                                           " 11 posts processed, 5 displayed."};
    EXPECT_EQ(std::vector<std::string>(statuses.end() - 3, statuses.end()), tail);
    EXPECT_EQ(recorder.Count("begin"), 1);
    EXPECT_EQ(recorder.Count("end"), 1);
}

TEST_F(FetchAgainstInn, FetchLimitTakesTheNewestArticlesBothEndsIncluded) {
    // Count 4 of 11: XOVER 7-11, five lines, and the summary counts 4.
    Fetch(true, 4);
    // Article 6, the first "song.mp3", lies below the range, so only its repeat, article 7, gives
    // a row.
    const std::vector<std::string> captions = {"song.mp3 (1/1)", "info (1/2)", "my file.rar (1/1)"};
    EXPECT_EQ(Captions(), captions);
    EXPECT_TRUE(SawStatus(" Fetching 1 of the latest 4 posts (11 total)..."));
    EXPECT_TRUE(SawStatus(" Fetching 5 of the latest 4 posts (11 total)..."));
    EXPECT_EQ(recorder.Statuses().back(), " 4 posts processed, 3 displayed.");
}

TEST_F(FetchAgainstInn, FetchCountAboveTheGroupIsCappedToIt) {
    // The summary and the progress text must both name 11, the group's size, and not the
    // configured 2500.
    Fetch(true, 2500);
    EXPECT_EQ(Captions().size(), 5u);
    EXPECT_TRUE(SawStatus(" Fetching 11 of the latest 11 posts (11 total)..."));
    EXPECT_EQ(recorder.Statuses().back(), " 11 posts processed, 5 displayed.");
}

} // namespace
