/*
 * Holds a download queue in memory as its journal records describe it, and can turn that state
 * back into a list of records. A record enters through Apply: Fits checks the job, binary and part
 * it names, then the Change overload for its type alters the state and can follow lookups without
 * testing them. jobs_ owns the jobs and gives their order, while byId_ holds plain pointers to the
 * same objects, so adding or removing a job must touch both. The Change overloads also keep the
 * live counts equal to the number of records ForEachRecord emits, so a newly stored field has to
 * be handled in both places.
 */
#include "download/TQueueJournalState.h"

#include <algorithm>

using namespace QueueRecord;

namespace {

template <class... Ts> struct cOverloaded : Ts... { using Ts::operator()...; };
// Spelled out for compilers without aggregate deduction (clang before 17).
template <class... Ts> cOverloaded(Ts...) -> cOverloaded<Ts...>;

} // namespace

cJournalJob* TQueueJournalState::FindMutable(uint64_t job) const {
    const auto found = byId_.find(job);
    return found == byId_.end() ? nullptr : found->second;
}

const cJournalJob* TQueueJournalState::Find(uint64_t job) const {
    return FindMutable(job);
}

// The pointer stays good until the job is removed: Binaries never grows after the job was added,
// and moving a job moves only its unique_ptr.
cJournalBinaryState* TQueueJournalState::BinaryOf(uint64_t job, uint32_t binary) const {
    cJournalJob* found = FindMutable(job);
    return found == nullptr || binary >= found->Binaries.size() ? nullptr
                                                                : &found->Binaries[binary];
}

cJournalDonePart* TQueueJournalState::PartOf(uint64_t job, uint32_t binary, uint32_t part) const {
    cJournalBinaryState* found = BinaryOf(job, binary);
    return found == nullptr || part >= found->Parts.size() ? nullptr : &found->Parts[part];
}

bool TQueueJournalState::Fits(const cJournalRecord& record) const {
    // Each record type needs its own lambda here and its own Change overload, or the visit does
    // not compile. The conditions are what the Change overloads rely on when they dereference a
    // lookup.
    return std::visit(
        cOverloaded{
            [&](const cJobAdded& r) { return r.Job != 0 && FindMutable(r.Job) == nullptr; },
            [&](const cArticleDone& r) {
                return PartOf(r.Job, r.Binary, r.Part) != nullptr && r.Offset >= 0 && r.Length >= 0;
            },
            [&](const cArticleNotDone& r) { return PartOf(r.Job, r.Binary, r.Part) != nullptr; },
            [&](const cBinaryWorkFile& r) { return BinaryOf(r.Job, r.Binary) != nullptr; },
            [&](const cBinaryFinished& r) { return BinaryOf(r.Job, r.Binary) != nullptr; },
            [&](const cJobStateChanged& r) { return FindMutable(r.Job) != nullptr; },
            [&](const cJobRemoved& r) { return FindMutable(r.Job) != nullptr; },
            [&](const cJobMoved& r) { return FindMutable(r.Job) != nullptr; },
            [&](const cQueuePaused&) { return true; },
            [&](const cJobSources& r) { return FindMutable(r.Job) != nullptr; },
            [&](const cJobHeldVolumes& r) { return FindMutable(r.Job) != nullptr; },
            [&](const cJobPasswordKept& r) { return FindMutable(r.Job) != nullptr; },
            [&](const cPartFileKept& r) {
                return PartOf(r.Job, r.Binary, r.Part) != nullptr && r.Length >= 0;
            },
        },
        record);
}

bool TQueueJournalState::Apply(const cJournalRecord& record) {
    if (!Fits(record)) {
        return false;
    }
    std::visit([&](const auto& r) { Change(r); }, record);
    return true;
}

// Changes the job's count and the queue's total by the same amount, so that removing the job can
// later subtract its whole count at once.
void TQueueJournalState::Live(cJournalJob& job, int64_t change) {
    job.LiveRecords = static_cast<uint64_t>(static_cast<int64_t>(job.LiveRecords) + change);
    liveRecords_ = static_cast<uint64_t>(static_cast<int64_t>(liveRecords_) + change);
}

void TQueueJournalState::Change(const cJobAdded& r) {
    auto job = std::make_unique<cJournalJob>();
    job->Id = r.Job;
    job->Name = r.Name;
    job->Folder = r.Folder;
    job->State = r.State;
    job->Binaries.reserve(r.Binaries.size());
    for (const cJournalBinary& binary : r.Binaries) {
        cJournalBinaryState state;
        state.Binary = binary;
        // Both lists get one entry per part and keep that size, which is why PartOf's check
        // against Parts also covers an index into PartFiles.
        state.Parts.resize(binary.Parts.size());
        state.PartFiles.resize(binary.Parts.size());
        job->Binaries.push_back(std::move(state));
    }
    byId_[r.Job] = job.get();
    // Removing a job never lowers this, so an id is not handed out again: with 5 as the next id,
    // adding job 7 makes it 8, and it stays 8 after job 7 goes.
    nextJobId_ = std::max(nextJobId_, r.Job + 1);
    liveRecords_ += job->LiveRecords;
    jobs_.push_back(std::move(job));
}

void TQueueJournalState::Change(const cArticleDone& r) {
    cJournalDonePart& part = *PartOf(r.Job, r.Binary, r.Part);
    // A part recorded done twice still needs one record, so only the first counts; the later
    // values replace the earlier ones.
    if (!part.Done) {
        Live(*FindMutable(r.Job), 1);
    }
    part = {true, r.Crc, r.Offset, r.Length};
}

void TQueueJournalState::DropPartFile(cJournalJob& job, cJournalPartFile& file) {
    if (!file.Path.empty()) {
        Live(job, -1);
    }
    file = {};
}

void TQueueJournalState::Change(const cPartFileKept& r) {
    cJournalJob& job = *FindMutable(r.Job);
    cJournalPartFile& file = BinaryOf(r.Job, r.Binary)->PartFiles[r.Part];
    // The old file is dropped first, so replacing one path with another changes the count by -1
    // and +1, and an empty path just gives the file up.
    DropPartFile(job, file);
    if (!r.Path.empty()) {
        Live(job, 1);
        file = {r.Path, r.Length, r.Crc};
    }
}

void TQueueJournalState::Change(const cArticleNotDone& r) {
    cJournalDonePart& part = *PartOf(r.Job, r.Binary, r.Part);
    if (part.Done) {
        Live(*FindMutable(r.Job), -1);
    }
    part = {};
}

void TQueueJournalState::Change(const cBinaryWorkFile& r) {
    cJournalBinaryState& binary = *BinaryOf(r.Job, r.Binary);
    // The count changes only when the path goes from empty to set or back. Going from "a" to "b"
    // compares false with false and leaves it alone.
    if (binary.WorkFile.empty() != r.Path.empty()) {
        Live(*FindMutable(r.Job), r.Path.empty() ? -1 : 1);
    }
    binary.WorkFile = r.Path;
}

void TQueueJournalState::Change(const cBinaryFinished& r) {
    cJournalBinaryState& binary = *BinaryOf(r.Job, r.Binary);
    cJournalJob& job = *FindMutable(r.Job);
    // Only the step out of Open adds a record; a second ending overwrites Done or Damaged without
    // being counted.
    if (binary.Finished == cJournalBinaryState::Finish::Open) {
        Live(job, 1);
    }
    // A binary that ended waits for no part any more.
    for (cJournalPartFile& file : binary.PartFiles) {
        DropPartFile(job, file);
    }
    binary.Finished =
        r.Damaged ? cJournalBinaryState::Finish::Damaged : cJournalBinaryState::Finish::Done;
}

void TQueueJournalState::Change(const cJobStateChanged& r) {
    FindMutable(r.Job)->State = r.State;
}

void TQueueJournalState::Change(const cJobRemoved& r) {
    const auto at =
        std::find_if(jobs_.begin(), jobs_.end(), [&](const auto& job) { return job->Id == r.Job; });
    // The count is read through the iterator before the erase destroys the job. Fits has made sure
    // that the search finds it.
    liveRecords_ -= (*at)->LiveRecords;
    byId_.erase(r.Job);
    jobs_.erase(at);
}

void TQueueJournalState::Change(const cJobMoved& r) {
    const auto at =
        std::find_if(jobs_.begin(), jobs_.end(), [&](const auto& job) { return job->Id == r.Job; });
    std::unique_ptr<cJournalJob> job = std::move(*at);
    jobs_.erase(at);
    // The index counts the places left once the job is out: with A, B, C, moving A to 1 gives B,
    // A, C. An index past the end puts the job last.
    const auto index = static_cast<std::ptrdiff_t>(std::min<uint64_t>(r.Index, jobs_.size()));
    jobs_.insert(jobs_.begin() + index, std::move(job));
}

void TQueueJournalState::Change(const cQueuePaused& r) {
    if (paused_ != r.Paused) {
        // The -1 wraps when converted to unsigned, and the addition wraps back, so the total goes
        // down by exactly one.
        liveRecords_ += r.Paused ? 1 : -1;
    }
    paused_ = r.Paused;
}

void TQueueJournalState::Change(const cJobSources& r) {
    cJournalJob& job = *FindMutable(r.Job);
    if (job.Sources.empty() != r.Sources.empty()) {
        Live(job, r.Sources.empty() ? -1 : 1);
    }
    job.Sources = r.Sources;
}

void TQueueJournalState::Change(const cJobPasswordKept& r) {
    cJournalJob& job = *FindMutable(r.Job);
    if (job.PasswordKey.empty() != r.Key.empty()) {
        Live(job, r.Key.empty() ? -1 : 1);
    }
    job.PasswordKey = r.Key;
}

void TQueueJournalState::Change(const cJobHeldVolumes& r) {
    cJournalJob& job = *FindMutable(r.Job);
    if (job.Held.empty() != r.Volumes.empty()) {
        Live(job, r.Volumes.empty() ? -1 : 1);
    }
    job.Held = r.Volumes;
}

void TQueueJournalState::ForEachRecord(
    const std::function<void(const cJournalRecord&)>& emit) const {
    for (const auto& job : jobs_) {
        // The job's current state goes into this record, and jobs come out in their present order,
        // so no state change or move has to follow. It comes before the job's other records
        // because Fits refuses those for an unknown job.
        cJobAdded added{job->Id, job->Name, job->Folder, job->State, {}};
        added.Binaries.reserve(job->Binaries.size());
        for (const cJournalBinaryState& binary : job->Binaries) {
            added.Binaries.push_back(binary.Binary);
        }
        emit(added);
        if (!job->PasswordKey.empty()) {
            emit(cJobPasswordKept{job->Id, job->PasswordKey});
        }
        for (uint32_t b = 0; b < job->Binaries.size(); ++b) {
            const cJournalBinaryState& binary = job->Binaries[b];
            if (!binary.WorkFile.empty()) {
                emit(cBinaryWorkFile{job->Id, b, binary.WorkFile});
            }
            for (uint32_t p = 0; p < binary.Parts.size(); ++p) {
                const cJournalDonePart& part = binary.Parts[p];
                if (part.Done) {
                    emit(cArticleDone{job->Id, b, p, part.Crc, part.Offset, part.Length});
                }
                const cJournalPartFile& file = binary.PartFiles[p];
                if (!file.Path.empty()) {
                    emit(cPartFileKept{job->Id, b, p, file.Path, file.Length, file.Crc});
                }
            }
            // Comes after the binary's part files because applying it drops them. A job with a
            // work file, two done parts and this record makes 1 + 1 + 2 + 1 = 5 live records.
            if (binary.Finished != cJournalBinaryState::Finish::Open) {
                emit(cBinaryFinished{job->Id, b,
                                     binary.Finished == cJournalBinaryState::Finish::Damaged});
            }
        }
        if (!job->Sources.empty()) {
            emit(cJobSources{job->Id, job->Sources});
        }
        if (!job->Held.empty()) {
            emit(cJobHeldVolumes{job->Id, job->Held});
        }
    }
    if (paused_) {
        emit(cQueuePaused{true});
    }
}

std::vector<std::string> TQueueJournalState::WorkFiles() const {
    std::vector<std::string> files;
    for (const auto& job : jobs_) {
        for (const cJournalBinaryState& binary : job->Binaries) {
            // An ended binary is passed over even though its WorkFile is still recorded, as there
            // is nothing left to resume in it.
            if (binary.Finished != cJournalBinaryState::Finish::Open) {
                continue;
            }
            if (!binary.WorkFile.empty()) {
                files.push_back(binary.WorkFile);
            }
            for (const cJournalPartFile& file : binary.PartFiles) {
                if (!file.Path.empty()) {
                    files.push_back(file.Path);
                }
            }
        }
    }
    return files;
}
