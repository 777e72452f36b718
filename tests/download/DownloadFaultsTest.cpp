// The download engine against a server whose connections misbehave as
// real ones do: replies out of order or not asked for, connections that
// drop in the middle of an article, trickle or fall silent, a body far
// larger than any real one. Every file must come out whole, or the damage
// be reported; nothing may be written into the wrong file.
#include "TDownloadRecorder.h"
#include "download/TDownloadThread.h"
#include "nntp/TLiteNNTP.h"
#include "store/TServerStore.h"
#include "support/FaultyNewsServer.h"
#include "support/TempFolder.h"
#include "support/TestBytes.h"
#include "support/YEncFixtures.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Fault = FaultyNewsServer::Fault;

std::vector<std::string> FolderFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Bounds small enough that each case runs in a fraction of a second.
cDownloadLimits SmallLimits() {
    cDownloadLimits limits;
    limits.ReopenDelay = std::chrono::milliseconds(5);
    limits.MostReopenDelay = std::chrono::milliseconds(20);
    limits.StallAfter = std::chrono::milliseconds(100);
    return limits;
}

// yEnc binaries "b<i>.bin" of parts articles each, numbered from 1 up on
// one faulty server, downloaded by number (or, byId, by message-id as from
// an NZB file) into a fresh folder.
class FaultyDownload {
  public:
    FaultyDownload() {
        fs::create_directories(folder_ / "NewsDB/");
        fs::create_directories(download_);
    }

    FaultyNewsServer Server;
    TDownloadRecorder Window;

    void AddBinaries(int count, int parts, std::size_t size) {
        for (int i = 0; i < count; ++i) {
            cBinary binary;
            binary.Name = "b" + std::to_string(binaries_.size()) + ".bin";
            binary.Data = RandomBytes(size, static_cast<unsigned>(100 + binaries_.size()));
            binary.Info.TotalSize = static_cast<int64_t>(size);
            const std::vector<std::string> bodies = YEncodeParts(binary.Name, binary.Data, parts);
            for (const std::string& body : bodies) {
                Server.AddArticle(++numbered_, body);
                binary.Numbers.push_back(numbered_);
            }
            binaries_.push_back(std::move(binary));
        }
    }

    // Runs the download to its end over connections connections.
    void Run(int connections, bool byId = false, const cDownloadLimits& limits = SmallLimits()) {
        ASSERT_TRUE(Server.Start());
        ASSERT_TRUE(store_.CreateServer("s", "127.0.0.1", std::to_string(Server.Port())));
        for (const cBinary& b : binaries_) {
            cNodeInfo info = b.Info;
            for (int64_t n : b.Numbers) {
                if (byId) {
                    info.MessageIds.push_back("<" + std::to_string(n) + "@x>");
                } else {
                    info.ArticleNumbers.push_back(n);
                }
            }
            Window.Queue("alt.binaries.x",
                         "\"" + b.Name + "\" yEnc (1/" + std::to_string(b.Numbers.size()) + ")",
                         info);
        }
        TDownloadThread worker("s", store_, download_, Window);
        worker.SetConnections(connections);
        worker.SetLimits(limits);
        // No read time-out: a connection left waiting is rescued by the
        // engine or the test hangs, never by the 30 s of a real run.
        worker.OnConnectionCreated = [](TLiteNNTP& nntp) { nntp.SetTimeOut(0); };
        Window.SetWorker(&worker);
        RunToEnd(worker);
        decoded_ = worker.DecodedCount();
    }

    void ExpectAllWhole() const {
        EXPECT_EQ(Window.EventsStartingWith("report:"), std::vector<std::string>{});
        EXPECT_EQ(decoded_, static_cast<int>(binaries_.size()));
        std::vector<std::string> names;
        for (const cBinary& b : binaries_) {
            names.push_back(b.Name);
            EXPECT_TRUE(TempFolder::ReadFile(download_ + b.Name) == b.Data) << b.Name;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(FolderFiles(download_), names);
    }
    std::vector<std::string> Files() const { return FolderFiles(download_); }
    int Decoded() const { return decoded_; }

  private:
    struct cBinary {
        std::string Name, Data;
        cNodeInfo Info;
        std::vector<int64_t> Numbers;
    };
    TempFolder folder_;
    std::string download_ = folder_ / "Download/";
    TServerStore store_{folder_ / "NewsDB/"};
    std::vector<cBinary> binaries_;
    int64_t numbered_ = 0;
    int decoded_ = 0;
};

// The fault for the first connections accepted, none for the later ones.
std::function<Fault(int)> FirstConnections(int count, Fault fault) {
    return [count, fault](int connection) { return connection < count ? fault : Fault::None; };
}

} // namespace

// A reply that answers another request than the one it is read for (two
// replies swapped, one nobody asked for) puts the connection out of step:
// it is closed and opened again, and every file comes out whole, asked for
// by number and by message-id.
TEST(DownloadFaults, ReplyOutOfStepReopensTheConnection) {
    for (const Fault fault : {Fault::SwapReplies, Fault::ExtraReply}) {
        for (const bool byId : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "fault " << static_cast<int>(fault) << (byId ? " by id" : ""));
            FaultyDownload run;
            run.Server.FaultFor = FirstConnections(1, fault);
            run.AddBinaries(2, 3, 5000);
            run.Run(1, byId);
            run.ExpectAllWhole();
            EXPECT_GE(run.Server.Accepted(), 2);
        }
    }
}

// 8 connections that each drop once in the middle of an article: the
// requests of each go back and are fetched again on the reopened ones;
// no article is given up for drops that were none of its doing, and every
// binary is decoded.
TEST(DownloadFaults, EveryConnectionDroppingOnceLosesNothing) {
    FaultyDownload run;
    run.Server.FaultFor = FirstConnections(8, Fault::DropMidBody);
    run.AddBinaries(4, 6, 30000);
    run.Run(8);
    run.ExpectAllWhole();
    EXPECT_GE(run.Server.Accepted(), 9);
}

// An article whose every fetch drops its connection, while the server
// serves the others: it is given up after a few tries on fresh
// connections, its binary fails with the reason, and the binaries before
// and after it are written.
TEST(DownloadFaults, ArticleThatAlwaysDropsCostsItsBinaryOnly) {
    FaultyDownload run;
    run.AddBinaries(3, 3, 6000);
    run.Server.AlwaysDropped = 5; // part 2 of b1
    run.Run(2);
    EXPECT_EQ(run.Window.EventsStartingWith("report:"),
              std::vector<std::string>{"Coult not download part #2/3 (The connection was lost 3 "
                                       "times while fetching it)"});
    EXPECT_EQ(run.Files(), (std::vector<std::string>{"b0.bin", "b2.bin"}));
    EXPECT_EQ(run.Decoded(), 2);
}

// A connection that trickles its first reply, or never answers at all,
// while the other has nothing left to do: the articles it holds are asked
// for again on the idle one, the first whole answer is taken, and the run
// ends (with no read time-out, it would otherwise wait for ever).
TEST(DownloadFaults, StalledConnectionDoesNotHoldTheQueue) {
    for (const Fault fault : {Fault::Trickle, Fault::Silent}) {
        SCOPED_TRACE(static_cast<int>(fault));
        FaultyDownload run;
        run.Server.FaultFor = FirstConnections(1, fault);
        run.Server.TrickleMs = 50;
        run.AddBinaries(2, 4, 8000);
        run.Run(2);
        run.ExpectAllWhole();
    }
}

// A body past the bound is refused as damaged, with the bound in the
// report, and its binary is not written; the connection is closed without
// reading the rest.
TEST(DownloadFaults, BodyPastTheBoundIsRefused) {
    FaultyDownload run;
    run.AddBinaries(1, 1, 300000);
    cDownloadLimits limits = SmallLimits();
    limits.MaxBodyBytes = 64 * 1024;
    run.Run(1, false, limits);
    EXPECT_EQ(run.Window.EventsStartingWith("report:"),
              std::vector<std::string>{"Coult not download part #1/1 (The article's body "
                                       "is larger than 64.00 KB (65536 bytes): taken as damaged)"});
    EXPECT_EQ(run.Files(), std::vector<std::string>{});
    EXPECT_EQ(run.Decoded(), 0);
}
