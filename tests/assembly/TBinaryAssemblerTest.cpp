#include "assembly/TBinaryAssembler.h"

#include "ReferenceAssembler.h"
#include "assembly/CachedAssembly.h"
#include "support/TempFolder.h"
#include "util/DateTime.h"
#include "util/SubjectAnalysis.h"
#include "util/Utils.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>

namespace {

class TRowRecorder : public IAssemblySink {
  public:
    void AppendRows(std::vector<cBinaryRow>&& rows) override {
        ++Batches;
        for (cBinaryRow& row : rows) {
            Rows.push_back(std::move(row));
        }
    }
    std::vector<cBinaryRow> Rows;
    int Batches = 0;
};

cPost Post(int64_t articleNo, std::string subject, int32_t size = 100, std::string author = "a@x",
           TDateTime date = 0) {
    cPost p;
    p.ArticleNo = articleNo;
    p.Size = size;
    p.Author = std::move(author);
    p.Subject = std::move(subject);
    // The default date carries the article number (article 8 gives 40008), so a row's date tells
    // which post supplied it. A date of 0 cannot be asked for here.
    p.DateTime = date == 0 ? 40000.0 + articleNo : date;
    p.MessageId = "<" + std::to_string(articleNo) + "@x>";
    return p;
}

// posts is a copy, so the caller can give the same array to the reference afterwards. The running
// row count is checked against what the sink received.
std::vector<cBinaryRow> Assemble(cPostsArray posts, size_t batch = 256) {
    TRowRecorder sink;
    TBinaryAssembler assembler(sink, batch);
    EXPECT_TRUE(assembler.AssemblePosts(posts));
    EXPECT_EQ(assembler.RowsAppended(), static_cast<int64_t>(sink.Rows.size()));
    return sink.Rows;
}

// The same posts (ascending by article number) through an in-memory cache.
std::vector<cBinaryRow> AssembleThroughCache(const cPostsArray& posts) {
    auto cache = THeaderCache::InMemory();
    // The range comes from the first and last post, so posts must not be empty.
    EXPECT_TRUE(cache->Add(posts.front().ArticleNo, posts.back().ArticleNo, posts));
    TRowRecorder sink;
    TBinaryAssembler assembler(sink, 7);
    EXPECT_TRUE(assembler.AssembleCache(*cache));
    return sink.Rows;
}

// What a test expects of one row: the caption, the article numbers in part
// order (their count is the part count), and which post gave the author and
// the date.
struct cExpectedRow {
    std::string Caption;
    std::vector<int64_t> Articles;
    int64_t TotalSize;
    std::string Author;
    int32_t DateFromArticle; // 0: no part 1 date (never happens for a row)
};

struct cAssemblyCase {
    const char* Name;
    cPostsArray Posts;
    std::vector<cExpectedRow> Rows;
};

TEST(BinaryAssembly, CasesMatchExpectedRowsAndReference) {
    const std::string longSubject = "x (1/2)" + std::string(250, 'y');
    const std::vector<cAssemblyCase> cases = {
        {"parts 3, 1, 2 complete on part 2",
         {Post(7, "a.jpg (3/3)", 30, "third"), Post(8, "a.jpg (1/3)", 10, "first"),
          Post(9, "a.jpg (2/3)", 20, "second")},
         {{"a.jpg (1/3)", {8, 9, 7}, 60, "third", 8}}},
        {"leading zero shares the template; the caption is part 1 as posted",
         {Post(1, "a.jpg (01/2)"), Post(2, "a.jpg (2/2)")},
         {{"a.jpg (01/2)", {1, 2}, 200, "a@x", 1}}},
        {"count digits written differently never meet",
         {Post(1, "a.jpg (1/2)"), Post(2, "a.jpg (2/02)")},
         {}},
        {"letter case differs: never meet", {Post(1, "A.JPG (1/2)"), Post(2, "a.jpg (2/2)")}, {}},
        {"1 of 1 posted twice gives two rows",
         {Post(1, "song.mp3 (1/1)", 5, "p"), Post(2, "song.mp3 (1/1)", 6, "q")},
         {{"song.mp3 (1/1)", {1}, 5, "p", 1}, {"song.mp3 (1/1)", {2}, 6, "q", 2}}},
        {"file posted twice in full gives two rows",
         {Post(1, "f (1/2)"), Post(2, "f (2/2)"), Post(3, "f (1/2)"), Post(4, "f (2/2)")},
         {{"f (1/2)", {1, 2}, 200, "a@x", 1}, {"f (1/2)", {3, 4}, 200, "a@x", 3}}},
        {"repost of part 1 waits in a second candidate",
         {Post(1, "f (1/2)"), Post(2, "f (1/2)"), Post(3, "f (2/2)")},
         {{"f (1/2)", {1, 3}, 200, "a@x", 1}}},
        {"missing part: no row",
         {Post(1, "f (1/5)"), Post(2, "f (2/5)"), Post(3, "f (3/5)"), Post(5, "f (5/5)")},
         {}},
        {"part 0 and part above the count are skipped",
         {Post(1, "intro (0/2)"), Post(2, "x (6/5)"), Post(3, "intro (1/2)"),
          Post(4, "intro (2/2)")},
         {{"intro (1/2)", {3, 4}, 200, "a@x", 3}}},
        {"%20 becomes a space",
         {Post(1, "my%20file.zip (1/1)")},
         {{"my file.zip (1/1)", {1}, 100, "a@x", 1}}},
        {"percent sign is an ordinary character",
         {Post(1, "100% real (1/2)"), Post(2, "100% real (2/2)")},
         {{"100% real (1/2)", {1, 2}, 200, "a@x", 1}}},
        {"template text that looks like a format",
         {Post(1, "%s%n (1/2)"), Post(2, "%s%n (2/2)")},
         {{"%s%n (1/2)", {1, 2}, 200, "a@x", 1}}},
        {"subject over 255 characters is never a part", {Post(1, longSubject)}, {}},
        {"zeroed records and non-parts are skipped",
         {cPost{}, Post(1, "hello world"), Post(2, "3/5 x"), Post(3, "x (1/0)")},
         {}},
        {"sizes above 2 GB add up in 64 bits",
         {Post(1, "big (1/2)", 2000000000), Post(2, "big (2/2)", 2000000000)},
         {{"big (1/2)", {1, 2}, 4000000000LL, "a@x", 1}}},
    };
    for (const cAssemblyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<cBinaryRow> rows = Assemble(c.Posts);
        EXPECT_EQ(rows, ReferenceAssemble(c.Posts));
        ASSERT_EQ(rows.size(), c.Rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const cExpectedRow& want = c.Rows[i];
            EXPECT_EQ(rows[i].Caption, want.Caption);
            EXPECT_EQ(rows[i].PartCount(), static_cast<int32_t>(want.Articles.size()));
            EXPECT_EQ(rows[i].Info.ArticleNumbers, want.Articles);
            EXPECT_EQ(rows[i].Info.TotalSize, want.TotalSize);
            EXPECT_EQ(rows[i].Author, want.Author);
            EXPECT_EQ(rows[i].Info.DateTime, 40000.0 + want.DateFromArticle);
        }
    }
}

TEST(BinaryAssembly, RowsWithoutPartOneDateKeepZero) {
    // Part 1 always fills the date; a completed file therefore has one, but
    // the subject given to the post's part 1 may carry date 0 (unreadable).
    cPostsArray posts = {Post(1, "f (1/2)", 1, "a", 0), Post(2, "f (2/2)")};
    // Post turned the 0 passed above into 40001, so the date is cleared by hand.
    posts[0].DateTime = 0;
    const auto rows = Assemble(posts);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Info.DateTime, 0);
}

TEST(BinaryAssembly, HugePartCountsCostOnlyWhatIsSeen) {
    // A subject may announce two billion parts; nothing is reserved for them,
    // the posts are kept like any other, and the fetch goes on.
    cPostsArray posts;
    // Each subject has a name of its own, so 2000 candidates stay open at once, each with one of
    // two billion parts. ReferenceAssemble is not run on them, since it makes a slot for each
    // announced part.
    for (int32_t i = 1; i <= 2000; ++i) {
        posts.push_back(Post(i, "spam" + std::to_string(i) + " (1/2000000000)"));
    }
    posts.push_back(Post(3000, "big (2000000000/2000000000)"));
    posts.push_back(Post(3001, "ok (1/2)"));
    posts.push_back(Post(3002, "ok (2/2)"));
    const auto rows = Assemble(posts);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Caption, "ok (1/2)");
}

// Each part's message-id and size come from the post its number names,
// whether the overviews came in article order (with gaps where articles
// were cancelled) or not; a post without a usable id leaves its part's
// empty.
TEST(BinaryAssembly, RowsCarryEachPartsMessageIdAndSize) {
    std::mt19937 rng(5);
    cPostsArray ordered;
    int64_t number = 100;
    for (int file = 0; file < 40; ++file) {
        const int parts = 1 + static_cast<int>(rng() % 6);
        for (int k = 1; k <= parts; ++k) {
            // Grows by at least 1, so article numbers are unique and ascending; about one post in
            // three adds a gap of up to 49 more.
            number += 1 + static_cast<int64_t>(rng() % 3 == 0 ? rng() % 50 : 0);
            ordered.push_back(Post(number,
                                   "f" + std::to_string(file) + " (" + std::to_string(k) + "/" +
                                       std::to_string(parts) + ")",
                                   static_cast<int32_t>(1000 + rng() % 1000)));
        }
    }
    // Cleared before the copy is made, so both orders hold the same post without an id.
    ordered[3].MessageId.clear();
    cPostsArray shuffled = ordered;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    for (const cPostsArray& posts : {ordered, shuffled}) {
        const std::vector<cBinaryRow> rows = Assemble(posts);
        // One row for each of the 40 files: their names differ and all their parts are present in
        // either order.
        ASSERT_EQ(rows.size(), 40u);
        EXPECT_EQ(rows, ReferenceAssemble(posts));
        for (const cBinaryRow& row : rows) {
            ASSERT_EQ(row.Info.MessageIds.size(), row.Info.ArticleNumbers.size());
            for (size_t i = 0; i < row.Info.ArticleNumbers.size(); ++i) {
                const int64_t article = row.Info.ArticleNumbers[i];
                EXPECT_EQ(row.Info.MessageIds[i], article == ordered[3].ArticleNo
                                                      ? ""
                                                      : "<" + std::to_string(article) + "@x>");
            }
        }
    }
}

TEST(BinaryAssembly, RandomStreamsMatchTheLinearSearch) {
    // Few names and small counts, so that reposts, equal templates with
    // different counts, and many open candidates of one key are common; the
    // swap-with-last order then decides which candidate a part joins.
    const std::vector<std::string> names = {"a.jpg", "b.jpg", "c", "A.JPG", "d%20e", "100%"};
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        // The trace names the seed, which is enough to rebuild the failing stream.
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
        cPostsArray posts;
        const int count = 50 + pick(400);
        for (int i = 0; i < count; ++i) {
            // Of 20 kinds, 0 is no part at all, 1 is a part 0, 2 may number a part up to two above
            // its count, and 2 and 3 draw counts up to 12 instead of 4.
            const int kind = pick(20);
            std::string subject;
            if (kind == 0) {
                subject = "no part here";
            } else if (kind == 1) {
                subject = names[pick(names.size())] + " (0/" + std::to_string(1 + pick(4)) + ")";
            } else {
                const int partCount = 1 + pick(kind < 4 ? 12 : 4);
                // For kind 2 with partCount 4 the draw is 1 to 6, so 5 and 6 fall outside the
                // count and must be skipped.
                const int partNo = 1 + pick(partCount + (kind == 2 ? 2 : 0));
                const std::string number = (pick(6) == 0 ? "0" : "") + std::to_string(partNo);
                subject = names[pick(names.size())] + " (" + number + "/" +
                          std::to_string(partCount) + ")";
            }
            // Article numbers ascend from 1 without gaps, as AssembleThroughCache needs, and being
            // unique they reveal which candidate a part joined.
            posts.push_back(Post(i + 1, subject, 1 + pick(1000), "u" + std::to_string(pick(5)),
                                 39000.0 + pick(3)));
        }
        const auto expected = ReferenceAssemble(posts);
        // Batches of 1 to 8 rows: how rows are grouped for the sink must not change them or their
        // order.
        EXPECT_EQ(Assemble(posts, 1 + pick(8)), expected);
        EXPECT_EQ(AssembleThroughCache(posts), expected);
    }
}

// Many posts of one template: reposts of one part, and parts of a few
// copies interleaved so that completions reorder the candidates. The search
// must stay cheap and pick what the linear walk picks.
TEST(BinaryAssembly, ManyPostsOfOneSubjectMatchTheLinearSearch) {
    std::mt19937 rng(11);
    // The first stream never completes and leaves 3000 open candidates. The second opens 1500 and
    // then closes one with each of the other 1500 posts. The last two draw parts at random, the
    // fourth with a one-part file at every seventh post. Both draw from the same rng, so the
    // streams' order is part of the data.
    const std::vector<std::function<std::string(int)>> streams = {
        [](int) { return std::string("same.jpg (1/2)"); },
        [](int i) { return i < 1500 ? "same.jpg (1/2)" : "same.jpg (2/2)"; },
        [&rng](int) { return "same.jpg (" + std::to_string(1 + rng() % 3) + "/3)"; },
        [&rng](int i) {
            return i % 7 == 0 ? "other (1/1)"
                              : "same.jpg (" + std::to_string(1 + rng() % 5) + "/5)";
        },
    };
    for (size_t s = 0; s < streams.size(); ++s) {
        SCOPED_TRACE(s);
        cPostsArray posts;
        for (int i = 0; i < 3000; ++i) {
            posts.push_back(Post(i + 1, streams[s](i), 1 + i % 7));
        }
        EXPECT_EQ(Assemble(posts), ReferenceAssemble(posts));
    }
}

// A Stop set from another thread ends the assembly early; the rows done
// before it are handed over.
TEST(BinaryAssembly, StopEndsTheAssemblyEarly) {
    cPostsArray posts;
    for (int i = 0; i < 20000; ++i) {
        posts.push_back(Post(i + 1, "f" + std::to_string(i) + " (1/1)"));
    }
    std::atomic<bool> stop{false};
    struct cStoppingSink : IAssemblySink {
        std::atomic<bool>* Stop;
        size_t Rows = 0;
        void AppendRows(std::vector<cBinaryRow>&& rows) override {
            Rows += rows.size();
            // Raised during the first handover, at a point known to lie in mid-run; later
            // handovers may still come and are counted.
            Stop->store(true);
        }
    } sink;
    sink.Stop = &stop;
    TBinaryAssembler assembler(sink, 256, &stop);
    // A stop is not a failure: the call still returns true and Stopped tells the difference.
    EXPECT_TRUE(assembler.AssemblePosts(posts));
    EXPECT_TRUE(assembler.Stopped());
    // The first batch arrives whole, 256 rows; the upper bound only asks that some of the 20,000
    // posts were left out.
    EXPECT_GE(sink.Rows, 256u);
    EXPECT_LT(sink.Rows, posts.size());
    EXPECT_EQ(assembler.RowsAppended(), static_cast<int64_t>(sink.Rows));
}

TEST(BinaryAssembly, OutOfOrderPartsOfALargeFile) {
    // Exercises both slot layouts: sorted slots while few parts are in, the
    // table once a quarter has arrived; parts arrive in a shuffled order.
    std::mt19937 rng(7);
    std::vector<int32_t> order(5000);
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<int32_t>(i) + 1;
    }
    std::shuffle(order.begin(), order.end(), rng);
    cPostsArray posts;
    for (int32_t part : order) {
        // Article number and size both follow from the part: part 3 is article 30 with size 3. The
        // slots can then be checked by position, and the total is 1 + 2 + ... + 5000 = 12,502,500.
        posts.push_back(Post(part * 10, "big.iso (" + std::to_string(part) + "/5000)", part));
    }
    const auto rows = Assemble(posts);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].Info.ArticleNumbers.size(), 5000u);
    for (size_t i = 0; i < 5000; ++i) {
        EXPECT_EQ(rows[0].Info.ArticleNumbers[i], static_cast<int64_t>(i + 1) * 10);
    }
    EXPECT_EQ(rows[0].Info.TotalSize, 5000LL * 5001 / 2);
}

class TFailingSink : public IAssemblySink {
  public:
    void AppendRows(std::vector<cBinaryRow>&& rows) override {
        // Throws before it takes a row, so Rows keeps just what earlier calls delivered.
        if (++calls == 2) {
            throw std::runtime_error("Out of memory");
        }
        for (auto& row : rows) {
            Rows.push_back(std::move(row));
        }
    }
    int calls = 0;
    std::vector<cBinaryRow> Rows;
};

TEST(BinaryAssembly, FailureStopsAndKeepsEarlierRows) {
    TFailingSink sink;
    // Batches of one row make the second call the one that carries "b".
    TBinaryAssembler assembler(sink, 1);
    cPostsArray posts = {Post(1, "a (1/1)"), Post(2, "b (1/1)"), Post(3, "c (1/1)")};
    EXPECT_FALSE(assembler.AssemblePosts(posts));
    EXPECT_EQ(assembler.FailureMessage(), "Out of memory");
    EXPECT_EQ(AssemblyFailureText(assembler.FailureMessage()),
              "'Out of memory' has occured while parsing posts.");
    // Only "a" got through: "b" was in the failing call, and "c" must not be handed over after it.
    ASSERT_EQ(sink.Rows.size(), 1u);
    EXPECT_EQ(sink.Rows[0].Caption, "a (1/1)");
}

// The same posts through a header cache file, as a fetch and the next open
// see them: the first assembly walks the posts the file gives back, the
// second makes the rows again from what the first kept. The file keeps the
// texts as the server sent them.
struct cFileAssemblies {
    std::vector<cBinaryRow> Walked;
    std::vector<cBinaryRow> Replayed;
};
cFileAssemblies AssembleThroughFile(const cPostsArray& posts) {
    TempFolder folder;
    const std::string file = THeaderCache::FileIn(folder.Path());
    {
        auto cache = THeaderCache::ForFile(file);
        EXPECT_EQ(cache->Open(), THeaderCache::eOpenResult::Empty);
        EXPECT_TRUE(cache->Add(posts.front().ArticleNo, posts.back().ArticleNo, posts));
    }
    cFileAssemblies made;
    for (std::vector<cBinaryRow>* rows : {&made.Walked, &made.Replayed}) {
        auto cache = THeaderCache::ForFile(file);
        EXPECT_EQ(cache->Open(), THeaderCache::eOpenResult::Loaded);
        for (size_t i = 0; i < posts.size(); ++i) {
            EXPECT_EQ(cache->At(i).Subject, posts[i].Subject);
            EXPECT_EQ(cache->At(i).Author, posts[i].Author);
        }
        TRowRecorder sink;
        TBinaryAssembler assembler(sink);
        const cCachedAssemblyResult result = AssembleFromCache(*cache, cache->Low(), assembler);
        EXPECT_TRUE(result.Ok);
        EXPECT_EQ(result.Replayed, rows == &made.Replayed);
        EXPECT_TRUE(KeepAssembly(*cache, result));
        *rows = std::move(sink.Rows);
    }
    return made;
}

// Subjects as posting programs write them today: a file counter, a tag or a
// reply prefix before the name, a size between the yEnc marker and its
// counter, an empty name, encoded words. Each subject of a form is filed
// under one key and gives its part; the form's one row shows the subject of
// part 1 as posted (decoded), whatever order the parts came in, through the
// posts, an in-memory cache, a cache file and the rows that file keeps.
TEST(BinaryAssembly, SubjectsAsPostedTodayGiveOneRowCaptionedByPartOne) {
    struct cPosted {
        std::string Subject;
        int32_t Part;
    };
    struct cForm {
        const char* Name;
        std::vector<cPosted> Posts; // in arrival order
        std::string Key;
        int32_t Total;
        std::string Caption;
        std::string Author = "a@x";
        std::string AuthorShown = "a@x";
    };
    const std::string big = "[1/9] - \"big.bin\" yEnc (";
    const std::vector<cForm> forms = {
        {"file counter before the name",
         {{big + "02/04)", 2}, {big + "01/04)", 1}, {big + "04/04)", 4}, {big + "03/04)", 3}},
         big + "%d/04)",
         4,
         big + "01/04)"},
        {"words and a file counter before the name",
         {{"Release [04/12] - \"x.part04.rar\" yEnc (2/2)", 2},
          {"Release [04/12] - \"x.part04.rar\" yEnc (01/2)", 1}},
         "Release [04/12] - \"x.part04.rar\" yEnc (%d/2)",
         2,
         "Release [04/12] - \"x.part04.rar\" yEnc (01/2)"},
        {"a reply",
         {{"Re: [1/1] - \"notes.txt\" yEnc (1/1)", 1}},
         "Re: [1/1] - \"notes.txt\" yEnc (%d/1)",
         1,
         "Re: [1/1] - \"notes.txt\" yEnc (1/1)"},
        {"a comment in brackets",
         {{"(Holiday pics) [2/4] - \"beach.jpg\" yEnc (1/2)", 1},
          {"(Holiday pics) [2/4] - \"beach.jpg\" yEnc (2/2)", 2}},
         "(Holiday pics) [2/4] - \"beach.jpg\" yEnc (%d/2)",
         2,
         "(Holiday pics) [2/4] - \"beach.jpg\" yEnc (1/2)"},
        {"tagged prefixes",
         {{"[TAG]-[TAG]-[Name]-[3/9] - \"name.r01\" yEnc (2/2)", 2},
          {"[TAG]-[TAG]-[Name]-[3/9] - \"name.r01\" yEnc (1/2)", 1}},
         "[TAG]-[TAG]-[Name]-[3/9] - \"name.r01\" yEnc (%d/2)",
         2,
         "[TAG]-[TAG]-[Name]-[3/9] - \"name.r01\" yEnc (1/2)"},
        {"a size before the counter and an empty name",
         {{"[5/9] - \"\" yEnc 1048576 (1/3)", 1},
          {"[5/9] - \"\" yEnc 1048576 (3/3)", 3},
          {"[5/9] - \"\" yEnc 1048576 (2/3)", 2}},
         "[5/9] - \"\" yEnc 1048576 (%d/3)",
         3,
         "[5/9] - \"\" yEnc 1048576 (1/3)"},
        {"no yEnc marker: the first slash, as ever",
         {{"pics [2/02] - beach.jpg", 2}, {"pics [01/02] - beach.jpg", 1}},
         "pics [%d/02] - beach.jpg",
         2,
         "pics [01/02] - beach.jpg"},
        {"the counter inside an encoded word counts",
         {{"=?UTF-8?B?IkrDtnJnLmJpbiIgeUVuYyAoMS8yKQ==?=", 1},
          {"\"J\xC3\xB6rg.bin\" yEnc (2/2)", 2}},
         "\"J\xC3\xB6rg.bin\" yEnc (%d/2)",
         2,
         "\"J\xC3\xB6rg.bin\" yEnc (1/2)",
         "=?UTF-8?Q?J=C3=B6rg?= <j@x>",
         "J\xC3\xB6rg <j@x>"},
        {"adjacent words join; other charsets",
         {{"=?UTF-8?Q?caf=C3=A9?= =?UTF-8?Q?_menu.pdf?= yEnc (1/2)", 1},
          {"=?ISO-8859-1?Q?caf=E9_menu.pdf?= yEnc (2/2)", 2}},
         "caf\xC3\xA9 menu.pdf yEnc (%d/2)",
         2,
         "caf\xC3\xA9 menu.pdf yEnc (1/2)"},
        {"%20 in and around words",
         {{"my%20=?UTF-8?Q?f=C3=BCr?=%20you.zip (1/1)", 1}},
         "my f\xC3\xBCr you.zip (%d/1)",
         1,
         "my f\xC3\xBCr you.zip (1/1)"},
    };
    for (const cForm& form : forms) {
        SCOPED_TRACE(form.Name);
        cPostsArray posts;
        for (const cPosted& posted : form.Posts) {
            std::string read = posted.Subject;
            ReadSubject(posted.Subject, read);
            int32_t part = 0;
            int32_t total = 0;
            std::string key;
            EXPECT_TRUE(IsSubjectBinary(read, part, total, key)) << posted.Subject;
            EXPECT_EQ(key, form.Key) << posted.Subject;
            EXPECT_EQ(part, posted.Part) << posted.Subject;
            EXPECT_EQ(total, form.Total) << posted.Subject;
            posts.push_back(
                Post(static_cast<int64_t>(posts.size()) + 1, posted.Subject, 100, form.Author));
        }
        const std::vector<cBinaryRow> rows = Assemble(posts);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].Caption, form.Caption);
        EXPECT_EQ(rows[0].Author, form.AuthorShown);
        EXPECT_EQ(rows[0].PartCount(), form.Total);
        EXPECT_EQ(rows, ReferenceAssemble(posts));
        EXPECT_EQ(AssembleThroughCache(posts), rows);
        const cFileAssemblies file = AssembleThroughFile(posts);
        EXPECT_EQ(file.Walked, rows);
        EXPECT_EQ(file.Replayed, rows);
    }
}

} // namespace

// Asked for, the files still missing a part come after the complete ones,
// in the order of the posts that started them, every announced part listed
// (0, no id and size 0 where none was seen), captioned by the lowest part
// seen; the same from the posts and from a cache. A file of which less
// than a quarter was seen (beyond 16 parts) is not listed.
TEST(BinaryAssembly, IncompleteFilesListedWithTheirGaps) {
    struct cCase {
        const char* Name;
        cPostsArray Posts;
        std::vector<cExpectedRow> Rows; // DateFromArticle: the date's post
        std::vector<size_t> Missing;    // per row
    };
    cPostsArray quarter;
    for (int i = 1; i <= 5; ++i) {
        quarter.push_back(Post(i, "q (" + std::to_string(i) + "/20)"));
    }
    cPostsArray tooFew(quarter.begin(), quarter.begin() + 4);
    const std::vector<cCase> cases = {
        {"part 4 of 5 missing",
         {Post(1, "f (1/5)"), Post(2, "f (2/5)"), Post(3, "f (3/5)"), Post(5, "f (5/5)")},
         {{"f (1/5)", {1, 2, 3, 0, 5}, 400, "a@x", 1}},
         {1}},
        {"part 1 missing: caption and date of the lowest part seen",
         {Post(3, "g (3/3)", 30, "late"), Post(4, "g (2/3)", 20, "early")},
         {{"g (2/3)", {0, 4, 3}, 50, "late", 4}},
         {1}},
        {"after the complete rows, in the order the files started",
         {Post(1, "b (2/2)"), Post(2, "c (1/2)"), Post(3, "d (1/2)"), Post(4, "d (2/2)")},
         {{"d (1/2)", {3, 4}, 200, "a@x", 3},
          {"b (2/2)", {0, 1}, 100, "a@x", 1},
          {"c (1/2)", {2, 0}, 100, "a@x", 2}},
         {0, 1, 1}},
        {"a repost of part 1 leaves a second, incomplete copy",
         {Post(1, "f (1/2)"), Post(2, "f (1/2)"), Post(3, "f (2/2)")},
         {{"f (1/2)", {1, 3}, 200, "a@x", 1}, {"f (1/2)", {2, 0}, 100, "a@x", 2}},
         {0, 1}},
        {"a quarter of 20 parts seen is listed",
         quarter,
         {{"q (1/20)",
           {1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
           500,
           "a@x",
           1}},
         {15}},
        {"less than a quarter is not", tooFew, {}, {}},
        {"a lone post announcing two billion parts is not",
         {Post(1, "spam (1/2000000000)")},
         {},
         {}},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRowRecorder sink;
        TBinaryAssembler assembler(sink, 2);
        assembler.KeepIncomplete(true);
        cPostsArray posts = c.Posts;
        ASSERT_TRUE(assembler.AssemblePosts(posts));
        ASSERT_EQ(sink.Rows.size(), c.Rows.size());
        int64_t incomplete = 0;
        for (size_t i = 0; i < sink.Rows.size(); ++i) {
            const cBinaryRow& row = sink.Rows[i];
            const cExpectedRow& want = c.Rows[i];
            EXPECT_EQ(row.Caption, want.Caption);
            EXPECT_EQ(row.Info.ArticleNumbers, want.Articles);
            EXPECT_EQ(row.Info.TotalSize, want.TotalSize);
            EXPECT_EQ(row.Author, want.Author);
            EXPECT_EQ(row.Info.DateTime, 40000.0 + want.DateFromArticle);
            EXPECT_EQ(row.Info.PartsMissing, c.Missing[i]);
            EXPECT_EQ(row.IsComplete(), c.Missing[i] == 0);
            incomplete += row.IsComplete() ? 0 : 1;
            for (size_t k = 0; k < want.Articles.size(); ++k) {
                const bool seen = want.Articles[k] != 0;
                EXPECT_EQ(row.Info.MessageIds[k].empty(), !seen) << k;
                EXPECT_EQ(row.Info.PartSizes[k] == 0, !seen) << k;
                EXPECT_EQ(row.Info.LacksPart(k + 1), !seen) << k;
            }
        }
        EXPECT_EQ(assembler.IncompleteRowsAppended(), incomplete);
        // The cache's walk gives the same rows; without asking, the
        // complete ones alone, as always.
        auto cache = THeaderCache::InMemory();
        cPostsArray sorted = c.Posts;
        std::sort(sorted.begin(), sorted.end(),
                  [](const cPost& a, const cPost& b) { return a.ArticleNo < b.ArticleNo; });
        ASSERT_TRUE(cache->Add(sorted.front().ArticleNo, sorted.back().ArticleNo, sorted));
        TRowRecorder fromCache;
        TBinaryAssembler cached(fromCache, 3);
        cached.KeepIncomplete(true);
        ASSERT_TRUE(cached.AssembleCache(*cache));
        TRowRecorder walked;
        TBinaryAssembler sortedWalk(walked);
        sortedWalk.KeepIncomplete(true);
        ASSERT_TRUE(sortedWalk.AssemblePosts(sorted));
        EXPECT_EQ(fromCache.Rows, walked.Rows);
        std::vector<cBinaryRow> complete = sink.Rows;
        std::erase_if(complete, [](const cBinaryRow& row) { return !row.IsComplete(); });
        EXPECT_EQ(Assemble(c.Posts), complete);
    }
}
