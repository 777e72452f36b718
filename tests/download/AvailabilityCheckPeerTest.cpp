// The availability check's requests on the wire, against a scripted peer:
// STAT pipelined, and HEAD for a server that refuses STAT.
#include "download/TAvailabilityCheck.h"
#include "nntp/TLiteNNTP.h"
#include "store/TServerStore.h"
#include "support/ScriptedPeer.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class AvailabilityCheckPeer : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(store_.WorkFolder());
        ASSERT_TRUE(peer_.Start());
        cServerSettings settings;
        settings.Host = "127.0.0.1";
        settings.Port = peer_.Port();
        settings.Connections = 1;
        ASSERT_TRUE(store_.CreateServer("peer", settings));
    }

    cNodeInfo Row(const std::vector<std::string>& ids) {
        cNodeInfo info;
        for (const std::string& id : ids) {
            info.MessageIds.push_back(id);
        }
        return info;
    }

    bool Check(const std::vector<cNodeInfo>& rows, std::vector<cRowAvailability>& result) {
        TAvailabilityCheck check(store_, "peer");
        // A client that waited for each reply would leave the peer waiting
        // for its next line: the time-out ends the test instead of a hang.
        check.OnConnectionCreated = [](const std::string&, TLiteNNTP& nntp) { nntp.SetTimeOut(5); };
        std::string error;
        const bool checked = check.Run(rows, result, error);
        EXPECT_TRUE(checked) << error;
        return checked;
    }

    TempFolder folder_;
    TServerStore store_{folder_ / "NewsDB/"};
    ScriptedPeer peer_;
};

} // namespace

// All three requests are on the wire before the first reply is sent.
TEST_F(AvailabilityCheckPeer, StatRequestsAreInFlightTogether) {
    peer_.Send("200 ready\r\n")
        .ExpectLine()
        .ExpectLine()
        .ExpectLine()
        .Send("223 0 <a@x>\r\n430 no such article\r\n223 0 <c@x>\r\n")
        .ExpectLine();
    std::vector<cRowAvailability> result;
    ASSERT_TRUE(Check({Row({"<a@x>", "<b@x>"}), Row({"<c@x>"})}, result));
    peer_.Finish();
    const std::vector<std::string> lines = peer_.Lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
              (std::vector<std::string>{"STAT <a@x>", "STAT <b@x>", "STAT <c@x>"}));
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].Articles, 2);
    EXPECT_EQ(result[0].OnServer, 1);
    EXPECT_EQ(result[0].Available, 1);
    EXPECT_EQ(result[1].Available, 1);
    EXPECT_DOUBLE_EQ(result[0].Share(), 0.5);
}

// A server that does not know STAT (500) is asked with HEAD; the header
// block of a 221 is read past, and the answer after it stays in step.
TEST_F(AvailabilityCheckPeer, AServerRefusingStatIsAskedWithHead) {
    peer_.Send("200 ready\r\n")
        .ExpectLine()
        .ExpectLine()
        .Send("500 what?\r\n500 what?\r\n")
        .ExpectLine()
        .ExpectLine()
        .Send("221 0 <a@x> head\r\nSubject: a\r\nFrom: b\r\n.\r\n430 no such article\r\n")
        .ExpectLine();
    std::vector<cRowAvailability> result;
    ASSERT_TRUE(Check({Row({"<a@x>", "<b@x>"})}, result));
    peer_.Finish();
    const std::vector<std::string> lines = peer_.Lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              (std::vector<std::string>{"STAT <a@x>", "STAT <b@x>", "HEAD <a@x>", "HEAD <b@x>"}));
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].OnServer, 1);
    EXPECT_EQ(result[0].Available, 1);
}

// Bodies wanted (a release's par2 index) are asked on the connection that
// asked the STATs, once its STATs are answered; a refused one stays unknown.
TEST_F(AvailabilityCheckPeer, BodiesComeOnTheSameConnectionAfterTheStats) {
    peer_.Send("200 ready\r\n")
        .ExpectLine()
        .Send("223 0 <a@x>\r\n")
        .ExpectLine()
        .Send("222 0 <p@x> body\r\n=ybegin line=128 size=2 name=x.par2\r\n..line\r\n.\r\n")
        .ExpectLine()
        .Send("430 no such article\r\n")
        .ExpectLine();
    TAvailabilityCheck check(store_, "peer");
    check.OnConnectionCreated = [](const std::string&, TLiteNNTP& nntp) { nntp.SetTimeOut(5); };
    check.FetchBodies({"<p@x>", "<q@x>"});
    std::vector<cRowAvailability> result;
    std::string error;
    ASSERT_TRUE(check.Run({Row({"<a@x>"})}, result, error)) << error;
    peer_.Finish();
    const std::vector<std::string> lines = peer_.Lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
              (std::vector<std::string>{"STAT <a@x>", "BODY <p@x>", "BODY <q@x>"}));
    ASSERT_EQ(check.Bodies().size(), 2u);
    ASSERT_TRUE(check.Bodies()[0].has_value());
    EXPECT_EQ(*check.Bodies()[0], "=ybegin line=128 size=2 name=x.par2\n.line\n");
    EXPECT_FALSE(check.Bodies()[1].has_value());
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].Parts, std::vector<uint8_t>{1});
}
