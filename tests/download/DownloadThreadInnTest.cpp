// The worker against the private news server, with the recorder as its
// window.
#include "TDownloadRecorder.h"
#include "download/DownloadJob.h"
#include "download/TDownloadThread.h"
#include "nntp/TLiteNNTP.h"
#include "store/TServerStore.h"
#include "support/InnServer.h"
#include "support/TempFolder.h"
#include "support/TestBytes.h"
#include "support/YEncFixtures.h"
#include "util/DateTime.h"
#include "util/Utils.h"

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Scratch names carry a random number: "dnl4711.uue" reads "dnl#.uue".
std::vector<std::string> WithoutScratchNumbers(std::vector<std::string> events) {
    for (std::string& e : events) {
        for (size_t at = e.find("dnl"); at != std::string::npos; at = e.find("dnl", at + 3)) {
            size_t end = at + 3;
            while (end < e.size() && e[end] >= '0' && e[end] <= '9') {
                ++end;
            }
            if (end > at + 3 && e.compare(end, 4, ".uue") == 0) {
                e.replace(at + 3, end - at - 3, "#");
            }
        }
    }
    return events;
}

class DownloadThreadInn : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!inn_.Configured()) {
            GTEST_SKIP() << InnServer::kSkipMessage;
        }
        fs::create_directory(store_.WorkFolder());
        fs::create_directory(decodeFolder_);
        const cStoreResult created =
            store_.CreateServer("test", inn_.Host(), std::to_string(inn_.Port()));
        ASSERT_TRUE(created) << created.message;
    }

    // Feeds data as a binary of the given number of parts into group (which
    // it creates on first use) and returns its row data.
    cNodeInfo Post(const std::string& group, const std::string& name, const std::string& data,
                   int parts) {
        if (fed_.count(group) == 0) {
            EXPECT_TRUE(inn_.CreateGroup(group));
        }
        EXPECT_TRUE(PostUuencodedBinary(feeder_, group, name, data, parts)) << feeder_.LastReply();
        cNodeInfo info;
        info.DateTime = 45000.5;
        info.TotalSize = static_cast<int64_t>(data.size()) * 4 / 3 + 600 * parts;
        for (int k = 0; k < parts; ++k) {
            info.ArticleNumbers.push_back(++fed_[group]);
        }
        return info;
    }

    // Feeds data yEnc-encoded in parts (bodies replace the encoded ones
    // when given); a part in skip is not posted, and the row names an
    // article the server does not have in its place.
    cNodeInfo PostYEnc(const std::string& group, const std::string& name, const std::string& data,
                       int parts, const std::vector<std::string>& bodies = {},
                       const std::vector<int>& skip = {}) {
        if (fed_.count(group) == 0) {
            EXPECT_TRUE(inn_.CreateGroup(group));
        }
        EXPECT_TRUE(PostYEncodedBinary(feeder_, group, name, data, parts, bodies, skip))
            << feeder_.LastReply();
        cNodeInfo info;
        info.DateTime = 45000.5;
        info.TotalSize = static_cast<int64_t>(data.size()) * 102 / 100 + 200 * parts;
        for (int k = 1; k <= parts; ++k) {
            const bool skipped = std::find(skip.begin(), skip.end(), k) != skip.end();
            info.ArticleNumbers.push_back(skipped ? 999999 : ++fed_[group]);
        }
        return info;
    }

    std::vector<std::string> DecodeFolderFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(decodeFolder_)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    InnServer inn_;
    InnFeeder feeder_{inn_};
    std::map<std::string, int32_t> fed_; // articles fed per group
    TempFolder folder_;
    TServerStore store_{folder_ / "NewsDB/"};
    std::string decodeFolder_ = folder_ / "Download/";
    TDownloadRecorder window_;
};

} // namespace

TEST_F(DownloadThreadInn, OnePartBinary) {
    const std::string group = inn_.UniqueGroupName("dl-one");
    const std::string data = RandomBytes(1000, 1);
    const cNodeInfo info = Post(group, "one.bin", data, 1);
    window_.Queue(group, "one.bin (1/1)", info);

    TDownloadThread worker("test", store_, decodeFolder_, window_);
    window_.SetWorker(&worker);
    RunToEnd(worker);

    const std::vector<std::string> expected = {
        "account:Using account 'test'",
        "status:Connecting to '" + inn_.Host() + "'...",
        "show",
        "status:Connected",
        "status:Proceeding to next queued item.",
        "binary:one.bin (1/1)|" + group + "|" + DateTimeToDisplayText(info.DateTime) + "|" +
            FormatSize(info.TotalSize),
        "remove:one.bin (1/1)",
        "max:" + std::to_string(info.TotalSize),
        "status:Downloading part 1/1... (msg index #1)",
        "status:Decoding file... (dnl#.uue)",
        "status:File decoded.",
        "decoded:" + decodeFolder_ + "one.bin",
        "status:Queue list processed, closing up.",
        "status:Disconnecting...",
        "status:Disconnected",
        "close",
    };
    EXPECT_EQ(WithoutScratchNumbers(window_.Events()), expected);
    EXPECT_EQ(DecodeFolderFiles(), std::vector<std::string>{"one.bin"});
    EXPECT_TRUE(TempFolder::ReadFile(decodeFolder_ + "one.bin") == data);
    EXPECT_FALSE(worker.CancelRequested());
}

// Five parts, the last data line carrying 14 bytes (it starts with ".",
// which the server sends dot-stuffed).
TEST_F(DownloadThreadInn, ManyPartsJoinInOrder) {
    const std::string group = inn_.UniqueGroupName("dl-many");
    const std::string data = RandomBytes(45 * 20000 + 14, 2);
    const cNodeInfo info = Post(group, "many.bin", data, 5);
    window_.Queue(group, "many.bin (1/5)", info);

    TDownloadThread worker("test", store_, decodeFolder_, window_);
    window_.SetWorker(&worker);
    RunToEnd(worker);

    EXPECT_EQ(window_.EventsStartingWith("status:Downloading part "),
              (std::vector<std::string>{"1/5... (msg index #1)", "2/5... (msg index #2)",
                                        "3/5... (msg index #3)", "4/5... (msg index #4)",
                                        "5/5... (msg index #5)"}));
    EXPECT_EQ(window_.EventsStartingWith("report:"), std::vector<std::string>{});
    EXPECT_EQ(DecodeFolderFiles(), std::vector<std::string>{"many.bin"});
    EXPECT_TRUE(TempFolder::ReadFile(decodeFolder_ + "many.bin") == data);

    const std::vector<int64_t> progress = window_.Progress();
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LE(progress.back(), info.TotalSize);
    EXPECT_GT(progress.back(), 0);
}

// A group is selected only when the next binary's group differs from the
// current one; a binary without an attachment is reported and the queue
// goes on.
TEST_F(DownloadThreadInn, GroupSelectedOncePerChange) {
    const std::string g1 = inn_.UniqueGroupName("dl-g1");
    const std::string g2 = inn_.UniqueGroupName("dl-g2");
    const std::string a = RandomBytes(3000, 3), b = RandomBytes(5000, 4), c = RandomBytes(700, 5);
    window_.Queue(g1, "a.bin", Post(g1, "a.bin", a, 2));
    window_.Queue(g1, "b.bin", Post(g1, "b.bin", b, 3));
    ASSERT_TRUE(feeder_.Feed(g1, "text only", "no attachment here\n")) << feeder_.LastReply();
    window_.Queue(g1, "text only", cNodeInfo{100, 45000, {++fed_[g1]}, {}, {}});
    window_.Queue(g2, "c.bin", Post(g2, "c.bin", c, 1));

    TDownloadThread worker("test", store_, decodeFolder_, window_);
    worker.SetConnections(1); // one connection's commands, in order
    window_.SetWorker(&worker);
    std::vector<std::string> groupCommands;
    worker.OnConnectionCreated = [&](TLiteNNTP& nntp) {
        nntp.OnWriteToSocket = [&](TLiteNNTP&, std::string_view line) {
            std::string command(line.substr(0, 6));
            std::transform(command.begin(), command.end(), command.begin(), ::tolower);
            if (command == "group ") {
                groupCommands.emplace_back(line.substr(6));
            }
        };
    };
    RunToEnd(worker);

    EXPECT_EQ(groupCommands, (std::vector<std::string>{g1, g2}));
    EXPECT_EQ(DecodeFolderFiles(), (std::vector<std::string>{"a.bin", "b.bin", "c.bin"}));
    EXPECT_TRUE(TempFolder::ReadFile(decodeFolder_ + "b.bin") == b);
    EXPECT_EQ(window_.EventsStartingWith("report:"),
              std::vector<std::string>{
                  "'text only' does not contain an attachment or a valid UUE binary!"});
    EXPECT_EQ(worker.DecodedCount(), 3);
    EXPECT_EQ(worker.FailedCount(), 1);
    EXPECT_EQ(window_.EventsStartingWith("decoded:"),
              (std::vector<std::string>{decodeFolder_ + "a.bin", decodeFolder_ + "b.bin", "",
                                        decodeFolder_ + "c.bin"}));
    EXPECT_EQ(window_.QueueLength(), 0u);
}

TEST_F(DownloadThreadInn, MissingArticleGivesUpTheQueue) {
    const std::string group = inn_.UniqueGroupName("dl-missing");
    cNodeInfo info = Post(group, "m.bin", RandomBytes(2000, 6), 1);
    info.ArticleNumbers.push_back(999);
    window_.Queue(group, "m.bin", info);
    window_.Queue(group, "next.bin", Post(group, "next.bin", RandomBytes(10, 7), 1));

    TDownloadThread worker("test", store_, decodeFolder_, window_);
    window_.SetWorker(&worker);
    RunToEnd(worker);

    const std::vector<std::string> events = window_.Events();
    const auto failure = std::find_if(events.begin(), events.end(), [](const std::string& e) {
        return e.rfind("status:Coult not download part #2/2 (423", 0) == 0;
    });
    ASSERT_NE(failure, events.end());
    EXPECT_EQ(
        std::vector<std::string>(failure, events.end()),
        (std::vector<std::string>{*failure, "report:" + failure->substr(7),
                                  "status:Disconnecting...", "status:Disconnected", "close"}));
    EXPECT_EQ(failure->back(), ')') << "the reply's line end is not shown";
    EXPECT_EQ(DecodeFolderFiles(), std::vector<std::string>{}); // scratch deleted
    EXPECT_EQ(window_.QueueLength(), 1u);
}

TEST_F(DownloadThreadInn, UnknownGroupAborts) {
    const std::string group = inn_.UniqueGroupName("dl-nosuch");
    window_.Queue(group, "x.bin", cNodeInfo{10, 0, {1}, {}, {}});

    TDownloadThread worker("test", store_, decodeFolder_, window_);
    window_.SetWorker(&worker);
    RunToEnd(worker);

    const std::vector<std::string> events = window_.Events();
    const std::vector<std::string> tail(events.end() - 6, events.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{
                  "status:Proceeding to next queued item.",
                  "binary:x.bin|" + group + "|" + DateTimeToDisplayText(0) + "|" + FormatSize(10),
                  "report:Could not select group '" + group + "'! Aborting.",
                  "status:Disconnecting...", "status:Disconnected", "close"}));
    EXPECT_EQ(window_.QueueLength(), 1u); // the row stays queued
}

// Closing the window during part 2 of 5: that part is dropped at once with
// the scratch file, nothing is decoded, nothing is reported and the worker
// ends.
TEST_F(DownloadThreadInn, CancelMidBinary) {
    const std::string group = inn_.UniqueGroupName("dl-cancel");
    window_.Queue(group, "c.bin", Post(group, "c.bin", RandomBytes(20000, 8), 5));
    window_.Queue(group, "d.bin", Post(group, "d.bin", RandomBytes(100, 9), 1));

    TDownloadThread worker("test", store_, decodeFolder_, window_);
    window_.SetWorker(&worker);
    window_.WhenStatus("Downloading part 2/5... (msg index #2)", [&] { worker.WindowClosed(); });
    RunToEnd(worker);

    const std::vector<std::string> events = window_.Events();
    EXPECT_EQ(events.back(), "close");
    EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
              (std::vector<std::string>{"status:Downloading part 2/5... (msg index #2)", "close"}));
    EXPECT_EQ(window_.EventsStartingWith("report:"), std::vector<std::string>{});
    EXPECT_EQ(window_.EventsStartingWith("decoded:"), std::vector<std::string>{});
    EXPECT_EQ(DecodeFolderFiles(), std::vector<std::string>{});
    EXPECT_EQ(window_.QueueLength(), 1u);
}

// A scratch file that cannot be written (here the download folder is gone;
// then a file size limit standing in for a full disk) is reported with its
// path and ends the session like a refused part, leaving nothing behind.
TEST_F(DownloadThreadInn, FailedWritesAreReported) {
    const std::string group = inn_.UniqueGroupName("dl-write");
    const cNodeInfo info = Post(group, "w.bin", RandomBytes(200000, 10), 4);
    {
        SCOPED_TRACE("download folder missing");
        fs::remove(decodeFolder_);
        TDownloadRecorder window;
        window.Queue(group, "w.bin", info);
        TDownloadThread worker("test", store_, decodeFolder_, window);
        window.SetWorker(&worker);
        RunToEnd(worker);
        EXPECT_EQ(WithoutScratchNumbers(window.EventsStartingWith("report:")),
                  std::vector<std::string>{"Unable to create " + decodeFolder_ +
                                           "dnl#.uue: No such file or directory"});
        // The first part shows the format; the scratch file is made then.
        EXPECT_EQ(window.EventsStartingWith("status:Downloading").size(), 1u);
        EXPECT_EQ(window.Events().back(), "close");
        fs::create_directory(decodeFolder_);
    }
    {
        SCOPED_TRACE("disk full");
        TDownloadRecorder window;
        window.Queue(group, "w.bin", info);
        TDownloadThread worker("test", store_, decodeFolder_, window);
        window.SetWorker(&worker);
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 100000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        RunToEnd(worker);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_EQ(WithoutScratchNumbers(window.EventsStartingWith("report:")),
                  std::vector<std::string>{"Unable to write to " + decodeFolder_ + "dnl#.uue"});
        EXPECT_EQ(window.EventsStartingWith("decoded:"), std::vector<std::string>{});
        EXPECT_EQ(DecodeFolderFiles(), std::vector<std::string>{});
        const std::vector<std::string> events = window.Events();
        EXPECT_EQ(
            std::vector<std::string>(events.end() - 3, events.end()),
            (std::vector<std::string>{"status:Disconnecting...", "status:Disconnected", "close"}));
    }
}

// A decoding error is reported with the binary's subject (the scratch file
// is gone by then), once: not followed by a claim that there was no
// attachment. The queue goes on.
TEST_F(DownloadThreadInn, DecodeErrorIsReported) {
    const std::string group = inn_.UniqueGroupName("dl-decode");
    ASSERT_TRUE(inn_.CreateGroup(group));
    ASSERT_TRUE(feeder_.Feed(group, "cut short", "some text\nbegin 644 x.bin\n"))
        << feeder_.LastReply();
    window_.Queue(group, "cut short", cNodeInfo{100, 45000, {++fed_[group]}, {}, {}});
    const std::string data = RandomBytes(100, 11);
    window_.Queue(group, "next.bin", Post(group, "next.bin", data, 1));

    TDownloadThread worker("test", store_, decodeFolder_, window_);
    window_.SetWorker(&worker);
    RunToEnd(worker);

    EXPECT_EQ(window_.EventsStartingWith("report:"),
              (std::vector<std::string>{
                  "While decoding 'cut short': The file ends right after its \"begin\" line"}));
    EXPECT_EQ(window_.EventsStartingWith("decoded:"),
              (std::vector<std::string>{"", decodeFolder_ + "next.bin"}));
    EXPECT_EQ(DecodeFolderFiles(), std::vector<std::string>{"next.bin"});
}

namespace {

// Random data with many bytes that encode to critical characters (NUL, CR,
// LF, "=", TAB, SPACE) or to "." (lines starting "." and ".."), so every
// one of them lands at line starts and ends somewhere.
std::string CriticalBytes(std::size_t size, unsigned seed) {
    static const unsigned char critical[] = {214, 227, 224, 19, 223, 246, 4, 4};
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (char& c : data) {
        const unsigned r = random();
        c = static_cast<char>(r % 3 == 0 ? critical[(r >> 8) % sizeof critical] : r >> 16);
    }
    return data;
}

} // namespace

// Single-part and multi-part yEnc posts come out byte for byte, with every
// critical byte at line starts and ends and lines starting "." and "..";
// nothing but the decoded files is left in the folder.
TEST_F(DownloadThreadInn, YEncPostsDecodeByteEqual) {
    const std::string group = inn_.UniqueGroupName("dl-yenc");
    const std::string one = CriticalBytes(20000, 21);
    const std::string many = CriticalBytes(300000, 22);
    std::size_t dotLines = 0;
    std::size_t dotDotLines = 0;
    for (const std::string& line : YEncodeLines(many)) {
        dotLines += line.starts_with(".") ? 1 : 0;
        dotDotLines += line.starts_with("..") ? 1 : 0;
    }
    ASSERT_GT(dotDotLines, 0u);
    ASSERT_GT(dotLines, dotDotLines);
    window_.Queue(group, "\"one.bin\" yEnc (1/1)", PostYEnc(group, "one.bin", one, 1));
    window_.Queue(group, "\"my file.bin\" yEnc (1/4)", PostYEnc(group, "my file.bin", many, 4));

    TDownloadThread worker("test", store_, decodeFolder_, window_);
    window_.SetWorker(&worker);
    RunToEnd(worker);

    EXPECT_EQ(window_.EventsStartingWith("report:"), std::vector<std::string>{});
    EXPECT_EQ(window_.EventsStartingWith("status:File decoded."),
              (std::vector<std::string>{"", ""}));
    EXPECT_EQ(window_.EventsStartingWith("decoded:"),
              (std::vector<std::string>{decodeFolder_ + "one.bin", decodeFolder_ + "my file.bin"}));
    EXPECT_EQ(DecodeFolderFiles(), (std::vector<std::string>{"my file.bin", "one.bin"}));
    EXPECT_TRUE(TempFolder::ReadFile(decodeFolder_ + "one.bin") == one);
    EXPECT_TRUE(TempFolder::ReadFile(decodeFolder_ + "my file.bin") == many);
}

// A part the server does not have and a part failing its CRC leave the
// binary standing: its file keeps the posted name, the missing range reads
// as zeros, and the error says what the file lacks. The queue goes on.
TEST_F(DownloadThreadInn, YEncMissingAndDamagedPartsAreReported) {
    const std::string group = inn_.UniqueGroupName("dl-yenc-bad");
    const std::string data = RandomBytes(40000, 23);
    std::vector<std::string> bodies = YEncodeParts("damaged.bin", data, 4);
    // One data character changed in part 2: its length stays, its CRC not.
    std::size_t at = bodies[1].find("\n", bodies[1].find("=ypart")) + 10;
    while (bodies[1][at] == '=' || bodies[1][at - 1] == '=') {
        ++at; // not an escape: the length would change too
    }
    bodies[1][at] = bodies[1][at] == 'a' ? 'b' : 'a';
    window_.Queue(group, "\"holes.bin\" yEnc (1/4)",
                  PostYEnc(group, "holes.bin", data, 4, {}, {3}));
    window_.Queue(group, "\"damaged.bin\" yEnc (1/4)",
                  PostYEnc(group, "damaged.bin", data, 4, bodies));
    const std::string last = RandomBytes(500, 24);
    window_.Queue(group, "\"last.bin\" yEnc (1/1)", PostYEnc(group, "last.bin", last, 1));

    TDownloadThread worker("test", store_, decodeFolder_, window_);
    window_.SetWorker(&worker);
    RunToEnd(worker);

    EXPECT_EQ(window_.EventsStartingWith("report:"),
              (std::vector<std::string>{"1 of 4 parts missing", "CRC error in part #2"}));
    EXPECT_EQ(DecodeFolderFiles(),
              (std::vector<std::string>{"damaged.bin", "holes.bin", "last.bin"}));
    std::string holes = data;
    std::fill(holes.begin() + 20000, holes.begin() + 30000, '\0');
    EXPECT_TRUE(TempFolder::ReadFile(decodeFolder_ + "holes.bin") == holes);
    EXPECT_EQ(TempFolder::ReadFile(decodeFolder_ + "damaged.bin").size(), data.size());
    EXPECT_TRUE(TempFolder::ReadFile(decodeFolder_ + "last.bin") == last);
    EXPECT_EQ(window_.QueueLength(), 0u);
}

// A row listed with a part the server never showed (article 0): the parts
// present are fetched, the gap is never asked for, and the file is written
// with it, reported as a part missing on the server.
TEST_F(DownloadThreadInn, IncompleteRowKeepsItsGap) {
    const std::string group = inn_.UniqueGroupName("dl-incomplete");
    const std::string data = RandomBytes(40000, 27);
    cNodeInfo info = PostYEnc(group, "gap.bin", data, 4, {}, {2});
    info.ArticleNumbers[1] = 0;
    info.PartsMissing = 1;
    window_.Queue(group, "\"gap.bin\" yEnc (1/4)", info);

    TDownloadThread worker("test", store_, decodeFolder_, window_);
    window_.SetWorker(&worker);
    RunToEnd(worker);

    EXPECT_EQ(window_.EventsStartingWith("status:Downloading part 2/4"),
              std::vector<std::string>{"... (not listed by the server)"});
    EXPECT_EQ(window_.EventsStartingWith("report:"),
              std::vector<std::string>{"1 of 4 parts missing"});
    std::string gap = data;
    std::fill(gap.begin() + 10000, gap.begin() + 20000, '\0');
    EXPECT_TRUE(TempFolder::ReadFile(decodeFolder_ + "gap.bin") == gap);
    EXPECT_EQ(window_.QueueLength(), 0u);
}

// UU and yEnc binaries in one group, each decoded by its own format.
TEST_F(DownloadThreadInn, MixedGroupOfUUAndYEnc) {
    const std::string group = inn_.UniqueGroupName("dl-mixed");
    const std::string a = RandomBytes(50000, 25), b = RandomBytes(60000, 26);
    window_.Queue(group, "a.bin (1/3)", Post(group, "a.bin", a, 3));
    window_.Queue(group, "\"b.bin\" yEnc (1/3)", PostYEnc(group, "b.bin", b, 3));

    TDownloadThread worker("test", store_, decodeFolder_, window_);
    window_.SetWorker(&worker);
    RunToEnd(worker);

    EXPECT_EQ(window_.EventsStartingWith("report:"), std::vector<std::string>{});
    EXPECT_EQ(DecodeFolderFiles(), (std::vector<std::string>{"a.bin", "b.bin"}));
    EXPECT_TRUE(TempFolder::ReadFile(decodeFolder_ + "a.bin") == a);
    EXPECT_TRUE(TempFolder::ReadFile(decodeFolder_ + "b.bin") == b);
}

// Binaries read from an NZB file: every part asked for by message-id, with
// no group made current (their group need not exist on the server). An id
// the server does not know (430) and a segment number the file left out
// are missing parts, reported as such; the file is still written.
TEST_F(DownloadThreadInn, NzbBinariesAreFetchedByMessageId) {
    const std::string group = inn_.UniqueGroupName("dl-nzb");
    ASSERT_TRUE(inn_.CreateGroup(group));
    const std::string data = RandomBytes(30000, 31);
    std::vector<std::string> ids;
    for (const std::string& body : YEncodeParts("nzb.bin", data, 3)) {
        InnArticle article;
        article.newsgroups = group;
        article.subject = "\"nzb.bin\" yEnc (" + std::to_string(ids.size() + 1) + "/3)";
        article.body = body;
        ASSERT_TRUE(feeder_.Feed(article)) << feeder_.LastReply();
        ids.push_back(article.messageId);
    }
    cNodeInfo complete;
    complete.MessageIds = TPartIds(ids);
    cNodeInfo unknownId;
    unknownId.MessageIds = TPartIds{ids[0], "<not.on.the.server@example.com>", ids[2]};
    cNodeInfo gap;
    gap.MessageIds = TPartIds{ids[0], ids[1], ""};
    window_.Queue("no.such.group", "\"nzb.bin\" yEnc (1/3)", complete);
    window_.Queue("no.such.group", "\"nzb.bin\" yEnc (1/3) unknown id", unknownId);
    window_.Queue("no.such.group", "\"nzb.bin\" yEnc (1/3) gap", gap);

    TDownloadThread worker("test", store_, decodeFolder_, window_);
    window_.SetWorker(&worker);
    RunToEnd(worker);

    EXPECT_EQ(window_.EventsStartingWith("status:Downloading part 1/3"),
              std::vector<std::string>(3, "... (" + ids[0] + ")"));
    EXPECT_EQ(window_.EventsStartingWith("report:"),
              (std::vector<std::string>{
                  "1 of 3 parts missing; written as 'nzb (2).bin', since 'nzb.bin' is already in "
                  "the download folder",
                  "1 of 3 parts missing; written as 'nzb (3).bin', since 'nzb.bin' is already in "
                  "the download folder"}));
    EXPECT_EQ(window_.EventsStartingWith("status:File decoded."), std::vector<std::string>{""});
    EXPECT_EQ(window_.QueueLength(), 0u);
    EXPECT_TRUE(worker.QueueFinished());
    // All three decode to nzb.bin: the later ones take free names, and the
    // last one lacks its third part.
    EXPECT_EQ(DecodeFolderFiles(),
              (std::vector<std::string>{"nzb (2).bin", "nzb (3).bin", "nzb.bin"}));
    EXPECT_TRUE(TempFolder::ReadFile(decodeFolder_ + "nzb.bin") == data);
    std::string lacking = data;
    std::fill(lacking.begin() + 20000, lacking.end(), '\0');
    EXPECT_TRUE(TempFolder::ReadFile(decodeFolder_ + "nzb (3).bin") == lacking);
}

namespace {

// A job of the given binaries in a folder made for name below folder.
cDownloadJob JobIn(const std::string& folder, const std::string& name,
                   const std::vector<cQueuedBinary>& binaries) {
    std::string error;
    std::string made = MakeJobFolder(folder, name, error);
    EXPECT_FALSE(made.empty()) << error;
    return MakeDownloadJob(name, made, binaries);
}

cQueuedBinary Binary(const std::string& group, const std::string& subject, cNodeInfo info) {
    cQueuedBinary binary;
    binary.Newsgroup = group;
    binary.Subject = subject;
    binary.Info = std::move(info);
    return binary;
}

} // namespace

// A release of twelve yEnc files is one job: every file lands in the job's
// folder, nothing beside it in the download folder, and the job ends done
// with a summary that counts them and says where they are. A file queued by
// itself after it still lands in the download folder.
TEST_F(DownloadThreadInn, ReleaseJobEndsInItsFolder) {
    const std::string group = inn_.UniqueGroupName("dl-job");
    std::vector<cQueuedBinary> binaries;
    std::vector<std::string> data;
    for (int i = 1; i <= 12; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "holiday.part%02d.rar", i);
        data.push_back(
            RandomBytes(9000 + 1000 * static_cast<std::size_t>(i), static_cast<unsigned>(100 + i)));
        binaries.push_back(Binary(group,
                                  "[" + std::to_string(i) + "/12] - \"" + name + "\" yEnc (1/2)",
                                  PostYEnc(group, name, data.back(), 2)));
    }
    const uint64_t id = window_.QueueJob(JobIn(decodeFolder_, "holiday", binaries));
    window_.Queue(group, "\"alone.bin\" yEnc (1/1)",
                  PostYEnc(group, "alone.bin", RandomBytes(5000, 99), 1));

    TDownloadThread worker("test", store_, decodeFolder_, window_);
    window_.SetWorker(&worker);
    RunToEnd(worker);

    EXPECT_EQ(window_.EventsStartingWith("report:"), std::vector<std::string>{});
    EXPECT_EQ(DecodeFolderFiles(), (std::vector<std::string>{"alone.bin", "holiday"}));
    for (int i = 1; i <= 12; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "holiday.part%02d.rar", i);
        EXPECT_TRUE(TempFolder::ReadFile(decodeFolder_ + "holiday/" + name) ==
                    data[static_cast<std::size_t>(i - 1)])
            << name;
    }
    const std::vector<cDownloadJob> ended = window_.EndedJobs();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].Id, id);
    EXPECT_EQ(ended[0].State, eJobState::Done);
    EXPECT_EQ(JobSummaryText(ended[0], decodeFolder_),
              "holiday: done, 12 files decoded, 0 damaged or incomplete, 0 failed, in " +
                  decodeFolder_ + "holiday/");
    EXPECT_EQ(ended[0].Files[0].Path, decodeFolder_ + "holiday/holiday.part01.rar");
    // The ended job stays listed with its summary; the single file went.
    EXPECT_EQ(window_.Queue().Jobs().size(), 1u);
    EXPECT_EQ(window_.QueueLength(), 0u);
}

// Two NZB files of one name are two jobs in two folders, "name" and
// "name (2)", fetched by message-id; a segment the server lacks leaves the
// second job damaged, and its summary says so. A folder removed while its
// job waited is made again.
TEST_F(DownloadThreadInn, NzbJobsOfOneNameGetTheirOwnFolders) {
    const std::string group = inn_.UniqueGroupName("dl-nzbjob");
    ASSERT_TRUE(inn_.CreateGroup(group));
    const std::string data = RandomBytes(30000, 41);
    std::vector<std::string> ids;
    for (const std::string& body : YEncodeParts("show.mkv", data, 3)) {
        InnArticle article;
        article.newsgroups = group;
        article.subject = "\"show.mkv\" yEnc (" + std::to_string(ids.size() + 1) + "/3)";
        article.body = body;
        ASSERT_TRUE(feeder_.Feed(article)) << feeder_.LastReply();
        ids.push_back(article.messageId);
    }
    cNodeInfo complete;
    complete.MessageIds = TPartIds(ids);
    cNodeInfo lacking;
    lacking.MessageIds = TPartIds{ids[0], ids[1], "<gone@example.com>"};
    const std::string name = NzbJobName("/tmp/Show.S01E01.nzb.gz");
    ASSERT_EQ(name, "Show.S01E01");
    window_.QueueJob(JobIn(decodeFolder_, name, {Binary(group, "show.mkv (1/3)", complete)}));
    window_.QueueJob(JobIn(decodeFolder_, name, {Binary(group, "show.mkv (1/3)", lacking)}));
    // A job's folder the user removed while it waited comes back.
    fs::remove(decodeFolder_ + name);

    TDownloadThread worker("test", store_, decodeFolder_, window_);
    window_.SetWorker(&worker);
    RunToEnd(worker);

    EXPECT_EQ(DecodeFolderFiles(), (std::vector<std::string>{name, name + " (2)"}));
    EXPECT_TRUE(TempFolder::ReadFile(decodeFolder_ + name + "/show.mkv") == data);
    EXPECT_TRUE(fs::exists(decodeFolder_ + name + " (2)/show.mkv"));
    const std::vector<cDownloadJob> ended = window_.EndedJobs();
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].State, eJobState::Done);
    EXPECT_EQ(ended[1].State, eJobState::Damaged);
    EXPECT_EQ(JobSummaryText(ended[1], decodeFolder_),
              name + ": damaged, 1 file decoded, 1 damaged or incomplete, 0 failed, in " +
                  decodeFolder_ + name + " (2)/");
}
