/*
 * Keeps an ordered list of jobs with their files and hands waiting files to a downloader from the
 * top. A file goes from waiting to downloading (TakeFirst, Start) to an end state (EndFile), and
 * its job ends with its last unfinished file. Methods that change jobs work under mutex_, tell the
 * observer while still holding it, and call Changed only after releasing it. So locks are taken in
 * one order, callbackMutex_ before mutex_, and a callback may use the queue. An observer may not:
 * mutex_ is not recursive.
 */
#include "download/TDownloadQueue.h"

#include "download/DownloadJob.h"
#include "util/CheckedArithmetic.h"

#include <algorithm>
#include <limits>

namespace {

bool IsWaiting(const cJobFile& file) {
    return file.State == eJobFileState::Waiting;
}

// A job is over once none of its files passes this test; EndSession also uses it to pick the files
// it turns into failed ones.
bool IsUnfinished(const cJobFile& file) {
    return file.State == eJobFileState::Waiting || file.State == eJobFileState::Downloading;
}

// Decoded and Failed together make up the number of files, and Damaged is a part of Decoded. Three
// decoded files, one damaged and one failed give Decoded 4, Damaged 1, Failed 1.
cJobSummary CountFiles(const cDownloadJob& job) {
    cJobSummary summary;
    for (const cJobFile& file : job.Files) {
        switch (file.State) {
        case eJobFileState::Decoded:
            ++summary.Decoded;
            break;
        case eJobFileState::Damaged:
            ++summary.Decoded;
            ++summary.Damaged;
            break;
        // This takes in files still waiting or downloading too, so callers count only when there
        // are none: EndIfFinished checks for them first, EndSession marks them failed first.
        default:
            ++summary.Failed;
            break;
        }
    }
    return summary;
}

// Server by server: one not counted yet joins at the end.
void AddSources(std::vector<cArticleSourceCount>& total,
                const std::vector<cArticleSourceCount>& more) {
    for (const cArticleSourceCount& source : more) {
        // Server and role together are the key: a server that gave articles both as a fill server
        // and otherwise keeps two counts. Adding {a 5, b 2} to {a 10}, all with the same Fill,
        // gives {a 15, b 2}.
        const auto same =
            std::find_if(total.begin(), total.end(), [&source](const cArticleSourceCount& counted) {
                return counted.Server == source.Server && counted.Fill == source.Fill;
            });
        if (same == total.end()) {
            total.push_back(source);
        } else {
            // A count kept on disk may be as large as an int holds.
            same->Articles = hz::CheckedAdd(same->Articles, source.Articles)
                                 .value_or(std::numeric_limits<int>::max());
        }
    }
}

} // namespace

uint64_t TDownloadQueue::AppendLocked(cDownloadJob job, bool keepState) {
    // Jobs and files draw from one counter, so an Id names one thing in the whole queue and Find
    // needs no hint about its kind. With nextId_ at 1, a job with two files gets 1 and its files 2
    // and 3.
    job.Id = nextId_++;
    // A new job starts with a clean slate whatever the caller left in it; a kept one goes on from
    // its recorded state.
    if (!keepState) {
        job.State = eJobState::Queued;
        job.Summary = {};
        job.Sources.clear();
    }
    for (cJobFile& file : job.Files) {
        // Each file carries its job's Id and folder, because the worker is handed the Binary alone
        // and never sees the job around it.
        file.Binary.Id = nextId_++;
        file.Binary.JobId = job.Id;
        file.Binary.Folder = job.Folder;
    }
    jobs_.push_back(std::move(job));
    if (observer_) {
        // Told after the push, so the observer sees the job with its final Ids.
        observer_->JobAppended(jobs_.back());
    }
    return jobs_.back().Id;
}

uint64_t TDownloadQueue::AppendJob(cDownloadJob job) {
    uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        id = AppendLocked(std::move(job));
    }
    // The lock's block has ended by now: Changed runs callbacks that may read the queue, which
    // would lock mutex_ a second time on this thread.
    Changed();
    return id;
}

uint64_t TDownloadQueue::AppendKeptJob(cDownloadJob job) {
    uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        id = AppendLocked(std::move(job), true);
    }
    Changed();
    return id;
}

std::vector<uint64_t> TDownloadQueue::Append(const std::vector<cQueuedBinary>& rows) {
    std::vector<uint64_t> ids;
    ids.reserve(rows.size());
    {
        std::lock_guard lock(mutex_);
        jobs_.reserve(jobs_.size() + rows.size());
        for (cDownloadJob& job : SingleFileJobs(rows)) {
            AppendLocked(std::move(job));
            // The file's Id, not the one AppendLocked returns, which is the job's. Two rows added
            // to a fresh queue become jobs 1 and 3 with files 2 and 4, and the caller gets {2, 4}.
            ids.push_back(jobs_.back().Files.front().Binary.Id);
        }
    }
    if (!ids.empty()) {
        Changed();
    }
    return ids;
}

bool TDownloadQueue::Remove(uint64_t id) {
    {
        std::lock_guard lock(mutex_);
        const std::optional<cPlace> place = Find(id);
        if (!place) {
            return false;
        }
        cDownloadJob& job = jobs_[place->Job];
        const auto jobAt = jobs_.begin() + static_cast<std::ptrdiff_t>(place->Job);
        // Find marks a job's own Id with File equal to the number of files. The job goes even
        // while one of its files is downloading; EndFile for that file then finds nothing and
        // returns nullopt.
        if (place->File == job.Files.size()) {
            if (observer_) {
                // Before the erase, since job refers into jobs_.
                observer_->JobRemoved(job.Id);
            }
            jobs_.erase(jobAt);
        } else {
            // The file being fetched is the worker's now.
            if (job.Files[place->File].State == eJobFileState::Downloading) {
                return false;
            }
            job.Files.erase(job.Files.begin() + static_cast<std::ptrdiff_t>(place->File));
            if (job.Files.empty()) {
                if (observer_) {
                    observer_->JobRemoved(job.Id);
                }
                jobs_.erase(jobAt);
            } else {
                if (observer_) {
                    observer_->JobFilesChanged(job);
                }
                // The file taken out may have been the last one unfinished. With one file decoded
                // and one waiting, removing the waiting one leaves nothing to fetch, so the job
                // must end here: no EndFile will come for it. EndIfFinished may erase the job, so
                // it is not touched afterwards.
                if (!job.Ended() && job.State == eJobState::Downloading) {
                    EndIfFinished(place->Job);
                }
            }
        }
    }
    Changed();
    return true;
}

bool TDownloadQueue::Move(uint64_t id, std::size_t index) {
    return MoveTo(id, index, true);
}

bool TDownloadQueue::MoveUp(uint64_t id) {
    std::size_t index = 0;
    {
        std::lock_guard lock(mutex_);
        index = JobIndexOf(id);
        // An unknown id comes back as jobs_.size(). The lock is let go before MoveTo, which takes
        // it itself.
        if (index == jobs_.size() || index == 0) {
            return false;
        }
    }
    return MoveTo(id, index - 1, false);
}

bool TDownloadQueue::MoveDown(uint64_t id) {
    std::size_t index = 0;
    {
        std::lock_guard lock(mutex_);
        index = JobIndexOf(id);
        // Covers both the last job and an unknown id, whose index is jobs_.size(). Written as a
        // sum, it also holds for an empty queue, where size() - 1 would wrap around.
        if (index + 1 >= jobs_.size()) {
            return false;
        }
    }
    return MoveTo(id, index + 1, false);
}

// The job's place is looked up again under the lock: another thread may
// have moved jobs since the caller looked. Without clamp, an index past the
// end (the queue shrank meanwhile) leaves the job where it is.
bool TDownloadQueue::MoveTo(uint64_t id, std::size_t index, bool clamp) {
    {
        std::lock_guard lock(mutex_);
        const std::size_t from = JobIndexOf(id);
        if (from == jobs_.size()) {
            return false;
        }
        if (index >= jobs_.size()) {
            if (!clamp) {
                return false;
            }
            // Not empty here, since the job was found, so the subtraction cannot wrap.
            index = jobs_.size() - 1;
        }
        if (from == index) {
            return true;
        }
        const auto first = jobs_.begin();
        // A rotation shifts the jobs in between by one and keeps their order. For A B C D, moving
        // 1 to 3 rotates positions 1 to 3 left by one and gives A C D B; moving 3 to 1 takes the
        // other branch and gives A D B C.
        if (from < index) {
            std::rotate(first + static_cast<std::ptrdiff_t>(from),
                        first + static_cast<std::ptrdiff_t>(from) + 1,
                        first + static_cast<std::ptrdiff_t>(index) + 1);
        } else {
            std::rotate(first + static_cast<std::ptrdiff_t>(index),
                        first + static_cast<std::ptrdiff_t>(from),
                        first + static_cast<std::ptrdiff_t>(from) + 1);
        }
        if (observer_) {
            // The place is told as the job it now stands before, 0 meaning the end; Ids start at
            // 1, so 0 names no job. The Id is read from the list because id may be that of one of
            // the job's files.
            observer_->JobMoved(jobs_[index].Id,
                                index + 1 < jobs_.size() ? jobs_[index + 1].Id : 0);
        }
    }
    Changed();
    return true;
}

bool TDownloadQueue::MoveFile(uint64_t fileId, std::size_t index) {
    {
        std::lock_guard lock(mutex_);
        const std::optional<cPlace> place = Find(fileId);
        // A job's own Id is refused here, unlike in Move, which takes either kind.
        if (!place || place->File == jobs_[place->Job].Files.size()) {
            return false;
        }
        std::vector<cJobFile>& files = jobs_[place->Job].Files;
        // Find hit a file in this job, so files has at least one entry and size() - 1 cannot wrap.
        // Of three files, an index of 9 becomes 2.
        index = std::min(index, files.size() - 1);
        if (index == place->File) {
            return true;
        }
        const auto first = files.begin();
        const auto from = static_cast<std::ptrdiff_t>(place->File);
        const auto to = static_cast<std::ptrdiff_t>(index);
        if (from < to) {
            std::rotate(first + from, first + from + 1, first + to + 1);
        } else {
            std::rotate(first + to, first + from, first + from + 1);
        }
    }
    Changed();
    return true;
}

std::optional<std::size_t> TDownloadQueue::IndexOf(uint64_t id) const {
    std::lock_guard lock(mutex_);
    const std::optional<cPlace> place = Find(id);
    if (!place) {
        return std::nullopt;
    }
    // The two kinds of answer count different things: a job's place in the queue, or a file's
    // place within its job.
    return place->File == jobs_[place->Job].Files.size() ? place->Job : place->File;
}

std::size_t TDownloadQueue::SiblingCount(uint64_t id) const {
    std::lock_guard lock(mutex_);
    const std::optional<cPlace> place = Find(id);
    // An Id that names nothing also gets the number of jobs, so the result does not tell whether
    // id exists.
    if (!place || place->File == jobs_[place->Job].Files.size()) {
        return jobs_.size();
    }
    return jobs_[place->Job].Files.size();
}

std::optional<cQueuedBinary> TDownloadQueue::PeekFirst() const {
    std::lock_guard lock(mutex_);
    for (const cDownloadJob& job : jobs_) {
        // Only file states decide, not the job's: a job with a file under way still offers its
        // next waiting one before any later job does.
        const auto file = std::find_if(job.Files.begin(), job.Files.end(), IsWaiting);
        if (file != job.Files.end()) {
            return file->Binary;
        }
    }
    return std::nullopt;
}

std::optional<cQueuedBinary> TDownloadQueue::TakeFirst() {
    std::optional<cQueuedBinary> first;
    {
        std::lock_guard lock(mutex_);
        for (const cDownloadJob& job : jobs_) {
            const auto file = std::find_if(job.Files.begin(), job.Files.end(), IsWaiting);
            if (file != job.Files.end()) {
                // Copied out, as the row must outlive the lock.
                first = file->Binary;
                break;
            }
        }
        if (!first) {
            return std::nullopt;
        }
        // Finding and starting share one lock; between two locks another taker could pick the same
        // file. The file was just seen waiting, so the start succeeds.
        StartLocked(first->Id);
    }
    Changed();
    return first;
}

bool TDownloadQueue::Start(uint64_t fileId) {
    {
        std::lock_guard lock(mutex_);
        if (!StartLocked(fileId)) {
            return false;
        }
    }
    Changed();
    return true;
}

bool TDownloadQueue::StartLocked(uint64_t fileId) {
    const std::optional<cPlace> place = Find(fileId);
    if (!place || place->File == jobs_[place->Job].Files.size()) {
        return false;
    }
    cDownloadJob& job = jobs_[place->Job];
    cJobFile& file = job.Files[place->File];
    // Makes a second start of the same file fail rather than hand it out twice.
    if (file.State != eJobFileState::Waiting) {
        return false;
    }
    file.State = eJobFileState::Downloading;
    // Compared before the state is set below, so the observer hears of the job's first started
    // file and not of each one after it.
    if (job.State != eJobState::Downloading && observer_) {
        observer_->JobStateChanged(job.Id, eJobState::Downloading);
    }
    job.State = eJobState::Downloading;
    return true;
}

std::optional<cDownloadJob>
TDownloadQueue::EndFile(uint64_t fileId, eJobFileState outcome, const std::string& path,
                        const std::vector<cArticleSourceCount>& sources) {
    std::optional<cDownloadJob> ended;
    {
        std::lock_guard lock(mutex_);
        const std::optional<cPlace> place = Find(fileId);
        if (!place || place->File == jobs_[place->Job].Files.size()) {
            return std::nullopt;
        }
        cJobFile& file = jobs_[place->Job].Files[place->File];
        // An end counts once and only for a started file. A second call, or one for a file that
        // RequeueStarted put back to waiting, changes nothing.
        if (file.State != eJobFileState::Downloading) {
            return std::nullopt;
        }
        file.State = outcome;
        file.Path = path;
        AddSources(jobs_[place->Job].Sources, sources);
        if (observer_) {
            // Must come before EndIfFinished, which may erase the job and leave place pointing at
            // another one. It also lets the observer hear of the file's end before the job's.
            observer_->FileEnded(jobs_[place->Job].Id, place->File, outcome);
            // Only a job with a folder shows them.
            if (!sources.empty() && jobs_[place->Job].HasFolder()) {
                observer_->JobSourcesChanged(jobs_[place->Job]);
            }
        }
        ended = EndIfFinished(place->Job);
    }
    Changed();
    return ended;
}

// An empty result has two meanings: files are still unfinished, or the job had no folder and is
// gone. Callers must not use index or references into jobs_ afterwards, since the erase shifts the
// later jobs.
std::optional<cDownloadJob> TDownloadQueue::EndIfFinished(std::size_t index) {
    cDownloadJob& job = jobs_[index];
    if (std::any_of(job.Files.begin(), job.Files.end(), IsUnfinished)) {
        return std::nullopt;
    }
    job.Summary = CountFiles(job);
    job.State = EndStateOf(job.Summary);
    // Before the erase, because NoteEnded reads the job at index.
    NoteEnded(index);
    if (!job.HasFolder()) {
        jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(index));
        return std::nullopt;
    }
    // A copy: the job itself stays listed until TakeEnded or Remove takes it.
    return job;
}

std::vector<cDownloadJob> TDownloadQueue::EndSession(bool stopped) {
    std::vector<cDownloadJob> ended;
    {
        std::lock_guard lock(mutex_);
        // A file queued by itself that never started stays listed as it
        // was, so the window shows what is left.
        const auto untouchedSingle = [](const cDownloadJob& job) {
            return !job.HasFolder() && job.State == eJobState::Queued;
        };
        for (std::size_t j = 0; j < jobs_.size(); ++j) {
            cDownloadJob& job = jobs_[j];
            // Jobs whose downloads ended earlier keep their summary and state and are not returned
            // a second time.
            if (job.DownloadsEnded() || untouchedSingle(job)) {
                continue;
            }
            // Files that never came are not told to the observer as ended:
            // kept on disk, they are fetched when the queue resumes.
            for (cJobFile& file : job.Files) {
                if (IsUnfinished(file)) {
                    file.State = eJobFileState::Failed;
                }
            }
            job.Summary = CountFiles(job);
            // A stop overrides what the files say, but the summary still counts them: three
            // decoded and two never fetched give Decoded 3, Failed 2 and the state Stopped.
            job.State = stopped ? eJobState::Stopped : EndStateOf(job.Summary);
            // A file queued by itself that a stop cut short leaves the list
            // but stays kept on disk, to be fetched when the queue resumes.
            if (job.HasFolder() || !stopped) {
                NoteEnded(j);
            }
            if (job.HasFolder()) {
                ended.push_back(job);
            }
        }
        // Done after the loop, so the index given to NoteEnded stays right while jobs are walked.
        std::erase_if(jobs_, [&untouchedSingle](const cDownloadJob& job) {
            return !job.HasFolder() && !untouchedSingle(job);
        });
    }
    Changed();
    return ended;
}

void TDownloadQueue::RequeueStarted() {
    {
        std::lock_guard lock(mutex_);
        for (cDownloadJob& job : jobs_) {
            // An ended job is passed over so that its state and summary stay as they were set.
            if (job.Ended()) {
                continue;
            }
            for (cJobFile& file : job.Files) {
                if (file.State == eJobFileState::Downloading) {
                    file.State = eJobFileState::Waiting;
                }
            }
            // Tested after the files were put back. Downloading and Waiting become two waiting
            // files and the job is queued again; Decoded and Downloading become Decoded and
            // Waiting, and the job keeps its state, as part of it is done.
            if (std::all_of(job.Files.begin(), job.Files.end(), IsWaiting)) {
                job.State = eJobState::Queued;
            }
        }
    }
    Changed();
}

std::optional<cDownloadJob> TDownloadQueue::TakeEnded(uint64_t jobId) {
    std::optional<cDownloadJob> taken;
    {
        std::lock_guard lock(mutex_);
        const std::size_t index = JobIndexOf(jobId);
        // JobIndexOf also answers for a file's Id with the job around it; comparing the Id accepts
        // only the job's own.
        if (index == jobs_.size() || jobs_[index].Id != jobId || !jobs_[index].Ended()) {
            return std::nullopt;
        }
        taken = std::move(jobs_[index]);
        jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(index));
        if (observer_) {
            // Uses the parameter, since the job has been moved out and erased by now.
            observer_->JobRemoved(jobId);
        }
    }
    Changed();
    return taken;
}

std::vector<cDownloadJob> TDownloadQueue::TakeQueuedJobs() {
    std::vector<cDownloadJob> taken;
    {
        std::lock_guard lock(mutex_);
        // Both tests count: a job marked Queued is left in place if any of its files has started
        // or ended.
        const auto untouched = [](const cDownloadJob& job) {
            return job.State == eJobState::Queued &&
                   std::all_of(job.Files.begin(), job.Files.end(), IsWaiting);
        };
        for (const cDownloadJob& job : jobs_) {
            if (untouched(job)) {
                taken.push_back(job);
            }
        }
        for (const cDownloadJob& job : taken) {
            if (observer_) {
                // The observer is told from the copies, one call for each job, under the same lock
                // that removes them, so no other thread sees the list in between.
                observer_->JobRemoved(job.Id);
            }
        }
        std::erase_if(jobs_, untouched);
    }
    if (!taken.empty()) {
        Changed();
    }
    return taken;
}

// A copy taken at one moment: files that are downloading or ended are left out, and the list may
// be out of date as soon as the lock is released.
std::vector<cQueuedBinary> TDownloadQueue::Snapshot() const {
    std::lock_guard lock(mutex_);
    std::vector<cQueuedBinary> rows;
    for (const cDownloadJob& job : jobs_) {
        for (const cJobFile& file : job.Files) {
            if (IsWaiting(file)) {
                rows.push_back(file.Binary);
            }
        }
    }
    return rows;
}

std::size_t TDownloadQueue::Count() const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const cDownloadJob& job : jobs_) {
        count +=
            static_cast<std::size_t>(std::count_if(job.Files.begin(), job.Files.end(), IsWaiting));
    }
    return count;
}

std::vector<cDownloadJob> TDownloadQueue::Jobs() const {
    std::lock_guard lock(mutex_);
    // Copied under the lock, so the caller can walk the jobs while other threads change the queue.
    return jobs_;
}

std::optional<cDownloadJob> TDownloadQueue::Job(uint64_t jobId) const {
    std::lock_guard lock(mutex_);
    const std::size_t index = JobIndexOf(jobId);
    if (index == jobs_.size() || jobs_[index].Id != jobId) {
        return std::nullopt;
    }
    return jobs_[index];
}

void TDownloadQueue::SetChangeCallback(std::function<void()> callback) {
    // The null owner is a slot like the others: setting it replaces only the callback set without
    // an owner.
    SetChangeCallback(std::move(callback), nullptr);
}

void TDownloadQueue::SetChangeCallback(std::function<void()> callback, const void* owner) {
    // Changed holds this mutex while callbacks run, so a call from another thread waits here for
    // them to return. A caller holding something a callback waits for would therefore deadlock.
    std::lock_guard lock(callbackMutex_);
    // The owner's old entry goes first, which keeps at most one for each owner; an empty callback
    // stops there and so just clears it.
    std::erase_if(onChange_, [owner](const auto& entry) { return entry.first == owner; });
    if (callback) {
        onChange_.emplace_back(owner, std::move(callback));
    }
}

void TDownloadQueue::ClearChangeCallback(const void* owner) {
    SetChangeCallback({}, owner);
}

void TDownloadQueue::SetObserver(IQueueObserver* observer) {
    // Observer calls are made under mutex_, so once this returns no call to the previous observer
    // is still running on another thread.
    std::lock_guard lock(mutex_);
    observer_ = observer;
}

// The caller sets the job's end state first, since it is read here, and erases a job without a
// folder itself afterwards. The observer hears the end state before the removal.
void TDownloadQueue::NoteEnded(std::size_t index) {
    if (!observer_) {
        return;
    }
    const cDownloadJob& job = jobs_[index];
    observer_->JobStateChanged(job.Id, job.State);
    if (!job.HasFolder()) {
        observer_->JobRemoved(job.Id);
    }
}

void TDownloadQueue::Changed() {
    // Recursive: a callback that changes the queue itself calls back in.
    std::lock_guard lock(callbackMutex_);
    // A copy: a callback may set or clear callbacks.
    const auto callbacks = onChange_;
    for (const auto& [owner, callback] : callbacks) {
        callback();
    }
}

// Walks the queue from the top, each job before its files. For a job with Id 4 and files 5 and 6,
// Find(4) gives File 2, the number of files, and Find(6) gives File 1. The place holds only while
// the lock is kept and the lists are unchanged.
std::optional<TDownloadQueue::cPlace> TDownloadQueue::Find(uint64_t id) const {
    for (std::size_t j = 0; j < jobs_.size(); ++j) {
        const cDownloadJob& job = jobs_[j];
        if (job.Id == id) {
            return cPlace{j, job.Files.size()};
        }
        for (std::size_t f = 0; f < job.Files.size(); ++f) {
            if (job.Files[f].Binary.Id == id) {
                return cPlace{j, f};
            }
        }
    }
    return std::nullopt;
}

// A file's Id yields the job that holds it. Move, MoveUp and MoveDown rely on that; methods meant
// for a job's Id alone compare it again.
std::size_t TDownloadQueue::JobIndexOf(uint64_t id) const {
    const std::optional<cPlace> place = Find(id);
    return place ? place->Job : jobs_.size();
}

bool TDownloadQueue::SetJobState(uint64_t jobId, eJobState state, int progress,
                                 const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        const std::size_t index = JobIndexOf(jobId);
        if (index == jobs_.size() || jobs_[index].Id != jobId) {
            return false;
        }
        cDownloadJob& job = jobs_[index];
        // Each post-processing stage is kept on disk as it begins (not its
        // percentages): a job cut off in it is post-processed again. How
        // it ends is not: it then leaves the queue (TakeEnded), or, stopped
        // by a program closing, stays to be post-processed at the next start.
        const bool stageBegins =
            job.State != state && (state == eJobState::Verifying || state == eJobState::Repairing ||
                                   state == eJobState::Unpacking);
        job.State = state;
        job.Progress = progress;
        job.StateText = text;
        if (observer_ && stageBegins) {
            observer_->JobStateChanged(job.Id, state);
        }
    }
    Changed();
    return true;
}

bool TDownloadQueue::SetHeld(uint64_t jobId, std::vector<cQueuedBinary> held) {
    {
        std::lock_guard lock(mutex_);
        const std::size_t index = JobIndexOf(jobId);
        if (index == jobs_.size() || jobs_[index].Id != jobId) {
            return false;
        }
        cDownloadJob& job = jobs_[index];
        // Replaces the whole list rather than adding to it, and before the observer is called,
        // which is handed the job with the new list in it.
        job.Held = std::move(held);
        if (observer_) {
            observer_->JobHeldChanged(job);
        }
    }
    Changed();
    return true;
}
