#include "TDownloadRecorder.h"
#include "download/TDownloadThread.h"
#include "store/TServerStore.h"
#include "support/ScriptedPeer.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace {} // namespace

TEST(DownloadThread, UnknownServerFailsToConnect) {
    TempFolder folder;
    TServerStore store(folder / "NewsDB/");
    TDownloadRecorder window;
    window.Queue("alt.binaries.test", "x.bin (1/1)", cNodeInfo{100, 0, {1}});
    TDownloadThread worker("nosuch", store, folder / "Download/", window);
    window.SetWorker(&worker);
    RunToEnd(worker);

    const std::vector<std::string> expected = {
        "account:Using account 'nosuch'",
        "status:Connecting to ''...",
        "show",
        "report:Could not connect to server 'nosuch'!",
        "status:Connection failed!",
        "close",
    };
    EXPECT_EQ(window.Events(), expected);
    EXPECT_EQ(window.QueueLength(), 1u);
    EXPECT_TRUE(worker.CancelRequested()); // closed before the queue was finished
}

// Providers number articles past 2^31: each part is asked for by its whole
// number, and the status line shows it.
TEST(DownloadThread, FetchesPartsNumberedPast32Bits) {
    TempFolder folder;
    TServerStore store(folder / "NewsDB/");
    std::filesystem::create_directories(folder / "NewsDB/");
    std::filesystem::create_directories(folder / "Download/");
    ScriptedPeer peer;
    peer.Send("200 scripted server ready\r\n")
        .ExpectLine()
        .Send("211 2 3000000001 3000000002 alt.binaries.x\r\n")
        .ExpectLine()
        .Send("220 3000000001 <1@x>\r\nSubject: wide.txt (1/2)\r\n\r\n"
              "begin 644 wide.txt\r\n65VED92!A<G1I8VQE(&YU;6)E<G,A\"@``\r\n.\r\n")
        .ExpectLine()
        .Send("220 3000000002 <2@x>\r\nSubject: wide.txt (2/2)\r\n\r\n`\r\nend\r\n.\r\n");
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(store.CreateServer("big", "127.0.0.1", std::to_string(peer.Port())));
    TDownloadRecorder window;
    window.Queue("alt.binaries.x", "wide.txt (1/2)", cNodeInfo{22, 0, {3000000001, 3000000002}});
    TDownloadThread worker("big", store, folder / "Download/", window);
    window.SetWorker(&worker);
    RunToEnd(worker);
    ASSERT_TRUE(peer.Finish());

    const std::vector<std::string> sent = {"Group alt.binaries.x", "ARTICLE 3000000001",
                                           "ARTICLE 3000000002"};
    EXPECT_EQ(peer.Lines(), sent);
    const auto statuses = window.EventsStartingWith("status:");
    for (const char* text : {"Downloading part 1/2... (msg index #3000000001)",
                             "Downloading part 2/2... (msg index #3000000002)", "File decoded."}) {
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), text), statuses.end()) << text;
    }
    EXPECT_EQ(TempFolder::ReadFile(folder / "Download/wide.txt"), "Wide article numbers!\n");
    EXPECT_TRUE(worker.QueueFinished());
}
