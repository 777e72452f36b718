/*
 * Unpacks one archive set into the job's folder, in two passes over the same volumes. TUnpack::Run
 * checks that the volumes are there and has Survey walk the headers for the total size and for
 * encryption. It then returns an early failure, hands a 7z set with a password to
 * TSevenZipProgram, or runs cExtraction on a thread whose working folder is the job's. cExtraction
 * copies entry by entry through libarchive's disk writer and gathers the files made, the bytes
 * written and the refusals, which go into the result. The survey has to come first, because its
 * total feeds the free-space check and the progress figures.
 */
#include "postprocess/TUnpack.h"

#include "postprocess/RarEncryption.h"
#include "postprocess/TSevenZipProgram.h"
#include "util/CheckedArithmetic.h"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr size_t kReadBlock = 1 << 20;
constexpr uint64_t kProgressStep = 4 << 20;
// How many bytes two volumes may differ in size before DamagedText takes them for different; a
// difference of exactly 4096 still passes.
constexpr uintmax_t kHeaderSlack = 4096;

// libarchive frees readers and disk writers by different calls, so each kind of handle has a
// deleter of its own.
struct cArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct cDiskFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
using tReader = std::unique_ptr<archive, cArchiveFree>;
using tDisk = std::unique_ptr<archive, cDiskFree>;

// archive_error_string gives null when no error was recorded, and a std::string must not be built
// from null.
std::string ErrorText(archive* a) {
    const char* text = archive_error_string(a);
    return text ? text : "unknown error";
}

// Without a Stop flag the unpack runs to its end. Relaxed order is enough, as only the flag's own
// value matters here.
bool Stopped(const cUnpackInput& input) {
    return input.Stop && input.Stop->load(std::memory_order_relaxed);
}

// Rounds up to whole units of 2^20 bytes: 1 byte reads "1 MB", 1048577 bytes read "2 MB", and 0
// stays "0 MB".
std::string MegaBytes(uint64_t bytes) {
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

// Empty when statvfs fails or the product does not fit 64 bits; the callers then go on without a
// space check. f_bavail leaves out the blocks reserved for root, which f_bfree would count.
std::optional<uint64_t> FreeBytes(const char* path) {
    struct statvfs info {};
    if (statvfs(path, &info) != 0)
        return std::nullopt;
    return hz::CheckedMul<uint64_t>(info.f_bavail, info.f_frsize);
}

// The set's volumes opened as one stream, in order.
tReader OpenSet(const cUnpackInput& input, std::string& error) {
    tReader reader(archive_read_new());
    archive* a = reader.get();
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    archive_read_support_format_7zip(a);
    archive_read_support_format_zip(a);
    archive_read_support_filter_all(a);
    if (!input.Password.empty())
        archive_read_add_passphrase(a, input.Password.c_str());
    std::vector<std::string> paths;
    for (const std::string& volume : input.Set.Volumes)
        paths.push_back((input.Folder / volume).string());
    // These pointers lead into the strings of paths, so paths is filled completely first: growing
    // it afterwards could move the strings and leave the pointers dangling.
    std::vector<const char*> names;
    for (const std::string& path : paths)
        names.push_back(path.c_str());
    // The open call takes no count; the null pointer ends the list.
    names.push_back(nullptr);
    if (archive_read_open_filenames(a, names.data(), kReadBlock) != ARCHIVE_OK) {
        error = ErrorText(a);
        return nullptr;
    }
    return reader;
}

// The words are searched without their first letter, so that "Encrypted" and "encrypted" both
// match. libarchive answers with a negative number when it cannot tell, hence the test for more
// than 0.
bool LooksEncrypted(archive* a, const std::string& error) {
    return archive_read_has_encrypted_entries(a) > 0 || error.find("ncrypt") != std::string::npos ||
           error.find("assphrase") != std::string::npos ||
           error.find("assword") != std::string::npos;
}

// The first pass: headers only. For a 7z set this reads the header at the
// end and no data; rar and zip headers sit before their data, which is
// skipped by seeking.
struct cSurvey {
    uint64_t Total = 0;
    bool Encrypted = false;
    std::string Error; // the set could not be read
};

// Walks the headers until the end, an error or a stop. On an error the total and the encryption
// found so far are kept beside the text, so that Run can call a set password-protected before it
// calls it damaged.
cSurvey Survey(const cUnpackInput& input) {
    cSurvey survey;
    tReader reader = OpenSet(input, survey.Error);
    if (!reader) {
        survey.Encrypted = LooksEncrypted(nullptr, survey.Error);
        return survey;
    }
    archive_entry* entry = nullptr;
    int status;
    // A warning still delivers a usable entry, so the walk goes on. After the loop, status tells
    // the regular end from a failure.
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK ||
           status == ARCHIVE_WARN) {
        if (archive_entry_is_encrypted(entry))
            survey.Encrypted = true;
        // An entry without a size adds nothing, so the total can be too low. A sum past 64 bits
        // becomes UINT64_MAX, which fails the free-space check, where a wrapped sum could look
        // small enough to fit.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0)
            survey.Total = hz::CheckedAdd<uint64_t>(
                               survey.Total, static_cast<uint64_t>(archive_entry_size(entry)))
                               .value_or(UINT64_MAX);
        // The figures are incomplete here; Run asks Stopped again before it acts on them.
        if (Stopped(input))
            return survey;
    }
    if (status != ARCHIVE_EOF) {
        survey.Error = ErrorText(reader.get());
        survey.Encrypted = survey.Encrypted || LooksEncrypted(reader.get(), survey.Error);
    } else if (archive_read_has_encrypted_entries(reader.get()) > 0) {
        survey.Encrypted = true;
    }
    return survey;
}

cUnpackResult Fail(eUnpackStatus status, std::string message) {
    cUnpackResult result;
    result.Status = status;
    result.Message = std::move(message);
    return result;
}

// "damaged volume: x.part02.rar (Truncated input file)". libarchive reads
// the set as one stream and cannot say in which volume it failed; volumes
// are cut to one size but the last (give or take their headers), so one of
// another size is the one named; when none stands out, the set is.
std::string DamagedText(const cUnpackInput& input, const std::string& error) {
    const std::vector<std::string>& volumes = input.Set.Volumes;
    std::string named = input.Set.Name;
    std::error_code sizeError;
    if (volumes.size() > 1) {
        uintmax_t size = fs::file_size(input.Folder / volumes.front(), sizeError);
        // Each volume is measured against the first. A size that cannot be read ends the search,
        // and the message then names the whole set.
        for (size_t i = 1; i < volumes.size() && !sizeError; ++i) {
            uintmax_t other = fs::file_size(input.Folder / volumes[i], sizeError);
            bool last = i + 1 == volumes.size();
            // The slack is added to the smaller side, never subtracted: the sizes are unsigned,
            // and size - kHeaderSlack would wrap for a tiny first volume.
            bool differs = other > size + kHeaderSlack || other + kHeaderSlack < size;
            // The last volume may be shorter by any amount, so only a longer one stands out. With
            // volumes of 50000000, 49000000 and 1000 bytes the second is named.
            if (!sizeError && (last ? other > size + kHeaderSlack : differs)) {
                named = volumes[i];
                break;
            }
        }
    }
    return "damaged volume: " + named + " (" + error + ")";
}

// "a/b/c.bin", 7 -> "a/b/.hzpart-7": beside the final name, so the rename
// stays in one folder and one file system.
std::string TemporaryName(const std::string& name, size_t index) {
    // A name without a slash has an empty folder part: "c.bin" at index 0 gives ".hzpart-0".
    size_t slash = name.rfind('/');
    std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    return folder + ".hzpart-" + std::to_string(index);
}

// The extraction proper, run on a thread whose working folder is the job's
// (unshare(CLONE_FS) gives the thread its own): libarchive's checks against
// "..", absolute paths and symlinks then judge the entry names as the archive
// holds them, relative to the folder.
class cExtraction {
  public:
    cExtraction(const cUnpackInput& input, uint64_t total) : mInput(input), mTotal(total) {}

    cUnpackResult Run() {
        std::string error;
        tReader reader = OpenSet(mInput, error);
        if (!reader)
            return Fail(eUnpackStatus::Damaged, DamagedText(error));
        // From here on every return goes through Finish, so the files made before a stop or a
        // failure are still reported.
        tDisk disk(archive_write_disk_new());
        archive_write_disk_set_options(disk.get(), ARCHIVE_EXTRACT_TIME |
                                                       ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                       ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                       ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
        archive_entry* entry = nullptr;
        // The index also counts skipped and refused entries, so no two entries of a run share a
        // temporary name.
        for (size_t index = 0;; ++index) {
            if (Stopped(mInput))
                return Finish(Fail(eUnpackStatus::Stopped, "stopped"), disk.get());
            int status = archive_read_next_header(reader.get(), &entry);
            if (status == ARCHIVE_EOF)
                break;
            if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
                return Finish(Fail(eUnpackStatus::Damaged, DamagedText(ErrorText(reader.get()))),
                              disk.get());
            std::optional<cUnpackResult> stop = Entry(reader.get(), disk.get(), entry, index);
            if (stop)
                return Finish(std::move(*stop), disk.get());
        }
        cUnpackResult done;
        // A refusal does not end the run: the other entries are unpacked, and the status tells
        // that some were left out.
        done.Status = mRefused.empty() ? eUnpackStatus::Done : eUnpackStatus::EntriesRefused;
        done.Message = mRefused;
        return Finish(std::move(done), disk.get());
    }

  private:
    std::string DamagedText(const std::string& error) const { return ::DamagedText(mInput, error); }

    cUnpackResult Finish(cUnpackResult result, archive* disk) {
        // Folders' times and modes are set last, on close.
        archive_write_close(disk);
        // The list is moved out, so Finish can be called only once, as the last act of a run.
        result.Files = std::move(mFiles);
        result.BytesWritten = mWritten;
        // CopyData holds back steps smaller than kProgressStep, so the final count is reported
        // once more, after a stop or failure too.
        if (mInput.Progress)
            mInput.Progress(mWritten, mTotal);
        return result;
    }

    void Refuse(const std::string& name, const std::string& why) {
        if (!mRefused.empty())
            mRefused += "; ";
        mRefused += "entry " + name + " refused (" + why + ")";
    }

    bool IsVolume(const std::string& name) const {
        for (const std::string& volume : mInput.Set.Volumes)
            if (volume == name)
                return true;
        return false;
    }

    // Unpacks one entry. An empty return lets the run go on, also after a skipped or refused
    // entry; a result ends it, and Finish then adds the files and the byte count.
    std::optional<cUnpackResult> Entry(archive* reader, archive* disk, archive_entry* entry,
                                       size_t index) {
        const char* pathname = archive_entry_pathname(entry);
        std::string name = pathname ? pathname : "";
        if (name.empty())
            return std::nullopt;
        // Tested before anything is written, because the volumes are still being read while their
        // entries are unpacked.
        if (IsVolume(name)) {
            Refuse(name, "it would replace a volume of the set");
            return std::nullopt;
        }
        // Only files with data of their own get a temporary name. A hard link can carry the
        // regular file type too, hence the second test; links and folders are made under their
        // final names at once.
        bool plainFile =
            archive_entry_filetype(entry) == AE_IFREG && archive_entry_hardlink(entry) == nullptr;
        // Asked again for each file, as the survey's total may lack some sizes and the free space
        // can change during the run. On this thread "." is the job's folder.
        if (plainFile && archive_entry_size_is_set(entry)) {
            // A negative size counts as 0; cast as it is, it would become a huge unsigned number.
            uint64_t size =
                static_cast<uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
            std::optional<uint64_t> free = FreeBytes(".");
            if (free && size > *free)
                return Fail(eUnpackStatus::DiskFull, "disk full: " + name + " needs " +
                                                         MegaBytes(size) + ", " + MegaBytes(*free) +
                                                         " free");
        }
        std::string written = plainFile ? TemporaryName(name, index) : name;
        // The writer judges the path set here. TemporaryName keeps the entry's folder part, so a
        // ".." or a symlink among the folders is still seen.
        archive_entry_set_pathname(entry, written.c_str());
        int status = archive_write_header(disk, entry);
        // ARCHIVE_FAILED concerns this entry alone, and the next header call skips its data. After
        // ARCHIVE_FATAL the writer cannot be used further, so the run ends.
        if (status == ARCHIVE_FAILED) {
            Refuse(name, ErrorText(disk));
            return std::nullopt;
        }
        if (status == ARCHIVE_FATAL)
            return Fail(eUnpackStatus::Failed, "cannot write " + name + ": " + ErrorText(disk));
        if (plainFile) {
            if (auto stop = CopyData(reader, disk, entry, name)) {
                // Finishing the entry makes the writer close the file before its name is removed.
                archive_write_finish_entry(disk);
                unlink(written.c_str());
                return stop;
            }
        }
        if (archive_write_finish_entry(disk) < ARCHIVE_WARN) {
            int error = archive_errno(disk);
            std::string text = ErrorText(disk);
            unlink(written.c_str());
            return WriteFailure(name, error, text);
        }
        // The file is complete and closed by now. Renaming entry by entry also lets a later hard
        // link find its target under the final name.
        if (plainFile && rename(written.c_str(), name.c_str()) != 0) {
            // Saved first, because unlink may overwrite errno.
            int error = errno;
            unlink(written.c_str());
            return Fail(eUnpackStatus::Failed, "cannot name " + name + ": " + std::strerror(error));
        }
        // Folders are left out of the list; links are in it.
        if (archive_entry_filetype(entry) != AE_IFDIR)
            mFiles.push_back(name);
        // Files too small to fill a kProgressStep are reported here. Moving mReported along makes
        // CopyData count its next step from this point.
        if (mInput.Progress && plainFile) {
            mReported = mWritten;
            mInput.Progress(mWritten, mTotal);
        }
        return std::nullopt;
    }

    // EDQUOT, a used-up quota, is told as a full disk, although the file system itself may still
    // have room.
    cUnpackResult WriteFailure(const std::string& name, int error, const std::string& text) {
        if (error == ENOSPC || error == EDQUOT)
            return Fail(eUnpackStatus::DiskFull, "disk full while writing " + name);
        return Fail(eUnpackStatus::Failed, "cannot write " + name + ": " + text);
    }

    // Copies the entry's blocks; an empty return means that the data is complete. Stop is asked
    // before each block, so a large file need not be finished first.
    std::optional<cUnpackResult> CopyData(archive* reader, archive* disk, archive_entry* entry,
                                          const std::string& name) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        for (;;) {
            if (Stopped(mInput))
                return Fail(eUnpackStatus::Stopped, "stopped");
            int status = archive_read_data_block(reader, &block, &size, &offset);
            if (status == ARCHIVE_EOF)
                return std::nullopt;
            // libarchive's codes are negative and fall as they get worse, so a warning passes and
            // anything below it is a failure.
            if (status < ARCHIVE_WARN) {
                std::string error = ErrorText(reader);
                // A wrong password shows itself as a read error, so encryption is considered
                // before a volume is blamed.
                if (archive_entry_is_encrypted(entry) || LooksEncrypted(reader, error))
                    return Fail(eUnpackStatus::PasswordProtected,
                                mInput.Password.empty()
                                    ? "password-protected archive: not unpacked"
                                    : "password-protected archive: the password given does "
                                      "not open it");
                return Fail(eUnpackStatus::Damaged, DamagedText(error));
            }
            // The offset is handed on because a sparse file's blocks leave gaps; mWritten counts
            // the bytes of the blocks and not the gaps.
            if (archive_write_data_block(disk, block, size, offset) < ARCHIVE_WARN)
                return WriteFailure(name, archive_errno(disk), ErrorText(disk));
            mWritten += size;
            if (mInput.Progress && mWritten - mReported >= kProgressStep) {
                mReported = mWritten;
                mInput.Progress(mWritten, mTotal);
            }
        }
    }

    const cUnpackInput& mInput;
    uint64_t mTotal;
    uint64_t mWritten = 0;
    // The value of mWritten when Entry or CopyData last reported; never above mWritten, so their
    // unsigned difference cannot wrap.
    uint64_t mReported = 0;
    std::vector<std::string> mFiles;
    // The refusals, joined by "; ". Run takes an empty text as none.
    std::string mRefused;
};

// Runs `work` on a thread of its own whose working folder is `folder`.
cUnpackResult InFolder(const fs::path& folder, const std::function<cUnpackResult()>& work) {
    cUnpackResult result;
    // The worker writes result and this thread reads it only after join, so no lock is needed.
    std::thread worker([&] {
        // The order counts: without unshare first, chdir would move the working folder of the
        // whole process.
        if (unshare(CLONE_FS) != 0 || chdir(folder.c_str()) != 0) {
            result = Fail(eUnpackStatus::Failed,
                          "cannot enter " + folder.string() + ": " + std::strerror(errno));
            return;
        }
        result = work();
    });
    worker.join();
    return result;
}

} // namespace

TUnpack::TUnpack(cUnpackInput input) : mInput(std::move(input)) {
    // The extraction thread works in the folder: its paths must not depend
    // on the working folder.
    std::error_code error;
    fs::path absolute = fs::absolute(mInput.Folder, error);
    if (!error)
        mInput.Folder = absolute;
}

// Goes from the checks that need no reading to the extraction, and returns at the first reason not
// to go on.
cUnpackResult TUnpack::Run() {
    const cArchiveSet& set = mInput.Set;
    if (!set.Missing.empty())
        return Fail(eUnpackStatus::MissingVolume, "volume " + set.Missing.front() + " is missing");
    if (set.Volumes.empty())
        return Fail(eUnpackStatus::MissingVolume, "archive " + set.Name + " has no volumes");
    for (const std::string& volume : set.Volumes) {
        std::error_code error;
        // With an error code given, a path that cannot be examined yields false and is reported as
        // missing instead of throwing.
        if (!fs::is_regular_file(mInput.Folder / volume, error))
            return Fail(eUnpackStatus::MissingVolume, "volume " + volume + " is missing");
    }
    cSurvey survey = Survey(mInput);
    // This answer can only add to the survey's finding, never clear it.
    if (set.Format == eArchiveFormat::Rar && Rar5IsEncrypted(mInput.Folder / set.Volumes.front()))
        survey.Encrypted = true;
    if (Stopped(mInput))
        return Fail(eUnpackStatus::Stopped, "stopped");
    // libarchive decrypts zip with the password given; 7z goes to 7zz.
    bool sevenZipPassword = set.Format == eArchiveFormat::SevenZip && !mInput.Password.empty();
    bool zipPassword = set.Format == eArchiveFormat::Zip && !mInput.Password.empty();
    // A rar set ends here even when a password was given. For 7z and zip, whether the password
    // fits shows only during the unpacking.
    if (survey.Encrypted && !sevenZipPassword && !zipPassword)
        return Fail(eUnpackStatus::PasswordProtected, "password-protected archive: not unpacked");
    // Where the archive gives its total up front (7z always, rar and zip in
    // their headers), all of it must fit before anything is written.
    if (std::optional<uint64_t> free = FreeBytes(mInput.Folder.c_str());
        free && survey.Total > *free)
        return Fail(eUnpackStatus::DiskFull, "disk full: " + set.Name + " needs " +
                                                 MegaBytes(survey.Total) + ", " + MegaBytes(*free) +
                                                 " free");
    // Comes before the test of survey.Error: a 7z set with encrypted headers cannot be surveyed
    // and would be called damaged, though 7zz may open it. The total can then be 0.
    if (survey.Encrypted && sevenZipPassword)
        return TSevenZipProgram(mInput, survey.Total).Run();
    if (!survey.Error.empty())
        return Fail(eUnpackStatus::Damaged, DamagedText(mInput, survey.Error));
    // Opens the set afresh for the second pass. Capturing by reference is sound because InFolder
    // joins its thread before it returns.
    return InFolder(mInput.Folder, [&] { return cExtraction(mInput, survey.Total).Run(); });
}
