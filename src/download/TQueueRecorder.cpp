/*
 * Ties a live download queue to its journal on disk: queue events become journal records, and kept
 * records become queue jobs again. Open has to come first, since without a journal nothing is
 * restored or written; Restore then corrects the journal, hands its jobs to the queue and
 * registers as the queue's observer. Queue and journal number their jobs separately, so
 * journalIds_ leads from a queue job to its journal job, and binaries_ from a binary's id to its
 * journal job and position. An event looks up its place there, builds records and passes them to
 * Write; one for an unmapped job or binary is dropped. The maps, the journal and the failure flag
 * are shared under mutex_, which the private helpers expect their caller to hold.
 */
#include "download/TQueueRecorder.h"

#include "download/CommittedBinaries.h"
#include "download/DownloadJob.h"
#include "download/ResumeCheck.h"
#include "download/TDownloadQueue.h"

#include <algorithm>
#include <limits>

namespace {

// Makes one entry for every part the row counts, even where the id, number or size lists are
// shorter. Missing values keep their defaults, so entry k always stands for part k + 1.
cJournalBinary JournalBinaryOf(const cQueuedBinary& row) {
    cJournalBinary binary;
    binary.Newsgroup = row.Newsgroup;
    binary.Subject = row.Subject;
    const cNodeInfo& info = row.Info;
    binary.Parts.resize(info.PartCount());
    for (std::size_t k = 0; k < binary.Parts.size(); ++k) {
        cJournalPart& part = binary.Parts[k];
        if (k < info.MessageIds.size()) {
            part.MessageId = std::string(info.MessageIds[k]);
        }
        if (k < info.ArticleNumbers.size()) {
            part.ArticleNo = info.ArticleNumbers[k];
        }
        if (k < info.PartSizes.size()) {
            part.Size = info.PartSizes[k];
        }
    }
    return binary;
}

// A binary listed from a group's overviews has its article numbers (and
// is fetched by them); one read from an NZB file has message-ids only.
cQueuedBinary RowOf(const cJournalBinary& binary) {
    cQueuedBinary row;
    row.Newsgroup = binary.Newsgroup;
    row.Subject = binary.Subject;
    cNodeInfo& info = row.Info;
    const bool byNumber = std::any_of(binary.Parts.begin(), binary.Parts.end(),
                                      [](const cJournalPart& part) { return part.ArticleNo != 0; });
    for (const cJournalPart& part : binary.Parts) {
        // One numbered part is enough to list numbers for all, with 0 for those that have none.
        // That keeps ArticleNumbers in step with MessageIds and PartSizes, which are read by the
        // same index.
        if (byNumber) {
            info.ArticleNumbers.push_back(part.ArticleNo);
        }
        info.MessageIds.push_back(part.MessageId);
        // The journal's size is wider than the row's: -5 becomes 0 and 3000000000 becomes
        // 2147483647. TotalSize adds up the limited values, so it agrees with PartSizes.
        const int64_t size = std::clamp<int64_t>(part.Size, 0, INT32_MAX);
        info.PartSizes.push_back(static_cast<int32_t>(size));
        info.TotalSize += static_cast<uint64_t>(size);
    }
    return row;
}

// Carries the whole list, since applying the record replaces what was held before; an empty list
// clears it.
QueueRecord::cJobHeldVolumes HeldRecord(const cDownloadJob& job, uint64_t journalId) {
    QueueRecord::cJobHeldVolumes record{journalId, {}};
    for (const cQueuedBinary& volume : job.Held) {
        record.Volumes.push_back(JournalBinaryOf(volume));
    }
    return record;
}

QueueRecord::cJobSources SourcesRecord(const cDownloadJob& job, uint64_t journalId) {
    QueueRecord::cJobSources record{journalId, {}};
    for (const cArticleSourceCount& source : job.Sources) {
        // A negative count becomes 0 before the cast, which would otherwise turn -1 into a huge
        // unsigned number.
        record.Sources.push_back(
            {source.Server, static_cast<uint64_t>(std::max(source.Articles, 0)), source.Fill});
    }
    return record;
}

cDownloadJob JobOf(const cJournalJob& kept) {
    cDownloadJob job;
    job.Name = kept.Name;
    job.Folder = kept.Folder;
    for (const cJournalSource& source : kept.Sources) {
        // A count from the file, kept to what the queue's count holds.
        const uint64_t articles =
            std::min<uint64_t>(source.Articles, std::numeric_limits<int>::max());
        job.Sources.push_back({source.Server, static_cast<int>(articles), source.Fill});
    }
    for (const cJournalBinary& volume : kept.Held) {
        job.Held.push_back(RowOf(volume));
    }
    job.PasswordKey = kept.PasswordKey;
    bool open = false;
    for (const cJournalBinaryState& binary : kept.Binaries) {
        open = open || binary.Finished == cJournalBinaryState::Finish::Open;
    }
    for (const cJournalBinaryState& binary : kept.Binaries) {
        cJobFile file;
        file.Binary = RowOf(binary.Binary);
        switch (binary.Finished) {
        case cJournalBinaryState::Finish::Done:
            file.State = eJobFileState::Decoded;
            break;
        case cJournalBinaryState::Finish::Damaged:
            file.State = eJobFileState::Damaged;
            break;
        case cJournalBinaryState::Finish::Open:
            // Waits again in a job still to finish; in one that ended, it
            // is a file that never came.
            file.State = open ? eJobFileState::Waiting : eJobFileState::Failed;
            break;
        }
        if (file.State == eJobFileState::Decoded || file.State == eJobFileState::Damaged) {
            // A damaged file counts in both numbers: two good files and one damaged give Decoded 3
            // and Damaged 1.
            ++job.Summary.Decoded;
            job.Summary.Damaged += file.State == eJobFileState::Damaged ? 1 : 0;
        } else if (file.State == eJobFileState::Failed) {
            ++job.Summary.Failed;
        }
        job.Files.push_back(std::move(file));
    }
    // One open binary is enough to bring the whole job back as Queued, whatever state was kept.
    // The summary counted above is dropped then, while the ended files keep their own states.
    if (open) {
        job.State = eJobState::Queued;
        job.Summary = {};
    } else {
        // A job being verified, repaired or unpacked comes back so, to be
        // post-processed again from its files; any other value (one this
        // build does not know among them) ends it as its files say.
        job.State = static_cast<eJobState>(kept.State);
        if (!job.DownloadsEnded()) {
            job.State = EndStateOf(job.Summary);
        }
    }
    return job;
}

} // namespace

bool TQueueRecorder::Open(const std::string& serverFolder, const std::string& server,
                          cOpenResult& result, TQueueJournal::cOptions options) {
    std::lock_guard lock(mutex_);
    // The folder's lock is taken before the journal is touched and stays held after a successful
    // return.
    if (!lock_.Acquire(serverFolder, server, result.Error)) {
        return false;
    }
    std::string folder = serverFolder;
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    journal_ = std::make_unique<TQueueJournal>(folder + TQueueJournal::kFileName, options);
    const TQueueJournal::cOpenResult opened = journal_->Open();
    result.Notice = opened.Notice;
    if (!opened.Ok) {
        result.Error = opened.Error;
        // Undone in reverse order: the journal object goes before the lock is given back. With
        // journal_ null again, the other methods act as if Open had not been called.
        journal_.reset();
        lock_.Release();
        return false;
    }
    return true;
}

void TQueueRecorder::Restore(TDownloadQueue& queue) {
    {
        std::lock_guard lock(mutex_);
        // Returns before the observer is set, so a queue without a journal runs unrecorded.
        if (!journal_) {
            return;
        }
        // Takes part only if SetDownloadFolder was called before Restore. These records are
        // written before the resume check below reads the journal's state.
        if (!downloadFolder_.empty()) {
            const std::vector<cJournalRecord> committed =
                CommittedBinaryRecords(journal_->State(), downloadFolder_);
            if (!committed.empty()) {
                Write(committed);
            }
        }
        // After a power cut the page cache may have lost parts the journal
        // recorded as written: those are fetched again.
        const std::vector<cJournalRecord> fetchAgain = ResumeCheckRecords(journal_->State());
        if (!fetchAgain.empty()) {
            Write(fetchAgain);
        }
        for (const std::unique_ptr<cJournalJob>& kept : journal_->State().Jobs()) {
            // The queue gives the job an id of its own; later events carry that one, so it is the
            // key to the journal's id.
            const uint64_t id = queue.AppendKeptJob(JobOf(*kept));
            journalIds_[id] = kept->Id;
            // Read back from the queue because JobOf sets no binary ids, and NoteFiles uses them
            // as its keys.
            if (const std::optional<cDownloadJob> job = queue.Job(id)) {
                NoteFiles(*job, kept->Id);
            }
        }
    }
    // Registered once the kept jobs are in and mapped: a JobAppended for one of them would write
    // it to the journal a second time under a new id.
    queue.SetObserver(this);
}

void TQueueRecorder::SetDownloadFolder(std::string folder) {
    std::lock_guard lock(mutex_);
    downloadFolder_ = std::move(folder);
}

// Stops only the queue's reports. The journal stays open and the id maps stay as they are.
void TQueueRecorder::Detach(TDownloadQueue& queue) {
    queue.SetObserver(nullptr);
}

// Builds fresh copies from the journal without touching a queue, so the jobs carry no queue ids.
// The list is empty when no journal is open.
std::vector<cDownloadJob> TQueueRecorder::KeptJobs() const {
    std::lock_guard lock(mutex_);
    std::vector<cDownloadJob> jobs;
    if (journal_) {
        for (const std::unique_ptr<cJournalJob>& kept : journal_->State().Jobs()) {
            jobs.push_back(JobOf(*kept));
        }
    }
    return jobs;
}

std::set<std::string> TQueueRecorder::KeptWorkFiles() const {
    std::lock_guard lock(mutex_);
    std::set<std::string> files;
    if (journal_) {
        // WorkFiles returns a new vector that lives until the loop ends, so its strings can be
        // moved out without changing the journal's state.
        for (std::string& file : journal_->State().WorkFiles()) {
            files.insert(std::move(file));
        }
    }
    return files;
}

bool TQueueRecorder::Paused() const {
    std::lock_guard lock(mutex_);
    return journal_ && journal_->State().Paused();
}

// Appends a record even if the queue is already in that state. False means that the journal does
// not hold the change.
bool TQueueRecorder::SetPaused(bool paused) {
    std::lock_guard lock(mutex_);
    return Write({QueueRecord::cQueuePaused{paused}});
}

// Removes every kept job from the journal. It calls Append itself instead of Write, so an earlier
// failure does not stop it, and a new one is told through message without setting failed_ or
// calling onFailure_.
bool TQueueRecorder::Clear(std::string& message) {
    std::lock_guard lock(mutex_);
    if (!journal_) {
        return false;
    }
    std::vector<cJournalRecord> records;
    std::vector<std::string> keys;
    for (const std::unique_ptr<cJournalJob>& kept : journal_->State().Jobs()) {
        records.emplace_back(QueueRecord::cJobRemoved{kept->Id});
        // Collected now because the keys leave the journal's state together with their jobs.
        if (!kept->PasswordKey.empty()) {
            keys.push_back(kept->PasswordKey);
        }
    }
    if (records.empty()) {
        return true;
    }
    if (!journal_->Append(records, message)) {
        return false;
    }
    // Runs only after the removals were appended: on failure the journal still names these keys.
    // The callback is called with mutex_ held, so it must not wait for a thread that needs this
    // recorder.
    if (onPasswordGone_) {
        for (const std::string& key : keys) {
            onPasswordGone_(key);
        }
    }
    journalIds_.clear();
    // Nothing is left to keep: the fresh file is the smallest.
    std::string compacted;
    // The outcome is not passed on, as the removals are already recorded and compacting only makes
    // the file smaller.
    journal_->Compact(compacted);
    return true;
}

// The callback hears of a failure only when it happens. One that came before it was set shows only
// in Failed, and an empty callback turns the report off.
void TQueueRecorder::SetFailureCallback(std::function<void(const std::string&)> callback) {
    std::lock_guard lock(mutex_);
    onFailure_ = std::move(callback);
}

void TQueueRecorder::SetPasswordGoneCallback(std::function<void(const std::string&)> callback) {
    std::lock_guard lock(mutex_);
    onPasswordGone_ = std::move(callback);
}

bool TQueueRecorder::Failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

// The way to the journal for every change except Clear. The first failed append sets failed_,
// after which calls return false without trying, so onFailure_ is called once and not for each
// lost event.
bool TQueueRecorder::Write(const std::vector<cJournalRecord>& records) {
    if (!journal_ || failed_) {
        return false;
    }
    std::string message;
    if (journal_->Append(records, message)) {
        return true;
    }
    failed_ = true;
    if (onFailure_) {
        onFailure_("The download queue could not be kept on disk: " + message);
    }
    return false;
}

void TQueueRecorder::NoteFiles(const cDownloadJob& job, uint64_t journalId) {
    for (std::size_t f = 0; f < job.Files.size(); ++f) {
        // The file's index serves as the journal's binary index because AddedRecords and JobOf
        // both keep the order of Files. An existing entry is overwritten, which JobFilesChanged
        // needs when positions shift.
        binaries_[job.Files[f].Binary.Id] = {journalId, static_cast<uint32_t>(f)};
    }
}

// Goes from a binary's id to its place and on to the journal's state. An entry in binaries_ can
// outlast its job, and Find then returns null. Use place only when the result is not null, and the
// pointer only until the next write.
const cJournalBinaryState* TQueueRecorder::BinaryOf(uint64_t fileId, cBinaryPlace& place) const {
    const auto found = binaries_.find(fileId);
    if (found == binaries_.end() || !journal_) {
        return nullptr;
    }
    place = found->second;
    const cJournalJob* job = journal_->State().Find(place.Job);
    if (!job || place.Binary >= job->Binaries.size()) {
        return nullptr;
    }
    return &job->Binaries[place.Binary];
}

cResumePoint TQueueRecorder::ResumePointOf(const cQueuedBinary& row) {
    std::lock_guard lock(mutex_);
    cResumePoint point;
    cBinaryPlace place;
    const cJournalBinaryState* binary = BinaryOf(row.Id, place);
    // An unknown or ended binary gets an empty resume point, so nothing of it is offered for
    // reuse.
    if (!binary || binary->Finished != cJournalBinaryState::Finish::Open) {
        return point;
    }
    point.WorkFile = binary->WorkFile;
    for (std::size_t k = 0; k < binary->Parts.size(); ++k) {
        const cJournalDonePart& part = binary->Parts[k];
        if (part.Done) {
            // Journal parts count from 0 and the resume point's from 1, so index 0 is given as
            // part 1.
            point.Done.push_back({binary->WorkFile, k + 1, part.Offset, part.Length, part.Crc});
        }
        // Tested apart from Done because a part can be in both lists: it is recorded done before
        // its part file is given up.
        const cJournalPartFile& file = binary->PartFiles[k];
        if (!file.Path.empty()) {
            point.Waiting.push_back({k + 1, file.Path, file.Length, file.Crc});
        }
    }
    return point;
}

void TQueueRecorder::WorkFileOpened(const cQueuedBinary& row, const std::string& path) {
    std::lock_guard lock(mutex_);
    cBinaryPlace place;
    const cJournalBinaryState* binary = BinaryOf(row.Id, place);
    if (!binary) {
        return;
    }
    std::vector<cJournalRecord> records;
    // Done parts have offsets into the previous work file, so they are taken back before the new
    // path is named. With parts 1 and 3 done, this writes not-done records for 0 and 2, then the
    // path. In this order, a replay that ends between them never places an old part in the new
    // file.
    for (std::size_t k = 0; k < binary->Parts.size(); ++k) {
        if (binary->Parts[k].Done) {
            records.emplace_back(
                QueueRecord::cArticleNotDone{place.Job, place.Binary, static_cast<uint32_t>(k)});
        }
    }
    records.emplace_back(QueueRecord::cBinaryWorkFile{place.Job, place.Binary, path});
    Write(records);
}

void TQueueRecorder::PartWritten(const cQueuedBinary& row, const cPartPlace& place) {
    std::lock_guard lock(mutex_);
    cBinaryPlace at;
    const cJournalBinaryState* binary = BinaryOf(row.Id, at);
    // Part counts from 1, so 0 must be refused here: subtracting 1 from it would not give a valid
    // index.
    if (!binary || place.Part < 1 || place.Part > binary->Parts.size()) {
        return;
    }
    Write({QueueRecord::cArticleDone{at.Job, at.Binary, static_cast<uint32_t>(place.Part - 1),
                                     place.Crc, place.Offset, place.Length}});
}

// True only when the record was written, so the caller can tell whether a resume will know of the
// file. An ended binary is refused because it waits for no parts.
bool TQueueRecorder::PartFileKept(const cQueuedBinary& row, const cWaitingPartFile& file) {
    std::lock_guard lock(mutex_);
    cBinaryPlace at;
    const cJournalBinaryState* binary = BinaryOf(row.Id, at);
    if (!binary || file.Part < 1 || file.Part > binary->Parts.size() ||
        binary->Finished != cJournalBinaryState::Finish::Open) {
        return false;
    }
    return Write(
        {QueueRecord::cPartFileKept{at.Job, at.Binary, static_cast<uint32_t>(file.Part - 1),
                                    file.Path, file.Length, file.Crc}});
}

// After a failed write the last work file may be one the journal missed.
bool TQueueRecorder::NamesWorkFile(const cQueuedBinary& row) {
    std::lock_guard lock(mutex_);
    cBinaryPlace place;
    const cJournalBinaryState* binary = BinaryOf(row.Id, place);
    return binary && !failed_ && !binary->WorkFile.empty();
}

// 0 stands for a job the journal does not have. No real id can clash with it, since Fits refuses
// to add a job numbered 0.
uint64_t TQueueRecorder::JournalIdOf(uint64_t jobId) const {
    const auto found = journalIds_.find(jobId);
    return found == journalIds_.end() ? 0 : found->second;
}

// Builds all the records that add a job as it stands now. The added record comes first because the
// others fit only once the job exists.
std::vector<cJournalRecord> TQueueRecorder::AddedRecords(const cDownloadJob& job,
                                                         uint64_t journalId) const {
    QueueRecord::cJobAdded added;
    added.Job = journalId;
    added.Name = job.Name;
    added.Folder = job.Folder;
    // The number itself goes to disk and JobOf casts it back, so renumbering eJobState would
    // change what existing journals mean.
    added.State = static_cast<uint8_t>(job.State);
    added.Binaries.reserve(job.Files.size());
    for (const cJobFile& file : job.Files) {
        added.Binaries.push_back(JournalBinaryOf(file.Binary));
    }
    std::vector<cJournalRecord> records;
    records.emplace_back(std::move(added));
    if (!job.PasswordKey.empty()) {
        records.emplace_back(QueueRecord::cJobPasswordKept{journalId, job.PasswordKey});
    }
    for (std::size_t f = 0; f < job.Files.size(); ++f) {
        const eJobFileState state = job.Files[f].State;
        // A file in any other state gets no record here and therefore counts as Open in the
        // journal.
        if (state == eJobFileState::Decoded || state == eJobFileState::Damaged) {
            records.emplace_back(QueueRecord::cBinaryFinished{journalId, static_cast<uint32_t>(f),
                                                              state == eJobFileState::Damaged});
        }
    }
    if (!job.Sources.empty()) {
        records.emplace_back(SourcesRecord(job, journalId));
    }
    if (!job.Held.empty()) {
        records.emplace_back(HeldRecord(job, journalId));
    }
    return records;
}

void TQueueRecorder::JobAppended(const cDownloadJob& job) {
    std::lock_guard lock(mutex_);
    if (!journal_ || failed_) {
        return;
    }
    const uint64_t journalId = journal_->State().NextJobId();
    // The ids are mapped only after the write succeeded. Otherwise the job stays unmapped, and its
    // later events are dropped instead of naming a job the journal lacks.
    if (Write(AddedRecords(job, journalId))) {
        journalIds_[job.Id] = journalId;
        NoteFiles(job, journalId);
    }
}

void TQueueRecorder::JobRemoved(uint64_t jobId) {
    std::lock_guard lock(mutex_);
    const uint64_t journalId = JournalIdOf(jobId);
    if (journalId == 0) {
        return;
    }
    const cJournalJob* kept = journal_ ? journal_->State().Find(journalId) : nullptr;
    // Copied before the write, because applying the removal destroys the job that kept points to.
    const std::string key = kept ? kept->PasswordKey : std::string();
    if (Write({QueueRecord::cJobRemoved{journalId}})) {
        journalIds_.erase(jobId);
        // The key is reported gone only once the removal is recorded; after a failed write the
        // journal still names it.
        if (!key.empty() && onPasswordGone_) {
            onPasswordGone_(key);
        }
    }
}

// The journal's binaries never change once a job is added: the job is
// added again with the files left, in the place it had.
void TQueueRecorder::JobFilesChanged(const cDownloadJob& job) {
    std::lock_guard lock(mutex_);
    const uint64_t oldId = JournalIdOf(job.Id);
    if (oldId == 0 || !journal_) {
        return;
    }
    const auto& jobs = journal_->State().Jobs();
    const auto at = std::find_if(jobs.begin(), jobs.end(),
                                 [oldId](const auto& kept) { return kept->Id == oldId; });
    // The place before removal is also the right one after it. With jobs 4, 5, 6 and a change to
    // 5, removal leaves 4, 6, adding gives 4, 6, 7, and moving 7 to index 1 gives 4, 7, 6.
    const auto index = static_cast<uint64_t>(at - jobs.begin());
    const uint64_t newId = journal_->State().NextJobId();
    std::vector<cJournalRecord> records;
    // onPasswordGone_ is not called for this removal, as the job lives on under its new id and
    // AddedRecords writes its key again.
    records.emplace_back(QueueRecord::cJobRemoved{oldId});
    for (cJournalRecord& record : AddedRecords(job, newId)) {
        records.push_back(std::move(record));
    }
    records.emplace_back(QueueRecord::cJobMoved{newId, index});
    if (Write(records)) {
        journalIds_[job.Id] = newId;
        // Gives the remaining files their new positions: if the second of three files went, the
        // third moves from binary 2 to binary 1.
        NoteFiles(job, newId);
    }
}

void TQueueRecorder::JobMoved(uint64_t jobId, uint64_t nextJobId) {
    std::lock_guard lock(mutex_);
    const uint64_t journalId = JournalIdOf(jobId);
    if (journalId == 0 || !journal_) {
        return;
    }
    const auto& jobs = journal_->State().Jobs();
    const auto indexOf = [&jobs](uint64_t id) {
        return static_cast<uint64_t>(
            std::find_if(jobs.begin(), jobs.end(),
                         [id](const auto& kept) { return kept->Id == id; }) -
            jobs.begin());
    };
    // Its place once it is taken out: just before its neighbour.
    uint64_t index = jobs.size();
    // In jobs 1, 2, 3, 4, moving 1 before 4 finds index 3 and lowers it to 2, because taking 1 out
    // shifts the rest: 2, 3, 1, 4. Moving 4 before 2 keeps index 1 and gives 1, 4, 2, 3. A
    // neighbour that is not in the journal sends the job to the end.
    if (const uint64_t next = JournalIdOf(nextJobId); next != 0) {
        index = indexOf(next);
        if (indexOf(journalId) < index) {
            --index;
        }
    }
    Write({QueueRecord::cJobMoved{journalId, index}});
}

void TQueueRecorder::JobStateChanged(uint64_t jobId, eJobState state) {
    std::lock_guard lock(mutex_);
    const uint64_t journalId = JournalIdOf(jobId);
    if (journalId != 0) {
        Write({QueueRecord::cJobStateChanged{journalId, static_cast<uint8_t>(state)}});
    }
}

// Writes the full list at each change, not the difference. Applying it replaces the earlier list,
// so only the newest of these records stays live.
void TQueueRecorder::JobSourcesChanged(const cDownloadJob& job) {
    std::lock_guard lock(mutex_);
    const uint64_t journalId = JournalIdOf(job.Id);
    if (journalId != 0) {
        Write({SourcesRecord(job, journalId)});
    }
}

void TQueueRecorder::JobHeldChanged(const cDownloadJob& job) {
    std::lock_guard lock(mutex_);
    const uint64_t journalId = JournalIdOf(job.Id);
    if (journalId != 0) {
        Write({HeldRecord(job, journalId)});
    }
}

void TQueueRecorder::FileEnded(uint64_t jobId, std::size_t fileIndex, eJobFileState outcome) {
    // A file that gave nothing stays open on disk: a resumed queue tries it
    // again.
    if (outcome != eJobFileState::Decoded && outcome != eJobFileState::Damaged) {
        return;
    }
    std::lock_guard lock(mutex_);
    const uint64_t journalId = JournalIdOf(jobId);
    if (journalId != 0) {
        // fileIndex can be used as it is because the journal lists a job's binaries in the order
        // of its Files, and JobFilesChanged adds the job anew when that list changes.
        Write({QueueRecord::cBinaryFinished{journalId, static_cast<uint32_t>(fileIndex),
                                            outcome == eJobFileState::Damaged}});
    }
}
