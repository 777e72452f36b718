// The client against the private INN news server of the test run.
#include "nntp/InternetDateTime.h"
#include "nntp/TLiteNNTP.h"
#include "support/InnServer.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Gives each test its own client, server access and error list, so nothing carries over from one
// test to the next. Connecting is left to the test, which can set further handlers or feed
// articles first.
class InnTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the tests need no check of
        // their own.
        if (!inn.Configured())
            GTEST_SKIP() << InnServer::kSkipMessage;
        nntp.OnError = [this](TLiteNNTP&, ErrorTypes type, const std::string& text) {
            errors.emplace_back(type, text);
        };
        nntp.SetServer(inn.Host());
        nntp.SetPort(inn.Port());
    }

    // Calls with the same role still give different groups, which SeveralCommandsOnOneConnection
    // relies on. The check is EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    std::string NewGroup(const char* role) {
        std::string group = inn.UniqueGroupName(role);
        std::string error;
        EXPECT_TRUE(inn.CreateGroup(group, &error)) << error;
        return group;
    }

    // The flush and the rewind are needed to turn from writing to reading on one stream. Reading
    // on to end of file leaves the position at the end and permits a write straight afterwards, so
    // a caller can go on appending.
    static std::string Contents(std::FILE* file) {
        std::fflush(file);
        std::rewind(file);
        std::string text;
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
        return text;
    }

    InnServer inn;
    TLiteNNTP nntp;
    std::vector<std::pair<ErrorTypes, std::string>> errors;
};

} // namespace

TEST_F(InnTest, ConnectsAndSelectsGroups) {
    const std::string group = NewGroup("group");
    InnFeeder feeder(inn);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(feeder.Feed(group, "post " + std::to_string(i), "text\n"))
            << feeder.LastReply();
    int connects = 0;
    nntp.OnConnect = [&](TLiteNNTP&) { ++connects; };
    ASSERT_TRUE(nntp.Connect());
    EXPECT_TRUE(nntp.Connected());
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(nntp.WelcomingMessage().rfind("200 ", 0), 0u) << nntp.WelcomingMessage();

    ASSERT_TRUE(nntp.SelectGroup(group));
    EXPECT_EQ(nntp.TotalMessages(), 3);
    EXPECT_EQ(nntp.MessageLow(), 1);
    EXPECT_EQ(nntp.MessageHigh(), 3);

    // A refused GROUP leaves the earlier selection alone: MessageHigh still belongs to the first
    // group below.
    EXPECT_FALSE(nntp.SelectGroup(group + ".nosuch"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, ErrorTypes::etdSelectGroup);
    EXPECT_EQ(errors[0].second.rfind("411 ", 0), 0u) << errors[0].second;
    EXPECT_EQ(nntp.MessageHigh(), 3);

    const std::string empty = NewGroup("empty");
    ASSERT_TRUE(nntp.SelectGroup(empty));
    EXPECT_EQ(nntp.TotalMessages(), 0);
    nntp.Disconnect();
    EXPECT_FALSE(nntp.Connected());
    // A fresh connection after Disconnect.
    ASSERT_TRUE(nntp.Connect());
    EXPECT_TRUE(nntp.SelectGroup(group));
}

TEST_F(InnTest, XOverOfThousandsOfOverviews) {
    constexpr int kCount = 3000;
    const std::string group = NewGroup("xover");
    InnFeeder feeder(inn);
    std::vector<std::string> ids;
    // Counting from 1 makes i the article number as well, since a new group numbers its articles
    // from 1 in the order they are fed.
    for (int i = 1; i <= kCount; ++i) {
        InnArticle article;
        article.newsgroups = group;
        article.subject = "file" + std::to_string(i) + ".bin (1/1)";
        article.from = "Poster " + std::to_string(i % 7) + " <p@example.com>";
        article.date = "Mon, 14 Dec 2026 10:20:30 +0000";
        // Between 0 and 49 characters, so the articles differ in size; every fiftieth body is just
        // an empty line.
        article.body = std::string(i % 50, 'x') + "\n";
        ASSERT_TRUE(feeder.Feed(article)) << feeder.LastReply();
        // The id is known only now: Feed wrote it into the article.
        ids.push_back(article.messageId);
    }
    ASSERT_TRUE(nntp.Connect());
    ASSERT_TRUE(nntp.SelectGroup(group));
    ASSERT_EQ(nntp.MessageHigh(), kCount);
    int progress = 0;
    nntp.OnXOverProgress = [&](TLiteNNTP&, int32_t n, std::string_view, std::string_view) {
        progress = n;
    };
    // Sized by the caller as the fetch thread does, and too small.
    for (size_t slots : {static_cast<size_t>(kCount), size_t{10}}) {
        // XOver has to leave exactly one record per article, whether the array came with 3000
        // slots or with 10.
        cPostsArray posts(slots);
        ASSERT_TRUE(nntp.XOver(nntp.MessageLow(), nntp.MessageHigh(), posts));
        ASSERT_EQ(posts.size(), static_cast<size_t>(kCount));
        EXPECT_EQ(progress, kCount);
        const TDateTime expected = UnixDateStrToDateTime("14 Dec 2026 10:20:30 +0000");
        for (int i = 1; i <= kCount; ++i) {
            const cPost& p = posts[static_cast<size_t>(i - 1)];
            ASSERT_EQ(p.ArticleNo, i);
            ASSERT_EQ(p.Subject, "file" + std::to_string(i) + ".bin (1/1)");
            ASSERT_EQ(p.Author, "Poster " + std::to_string(i % 7) + " <p@example.com>");
            // The size covers the headers too, as a body here can be a single line break.
            ASSERT_GT(p.Size, 100);
            ASSERT_NEAR(p.DateTime, expected, 1e-8);
            ASSERT_EQ(p.MessageId, ids[static_cast<size_t>(i - 1)]);
        }
    }
    // A range without articles: an empty overview reply.
    cPostsArray none(2);
    // Articles 3010 to 3020 do not exist. That counts as success, and the first slot still has the
    // article number 0 that marks it as unfilled.
    EXPECT_TRUE(nntp.XOver(kCount + 10, kCount + 20, none));
    EXPECT_EQ(none[0].ArticleNo, 0);
    EXPECT_TRUE(errors.empty());
}

// ARTICLE <id> needs no current group. An unknown id is a 430 refusal; an
// id that would add words or a command to the line never reaches the
// server.
TEST_F(InnTest, ArticleByMessageId) {
    const std::string group = NewGroup("byid");
    InnFeeder feeder(inn);
    InnArticle article;
    article.newsgroups = group;
    article.subject = "by id";
    article.body = "first\n.dot\nlast\n";
    ASSERT_TRUE(feeder.Feed(article)) << feeder.LastReply();
    std::vector<std::string> sent;
    // Set before Connect, so the check on sent below also shows that connecting wrote no command
    // of its own.
    nntp.OnWriteToSocket = [&](TLiteNNTP&, std::string_view text) { sent.emplace_back(text); };
    ASSERT_TRUE(nntp.Connect());

    std::vector<std::string> lines;
    const auto collect = [&lines](std::string_view line) {
        lines.emplace_back(line);
        return true;
    };
    // Starts as true to prove that the call resets it.
    bool cancelled = true;
    // The id without its angle brackets; the client has to put them back, as the line it sent
    // shows.
    const std::string bare = article.messageId.substr(1, article.messageId.size() - 2);
    ASSERT_TRUE(nntp.BodyLinesById(bare, collect, cancelled));
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(lines, (std::vector<std::string>{"first", ".dot", "last"}));
    EXPECT_EQ(sent, std::vector<std::string>{"ARTICLE " + article.messageId});

    lines.clear();
    EXPECT_FALSE(nntp.BodyLinesById("<no.such.article@example.com>", collect, cancelled));
    EXPECT_EQ(nntp.ReplyCode(), "430");
    EXPECT_EQ(nntp.LastError().rfind("430 ", 0), 0u) << nntp.LastError();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, ErrorTypes::etdBody);

    sent.clear();
    // A blank would split the id into two words, a line break would start a second command, and
    // the last one has nothing between the brackets.
    for (const char* bad : {"<a b@x>", "<a@x>\r\nQUIT", "<>"}) {
        EXPECT_FALSE(nntp.BodyLinesById(bad, collect, cancelled));
        // With nothing sent there is no reply, and the 430 of the call before must not linger.
        EXPECT_EQ(nntp.ReplyCode(), "");
        EXPECT_EQ(nntp.LastError().rfind("Invalid message-id: ", 0), 0u) << nntp.LastError();
    }
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(lines.empty());
    // One error from the unknown id and one from each of the three malformed ones.
    EXPECT_EQ(errors.size(), 4u);
    // The connection is still in step: the article comes again.
    EXPECT_TRUE(nntp.BodyLinesById(article.messageId, collect, cancelled));
    EXPECT_EQ(lines.size(), 3u);
}

TEST_F(InnTest, ListHasTheServersGroups) {
    const std::string group = NewGroup("list");
    ASSERT_TRUE(nntp.Connect());
    std::vector<std::string> list;
    ASSERT_TRUE(nntp.List(list));
    EXPECT_NE(std::find(list.begin(), list.end(), group), list.end());
    // The server has to carry local.test from the start; no test here creates it.
    EXPECT_NE(std::find(list.begin(), list.end(), "local.test"), list.end());
    // A LIST reply line holds the name, two article numbers and a status. A space in an entry
    // would mean that the name was not cut off from the rest.
    for (const auto& name : list)
        ASSERT_EQ(name.find(' '), std::string::npos) << name;
}

// Lines that start with a dot travel stuffed; the file gets them as posted,
// and a body line "." does not end the article.
TEST_F(InnTest, ArticleBodyIntoFile) {
    const std::string group = NewGroup("body");
    const std::string body = "begin 644 dots.bin\n.\n..\n.x\nmiddle\n\n.\nend";
    // A uuencoded line of 14 bytes starts with ".".
    const std::string uuLine = ".86)C9&5F9VAI:FML;6YO<'%R";
    InnFeeder feeder(inn);
    ASSERT_TRUE(feeder.Feed(group, "dots", body + "\n")) << feeder.LastReply();
    // The two blank lines in front must not reach the file: the check below expects uuLine
    // straight after the separator.
    ASSERT_TRUE(feeder.Feed(group, "uu", "\n\n" + uuLine + "\n")) << feeder.LastReply();
    ASSERT_TRUE(nntp.Connect());
    ASSERT_TRUE(nntp.SelectGroup(group));

    std::FILE* file = std::tmpfile();
    int before = 0, after = 0;
    nntp.OnBeforeBody = [&](TLiteNNTP&) { ++before; };
    nntp.OnAfterBody = [&](TLiteNNTP&) { ++after; };
    ASSERT_TRUE(nntp.Body(1, file));
    std::string expected = body;
    // After a replacement the "\n" sits at at + 1, so the search goes on from at + 2; one place
    // earlier it would find the same line break for ever.
    for (size_t at = expected.find('\n'); at != std::string::npos; at = expected.find('\n', at + 2))
        expected.replace(at, 1, "\r\n");
    // No line break follows the last line, though the article was posted with one.
    EXPECT_EQ(Contents(file), expected);
    // Parts append to one file, separated by the caller.
    std::fputs("\r\n", file);
    ASSERT_TRUE(nntp.Body(2, file));
    EXPECT_EQ(Contents(file), expected + "\r\n" + uuLine);
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 2);

    EXPECT_FALSE(nntp.Body(99, file));
    // 423 means that the current group has no article with that number.
    EXPECT_EQ(nntp.LastError().rfind("423 ", 0), 0u) << nntp.LastError();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, ErrorTypes::etdBody);
    std::fclose(file);
}

TEST_F(InnTest, SeveralCommandsOnOneConnection) {
    const std::string first = NewGroup("multi");
    const std::string second = NewGroup("multi");
    InnFeeder feeder(inn);
    const std::string data(20000, '\x5a');
    ASSERT_TRUE(PostUuencodedBinary(feeder, first, "a.bin", data, 3)) << feeder.LastReply();
    ASSERT_TRUE(feeder.Feed(second, "note", "hello\n")) << feeder.LastReply();
    ASSERT_TRUE(nntp.Connect());
    std::FILE* file = std::tmpfile();
    // Each multi-line reply has to be read up to its closing dot, or the next command would get
    // leftovers as its answer. The second round repeats the sequence after a body, the one step
    // the first round does not follow with a command.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(nntp.SelectGroup(first));
        cPostsArray posts(3);
        ASSERT_TRUE(nntp.XOver(1, 3, posts));
        EXPECT_EQ(posts[2].Subject, "a.bin (3/3)");
        for (int32_t n = 1; n <= 3; ++n)
            ASSERT_TRUE(nntp.Body(n, file));
        std::vector<std::string> list;
        ASSERT_TRUE(nntp.List(list));
        ASSERT_TRUE(nntp.SelectGroup(second));
        // The array still has three slots from the larger range, and the one record of this group
        // must land in the first.
        ASSERT_TRUE(nntp.XOver(1, 1, posts));
        EXPECT_EQ(posts[0].Subject, "note");
        ASSERT_TRUE(nntp.Body(1, file));
    }
    std::fclose(file);
    EXPECT_TRUE(errors.empty());
}
