#pragma once

#include "download/cDownloadJob.h"

#include <string>
#include <string_view>
#include <vector>

// Making jobs, and what the user reads of them.

// A release's or an NZB file's name made safe as a folder name by the rule
// file names follow (Uucode.h's UUFileName), with separators replaced
// rather than cut at, so "Holiday 2026/day 1" stays recognisable:
//   "Holiday 2026/day 1" -> "Holiday 2026_day 1";   ".." -> "release";
//   "dnl12.uue" -> "_dnl12.uue";   "a\x1b[2J" -> "a_[2J".
// A name too long for the file system is cut (at a UTF-8 character's start).
std::string JobFolderName(std::string_view name);

// The NZB file's name without folder and without ".nzb" or ".nzb.gz" (any
// letter case): "/tmp/Holiday.NZB.gz" -> "Holiday".
std::string NzbJobName(std::string_view path);

// Creates the job's folder below downloadFolder (which ends in "/"): the
// safe name, or when that is taken (a file or folder of that name, even
// one another job just made) the first free "name (2)", "name (3)"...
// Returns the name created, "" with error set when none could be.
std::string MakeJobFolder(const std::string& downloadFolder, std::string_view name,
                          std::string& error);

// A job of binaries: with folder "" the files land in the download folder.
cDownloadJob MakeDownloadJob(std::string name, std::string folder,
                             const std::vector<cQueuedBinary>& binaries);
// One job of its own, without a folder, per binary: files queued one by one.
std::vector<cDownloadJob> SingleFileJobs(const std::vector<cQueuedBinary>& binaries);

// The state a job ends in once none of its files waits or downloads.
eJobState EndStateOf(const cJobSummary& summary);

// "queued", "downloading", "done", "damaged", "failed", "stopped",
// "verifying", "repairing", "unpacking".
std::string JobStateText(eJobState state);

// How a job ended, without its name and folder:
//   "done, 12 files decoded, 0 damaged or incomplete, 0 failed"
// or, once post-processed, what the coordinator said: "done: 3 files",
// "damaged: needs 12 recovery blocks, 4 posted"; while it runs
// "verifying", "repairing 42 %", "unpacking 7 %".
std::string JobOutcomeText(const cDownloadJob& job);
// How a job ended, on one line, with where its files are:
//   "holiday: done, 12 files decoded, 0 damaged or incomplete, 0 failed,
//    in /home/u/Download/holiday/"
std::string JobSummaryText(const cDownloadJob& job, const std::string& downloadFolder);
