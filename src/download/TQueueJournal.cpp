#include "download/TQueueJournal.h"

#include "download/Crc32.h"
#include "store/HeaderCacheFormat.h"
#include "util/DurableFile.h"
#include "util/WholeWrites.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using HeaderCacheFormat::GetU32;
using HeaderCacheFormat::PutU32;

namespace {

std::string ErrorText(int error) {
    return std::strerror(error == 0 ? EIO : error);
}

bool ReadAll(const std::string& path, std::string& bytes, int& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        bytes.reserve(static_cast<size_t>(info.st_size));
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = errno;
            ::close(fd);
            return false;
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return true;
}

uint32_t RecordCrc(const char* length, std::string_view payload) {
    return Crc32(Crc32(0, length, 4), payload.data(), payload.size());
}

// False (nothing added) for a record past kMaxRecordBytes.
bool PutRecord(std::string& out, const cJournalRecord& record) {
    const std::string payload = EncodeRecord(record);
    if (payload.size() > TQueueJournal::kMaxRecordBytes) {
        return false;
    }
    std::string length;
    PutU32(length, static_cast<uint32_t>(payload.size()));
    out += length;
    PutU32(out, RecordCrc(length.data(), payload));
    out += payload;
    return true;
}

std::string TooLarge(const std::string& path) {
    return "A job too large for the download queue kept in " + path + ".";
}

std::string Header() {
    std::string header(TQueueJournal::kMagic, sizeof TQueueJournal::kMagic);
    PutU32(header, TQueueJournal::kVersion);
    return header;
}

} // namespace

TQueueJournal::TQueueJournal(std::string path) : TQueueJournal(std::move(path), cOptions{}) {}

TQueueJournal::TQueueJournal(std::string path, cOptions options)
    : path_(std::move(path)), options_(options) {}

TQueueJournal::~TQueueJournal() {
    CloseFile();
}

void TQueueJournal::CloseFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

TQueueJournal::cOpenResult TQueueJournal::Open() {
    cOpenResult result;
    CloseFile();
    state_ = {};
    records_ = 0;
    broken_ = false;
    std::string bytes;
    int error = 0;
    if (!ReadAll(path_, bytes, error) && error != ENOENT) {
        result.Error = "Could not read " + path_ + ": " + ErrorText(error);
        return result;
    }
    switch (ReplayBytes(bytes, result.Notice)) {
    case Replay::Whole:
        fileBytes_ = bytes.size();
        break;
    case Replay::Damaged:
        // Cut off, so that the records appended next follow good ones.
        if (::truncate(path_.c_str(), static_cast<off_t>(fileBytes_)) != 0) {
            result.Error = "Could not repair " + path_ + ": " + ErrorText(errno);
            return result;
        }
        break;
    case Replay::Foreign:
        if (!SetAside(result.Notice, result.Notice, result.Error)) {
            return result;
        }
        [[fallthrough]];
    case Replay::Fresh:
        state_ = {};
        records_ = 0;
        if (!Compact(result.Error)) {
            return result;
        }
        result.Ok = true;
        return result;
    }
    result.Ok = OpenForAppend(result.Error);
    // The cut is on the disk before anything is appended behind it.
    if (result.Ok && !result.Notice.empty() && ::fdatasync(fd_) != 0) {
        result.Ok = false;
        result.Error = "Could not repair " + path_ + ": " + ErrorText(errno);
    }
    return result;
}

TQueueJournal::Replay TQueueJournal::ReplayBytes(const std::string& bytes, std::string& notice) {
    const std::string header = Header();
    if (bytes.size() < kHeaderSize) {
        // Empty, or a fresh file whose header the crash cut short.
        if (header.compare(0, bytes.size(), bytes) == 0) {
            return Replay::Fresh;
        }
        notice = "is not a download queue of this program";
        return Replay::Foreign;
    }
    if (bytes.compare(0, sizeof kMagic, kMagic, sizeof kMagic) != 0) {
        notice = "is not a download queue of this program";
        return Replay::Foreign;
    }
    if (const uint32_t version = GetU32(bytes.data() + sizeof kMagic); version != kVersion) {
        notice = "is of another version (" + std::to_string(version) + ")";
        return Replay::Foreign;
    }
    size_t at = kHeaderSize;
    const char* what = nullptr;
    while (at < bytes.size()) {
        const size_t left = bytes.size() - at;
        if (left < kRecordHeaderSize) {
            what = "its last record is cut short";
            break;
        }
        const uint32_t length = GetU32(bytes.data() + at);
        if (length > kMaxRecordBytes) {
            what = "a record of an impossible length";
            break;
        }
        if (length > left - kRecordHeaderSize) {
            what = "its last record is cut short";
            break;
        }
        const std::string_view payload(bytes.data() + at + kRecordHeaderSize, length);
        if (RecordCrc(bytes.data() + at, payload) != GetU32(bytes.data() + at + 4)) {
            what = "a record whose checksum fails";
            break;
        }
        const std::optional<cJournalRecord> record = DecodeRecord(payload);
        // Append writes only records that fit, so one that does not is
        // damage that the checksum happened to miss.
        if (!record || !state_.Apply(*record)) {
            what = "a record that cannot be read";
            break;
        }
        ++records_;
        at += kRecordHeaderSize + length;
    }
    fileBytes_ = at;
    if (what == nullptr) {
        return Replay::Whole;
    }
    notice = "The download queue kept in " + path_ + " was damaged at byte " + std::to_string(at) +
             " (" + what + "): its last " + std::to_string(bytes.size() - at) +
             " bytes were dropped, and the " + std::to_string(records_) +
             " records before them were kept.";
    return Replay::Damaged;
}

bool TQueueJournal::SetAside(const std::string& why, std::string& notice, std::string& error) {
    std::string aside = path_ + ".set-aside";
    for (int n = 2; std::filesystem::exists(aside); ++n) {
        aside = path_ + ".set-aside-" + std::to_string(n);
    }
    if (::rename(path_.c_str(), aside.c_str()) != 0) {
        error = "Could not set aside " + path_ + " (it " + why + "): " + ErrorText(errno);
        return false;
    }
    notice = "The download queue kept in " + path_ + " " + why + ": it was set aside as " + aside +
             ", and the queue starts empty.";
    return true;
}

bool TQueueJournal::OpenForAppend(std::string& message) {
    CloseFile();
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) {
        message = "Could not open " + path_ + ": " + ErrorText(errno);
        return false;
    }
    return true;
}

bool TQueueJournal::Append(const cJournalRecord& record, std::string& message) {
    message.clear();
    if (!state_.Fits(record)) {
        message = "A change of the download queue does not fit what " + path_ + " holds.";
        return false;
    }
    std::string bytes;
    if (!PutRecord(bytes, record)) {
        message = TooLarge(path_);
        return false;
    }
    const bool durable = !(std::holds_alternative<QueueRecord::cArticleDone>(record) ||
                           std::holds_alternative<QueueRecord::cPartFileKept>(record));
    if (!WriteRecords(bytes, durable, message)) {
        return false;
    }
    state_.Apply(record);
    ++records_;
    fileBytes_ += bytes.size();
    CompactIfDue(message);
    return true;
}

bool TQueueJournal::Append(const std::vector<cJournalRecord>& records, std::string& message) {
    message.clear();
    std::string bytes;
    bool durable = false;
    // Applied as they come, since a record may name a job added before it
    // in the same batch; a failure reads the state back from the file.
    for (const cJournalRecord& record : records) {
        // Judged before the record changes the state it is judged by.
        durable = durable || MustReachDisk(record);
        if (!state_.Apply(record)) {
            RestoreFromFile();
            message = "A change of the download queue does not fit what " + path_ + " holds.";
            return false;
        }
        if (!PutRecord(bytes, record)) {
            RestoreFromFile();
            message = TooLarge(path_);
            return false;
        }
    }
    if (!WriteRecords(bytes, durable, message)) {
        RestoreFromFile();
        return false;
    }
    records_ += records.size();
    fileBytes_ += bytes.size();
    CompactIfDue(message);
    return true;
}

// What the user queued, removed, moved or paused is synced before Append
// returns. What the download itself makes of a job (parts and files done,
// work files, states, what each server gave, the removal of a job whose
// files all ended) is not: a download writes several such records per file,
// and a sync each cost a fast download a sixth of its time. After a power
// cut some may be missing; the journal is then a prefix of what was written
// (replay stops at the first record that fails its checksum), so a part is
// fetched again, a file recognised as ended by its size and CRCs, or a job
// that had ended comes back and ends again at once. Closing the file keeps
// them as any write does; they are synced with the next durable record.
bool TQueueJournal::MustReachDisk(const cJournalRecord& record) const {
    if (const auto* removed = std::get_if<QueueRecord::cJobRemoved>(&record)) {
        const cJournalJob* job = state_.Find(removed->Job);
        return job == nullptr ||
               std::any_of(job->Binaries.begin(), job->Binaries.end(), [](const auto& binary) {
                   return binary.Finished == cJournalBinaryState::Finish::Open;
               });
    }
    return std::holds_alternative<QueueRecord::cJobAdded>(record) ||
           std::holds_alternative<QueueRecord::cJobMoved>(record) ||
           std::holds_alternative<QueueRecord::cQueuePaused>(record);
}

// The state as the file holds it up to fileBytes_ (what was there before a
// batch that failed).
void TQueueJournal::RestoreFromFile() {
    std::string bytes;
    int error = 0;
    const uint64_t kept = fileBytes_;
    if (ReadAll(path_, bytes, error) && bytes.size() >= kept) {
        bytes.resize(static_cast<size_t>(kept));
        state_ = {};
        records_ = 0;
        std::string notice;
        if (ReplayBytes(bytes, notice) == Replay::Whole && fileBytes_ == kept) {
            return;
        }
    }
    // Nothing that can be trusted to append behind.
    fileBytes_ = kept;
    broken_ = true;
}

// False with message set, the file cut back to fileBytes_, when not every
// byte reached it (or, when durable, the disk).
bool TQueueJournal::WriteRecords(const std::string& bytes, bool durable, std::string& message) {
    if (fd_ < 0 || broken_) {
        message = "The download queue kept in " + path_ +
                  " cannot be written since an earlier write failed; it is read again at the "
                  "next start.";
        return false;
    }
    if (!WriteWhole(fd_, bytes) || (durable && ::fdatasync(fd_) != 0)) {
        message = "Could not write to " + path_ + ": " + ErrorText(errno);
        // What part of the records went is cut off again, so the file ends
        // in the last whole record as before.
        if (::ftruncate(fd_, static_cast<off_t>(fileBytes_)) != 0) {
            broken_ = true;
        }
        return false;
    }
    unsynced_ = unsynced_ || !durable;
    return true;
}

void TQueueJournal::CompactIfDue(std::string& message) {
    if (!WantsCompaction()) {
        return;
    }
    std::string why;
    if (!Compact(why)) {
        compactRetryAt_ = fileBytes_ + fileBytes_ / 2;
    }
    if (!why.empty()) {
        message = "The download queue kept in " + path_ + " could not be compacted: " + why;
    }
}

bool TQueueJournal::WantsCompaction() const {
    if (fileBytes_ < options_.CompactAtBytes || fileBytes_ < compactRetryAt_) {
        return false;
    }
    const uint64_t dead = records_ - std::min(records_, state_.LiveRecords());
    return static_cast<double>(dead) >= options_.DeadShare * static_cast<double>(records_);
}

bool TQueueJournal::Sync(std::string& message) {
    if (!unsynced_ || fd_ < 0) {
        return true;
    }
    if (::fdatasync(fd_) != 0) {
        message = "Could not write to " + path_ + ": " + ErrorText(errno);
        return false;
    }
    unsynced_ = false;
    return true;
}

bool TQueueJournal::Compact(std::string& message) {
    std::string bytes = Header();
    uint64_t records = 0;
    state_.ForEachRecord([&](const cJournalRecord& record) {
        PutRecord(bytes, record);
        ++records;
    });
    const cReplaceResult replaced = ReplaceFileDurably(path_, bytes);
    if (!replaced.Replaced) {
        message = replaced.Message;
        return false;
    }
    // Without the folder's sync the new file is in place all the same;
    // only its rename may not have reached the disk yet.
    if (!replaced.FolderSynced) {
        message = replaced.Message;
    }
    fileBytes_ = bytes.size();
    records_ = records;
    unsynced_ = false;
    compactRetryAt_ = 0;
    broken_ = !OpenForAppend(message);
    return !broken_;
}
