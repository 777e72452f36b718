// The group-list refresh against the private news server.
#include "store/GroupListRefresh.h"
#include "store/IGroupListSurroundings.h"
#include "store/TServerStore.h"
#include "support/InnServer.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Notes what a refresh reports, with counts and errors in the order they arrive, so a test can
// check them by index afterwards.
struct TGroupListRecorder : IGroupListSurroundings {
    int connected = 0;
    std::vector<int32_t> counts;
    std::vector<std::string> errors;
    void Connected() override { ++connected; }
    void GroupsReceived(int32_t count) override { counts.push_back(count); }
    void NntpError(const std::string& text) override { errors.push_back(text); }
};

class GroupListRefreshInnTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without a configured server the tests of this fixture are skipped; GTEST_SKIP returns
        // from SetUp, so the server entry below is not made.
        if (!inn_.Configured())
            GTEST_SKIP() << InnServer::kSkipMessage;
        ASSERT_TRUE(store_.CreateServer("inn", inn_.Host(), std::to_string(inn_.Port())));
    }

    InnServer inn_;
    TempFolder work_;
    // Must stay after work_: members are built in the order of their declaration, and the store
    // takes the folder's path here.
    TServerStore store_{work_.Path()};
};

TEST_F(GroupListRefreshInnTest, StoresTheWholeListAndCountsInHundreds) {
    // A group created just before the refresh has to turn up in the result, which shows that the
    // list came from the server in this run.
    const std::string group = inn_.UniqueGroupName("list");
    ASSERT_TRUE(inn_.CreateGroup(group));
    TGroupListRecorder recorder;
    const cGroupListResult result = RefreshGroupList(store_, "inn", recorder);
    ASSERT_TRUE(result.Stored()) << result.Message;
    // scripts/test starts the server with a few hundred groups.
    ASSERT_GT(result.Groups.size(), 250u);
    EXPECT_NE(std::find(result.Groups.begin(), result.Groups.end(), group), result.Groups.end());
    EXPECT_EQ(store_.LoadGroupList("inn"), result.Groups);
    EXPECT_EQ(recorder.connected, 1);
    ASSERT_GE(recorder.counts.size(), 2u);
    EXPECT_EQ(recorder.counts[0], 100);
    EXPECT_EQ(recorder.counts[1], 200);
    // Integer division: 257 groups would give two reports, 100 and 200, and the remaining 57 bring
    // no report of their own.
    EXPECT_EQ(recorder.counts.size(), result.Groups.size() / 100);
    EXPECT_TRUE(recorder.errors.empty());
}

TEST_F(GroupListRefreshInnTest, FailuresLeaveTheStoredListAsItWas) {
    ASSERT_TRUE(store_.StoreGroupList("inn", {"kept.group"}));
    // An empty host leads to NotConnected; the list stored for it beforehand shows whether the
    // failed run touched it.
    ASSERT_TRUE(store_.CreateServer("nohost", "", "119"));
    ASSERT_TRUE(store_.StoreGroupList("nohost", {"kept.group"}));

    TGroupListRecorder recorder;
    cGroupListResult result = RefreshGroupList(store_, "nohost", recorder);
    EXPECT_EQ(result.Outcome, GroupListOutcome::NotConnected);
    EXPECT_EQ(result.Message, "Could not connect!");
    EXPECT_EQ(recorder.connected, 0);
    EXPECT_EQ(store_.LoadGroupList("nohost"), std::vector<std::string>{"kept.group"});

    // Stopped (Ctrl-C in the companion): no connection is made.
    TGroupListRefresh stopped(store_, "inn", recorder);
    // Cancel comes before Run, so Run must notice a request made earlier; the recorder is shared
    // with the first case and must still count zero connections.
    stopped.Cancel();
    result = stopped.Run();
    EXPECT_EQ(result.Outcome, GroupListOutcome::Cancelled);
    EXPECT_EQ(result.Message, "Cancelled");
    EXPECT_EQ(recorder.connected, 0);
    EXPECT_EQ(store_.LoadGroupList("inn"), std::vector<std::string>{"kept.group"});

    // Retrieved, but groups.txt cannot be written (a folder is in its way):
    // the store's message, and the names still come back.
    std::filesystem::remove(store_.GetGroupListFile("inn"));
    // The inner folder x keeps the one in the way non-empty, so a plain remove of that path would
    // fail too.
    std::filesystem::create_directories(store_.GetGroupListFile("inn") + "/x");
    result = RefreshGroupList(store_, "inn", recorder);
    EXPECT_EQ(result.Outcome, GroupListOutcome::NotStored);
    EXPECT_EQ(result.Message, "Unable to write to " + store_.GetGroupListFile("inn"));
    EXPECT_GT(result.Groups.size(), 250u);
}

} // namespace
