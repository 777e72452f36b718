#include "download/ArticleSourcesText.h"
#include "download/DownloadJob.h"
#include "download/TDownloadQueue.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

cQueuedBinary Row(const std::string& subject) {
    cQueuedBinary row;
    row.Newsgroup = "alt.binaries.test";
    row.Subject = subject;
    row.Id = 999; // replaced by the queue
    return row;
}

// With one-letter subjects the whole order reads as one string, such as "acd".
std::string Subjects(const TDownloadQueue& queue) {
    std::string text;
    for (const cQueuedBinary& row : queue.Snapshot()) {
        text += row.Subject;
    }
    return text;
}

} // namespace

// Each step on a queue of "abcd", by the row it names, and the order after it.
TEST(DownloadQueue, EditsRowsByTheirIds) {
    struct cCase {
        const char* what;
        // Gets the ids in the order appended, so ids[2] is the row "c". The position given to Move
        // is the one the row has afterwards: "a" moved to 3 gives "bcda". A position past the end,
        // such as 99, means the last place.
        std::function<bool(TDownloadQueue&, const std::vector<uint64_t>&)> step;
        bool changes;
        const char* after;
    } cases[] = {
        {"remove middle", [](auto& q, auto& ids) { return q.Remove(ids[1]); }, true, "acd"},
        {"remove absent", [](auto& q, auto&) { return q.Remove(12345); }, false, "abcd"},
        {"move to front", [](auto& q, auto& ids) { return q.Move(ids[2], 0); }, true, "cabd"},
        {"move to back", [](auto& q, auto& ids) { return q.Move(ids[0], 3); }, true, "bcda"},
        {"move past end", [](auto& q, auto& ids) { return q.Move(ids[1], 99); }, true, "acdb"},
        {"move absent", [](auto& q, auto&) { return q.Move(12345, 0); }, false, "abcd"},
        {"up", [](auto& q, auto& ids) { return q.MoveUp(ids[2]); }, true, "acbd"},
        {"up at top", [](auto& q, auto& ids) { return q.MoveUp(ids[0]); }, false, "abcd"},
        {"down", [](auto& q, auto& ids) { return q.MoveDown(ids[1]); }, true, "acbd"},
        {"down at bottom", [](auto& q, auto& ids) { return q.MoveDown(ids[3]); }, false, "abcd"},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.what);
        TDownloadQueue queue;
        const std::vector<uint64_t> ids = queue.Append({Row("a"), Row("b"), Row("c"), Row("d")});
        ASSERT_EQ(ids.size(), 4u);
        EXPECT_EQ(std::set<uint64_t>(ids.begin(), ids.end()).size(), 4u);
        int changes = 0;
        // Set only after Append, so that the count covers the step alone.
        queue.SetChangeCallback([&changes] { ++changes; });
        EXPECT_EQ(c.step(queue, ids), c.changes);
        EXPECT_EQ(Subjects(queue), c.after);
        // A step that changes nothing must not call back either.
        EXPECT_EQ(changes, c.changes ? 1 : 0);
    }
}

TEST(DownloadQueue, TakesFromTheTopAndGivesNewIdsOnly) {
    TDownloadQueue queue;
    EXPECT_FALSE(queue.PeekFirst());
    EXPECT_FALSE(queue.TakeFirst());
    const std::vector<uint64_t> first = queue.Append({Row("a"), Row("b")});
    ASSERT_EQ(queue.PeekFirst()->Id, first[0]);
    EXPECT_EQ(queue.Count(), 2u);
    EXPECT_EQ(queue.TakeFirst()->Subject, "a");
    EXPECT_EQ(queue.TakeFirst()->Subject, "b");
    EXPECT_EQ(queue.Count(), 0u);
    // Ids are never reused, so a stale Id cannot name a newer row.
    const std::vector<uint64_t> second = queue.Append({Row("c")});
    // Holds although the queue was empty in between: numbering does not start again.
    EXPECT_GT(second[0], first[1]);
    EXPECT_FALSE(queue.Remove(first[0]));
    EXPECT_EQ(queue.Count(), 1u);
}

// The callback may read the queue, and clearing it waits for a call in
// progress: after that, no call comes.
TEST(DownloadQueue, CallbackReadsTheQueueAndEndsWhenCleared) {
    TDownloadQueue queue;
    std::vector<std::size_t> counts;
    // Count is called on the queue from inside its own callback, so this would hang if the queue
    // called back while holding a plain mutex that Count needs.
    queue.SetChangeCallback([&] { counts.push_back(queue.Count()); });
    queue.Append({Row("a"), Row("b")});
    queue.TakeFirst();
    // One call for each change, not for each row: the first comes when both rows are in, the
    // second after the take.
    EXPECT_EQ(counts, (std::vector<std::size_t>{2, 1}));
    queue.SetChangeCallback(nullptr);
    queue.TakeFirst();
    EXPECT_EQ(counts.size(), 2u);
}

// Appenders, movers, a deleter and two takers at once: every row appended
// is taken exactly once or deleted, and ids stay unique.
TEST(DownloadQueue, SeveralThreadsAtOnce) {
    constexpr int kAppenders = 3;
    constexpr int kRowsEach = 2000;
    TDownloadQueue queue;
    std::atomic<int> changes{0};
    queue.SetChangeCallback([&changes] { ++changes; });
    std::atomic<bool> appending{true};
    // Whichever appender brings this to zero is the last, so appending turns false only after the
    // final Append has returned.
    std::atomic<int> appendersLeft{kAppenders};

    std::vector<std::thread> threads;
    for (int t = 0; t < kAppenders; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRowsEach; i += 4) {
                std::vector<cQueuedBinary> rows;
                for (int k = i; k < i + 4; ++k) {
                    rows.push_back(Row(std::to_string(t) + ":" + std::to_string(k)));
                }
                queue.Append(rows);
            }
            if (--appendersLeft == 0) {
                appending = false;
            }
        });
    }
    threads.emplace_back([&] {
        while (appending) {
            // The snapshot may be out of date at once. Moving a row that has been taken meanwhile
            // just returns false, which is ignored here.
            const std::vector<cQueuedBinary> rows = queue.Snapshot();
            if (rows.size() > 2) {
                queue.Move(rows.back().Id, 0);
                queue.MoveDown(rows[1].Id);
                queue.MoveUp(rows[rows.size() / 2].Id);
            }
        }
    });
    std::atomic<int> removed{0};
    std::vector<uint64_t> removedIds;
    threads.emplace_back([&] {
        while (appending) {
            // A taker may get the row between the peek and the removal. Only a successful Remove
            // is recorded, or the row would be counted twice.
            if (const auto first = queue.PeekFirst(); first && queue.Remove(first->Id)) {
                removedIds.push_back(first->Id);
                ++removed;
            }
            std::this_thread::yield();
        }
    });
    // Sized before the threads start, so the references to its elements stay valid, and each taker
    // fills its own vector without a lock.
    std::vector<std::vector<cQueuedBinary>> taken(2);
    for (auto& mine : taken) {
        threads.emplace_back([&] {
            // The order of the two tests matters. Once appending reads false no more rows can
            // come, so an empty queue is then final; asked the other way round, a last batch could
            // slip in between and be left behind.
            while (appending || queue.Count() > 0) {
                if (auto row = queue.TakeFirst()) {
                    mine.push_back(std::move(*row));
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    // Starts from the deleted ids, so the inserts below also fail for a row both deleted and
    // taken.
    std::set<uint64_t> ids(removedIds.begin(), removedIds.end());
    std::set<std::string> subjects;
    for (const auto& mine : taken) {
        for (const cQueuedBinary& row : mine) {
            EXPECT_TRUE(ids.insert(row.Id).second) << row.Id;
            EXPECT_TRUE(subjects.insert(row.Subject).second) << row.Subject;
        }
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kAppenders * kRowsEach));
    // Subjects are known only for the rows taken, so the deleted ones are added as a number.
    EXPECT_EQ(subjects.size() + static_cast<std::size_t>(removed.load()), ids.size());
    EXPECT_EQ(queue.Count(), 0u);
    // 6000 rows in batches of 4 make 1500 appends, and each row leaves by one take or removal, so
    // at least 7500 calls. The number of successful moves varies, hence no exact count.
    EXPECT_GE(changes.load(), kAppenders * kRowsEach / 4 + kAppenders * kRowsEach);
}

// A job's files are taken in order behind the jobs before it; the job is
// downloading from its first file's start and ends by its files: done,
// damaged when a file came out damaged or gave none, failed when none
// came. It stays listed once ended; a file queued by itself goes.
TEST(DownloadQueue, JobsEndByTheirFiles) {
    TDownloadQueue queue;
    queue.Append({Row("a")});
    const uint64_t job = queue.AppendJob(MakeDownloadJob("rel", "rel", {Row("b"), Row("c")}));
    const uint64_t failing = queue.AppendJob(MakeDownloadJob("bad", "bad", {Row("d")}));
    EXPECT_EQ(Subjects(queue), "abcd");
    EXPECT_EQ(queue.Count(), 4u);

    const cQueuedBinary a = *queue.TakeFirst();
    EXPECT_EQ(a.Folder, "");
    EXPECT_FALSE(queue.EndFile(a.Id, eJobFileState::Decoded, "/d/a").has_value());
    EXPECT_EQ(queue.Jobs().size(), 2u); // the single file's job went

    const cQueuedBinary b = *queue.PeekFirst();
    EXPECT_EQ(b.JobId, job);
    EXPECT_EQ(b.Folder, "rel");
    EXPECT_TRUE(queue.Start(b.Id));
    EXPECT_FALSE(queue.Start(b.Id));
    EXPECT_FALSE(queue.Remove(b.Id)); // being fetched
    EXPECT_EQ(queue.Job(job)->State, eJobState::Downloading);
    EXPECT_FALSE(queue.EndFile(b.Id, eJobFileState::Decoded, "/d/rel/b").has_value());
    const cQueuedBinary c = *queue.TakeFirst();
    const std::optional<cDownloadJob> ended =
        queue.EndFile(c.Id, eJobFileState::Damaged, "/d/rel/c");
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->State, eJobState::Damaged);
    EXPECT_EQ(ended->Summary.Decoded, 2);
    EXPECT_EQ(ended->Summary.Damaged, 1);

    const cQueuedBinary d = *queue.TakeFirst();
    EXPECT_EQ(queue.EndFile(d.Id, eJobFileState::Failed, "")->State, eJobState::Failed);
    EXPECT_EQ(queue.Jobs().size(), 2u);
    EXPECT_TRUE(queue.Remove(failing));
    EXPECT_EQ(queue.Jobs().size(), 1u);
}

// What each server gave a job's files is summed server by server as they
// end, a fill server joining the first time it gave any; the job's text
// says nothing until a fill server gave some, and names them once more
// than one did.
TEST(DownloadQueue, JobsSumWhatEachServerGave) {
    TDownloadQueue queue;
    const uint64_t job =
        queue.AppendJob(MakeDownloadJob("rel", "rel", {Row("a"), Row("b"), Row("c")}));
    const std::vector<cArticleSourceCount> given[] = {
        {{"main", 40, false}},
        {{"main", 26, false}, {"block", 10, true}},
        {{"main", 0, false}, {"other", 4, true}, {"block", 2, true}},
    };
    std::vector<std::string> texts;
    for (const std::vector<cArticleSourceCount>& sources : given) {
        const cQueuedBinary file = *queue.TakeFirst();
        queue.EndFile(file.Id, eJobFileState::Decoded, "/d/rel/" + file.Subject, sources);
        texts.push_back(FillSourcesText(queue.Job(job)->Sources));
    }
    EXPECT_EQ(queue.Job(job)->Sources,
              (std::vector<cArticleSourceCount>{
                  {"main", 66, false}, {"block", 12, true}, {"other", 4, true}}));
    EXPECT_EQ(texts, (std::vector<std::string>{"", "from fill: 10 articles",
                                               "from fill: 16 articles (block: 12, other: 4)"}));
    EXPECT_EQ(FillSourcesText({{"main", 3, false}, {"block", 1, true}}), "from fill: 1 article");
}

// The worker's end: a stop leaves every unfinished job stopped, any other
// end counts what never came as failed; jobs not begun are handed on.
TEST(DownloadQueue, SessionEndSettlesUnfinishedJobs) {
    for (const bool stopped : {true, false}) {
        TDownloadQueue queue;
        queue.AppendJob(MakeDownloadJob("one", "one", {Row("a"), Row("b")}));
        queue.AppendJob(MakeDownloadJob("two", "two", {Row("c")}));
        queue.Append({Row("d")});
        const cQueuedBinary a = *queue.TakeFirst();
        queue.EndFile(a.Id, eJobFileState::Decoded, "/d/one/a");
        queue.TakeFirst(); // b, in progress when the run ends
        const std::vector<cDownloadJob> waiting = queue.TakeQueuedJobs();
        ASSERT_EQ(waiting.size(), 2u);
        EXPECT_EQ(waiting[0].Name, "two");
        EXPECT_EQ(waiting[1].Name, "d");
        const std::vector<cDownloadJob> ended = queue.EndSession(stopped);
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0].State, stopped ? eJobState::Stopped : eJobState::Damaged);
        EXPECT_EQ(ended[0].Summary.Decoded, 1);
        EXPECT_EQ(ended[0].Summary.Failed, 1);
    }
}

// A file moves among its job's files and the worker takes them in the new
// order; a job's Id moves its job, a file's its file; an index past the
// end is the last place.
TEST(DownloadQueue, FilesMoveWithinTheirJob) {
    TDownloadQueue queue;
    const uint64_t first =
        queue.AppendJob(MakeDownloadJob("one", "one", {Row("a"), Row("b"), Row("c")}));
    const uint64_t second = queue.AppendJob(MakeDownloadJob("two", "two", {Row("d")}));
    const std::vector<cQueuedBinary> rows = queue.Snapshot();
    EXPECT_TRUE(queue.MoveFile(rows[2].Id, 0));
    EXPECT_EQ(Subjects(queue), "cabd");
    EXPECT_EQ(queue.IndexOf(rows[2].Id), 0u);
    EXPECT_TRUE(queue.MoveFile(rows[2].Id, 99));
    EXPECT_EQ(Subjects(queue), "abcd");
    EXPECT_FALSE(queue.MoveFile(first, 0)); // a job is no file
    EXPECT_FALSE(queue.MoveFile(12345, 0));
    EXPECT_EQ(queue.SiblingCount(rows[0].Id), 3u);
    EXPECT_EQ(queue.SiblingCount(second), 2u);
    EXPECT_TRUE(queue.Move(second, 0));
    EXPECT_EQ(queue.IndexOf(second), 0u);
    EXPECT_EQ(Subjects(queue), "dabc");
    EXPECT_EQ(queue.TakeFirst()->Subject, "d");
}

// A pause hands the started files back: they wait again, a job none of
// whose files ended is queued again, one with an ended file keeps
// downloading; only an ended job can be taken out for the history.
TEST(DownloadQueue, PausedQueueRequeuesStartedFiles) {
    TDownloadQueue queue;
    const uint64_t one = queue.AppendJob(MakeDownloadJob("one", "one", {Row("a"), Row("b")}));
    const uint64_t two = queue.AppendJob(MakeDownloadJob("two", "two", {Row("c"), Row("d")}));
    const uint64_t done = queue.AppendJob(MakeDownloadJob("done", "done", {Row("e")}));
    const cQueuedBinary e = queue.Snapshot()[4];
    ASSERT_TRUE(queue.Start(e.Id));
    ASSERT_TRUE(queue.EndFile(e.Id, eJobFileState::Decoded, "/d/done/e").has_value());
    const cQueuedBinary a = *queue.TakeFirst();
    queue.EndFile(a.Id, eJobFileState::Decoded, "/d/one/a");
    queue.TakeFirst(); // b
    const cQueuedBinary c = queue.Snapshot()[0];
    ASSERT_TRUE(queue.Start(c.Id));
    EXPECT_EQ(Subjects(queue), "d");

    queue.RequeueStarted();
    EXPECT_EQ(Subjects(queue), "bcd");
    EXPECT_EQ(queue.Job(one)->State, eJobState::Downloading);
    EXPECT_EQ(queue.Job(two)->State, eJobState::Queued);
    EXPECT_EQ(queue.Job(done)->State, eJobState::Done);

    EXPECT_FALSE(queue.TakeEnded(one).has_value()); // not ended
    EXPECT_EQ(queue.TakeEnded(done)->Name, "done");
    EXPECT_FALSE(queue.TakeEnded(done).has_value());
    EXPECT_EQ(queue.Jobs().size(), 2u);
}

// Folder names: the file names' rule, with separators replaced; a name
// taken (by a folder or a file) gets the first free number.
TEST(DownloadQueue, JobFoldersAreSafeAndFree) {
    const struct {
        std::string name;
        std::string folder;
    } cases[] = {
        {"holiday", "holiday"},
        {"Holiday 2026/day 1", "Holiday 2026_day 1"},
        {"a\\b:c", "a_b_c"},
        {"..", "release"},
        {".", "release"},
        {"", "release"},
        {"  spaced  ", "spaced"},
        {".hidden", "_.hidden"},
        {"dnl12.uue", "_dnl12.uue"},
        {"bell\x07"
         "name",
         "bell_name"},
        {std::string(300, 'x'), std::string(200, 'x')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JobFolderName(c.name), c.folder) << c.name;
    }
    EXPECT_EQ(NzbJobName("/x/Holiday.NZB"), "Holiday");
    EXPECT_EQ(NzbJobName("a.b.nzb.gz"), "a.b");
    EXPECT_EQ(NzbJobName(".nzb"), ".nzb");

    TempFolder folder;
    const std::string root = folder.Path();
    TempFolder::WriteFile(root + "taken (2)", "a file");
    std::string error;
    EXPECT_EQ(MakeJobFolder(root, "taken", error), "taken");
    EXPECT_EQ(MakeJobFolder(root, "taken", error), "taken (3)");
    EXPECT_EQ(MakeJobFolder(root + "missing/", "x", error), "");
    EXPECT_NE(error.find("Unable to create the folder"), std::string::npos) << error;
}
