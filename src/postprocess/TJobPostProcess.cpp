/*
 * Takes a job's folder from the end of its downloads to its content, by way of a par2 check, a
 * repair, an unpack and a clean up. TJobPostProcess::Run loops over steps: each step method
 * returns the next one, or fills the outcome through End, which stops the loop. The steps share
 * verify_, the latest verify result, and input_, whose Held list shrinks as volumes are fetched
 * and whose Verifiers get new keys after renames. VerifyJobFolder does the comparing with the par2
 * set, and RealPostProcessStages binds it with the other stages as replaceable functions. Fetch is
 * left empty there, for the caller to fill.
 */
#include "postprocess/TJobPostProcess.h"

#include "postprocess/ArchiveSets.h"
#include "postprocess/Par2NameRestore.h"
#include "postprocess/RecoveryVolumeChoice.h"
#include "postprocess/TUnpack.h"
#include "util/Utils.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector, the same as an empty file: callers learn of
// it only by what the par2 reader then lacks.
std::vector<uint8_t> ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The names of the regular files in folder, sorted.
std::vector<std::string> FolderFiles(const fs::path& folder) {
    std::vector<std::string> names;
    // With the error code, a folder that cannot be opened gives an end iterator, so the list is
    // simply empty.
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error)) {
            names.push_back(entry.path().filename().string());
        }
    }
    // Directory order is unspecified; sorting makes the choice of index file and the order of
    // notes repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// Asks Par2FileNames about a list of one, so a single name is judged by the same rule as a whole
// folder.
bool IsPar2(const std::string& name) {
    const std::vector<std::string> one{name};
    return !Par2FileNames(one).empty();
}

// The par2 file to read first: the index ("x.par2" without "+MM"), else the
// smallest volume (every volume repeats the main and file packets).
std::string IndexFileOf(const fs::path& folder, const std::vector<std::string>& par2Files) {
    std::string best;
    uintmax_t bestSize = 0;
    for (const std::string& name : par2Files) {
        if (!RecoveryBlocksInName(name)) {
            return name;
        }
        std::error_code error;
        const uintmax_t size = fs::file_size(folder / name, error);
        // A volume whose size cannot be read is passed over. With volumes of 900 and 300 bytes the
        // second wins; of two equal ones the first by name stays.
        if (!error && (best.empty() || size < bestSize)) {
            best = name;
            bestSize = size;
        }
    }
    return best;
}

// A file read back through a verifier, for a file whose bytes no verifier
// watched as they came.
std::shared_ptr<TBlockVerifier> VerifierOfFile(const fs::path& path, uint64_t sliceSize) {
    auto verifier = std::make_shared<TBlockVerifier>(sliceSize);
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> buffer(1 << 20);
    int64_t offset = 0;
    while (in) {
        in.read(reinterpret_cast<char*>(buffer.data()),
                static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short and fails the stream, yet its bytes count. A file
        // of 2.5 MiB arrives as 1, 1 and 0.5 MiB, then the loop ends; one of exactly 1 MiB needs a
        // second read that gets 0 and breaks. A file that cannot be opened feeds nothing, so its
        // verifier has seen no bytes.
        const std::streamsize got = in.gcount();
        if (got <= 0) {
            break;
        }
        verifier->Written(offset, std::span(buffer.data(), static_cast<std::size_t>(got)));
        offset += got;
    }
    return verifier;
}

} // namespace

std::string FilesText(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

namespace {

// par2 renames a file it repairs to "name.1" before it writes the file
// anew, and the repair stage removes that backup once the file checks out
// or puts it back when it does not. A backup still there beside a file of
// the set is what a repair cut off (the program killed, the power gone)
// left: the original, beside a file half written. It goes back in place so
// the job is judged, and repaired again, from what was downloaded. A name
// of the set itself is never taken for a backup.
std::vector<std::string> PutBackCutOffRepairs(const fs::path& folder, const cPar2Set& set,
                                              const std::vector<std::string>& names) {
    std::set<std::string> setNames;
    for (const auto& [id, file] : set.Files) {
        setNames.insert(file.Name);
    }
    // The folder's names as listed before any rename here; the caller must list the folder again
    // when notes come back.
    const std::set<std::string> present(names.begin(), names.end());
    std::vector<std::string> notes;
    for (const std::string& name : setNames) {
        const std::string backup = name + ".1";
        // Names with a slash are left alone: the listing covers only the folder itself, not what
        // lies below it.
        if (!present.contains(backup) || setNames.contains(backup) ||
            name.find('/') != std::string::npos) {
            continue;
        }
        std::error_code error;
        // The rename replaces a half-written file of that name. A failure does not end the verify:
        // it becomes a note, and the file is judged as it stands.
        fs::rename(folder / backup, folder / name, error);
        notes.push_back(error ? "could not put back " + Quoted(backup) +
                                    " left by a repair cut off: " + error.message()
                              : Quoted(name) + " put back as it was before a repair cut off");
    }
    return notes;
}

} // namespace

// The order matters: backups go back before lengths and verifiers are gathered, and renames are
// done before the set's files are looked up, because that lookup goes by their par2 names.
cVerifyResult VerifyJobFolder(const cPostProcessInput& input) {
    cVerifyResult result;
    const fs::path folder(input.Folder);
    std::vector<std::string> names = FolderFiles(folder);
    const std::vector<std::string> par2Files = Par2FileNames(names);
    if (par2Files.empty()) {
        return result;
    }
    result.IndexFile = IndexFileOf(folder, par2Files);
    TPar2Reader reader;
    reader.Read(ReadWhole(folder / result.IndexFile));
    // The other par2 files go into the same reader, so the set gathers the packets of all of them,
    // and what one file lost another may supply.
    for (const std::string& name : par2Files) {
        if (name != result.IndexFile) {
            reader.Read(ReadWhole(folder / name));
        }
    }
    result.Set = reader.Set();
    // Without a main packet or with a slice size of 0 there are no blocks to compare, so HasSet
    // stays false and the job is judged by its downloads alone.
    if (!result.Set.HasMain || result.Set.SliceSize == 0) {
        result.Notes.push_back("no readable par2 set in " + result.IndexFile);
        return result;
    }
    result.HasSet = true;
    const cPar2Set& set = result.Set;
    const std::vector<std::string> putBack = PutBackCutOffRepairs(folder, set, names);
    if (!putBack.empty()) {
        names = FolderFiles(folder);
    }

    // Each file's verifier: the one that watched its download, or one fed
    // by reading it back.
    std::map<std::string, std::shared_ptr<const TBlockVerifier>> verifiers;
    std::vector<cPostedFile> posted;
    for (const std::string& name : names) {
        if (IsPar2(name)) {
            continue;
        }
        std::error_code error;
        const uint64_t length = fs::file_size(folder / name, error);
        // A file whose size cannot be read gets no verifier; if it belongs to the set, the count
        // below takes all its blocks as damaged.
        if (error) {
            continue;
        }
        auto given = input.Verifiers.find(name);
        std::shared_ptr<const TBlockVerifier> verifier =
            given != input.Verifiers.end() ? given->second
                                           : VerifierOfFile(folder / name, set.SliceSize);
        verifiers[name] = verifier;
        // Only a file whose first 16 KB came whole can be matched to a set name by its MD5.
        // Another keeps its verifier under the name it has and is still found if that is already
        // the par2 name.
        if (const std::optional<cMd5> md5 = verifier->Md5Of16k(length)) {
            posted.push_back({name, length, *md5});
        }
    }
    const cNameRestore restore = PlanNameRestore(input.Folder, posted, set);
    result.Notes = putBack;
    result.Notes.insert(result.Notes.end(), restore.Reasons.begin(), restore.Reasons.end());
    for (const std::string& failure : ApplyRenames(input.Folder, restore.Renames)) {
        result.Notes.push_back(failure);
    }
    for (const cRename& rename : restore.Renames) {
        std::error_code error;
        // The folder decides whether a rename happened: the new name must be there and the old one
        // gone. Otherwise the verifier stays under the old name and the rename is not reported.
        if (fs::exists(folder / rename.To, error) && !fs::exists(folder / rename.From, error)) {
            verifiers[rename.To] = verifiers[rename.From];
            verifiers.erase(rename.From);
            result.Renamed.emplace_back(rename.From, rename.To);
        }
    }

    for (const cPar2Id& id : set.RecoveryFiles) {
        const auto file = set.Files.find(id);
        const auto slices = set.Slices.find(id);
        if (file == set.Files.end()) {
            continue; // the set's packets for it were lost: par2 says so when it repairs
        }
        const cPar2File& described = file->second;
        const uint64_t blocks = set.SlicesFor(described.Length);
        result.SetFiles.push_back(described.Name);
        // A file whose par2 name was refused is not looked up at all, so it counts like a missing
        // one.
        const auto verifier =
            described.NameRefusal.empty() ? verifiers.find(described.Name) : verifiers.end();
        if (verifier == verifiers.end() || slices == set.Slices.end()) {
            result.Damaged += blocks;
            continue;
        }
        const std::optional<std::vector<uint64_t>> damaged =
            verifier->second->DamagedBlocks(slices->second, described.Length);
        // Without a verdict the whole file counts. For a file of 40 blocks, 3 found damaged add 3,
        // while no verifier, no slice list or no verdict adds 40.
        result.Damaged += damaged ? damaged->size() : blocks;
    }
    return result;
}

cPostProcessStages RealPostProcessStages(const std::atomic<bool>* stop) {
    cPostProcessStages stages;
    stages.Verify = VerifyJobFolder;
    // The lambda keeps the pointer, not the flag's value, so the flag must outlive these stages.
    stages.Repair = [stop](const cRepairInput& input, const TRepairProgress& progress) {
        TPar2Repair repair;
        // par2 runs in its own process: a watcher ends it once Stop is set.
        std::atomic<bool> ended{false};
        // Run blocks this thread, so the flag is polled from a second one, which notices a stop
        // within about 50 ms. It uses repair and ended by reference and must therefore be joined
        // before they go out of scope.
        std::thread watcher([&] {
            while (!ended.load()) {
                if (stop != nullptr && stop->load()) {
                    repair.Stop();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        cRepairResult result = repair.Run(input, progress);
        // Set before the join: without it the watcher would go on polling and the join would not
        // return unless the user stopped the job.
        ended = true;
        watcher.join();
        return result;
    };
    stages.Unpack = [](const cUnpackInput& input) { return TUnpack(input).Run(); };
    stages.CleanUp = CleanUpAfterSuccess;
    return stages;
}

TJobPostProcess::TJobPostProcess(cPostProcessInput input, cPostProcessStages stages,
                                 TStateCallback state)
    : input_(std::move(input)), stages_(std::move(stages)), state_(std::move(state)) {}

bool TJobPostProcess::Stopped() const {
    return input_.Stop != nullptr && input_.Stop->load();
}

void TJobPostProcess::Show(eJobState state, int percent) {
    if (state_) {
        state_(state, percent);
    }
}

cPostProcessOutcome TJobPostProcess::Run() {
    eStep step = eStep::Verify;
    while (step != eStep::End) {
        // Looked at between steps only; a long step has to watch for a stop itself. A stop set
        // while the last step runs no longer changes the outcome.
        if (Stopped()) {
            step = End(eJobState::Stopped, "stopped");
            break;
        }
        switch (step) {
        case eStep::Verify:
            step = Verify();
            break;
        case eStep::Repair:
            step = Repair();
            break;
        case eStep::Unpack:
            step = Unpack();
            break;
        case eStep::CleanUp:
            step = CleanUp();
            break;
        case eStep::End:
            break;
        }
    }
    return outcome_;
}

// Returning the End step lets a step method set the outcome and leave the loop in one return
// statement.
TJobPostProcess::eStep TJobPostProcess::End(eJobState state, std::string text) {
    outcome_.State = state;
    outcome_.Text = std::move(text);
    return eStep::End;
}

TJobPostProcess::eStep TJobPostProcess::Verify() {
    Show(eJobState::Verifying, 0);
    verify_ = stages_.Verify(input_);
    // A verifier follows its file to the name the par2 set gave it, so a
    // verify after more volumes came reads nothing back either.
    for (const auto& [from, to] : verify_.Renamed) {
        if (const auto node = input_.Verifiers.extract(from)) {
            input_.Verifiers[to] = node.mapped();
        }
    }
    if (!verify_.HasSet) {
        // Nothing to repair with: the download's own checks are the verdict.
        if (input_.Files.empty()) {
            // Tested before the damage counts, so a job with 5 failed downloads and no file at all
            // is Failed, not Damaged.
            return End(eJobState::Failed, "no file came of it");
        }
        if (input_.DamagedDownloads > 0 || input_.FailedDownloads > 0) {
            return End(eJobState::Damaged, FilesText(static_cast<std::size_t>(
                                               input_.DamagedDownloads + input_.FailedDownloads)) +
                                               " damaged or missing, no par2 set to repair them");
        }
        return eStep::Unpack;
    }
    if (verify_.Damaged > 0) {
        return eStep::Repair;
    }
    outcome_.VerifiedAt = std::chrono::steady_clock::now();
    return eStep::Unpack;
}

TJobPostProcess::eStep TJobPostProcess::Repair() {
    if (!input_.Settings.Repair) {
        return End(eJobState::Damaged,
                   std::to_string(verify_.Damaged) + " damaged blocks, repair with par2 is off");
    }
    // Counted once, before Held shrinks: the blocks in hand plus those the held names promise. It
    // stays the total posted for the messages below, however many volumes are fetched later.
    uint64_t posted = verify_.Set.RecoveryBlocks;
    for (const std::string& name : input_.Held) {
        posted += RecoveryBlocksInName(name).value_or(0);
    }
    uint64_t needed = verify_.Damaged;
    // Each pass either fetches volumes or runs a repair. With 10 blocks damaged and 4 in hand it
    // fetches first; once 12 are in hand it repairs; if par2 then says it is 2 short, needed
    // becomes 14 and the next pass fetches again.
    for (;;) {
        const uint64_t inHand = verify_.Set.RecoveryBlocks;
        if (inHand < needed) {
            const cVolumeChoice choice = ChooseRecoveryVolumes(input_.Held, needed, inHand, posted);
            if (choice.Volumes.empty() || !stages_.Fetch) {
                return End(eJobState::Damaged, choice.Refusal.empty()
                                                   ? "needs " + std::to_string(needed) +
                                                         " recovery blocks, " +
                                                         std::to_string(posted) + " posted"
                                                   : choice.Refusal);
            }
            const std::set<std::string> asked(choice.Volumes.begin(), choice.Volumes.end());
            // Taken off the list before the fetch, so a volume that fails to come is not asked for
            // twice and the loop runs out of volumes in the end.
            std::erase_if(input_.Held,
                          [&asked](const std::string& name) { return asked.contains(name); });
            stages_.Fetch(choice.Volumes);
            // A stop may have cut the fetch short, so it is checked before the folder is read
            // again.
            if (Stopped()) {
                return End(eJobState::Stopped, "stopped");
            }
            // Read again with the volumes that came: their blocks are in
            // hand, fewer when some of their articles were missing too.
            Show(eJobState::Verifying, 0);
            verify_ = stages_.Verify(input_);
            if (verify_.Damaged == 0) {
                outcome_.VerifiedAt = std::chrono::steady_clock::now();
                return eStep::Unpack;
            }
            // Never lowered: a larger need that par2 reported must outlast a verify that counts
            // fewer damaged blocks.
            needed = std::max(needed, verify_.Damaged);
            continue;
        }
        Show(eJobState::Repairing, 0);
        cRepairInput repair;
        repair.Folder = input_.Folder;
        repair.IndexFile = verify_.IndexFile;
        // Listed afresh on each pass, so volumes fetched a moment ago are handed to par2 too.
        for (const std::string& name : FolderFiles(input_.Folder)) {
            if (IsPar2(name) && name != verify_.IndexFile) {
                repair.Volumes.push_back(name);
            }
        }
        repair.Files = verify_.SetFiles;
        repair.Set = verify_.Set;
        const cRepairResult result =
            stages_.Repair(repair, [this](int percent) { Show(eJobState::Repairing, percent); });
        switch (result.Outcome) {
        case TRepairOutcome::Repaired:
            return eStep::Unpack;
        case TRepairOutcome::Stopped:
            return End(eJobState::Stopped, "stopped");
        case TRepairOutcome::Failed:
            return End(eJobState::Failed, result.Text);
        case TRepairOutcome::Damaged:
            // par2 counts blocks our check could not see (a recovery block
            // damaged in its volume): ask for as many more.
            needed = inHand + std::max<uint64_t>(result.BlocksShort, 1);
            if (input_.Held.empty()) {
                return End(eJobState::Damaged, "needs " + std::to_string(needed) +
                                                   " recovery blocks, " + std::to_string(posted) +
                                                   " posted");
            }
            break;
        }
    }
}

TJobPostProcess::eStep TJobPostProcess::Unpack() {
    if (!input_.Settings.Unpack) {
        return eStep::CleanUp;
    }
    const std::vector<std::string> names = FolderFiles(input_.Folder);
    const std::vector<cArchiveSet> sets = FindArchiveSets(names);
    for (const cArchiveSet& set : sets) {
        // Checked as each set's turn comes, so sets before this one may already be unpacked when
        // the job ends here.
        if (!set.Missing.empty()) {
            return End(eJobState::Damaged, std::string(ArchiveFormatName(set.Format)) +
                                               " volume missing: " + set.Missing.front());
        }
        Show(eJobState::Unpacking, 0);
        cUnpackInput unpack;
        unpack.Folder = input_.Folder;
        unpack.Set = set;
        unpack.Password = input_.Password;
        unpack.Stop = input_.Stop;
        unpack.Progress = [this](uint64_t written, uint64_t total) {
            // A total of 0 gives no percentage and would divide by zero. 512 of 2048 bytes show as
            // 25, and the cap holds the figure at 100 if more is written than announced.
            if (total > 0) {
                Show(eJobState::Unpacking,
                     static_cast<int>(std::min<uint64_t>(100, written * 100 / total)));
            }
        };
        const cUnpackResult result = stages_.Unpack(unpack);
        switch (result.Status) {
        case eUnpackStatus::Done:
        // Refused entries do not fail the job: the files that were unpacked still count as
        // content.
        case eUnpackStatus::EntriesRefused:
            break;
        case eUnpackStatus::Stopped:
            return End(eJobState::Stopped, "stopped");
        case eUnpackStatus::MissingVolume:
        case eUnpackStatus::Damaged:
            return End(eJobState::Damaged, result.Message);
        default:
            return End(eJobState::Failed, result.Message);
        }
        unpackedFiles_.insert(unpackedFiles_.end(), result.Files.begin(), result.Files.end());
        unpackedSets_.push_back(set);
        unpacked_ = true;
    }
    return eStep::CleanUp;
}

TJobPostProcess::eStep TJobPostProcess::CleanUp() {
    std::vector<std::string> notes = verify_.Notes;
    if (input_.Settings.DeleteAfterSuccess) {
        cCleanUpInput cleanUp;
        cleanUp.Folder = input_.Folder;
        // Only sets that were unpacked are handed over. With unpacking off this list is empty,
        // though the par2 files are still passed on.
        cleanUp.Sets = unpackedSets_;
        const std::vector<std::string> names = FolderFiles(input_.Folder);
        cleanUp.Par2Files = Par2FileNames(names);
        const cCleanUpResult result = stages_.CleanUp(cleanUp);
        // Clean up errors are told to the user as notes; the job is Done all the same.
        notes.insert(notes.end(), result.Errors.begin(), result.Errors.end());
    }
    // The content: what the unpack made, else the files left but par2's.
    if (unpacked_) {
        outcome_.Files = unpackedFiles_;
    } else {
        for (const std::string& name : FolderFiles(input_.Folder)) {
            if (!IsPar2(name)) {
                outcome_.Files.push_back(name);
            }
        }
    }
    std::string text = FilesText(outcome_.Files.size());
    // Notes follow the count, each after a semicolon: one file and one note read as "1 file; " and
    // the note.
    for (const std::string& note : notes) {
        text += "; " + note;
    }
    return End(eJobState::Done, std::move(text));
}
