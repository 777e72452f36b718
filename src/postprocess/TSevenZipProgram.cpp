/*
 * Unpacks an archive set by running 7zz into a staging folder inside the job's folder, and moves
 * the result into place only once the program reports success. Run feeds it the password, then
 * polls for output, progress and a stop. The verdict comes from the exit code together with the
 * collected text. When 7zz fails or is stopped the staging folder is removed, so half-unpacked
 * files do not mix with the volumes.
 */
#include "postprocess/TSevenZipProgram.h"

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <csignal>
#include <sys/prctl.h>
#include <system_error>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Also bounds how long a stop goes unnoticed while 7zz runs.
constexpr int kPollMs = 50;
// Lies within the target folder, so that moving an entry out is normally a rename on one file
// system, not a copy.
constexpr const char* kStagingName = ".hz-unpack";

cUnpackResult Fail(eUnpackStatus status, std::string message) {
    cUnpackResult result;
    result.Status = status;
    result.Message = std::move(message);
    return result;
}

// "  42% 3 - big.bin" (with backspaces between updates): the last percentage.
std::optional<int> LastPercent(const QByteArray& output) {
    // Walks back from the last percent sign over the digits before it: in the example the sign is
    // at 4, start goes back to 2, and two characters give 42. A sign without digits gives nothing.
    int at = output.lastIndexOf('%');
    if (at <= 0)
        return std::nullopt;
    int start = at;
    while (start > 0 && output[start - 1] >= '0' && output[start - 1] <= '9')
        --start;
    if (start == at)
        return std::nullopt;
    return output.mid(start, at - start).toInt();
}

// Moves what 7zz made into the folder; an entry of the same name as a volume
// of the set stays in the staging folder and is reported.
cUnpackResult MoveIntoPlace(const fs::path& staging, const fs::path& folder,
                            const cArchiveSet& set) {
    // The files are listed first, with paths relative to staging, because the moves below take
    // them away from there. Directories are not listed themselves.
    cUnpackResult result;
    result.Status = eUnpackStatus::Done;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(staging, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
        if (!it->is_directory())
            result.Files.push_back(fs::relative(it->path(), staging).string());
    // Just the top level is walked, since renaming a directory takes its whole content along.
    for (const fs::directory_entry& top : fs::directory_iterator(staging, error)) {
        std::string name = top.path().filename().string();
        // Refusing such an entry keeps a rename from replacing a volume of the set with unpacked
        // data. A directory that exists on both sides is merged by copying, as a rename cannot
        // replace a directory that has content; files of the same name are overwritten.
        bool volume = std::find(set.Volumes.begin(), set.Volumes.end(), name) != set.Volumes.end();
        std::error_code moveError;
        if (volume)
            moveError = std::make_error_code(std::errc::file_exists);
        else if (fs::is_directory(folder / name) && top.is_directory())
            fs::copy(top.path(), folder / name,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing, moveError);
        else
            fs::rename(top.path(), folder / name, moveError);
        // The first failure ends the move: entries already moved stay in the folder, and the rest
        // wait in staging until the next Run clears it.
        if (moveError) {
            result.Status = eUnpackStatus::Failed;
            result.Message = "cannot move " + name + " into place: " + moveError.message();
            return result;
        }
    }
    // Also removes the originals of merged directories, which were copied rather than moved.
    fs::remove_all(staging, error);
    return result;
}

} // namespace

TSevenZipProgram::TSevenZipProgram(const cUnpackInput& input, uint64_t total)
    : mInput(input), mTotal(total) {}

cUnpackResult TSevenZipProgram::Run() {
    QString program =
        QStandardPaths::findExecutable(QString::fromStdString(mInput.SevenZipProgram));
    if (program.isEmpty())
        return Fail(eUnpackStatus::ProgramMissing,
                    mInput.SevenZipProgram + " is missing: install the package 7zip");
    fs::path staging = mInput.Folder / kStagingName;
    std::error_code error;
    // Clears what a killed run left behind; create_directory returns false for a folder that still
    // exists, so old remains cannot mix with new files.
    fs::remove_all(staging, error);
    if (!fs::create_directory(staging, error))
        return Fail(eUnpackStatus::Failed,
                    "cannot make " + staging.string() + ": " + error.message());

    // The set needs at least one volume: the first is the only one named to 7zz, which finds the
    // others beside it.
    QProcess process;
    process.setProgram(program);
    // x: with paths; -y: no questions; -bsp1: progress to standard output;
    // -bso1 -bse1: messages there too, so one stream holds the verdict. No
    // -p: 7zz then asks for the password on standard input.
    process.setArguments(
        {"x", "-y", "-bsp1", "-bso1", "-bse1", "-bb0",
         "-o" + QString::fromStdString(staging.string()),
         QString::fromStdString((mInput.Folder / mInput.Set.Volumes.front()).string())});
    process.setWorkingDirectory(QString::fromStdString(mInput.Folder.string()));
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Its own group, for Stop; and it ends with the thread that started it
    // (an unpack cut off by a kill runs again at the next start, from the
    // volumes, into a fresh staging folder).
    process.setChildProcessModifier([] {
        // Runs in the child between fork and exec, so it must keep to plain system calls. The
        // group takes the child's process id as its own, which the kill in the loop below relies
        // on.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    process.start();
    if (!process.waitForStarted()) {
        fs::remove_all(staging, error);
        return Fail(eUnpackStatus::ProgramMissing,
                    mInput.SevenZipProgram + " did not start (install the package 7zip): " +
                        process.errorString().toStdString());
    }
    // The newline completes the answer to a password prompt. Closing the channel then gives 7zz
    // end of input, so a further question cannot leave it waiting.
    process.write(QByteArray::fromStdString(mInput.Password) + "\n");
    process.closeWriteChannel();

    QByteArray output;
    bool stopped = false;
    // False means a time-out but also a process that had already ended, hence the state check that
    // follows.
    while (!process.waitForFinished(kPollMs)) {
        if (process.state() == QProcess::NotRunning)
            break;
        // All output is kept, as the verdict is searched for in it after the end.
        output += process.readAll();
        // The tail of 64 bytes keeps the search short however much output there is. Dividing
        // before multiplying avoids overflow but rounds down: a total of 1050 at 42% gives 10 * 42
        // = 420.
        if (mInput.Progress && mTotal > 0)
            if (std::optional<int> percent = LastPercent(output.right(64)))
                mInput.Progress(mTotal / 100 * static_cast<uint64_t>(*percent), mTotal);
        if (mInput.Stop && mInput.Stop->load()) {
            // The negative id addresses the whole group. The wait after it makes sure 7zz is gone
            // before its staging folder is deleted.
            stopped = true;
            ::kill(-static_cast<pid_t>(process.processId()), SIGKILL);
            process.waitForFinished(-1);
            break;
        }
    }
    // Fetches what came after the last poll, usually the closing lines with the verdict.
    output += process.readAll();
    if (stopped) {
        fs::remove_all(staging, error);
        return Fail(eUnpackStatus::Stopped, "stopped");
    }
    // A crash has no usable exit code; -1 keeps it from passing as success.
    int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    bool wrongPassword = output.contains("Wrong password");
    // Both signs are required, so a zero exit code without the closing message still counts as a
    // failure.
    bool ok = code == 0 && output.contains("Everything is Ok");
    if (!ok) {
        fs::remove_all(staging, error);
        if (wrongPassword)
            return Fail(eUnpackStatus::PasswordProtected,
                        "password-protected archive: the password given does not open it");
        if (output.contains("There is not enough space") || output.contains("No space left"))
            return Fail(eUnpackStatus::DiskFull, "disk full while unpacking " + mInput.Set.Name);
        // Later matches replace earlier ones, so the message ends with the last error line, as in
        // "(7zz exit code 2: ERROR: ...)".
        QByteArray lastError;
        for (const QByteArray& line : output.split('\n'))
            if (line.contains("ERROR") || line.contains("Error"))
                lastError = line.trimmed();
        return Fail(eUnpackStatus::Damaged,
                    "damaged volume: " + mInput.Set.Name + " (7zz exit code " +
                        std::to_string(code) +
                        (lastError.isEmpty() ? "" : ": " + lastError.toStdString()) + ")");
    }
    cUnpackResult result = MoveIntoPlace(staging, mInput.Folder, mInput.Set);
    // The total given to the constructor, not a count of bytes on disk.
    result.BytesWritten = mTotal;
    if (mInput.Progress)
        mInput.Progress(mTotal, mTotal);
    return result;
}
