/*
 * Tests the journal that keeps the download queue across runs. Records are appended to a file and
 * applied to a state in memory, and a later open replays the file into an equal state. Most tests
 * follow that path: they open a journal at the fixture's path, append changes, then open the file
 * again through a second journal and compare the two states as text. Others damage or replace the
 * file between two opens, or limit its size during an append, and check what is kept and what the
 * notice or message says. An append that fails must leave both the state and the file's length as
 * they were.
 */
#include "download/TQueueJournal.h"
#include "support/TempFolder.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace QueueRecord;

namespace {

// Builds a job whose every value follows from the arguments, so that a test can name what it
// expects after a replay: part 2 of binary 0 is always "<part2.0@hz>". The held-volume records
// borrow the binaries of a Job(0, ...), whose id is never recorded.
cJobAdded Job(uint64_t id, int binaries, int parts) {
    cJobAdded job{id, "job " + std::to_string(id), "/downloads/job" + std::to_string(id), 1, {}};
    for (int b = 0; b < binaries; ++b) {
        cJournalBinary binary{"alt.binaries.test", "file" + std::to_string(b) + ".bin", {}};
        for (int p = 0; p < parts; ++p) {
            binary.Parts.push_back(
                {"<part" + std::to_string(p) + "." + std::to_string(b) + "@hz>", 1000 + p, 700000});
        }
        job.Binaries.push_back(binary);
    }
    return job;
}

// The state as the records that make it, so two states compare whole.
std::string Dump(const TQueueJournalState& state) {
    std::string out;
    // ForEachRecord gives the records in the state's own order, so two equal dumps also mean the
    // same job order.
    state.ForEachRecord([&](const cJournalRecord& record) { out += EncodeRecord(record) + "|"; });
    return out;
}

// Appends the records one at a time, not as a batch, so each must fit the state left by those
// before it. A failed ASSERT leaves only this helper: the calling test goes on.
void AppendAll(TQueueJournal& journal, const std::vector<cJournalRecord>& records) {
    for (const cJournalRecord& record : records) {
        std::string message;
        ASSERT_TRUE(journal.Append(record, message)) << message;
        ASSERT_EQ(message, "");
    }
}

// The order matters, as a job must be added before a record can name it. Played through, the list
// leaves job 2 ahead of job 1 and the queue paused. Job 1 has parts 0 and 2 of its first binary
// done and part 1 open. Job 3 comes and goes, so that its id is used up though no job holds it.
std::vector<cJournalRecord> SomeChanges() {
    return {Job(1, 2, 3),
            Job(2, 1, 2),
            cBinaryWorkFile{1, 0, "/downloads/.hz-work-1"},
            cArticleDone{1, 0, 0, 0xdeadbeef, 0, 500},
            cArticleDone{1, 0, 2, 0x12345678, 1000, 400},
            cBinaryFinished{2, 0, true},
            cJobSources{2, {{"main", 9, false}}},
            cJobSources{2, {{"main", 12, false}, {"block", 3, true}}},
            cJobHeldVolumes{1, Job(0, 2, 2).Binaries},
            cJobHeldVolumes{1, {Job(0, 2, 2).Binaries[1]}}, // a repair fetched the first
            cJobStateChanged{2, 3},
            cJobMoved{2, 0},
            Job(3, 1, 1),
            cJobHeldVolumes{3, Job(0, 1, 1).Binaries},
            cJobRemoved{3},
            cQueuePaused{true}};
}

class QueueJournal : public ::testing::Test {
  protected:
    TempFolder folder_;
    // Must stay below folder_: members are initialised in the order they are declared, and this
    // one is made from the folder.
    std::string path_ = folder_ / "queue.journal";

    // Opens the journal and expects that to succeed, but leaves the notice to the caller, since a
    // successful open may still report dropped or set-aside content.
    TQueueJournal::cOpenResult Reopen(TQueueJournal& journal) {
        TQueueJournal::cOpenResult result = journal.Open();
        EXPECT_TRUE(result.Ok) << result.Error;
        return result;
    }
};

TEST_F(QueueJournal, ReplayGivesTheQueueAsItWasLeft) {
    std::string before;
    {
        // This journal is gone before the next one opens, so what the second knows can only come
        // from the file.
        TQueueJournal journal(path_);
        EXPECT_EQ(Reopen(journal).Notice, "");
        AppendAll(journal, SomeChanges());
        before = Dump(journal.State());
    }
    TQueueJournal journal(path_);
    EXPECT_EQ(Reopen(journal).Notice, "");
    EXPECT_EQ(Dump(journal.State()), before);
    const TQueueJournalState& state = journal.State();
    ASSERT_EQ(state.Jobs().size(), 2u);
    EXPECT_EQ(state.Jobs()[0]->Id, 2u); // moved to the top
    EXPECT_EQ(state.Jobs()[0]->State, 3);
    EXPECT_EQ(state.Jobs()[0]->Binaries[0].Finished, cJournalBinaryState::Finish::Damaged);
    const std::vector<cJournalSource>& sources = state.Jobs()[0]->Sources; // the last recorded
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[1].Server, "block");
    EXPECT_EQ(sources[1].Articles, 3u);
    EXPECT_TRUE(sources[1].Fill);
    const cJournalBinaryState& binary = state.Jobs()[1]->Binaries[0];
    EXPECT_EQ(binary.WorkFile, "/downloads/.hz-work-1");
    // Only job 1 recorded a work file; job 2's binary ended without one and adds nothing to the
    // list.
    EXPECT_EQ(state.WorkFiles(), std::vector<std::string>{"/downloads/.hz-work-1"});
    EXPECT_TRUE(binary.Parts[0].Done);
    // Part 1 was never recorded done, so the gap between parts 0 and 2 must survive the replay.
    EXPECT_FALSE(binary.Parts[1].Done);
    EXPECT_EQ(binary.Parts[2].Crc, 0x12345678u);
    EXPECT_EQ(binary.Parts[2].Offset, 1000);
    EXPECT_EQ(binary.Binary.Parts[2].MessageId, "<part2.0@hz>");
    const std::vector<cJournalBinary>& held = state.Jobs()[1]->Held; // the last recorded
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].Subject, "file1.bin");
    EXPECT_EQ(held[0].Parts[1].MessageId, "<part1.1@hz>");
    EXPECT_TRUE(state.Jobs()[0]->Held.empty());
    EXPECT_TRUE(state.Paused());
    // Job 3 was removed, yet its id still counts: the next one is 4, not 3.
    EXPECT_EQ(state.NextJobId(), 4u);
}

TEST_F(QueueJournal, ARecordThatDoesNotFitIsRefusedAndNotWritten) {
    TQueueJournal journal(path_);
    Reopen(journal);
    AppendAll(journal, {Job(1, 1, 2)});
    const uint64_t bytes = journal.FileBytes();
    // Job 1 has one binary of two parts, so the only valid indexes are binary 0 and parts 0 and 1.
    // In turn the records name an unknown job, binary 1, part 2, an offset of -1, a job id already
    // in use, the removal of an unknown job, a part file for part 2, and a part file of length -1.
    for (const cJournalRecord& record : std::vector<cJournalRecord>{
             cArticleDone{9, 0, 0, 0, 0, 1}, cArticleDone{1, 1, 0, 0, 0, 1},
             cArticleDone{1, 0, 2, 0, 0, 1}, cArticleDone{1, 0, 0, 0, -1, 1}, Job(1, 1, 1),
             cJobRemoved{2}, cPartFileKept{1, 0, 2, "/dl/dnl1.uue", 1, 0},
             cPartFileKept{1, 0, 0, "/dl/dnl1.uue", -1, 0}}) {
        std::string message;
        EXPECT_FALSE(journal.Append(record, message));
        EXPECT_NE(message, "");
    }
    EXPECT_EQ(journal.FileBytes(), bytes);
    // The journal's own count could stay right while stray bytes reached the disk, so the real
    // file size is checked as well.
    EXPECT_EQ(std::filesystem::file_size(path_), bytes);
}

// A batch names the jobs it adds itself, and is kept whole or not at all.
TEST_F(QueueJournal, ABatchIsKeptWholeOrNotAtAll) {
    TQueueJournal journal(path_);
    Reopen(journal);
    AppendAll(journal, {Job(1, 1, 2)});
    const std::string before = Dump(journal.State());
    const uint64_t bytes = journal.FileBytes();
    std::string message;
    // The first two records fit, but the third names part 1 of a job that has only part 0. The
    // added job must go with it, though nothing was wrong with its own record.
    EXPECT_FALSE(
        journal.Append(std::vector<cJournalRecord>{Job(2, 1, 1), cArticleDone{2, 0, 0, 7, 0, 9},
                                                   cArticleDone{2, 0, 1, 7, 0, 9}},
                       message));
    EXPECT_NE(message, "");
    EXPECT_EQ(Dump(journal.State()), before);
    EXPECT_EQ(journal.FileBytes(), bytes);

    // Job 2 exists only inside this batch, so each record has to be checked against the state that
    // the records before it would give.
    ASSERT_TRUE(journal.Append(
        std::vector<cJournalRecord>{Job(2, 1, 1), cArticleDone{2, 0, 0, 7, 0, 9}, cJobMoved{2, 0}},
        message))
        << message;
    const std::string after = Dump(journal.State());
    TQueueJournal reopened(path_);
    Reopen(reopened);
    EXPECT_EQ(Dump(reopened.State()), after);
    EXPECT_EQ(reopened.State().Jobs().front()->Id, 2u);
}

// A body waiting in a part file is kept across a replay and a compaction
// until the file is given up or its binary ends.
TEST_F(QueueJournal, PartFilesAreKeptUntilTheirPartNoLongerWaits) {
    {
        TQueueJournal journal(path_);
        Reopen(journal);
        // Four part files are recorded and one outlives the list. A record with an empty path
        // gives a file up, as for parts 1 and 2 of binary 0. The end of binary 1 drops its file
        // without such a record. Marking part 3 not done leaves its file in place.
        AppendAll(journal, {Job(1, 2, 4), cPartFileKept{1, 0, 1, "/dl/dnl1.uue", 300, 0xabc},
                            cPartFileKept{1, 0, 2, "/dl/dnl2.uue", 200, 0xdef},
                            cPartFileKept{1, 0, 3, "/dl/dnl3.uue", 100, 0x123},
                            cPartFileKept{1, 1, 0, "/dl/dnl4.uue", 100, 0x456},
                            cArticleDone{1, 0, 1, 7, 0, 90},  // fed from its file,
                            cPartFileKept{1, 0, 1, {}, 0, 0}, // which goes after
                            cPartFileKept{1, 0, 2, {}, 0, 0}, // given up
                            cBinaryFinished{1, 1, false},     // its binary ended
                            cArticleNotDone{1, 0, 3}});       // the body still waits
    }
    TQueueJournal journal(path_);
    Reopen(journal);
    // Run on the replayed state and again on the compacted one, as both must forget the same three
    // files and keep the fourth.
    const auto check = [](const TQueueJournalState& state) {
        const cJournalBinaryState& binary = state.Jobs()[0]->Binaries[0];
        for (std::size_t p : {0, 1, 2}) {
            EXPECT_EQ(binary.PartFiles[p].Path, "") << p;
        }
        EXPECT_EQ(binary.PartFiles[3].Path, "/dl/dnl3.uue");
        EXPECT_EQ(binary.PartFiles[3].Length, 100);
        EXPECT_EQ(binary.PartFiles[3].Crc, 0x123u);
        EXPECT_EQ(state.Jobs()[0]->Binaries[1].PartFiles[0].Path, "");
        // Part files count among the work files, so one that still waits is listed here and those
        // given up are not.
        EXPECT_EQ(state.WorkFiles(), std::vector<std::string>{"/dl/dnl3.uue"});
    };
    check(journal.State());
    const std::string before = Dump(journal.State());
    std::string message;
    ASSERT_TRUE(journal.Compact(message)) << message;
    EXPECT_EQ(journal.Records(), journal.State().LiveRecords());
    TQueueJournal compacted(path_);
    Reopen(compacted);
    EXPECT_EQ(Dump(compacted.State()), before);
    check(compacted.State());
}

// The kinds a journal holds keep their bytes: one written before a new
// kind was added reads as it did.
TEST(QueueJournalRecords, KindsKeepTheirNumbers) {
    // The first byte is the kind, followed by the fields in order. The signed offset and length
    // are stored as twice their value when not negative, so 5 becomes 0x0a and 6 becomes 0x0c,
    // while the unsigned CRC 4 stays 0x04.
    EXPECT_EQ(EncodeRecord(cArticleDone{1, 2, 3, 4, 5, 6}),
              std::string("\x02\x01\x02\x03\x04\x0a\x0c"));
    EXPECT_EQ(EncodeRecord(cQueuePaused{true}), std::string("\x09\x01"));
    // The path is stored as its length, 2, and then its bytes. The literal is split around "ab"
    // because those letters are hex digits and would be read into the escape before them. The
    // explicit length of 9 is needed since the text holds a zero byte, at which the string would
    // otherwise end.
    EXPECT_EQ(EncodeRecord(cPartFileKept{1, 0, 2, "ab", 3, 4}), std::string("\x0d\x01\x00\x02\x02"
                                                                            "ab"
                                                                            "\x06\x04",
                                                                            9));
}

// Every proper prefix of a record's bytes, and its bytes with one more,
// are refused: a record is read only when it fills its payload exactly.
TEST(QueueJournalRecords, OnlyWholeRecordsDecode) {
    for (const cJournalRecord& record : SomeChanges()) {
        const std::string bytes = EncodeRecord(record);
        const std::optional<cJournalRecord> back = DecodeRecord(bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(EncodeRecord(*back), bytes);
        // Starts at length 0, so an empty payload is refused too.
        for (size_t length = 0; length < bytes.size(); ++length) {
            EXPECT_FALSE(DecodeRecord(bytes.substr(0, length))) << length;
        }
        EXPECT_FALSE(DecodeRecord(bytes + '\0'));
    }
    EXPECT_FALSE(DecodeRecord(std::string(1, '\x7f')));
    // A part count far beyond the bytes that follow: no allocation for it.
    EXPECT_FALSE(DecodeRecord(std::string("\x01\x01\x00\x00\x01\xff\xff\xff\xff\x0f", 10)));
}

// One way to damage a file of three records, with what the next open must keep and report.
struct cDamage {
    const char* Name;
    // The file's bytes and where its records start -> the damaged bytes.
    std::function<std::string(const std::string&, const std::vector<size_t>&)> Damage;
    // Also the number of jobs left, as each record in this test adds one job.
    size_t RecordsKept;
    // A part of the expected notice, which is searched for and not compared whole.
    const char* Says;
};

// Three jobs, one record each; records[i] is where record i starts.
TEST_F(QueueJournal, DamageKeepsEveryRecordBeforeItAndSaysWhatWasDropped) {
    // A record starts with a four-byte length, low byte first, and a four-byte checksum; the
    // payload follows. The damage functions aim at these places. In the stray record the length is
    // 2, "abcd" stands as the checksum and "XY" is the payload. In the garbage case "xyzz" is read
    // as a length of over two billion.
    const std::vector<cDamage> cases = {
        {"torn last record", [](const std::string& f, auto&) { return f.substr(0, f.size() - 3); },
         2, "its last record is cut short"},
        {"torn record header",
         [](const std::string& f, const std::vector<size_t>& at) { return f.substr(0, at[2] + 5); },
         2, "its last record is cut short"},
        {"checksum fails in the middle",
         [](std::string f, const std::vector<size_t>& at) {
             // Offset 12 lies behind the eight header bytes, in the payload, so the length still
             // holds and only the checksum can tell. One record is kept although the third is
             // intact: replay stops at the first bad one.
             f[at[1] + 12] ^= 0x20;
             return f;
         },
         1, "a record whose checksum fails"},
        {"impossible length",
         [](std::string f, const std::vector<size_t>& at) {
             // The highest byte of the length, which makes it more than two billion.
             f[at[1] + 3] = '\x7f';
             return f;
         },
         1, "a record of an impossible length"},
        {"length past the end",
         [](std::string f, const std::vector<size_t>& at) {
             // The second byte of the length adds 16384. That is more than the file holds but not
             // an impossible size, so it is reported as a record cut short.
             f[at[2] + 1] = '\x40';
             return f;
         },
         2, "its last record is cut short"},
        {"garbage after the last record",
         [](const std::string& f, auto&) { return f + "xyzzy1234"; }, 3,
         "a record of an impossible length"},
        {"a stray record after the last one",
         [](const std::string& f, auto&) { return f + std::string("\x02\0\0\0abcdXY", 10); }, 3,
         "a record whose checksum fails"},
    };
    for (const cDamage& damage : cases) {
        SCOPED_TRACE(damage.Name);
        std::filesystem::remove(path_);
        std::vector<size_t> at;
        {
            TQueueJournal journal(path_);
            Reopen(journal);
            for (uint64_t id = 1; id <= 3; ++id) {
                // Taken before the append, the file's length is the offset at which the next
                // record will start. The first is 12, right after the file header.
                at.push_back(journal.FileBytes());
                AppendAll(journal, {Job(id, 1, 2)});
            }
        }
        const std::string damaged = damage.Damage(TempFolder::ReadFile(path_), at);
        TempFolder::WriteFile(path_, damaged);
        {
            TQueueJournal journal(path_);
            const TQueueJournal::cOpenResult opened = Reopen(journal);
            EXPECT_NE(opened.Notice.find(damage.Says), std::string::npos) << opened.Notice;
            // FileBytes already counts only the good records here, so the difference is the
            // dropped tail. It has to be read before the append below makes the file grow again.
            EXPECT_NE(opened.Notice.find(std::to_string(damaged.size() - journal.FileBytes()) +
                                         " bytes were dropped"),
                      std::string::npos)
                << opened.Notice;
            ASSERT_EQ(journal.State().Jobs().size(), damage.RecordsKept);
            // Appended behind the good records, the next one is read back.
            AppendAll(journal, {Job(7, 1, 1)});
        }
        TQueueJournal journal(path_);
        // The first open cut the damaged tail off the file, so the second finds nothing to report
        // and reads job 7 directly behind the kept records.
        EXPECT_EQ(Reopen(journal).Notice, ""); // said once
        ASSERT_EQ(journal.State().Jobs().size(), damage.RecordsKept + 1);
        EXPECT_EQ(journal.State().Jobs().back()->Id, 7u);
    }
}

TEST_F(QueueJournal, AJournalOfAnotherVersionOrKindIsSetAsideNotDeleted) {
    // The right magic followed by version 0x63, low byte first, which is the 99 in the expected
    // notice.
    const std::string other =
        std::string(TQueueJournal::kMagic, 8) + std::string("\x63\0\0\0rest", 8);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {other, "is of another version (99)"},
        {"[Queue]\nJob=1\n", "is not a download queue of this program"},
        {"HX", "is not a download queue of this program"},
    };
    for (const auto& [content, says] : cases) {
        SCOPED_TRACE(says);
        // Clears the file set aside by the case before. If it stayed, the next one would get a
        // numbered name and the check for the plain name would read old content.
        std::filesystem::remove_all(folder_.Path());
        std::filesystem::create_directory(folder_.Path());
        TempFolder::WriteFile(path_, content);
        {
            TQueueJournal journal(path_);
            const TQueueJournal::cOpenResult opened = Reopen(journal);
            EXPECT_NE(opened.Notice.find(says), std::string::npos) << opened.Notice;
            EXPECT_NE(opened.Notice.find(path_ + ".set-aside"), std::string::npos);
            EXPECT_EQ(TempFolder::ReadFile(path_ + ".set-aside"), content);
            EXPECT_TRUE(journal.State().Jobs().empty());
            AppendAll(journal, {Job(1, 1, 1)});
        }
        TQueueJournal journal(path_);
        EXPECT_EQ(Reopen(journal).Notice, "");
        EXPECT_EQ(journal.State().Jobs().size(), 1u);
    }
    // A second one set aside does not replace the first.
    TempFolder::WriteFile(path_, other);
    TQueueJournal journal(path_);
    EXPECT_NE(Reopen(journal).Notice.find(".set-aside-2"), std::string::npos);
    EXPECT_EQ(TempFolder::ReadFile(path_ + ".set-aside"), "HX");
}

// No file, an empty one, or one whose header a crash cut short at its
// creation: an empty queue, without a word.
TEST_F(QueueJournal, AMissingOrEmptyJournalIsAnEmptyQueue) {
    // A whole header is twelve bytes: the eight of the magic and version 1, low byte first.
    const std::string header = std::string(TQueueJournal::kMagic, 8) + std::string("\1\0\0\0", 4);
    for (const std::optional<std::string>& content :
         std::vector<std::optional<std::string>>{std::nullopt, "", header.substr(0, 5), header}) {
        std::filesystem::remove(path_);
        if (content) {
            TempFolder::WriteFile(path_, *content);
        }
        TQueueJournal journal(path_);
        const TQueueJournal::cOpenResult opened = Reopen(journal);
        EXPECT_EQ(opened.Notice, "");
        EXPECT_TRUE(journal.State().Jobs().empty());
        // Opening completes the file, so all four cases end with the same twelve bytes on disk.
        EXPECT_EQ(TempFolder::ReadFile(path_), header);
    }
}

TEST_F(QueueJournal, CompactionKeepsTheStateAndDropsDeadRecords) {
    TQueueJournal::cOptions options;
    options.CompactAtBytes = 4096;
    std::string before;
    uint64_t largest = 0;
    {
        TQueueJournal journal(path_, options);
        Reopen(journal);
        AppendAll(journal, SomeChanges());
        // The same part over and over, and states back and forth: dead.
        for (int i = 0; i < 800; ++i) {
            // Each record replaces the one before it for the same part, so only the last, with CRC
            // 799, is still live. At 17 bytes or more apiece the 800 records would take over
            // 13,600 bytes if none were dropped.
            AppendAll(journal, {cArticleDone{1, 1, 1, static_cast<uint32_t>(i), 2000, 300}});
            if (i % 100 == 0) {
                AppendAll(journal, {cJobStateChanged{1, static_cast<uint8_t>(i % 4)},
                                    cQueuePaused{i % 200 == 0}});
            }
            // Measured after each round, as the final size alone would not show how far the file
            // grew between compactions.
            largest = std::max(largest, journal.FileBytes());
        }
        EXPECT_LT(largest, 2 * options.CompactAtBytes);
        // 832 records were appended in all: 16 by SomeChanges, 800 for the part and 16 for state
        // and pause.
        EXPECT_LT(journal.Records(), 400u);
        before = Dump(journal.State());
        // Job 1 is at index 1 because SomeChanges moved job 2 to the top.
        EXPECT_EQ(journal.State().Jobs()[1]->Binaries[1].Parts[1].Crc, 799u);
    }
    // No file with the ".new" suffix may stay behind once the compactions are done.
    EXPECT_FALSE(std::filesystem::exists(path_ + ".new"));
    TQueueJournal journal(path_, options);
    EXPECT_EQ(Reopen(journal).Notice, "");
    EXPECT_EQ(Dump(journal.State()), before);
    // Compacted by hand, only the live records are left.
    std::string message;
    ASSERT_TRUE(journal.Compact(message)) << message;
    EXPECT_EQ(journal.Records(), journal.State().LiveRecords());
    EXPECT_EQ(std::filesystem::file_size(path_), journal.FileBytes());
    TQueueJournal again(path_, options);
    Reopen(again);
    EXPECT_EQ(Dump(again.State()), before);
}

// A full disk (here: the file-size limit, which fails a write the same
// way, part written then an error) refuses the record and keeps the file
// and the state as they were.
TEST_F(QueueJournal, AFullDiskRefusesTheRecordAndLosesNothing) {
    TQueueJournal journal(path_);
    Reopen(journal);
    AppendAll(journal, {Job(1, 2, 2)});
    const std::string before = Dump(journal.State());
    const uint64_t bytes = journal.FileBytes();

    struct sigaction ignore {
    }, old{};
    // Going over the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
    // the write returns an error instead, as on a full disk.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Leaves room for 20 more bytes: too few for the job or the batch, enough for the 10 of the
    // pause record. Only the soft limit is lowered, so it can be raised again afterwards.
    small.rlim_cur = bytes + 20;
    setrlimit(RLIMIT_FSIZE, &small);
    std::string message;
    // The results are kept in variables and checked after the limit is lifted, since it holds for
    // the whole process and would also hit test output written to a file.
    const bool written = journal.Append(Job(2, 3, 10), message);
    const bool batch =
        journal.Append(std::vector<cJournalRecord>{Job(3, 1, 1), Job(4, 2, 5)}, message);
    // This fits only if the two failed appends left no bytes behind, as even one partly written
    // record would have used up the room.
    const bool paused = journal.Append(cQueuePaused{true}, message); // fits: 10 bytes
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_FALSE(written);
    EXPECT_FALSE(batch);
    EXPECT_TRUE(paused);
    EXPECT_EQ(std::filesystem::file_size(path_), journal.FileBytes());
    EXPECT_EQ(journal.State().Jobs().size(), 1u);
    // The refused job 2 never entered the state, so its id is still free and the journal takes new
    // records as before.
    AppendAll(journal, {Job(2, 1, 1)});
    TQueueJournal reopened(path_);
    EXPECT_EQ(Reopen(reopened).Notice, "");
    ASSERT_EQ(reopened.State().Jobs().size(), 2u);
    EXPECT_TRUE(reopened.State().Paused());
    EXPECT_NE(before, Dump(reopened.State()));
}

TEST_F(QueueJournal, AFullDiskReportsTheError) {
    TQueueJournal journal(path_);
    Reopen(journal);
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // The limit is the file's present length, so not a single byte of the record can be written
    // and the system's error must reach the message.
    small.rlim_cur = journal.FileBytes();
    setrlimit(RLIMIT_FSIZE, &small);
    std::string message;
    const bool written = journal.Append(Job(1, 1, 1), message);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_FALSE(written);
    EXPECT_EQ(message, "Could not write to " + path_ + ": File too large");
    EXPECT_TRUE(journal.State().Jobs().empty());
}

} // namespace
