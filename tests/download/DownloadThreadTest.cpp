/*
 * Runs the download worker from queue to end against a scripted news server on the local machine,
 * or against none, and checks what it leaves behind: the events the recorder kept, the command
 * lines the peer received and the files in the download folder. Where a peer takes part, its
 * script is laid down first, then it is started, and its port goes into the store's server entry.
 * The recorder holds the queue and is given the worker before the run. Folder, store and window
 * are made anew for every run, so nothing carries over.
 */
#include "TDownloadRecorder.h"
#include "download/TDownloadThread.h"
#include "store/TServerStore.h"
#include "support/ScriptedPeer.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The store has no entry named 'nosuch', so the run ends before any article is asked for; neither
// a peer nor the folders are needed.
TEST(DownloadThread, UnknownServerFailsToConnect) {
    TempFolder folder;
    TServerStore store(folder / "NewsDB/");
    TDownloadRecorder window;
    window.Queue("alt.binaries.test", "x.bin (1/1)", cNodeInfo{100, 0, {1}, {}, {}});
    TDownloadThread worker("nosuch", store, folder / "Download/", window);
    window.SetWorker(&worker);
    RunToEnd(worker);

    // The whole list is compared, so an extra event or another order fails too. The quotes after
    // 'Connecting to' are empty because the store knows no host for this name.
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
    // One uuencoded file is split over two articles: the first has the begin line and the data,
    // the second just the closing lines, so both bodies must be joined in order. Both numbers are
    // above 2147483647; cut to a signed 32-bit value, 3000000001 would become -1294967295.
    peer.Send("200 scripted server ready\r\n")
        .ExpectLine()
        .Send("211 2 3000000001 3000000002 alt.binaries.x\r\n")
        .ExpectLine()
        .Send("222 3000000001 <1@x>\r\n"
              "begin 644 wide.txt\r\n65VED92!A<G1I8VQE(&YU;6)E<G,A\"@``\r\n.\r\n")
        .ExpectLine()
        .Send("222 3000000002 <2@x>\r\n`\r\nend\r\n.\r\n");
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(store.CreateServer("big", "127.0.0.1", std::to_string(peer.Port())));
    TDownloadRecorder window;
    // The 22 in the row is the length of the decoded text, its newline included.
    window.Queue("alt.binaries.x", "wide.txt (1/2)",
                 cNodeInfo{22, 0, {3000000001, 3000000002}, {}, {}});
    TDownloadThread worker("big", store, folder / "Download/", window);
    // The script is a single conversation with its replies in a fixed order, so the worker must
    // not spread the parts over several connections.
    worker.SetConnections(1);
    window.SetWorker(&worker);
    RunToEnd(worker);
    ASSERT_TRUE(peer.Finish());

    const std::vector<std::string> sent = {"Group alt.binaries.x", "BODY 3000000001",
                                           "BODY 3000000002"};
    EXPECT_EQ(peer.Lines(), sent);
    // The recorder returns the texts with the prefix cut off. They are searched, not compared as a
    // list, so other status lines may come in between.
    const auto statuses = window.EventsStartingWith("status:");
    for (const char* text : {"Downloading part 1/2... (msg index #3000000001)",
                             "Downloading part 2/2... (msg index #3000000002)", "File decoded."}) {
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), text), statuses.end()) << text;
    }
    EXPECT_EQ(TempFolder::ReadFile(folder / "Download/wide.txt"), "Wide article numbers!\n");
    EXPECT_TRUE(worker.QueueFinished());
}

// Stop while the server says nothing (no greeting, no reply to the group
// or the article) or trickles a byte at a time: the worker ends within a
// fraction of the 30 s time-out, reports nothing and leaves no scratch file.
TEST(DownloadThread, StopEndsEveryWaitAtOnce) {
    const std::string greeting = "200 scripted server ready\r\n";
    const std::string group = "211 1 1 1 alt.binaries.x\r\n";
    // Each case stalls the conversation one step later than the one before. The script is a
    // function because every round of the loop fills a new peer with it.
    struct cCase {
        const char* name;
        std::function<void(ScriptedPeer&)> script;
    };
    const cCase cases[] = {
        {"greeting", [](ScriptedPeer&) {}},
        {"group", [&](ScriptedPeer& p) { p.Send(greeting).ExpectLine(); }},
        {"article",
         [&](ScriptedPeer& p) { p.Send(greeting).ExpectLine().Send(group).ExpectLine(); }},
        {"trickled article",
         [&](ScriptedPeer& p) {
             // Bytes keep arriving here, so a wait that starts afresh with each of them would not
             // be ended by silence. The reply has 28 bytes with a pause after each, and is far
             // from complete when the stop comes.
             p.Send(greeting).ExpectLine().Send(group).ExpectLine();
             for (char c : std::string("220 1 <1@x>\r\n\r\nbegin 644 x\r\n"))
                 p.Send(std::string(1, c)).Pause(400);
         }},
    };
    for (const cCase& c : cases) {
        // A new folder for each case keeps the check for an empty download folder from seeing what
        // another case left.
        TempFolder folder;
        TServerStore store(folder / "NewsDB/");
        std::filesystem::create_directories(folder / "NewsDB/");
        std::filesystem::create_directories(folder / "Download/");
        ScriptedPeer peer;
        c.script(peer);
        ASSERT_TRUE(peer.Start());
        ASSERT_TRUE(store.CreateServer("s", "127.0.0.1", std::to_string(peer.Port())));
        TDownloadRecorder window;
        window.Queue("alt.binaries.x", "x.bin (1/1)", cNodeInfo{100, 0, {1}, {}, {}});
        TDownloadThread worker("s", store, folder / "Download/", window);
        window.SetWorker(&worker);
        // The clock starts before the stopper does, so the limit of 2 s includes its 300 ms of
        // sleep and leaves the worker about 1.7 s to end.
        const auto started = std::chrono::steady_clock::now();
        // RunToEnd holds this thread until the worker is done, so the stop has to come from
        // another one. Keep ASSERT checks out of the stretch up to the join: their early return
        // would destroy a joinable std::thread, which terminates the program.
        std::thread stopper([&worker] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            worker.RequestCancel();
        });
        RunToEnd(worker);
        stopper.join();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << c.name;
        EXPECT_EQ(window.EventsStartingWith("report:"), std::vector<std::string>{}) << c.name;
        // A stopped run still closes its window, and nothing may be recorded after that.
        EXPECT_EQ(window.Events().back(), "close") << c.name;
        EXPECT_TRUE(std::filesystem::is_empty(folder / "Download/")) << c.name;
    }
}

// A repost of a file and the file itself decode to one name, which a file
// in the folder has already: all three stay, the new ones under free
// names, and each is counted and named as it was written.
TEST(DownloadThread, SameNamesNeverReplaceAFile) {
    TempFolder folder;
    TServerStore store(folder / "NewsDB/");
    std::filesystem::create_directories(folder / "NewsDB/");
    std::filesystem::create_directories(folder / "Download/");
    // This file takes the name before the run; its different content shows later that it was not
    // overwritten.
    TempFolder::WriteFile(folder / "Download/sunrise.png", "an earlier download");
    // Both articles carry this same body, so the clash comes from the name in the begin line,
    // although the subjects of the two rows differ.
    const std::string body = "begin 644 sunrise.png\r\n#86)C\r\n`\r\nend\r\n.\r\n";
    ScriptedPeer peer;
    peer.Send("200 scripted server ready\r\n")
        .ExpectLine()
        .Send("211 2 1 2 alt.binaries.x\r\n")
        .ExpectLine()
        .Send("222 1 <1@x>\r\n" + body)
        .ExpectLine()
        .Send("222 2 <2@x>\r\n" + body);
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(store.CreateServer("s", "127.0.0.1", std::to_string(peer.Port())));
    TDownloadRecorder window;
    window.Queue("alt.binaries.x", "REPOST: sunrise.png (1/1)", cNodeInfo{3, 0, {1}, {}, {}});
    window.Queue("alt.binaries.x", "sunrise.png (1/1)", cNodeInfo{3, 0, {2}, {}, {}});
    TDownloadThread worker("s", store, folder / "Download/", window);
    worker.SetConnections(1);
    window.SetWorker(&worker);
    RunToEnd(worker);
    ASSERT_TRUE(peer.Finish());

    const std::string download = folder / "Download/";
    // The number goes before the extension and starts at 2. The first file finds 'sunrise.png'
    // taken and becomes 'sunrise (2).png'; the second finds both taken and becomes 'sunrise
    // (3).png'.
    EXPECT_EQ(
        window.EventsStartingWith("decoded:"),
        (std::vector<std::string>{download + "sunrise (2).png", download + "sunrise (3).png"}));
    // The longer prefix cuts off more of the text, so what is compared starts at the quoted new
    // name. Both messages give 'sunrise.png' as the name that was taken, also for the file
    // numbered 3.
    EXPECT_EQ(window.EventsStartingWith("status:File decoded, written as "),
              (std::vector<std::string>{
                  "'sunrise (2).png', since 'sunrise.png' is already in the download folder.",
                  "'sunrise (3).png', since 'sunrise.png' is already in the download folder."}));
    EXPECT_EQ(window.EventsStartingWith("report:"), std::vector<std::string>{});
    EXPECT_EQ(worker.DecodedCount(), 2);
    EXPECT_EQ(TempFolder::ReadFile(download + "sunrise.png"), "an earlier download");
    EXPECT_EQ(TempFolder::ReadFile(download + "sunrise (2).png"), "abc");
    EXPECT_EQ(TempFolder::ReadFile(download + "sunrise (3).png"), "abc");
}

// A yEnc binary claiming 10 TB with a part at its end is refused with a
// message before anything is written; the queue goes on with the next one.
TEST(DownloadThread, AYEncSizeItsPartsCannotFillIsRefused) {
    TempFolder folder;
    TServerStore store(folder / "NewsDB/");
    std::filesystem::create_directories(folder / "NewsDB/");
    std::filesystem::create_directories(folder / "Download/");
    // yEnc adds 42 to each byte: 'a' is 0x61, and 0x61 + 0x2a = 0x8b.
    const std::string abc = "\x8b\x8c\x8d"; // "abc", yEnc-encoded
    // Builds the reply for part k. begin and end count from 1 and both belong to the part:
    // 9999999999998 to 10000000000000 is 3 bytes, as its =yend line says.
    const auto part = [&abc](int k, const std::string& begin, const std::string& end) {
        return "222 " + std::to_string(k) + " <" + std::to_string(k) +
               "@x>\r\n=ybegin part=" + std::to_string(k) +
               " total=2 line=128 size=10000000000000 name=big.bin\r\n=ypart begin=" + begin +
               " end=" + end + "\r\n" + abc + "\r\n=yend size=3 part=" + std::to_string(k) +
               "\r\n.\r\n";
    };
    ScriptedPeer peer;
    // Replies follow the order of the script, not the number asked for. Both parts of big.bin must
    // therefore be fetched: if part 2 were left out, its reply would answer the request for
    // ok.bin.
    peer.Send("200 scripted server ready\r\n")
        .ExpectLine()
        .Send("211 3 1 3 alt.binaries.x\r\n")
        .ExpectLine()
        .Send(part(1, "1", "3"))
        .ExpectLine()
        .Send(part(2, "9999999999998", "10000000000000"))
        .ExpectLine()
        .Send("222 3 <3@x>\r\n=ybegin line=128 size=3 name=ok.bin\r\n" + abc +
              "\r\n=yend size=3\r\n.\r\n");
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(store.CreateServer("s", "127.0.0.1", std::to_string(peer.Port())));
    TDownloadRecorder window;
    // The row itself gives just 6 bytes; the huge size is found only in the =ybegin lines of the
    // articles.
    window.Queue("alt.binaries.x", "\"big.bin\" yEnc (1/2)", cNodeInfo{6, 0, {1, 2}, {}, {}});
    window.Queue("alt.binaries.x", "\"ok.bin\" yEnc (1/1)", cNodeInfo{3, 0, {3}, {}, {}});
    TDownloadThread worker("s", store, folder / "Download/", window);
    worker.SetConnections(1);
    window.SetWorker(&worker);
    RunToEnd(worker);
    ASSERT_TRUE(peer.Finish());

    const std::vector<std::string> reports = window.EventsStartingWith("report:");
    // Ends the test here if there is no report, since reports[0] is read next.
    ASSERT_EQ(reports.size(), 1u);
    // Only the two ends of the message are checked; the size as worded between them is left open.
    EXPECT_TRUE(reports[0].starts_with("Refused 'big.bin': its size of ") &&
                reports[0].ends_with("(10000000000000 bytes) is more than its 2 parts can hold"))
        << reports[0];
    EXPECT_EQ(worker.DecodedCount(), 1);
    EXPECT_EQ(worker.FailedCount(), 1);
    // A refused file counts as dealt with, so the queue still finishes.
    EXPECT_TRUE(worker.QueueFinished());
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "Download/")) {
        files.push_back(entry.path().filename().string());
    }
    // Comparing the full listing shows that neither big.bin nor a scratch file was left. With one
    // name expected, the unspecified order of directory_iterator does not matter.
    EXPECT_EQ(files, std::vector<std::string>{"ok.bin"});
    EXPECT_EQ(TempFolder::ReadFile(folder / "Download/ok.bin"), "abc");
}
