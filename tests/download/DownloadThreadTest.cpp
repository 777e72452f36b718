#include "TDownloadRecorder.h"
#include "download/TDownloadThread.h"
#include "store/TServerStore.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <condition_variable>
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
