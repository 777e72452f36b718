#include "postprocess/TPar2Repair.h"

#include "postprocess/TBlockVerifier.h"
#include "postprocess/TPar2Output.h"
#include "util/Utils.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace {

std::string InFolder(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            names.insert(entry->d_name);
        }
        ::closedir(dir);
    }
    return names;
}

// The backups par2 made of files this run: "name.1" (or the next free
// number) for a file of the set, new since before.
std::vector<std::pair<std::string, std::string>> NewBackups(const cRepairInput& input,
                                                            const std::set<std::string>& before) {
    std::vector<std::pair<std::string, std::string>> backups; // file, its backup
    const std::set<std::string> now = NamesIn(input.Folder);
    for (const std::string& file : input.Files) {
        for (int n = 1; n < 100; ++n) {
            const std::string backup = file + "." + std::to_string(n);
            if (now.contains(backup) && !before.contains(backup)) {
                backups.emplace_back(file, backup);
                break;
            }
        }
    }
    return backups;
}

// Puts the files back as they were before par2 ran: a file it rewrote
// gives way to its backup, a file it made anew goes.
void PutBack(const cRepairInput& input, const std::set<std::string>& before) {
    for (const auto& [file, backup] : NewBackups(input, before)) {
        std::rename(InFolder(input.Folder, backup).c_str(), InFolder(input.Folder, file).c_str());
    }
    const std::set<std::string> now = NamesIn(input.Folder);
    for (const std::string& file : input.Files) {
        if (now.contains(file) && !before.contains(file)) {
            std::remove(InFolder(input.Folder, file).c_str());
        }
    }
}

// Why the file's blocks do not check out against the set, or empty when
// they do. Reads the file once, by CRC32 (par2 has just checked the MD5s).
std::string BlocksProblem(const cRepairInput& input, const std::string& name) {
    const cPar2File* file = nullptr;
    for (const auto& [id, candidate] : input.Set.Files) {
        file = candidate.Name == name ? &candidate : file;
    }
    if (!file) {
        return {};
    }
    std::ifstream in(InFolder(input.Folder, name), std::ios::binary);
    TBlockVerifier verifier(input.Set.SliceSize);
    std::vector<unsigned char> buffer(1 << 20);
    int64_t at = 0;
    while (in) {
        in.read(reinterpret_cast<char*>(buffer.data()),
                static_cast<std::streamsize>(buffer.size()));
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        verifier.Written(at, std::span(buffer.data(), got));
        at += static_cast<int64_t>(got);
    }
    if (static_cast<uint64_t>(at) != file->Length) {
        return Quoted(name) + " is " + std::to_string(at) + " bytes, not " +
               std::to_string(file->Length);
    }
    const auto slices = input.Set.Slices.find(file->Id);
    if (slices == input.Set.Slices.end()) {
        return {};
    }
    const auto damaged = verifier.DamagedBlocks(slices->second, file->Length);
    if (!damaged || !damaged->empty()) {
        return Quoted(name) + " still has " +
               (damaged ? std::to_string(damaged->size()) : std::string("unknown")) +
               " damaged blocks";
    }
    return {};
}

} // namespace

void TPar2Repair::Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    if (group_ > 0) {
        ::kill(-group_, SIGKILL);
    }
}

cRepairResult TPar2Repair::Run(const cRepairInput& input, const TRepairProgress& progress) {
    QStringList folders;
    for (const std::string& folder : input.ProgramFolders) {
        folders << QString::fromStdString(folder);
    }
    const QString program =
        QStandardPaths::findExecutable(QString::fromStdString(input.Program), folders);
    if (program.isEmpty()) {
        return {TRepairOutcome::Failed, "cannot repair: the " + input.Program +
                                            " program is not installed (Debian's package par2)"};
    }
    if (stopped_) {
        return {TRepairOutcome::Stopped, "stopped"};
    }
    const std::set<std::string> before = NamesIn(input.Folder);
    cRepairResult result = RunPar2(input, program.toStdString(), progress);
    if (result.Outcome == TRepairOutcome::Repaired) {
        for (const std::string& file : input.Files) {
            if (std::string problem = BlocksProblem(input, file); !problem.empty()) {
                result = {TRepairOutcome::Failed, "par2 said repaired, but " + problem};
                break;
            }
        }
    }
    if (result.Outcome != TRepairOutcome::Repaired) {
        PutBack(input, before);
        return result;
    }
    for (const auto& [file, backup] : NewBackups(input, before)) {
        std::remove(InFolder(input.Folder, backup).c_str());
    }
    return result;
}

cRepairResult TPar2Repair::RunPar2(const cRepairInput& input, const std::string& program,
                                   const TRepairProgress& progress) {
    const int threads = input.Threads > 0
                            ? input.Threads
                            : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    // -T: par2 hashes two files at a time unless told more, and a release
    // of a few dozen volumes then spends longer checking the good files
    // than repairing the damaged ones.
    QStringList arguments{"repair", "-t" + QString::number(threads),
                          "-T" + QString::number(threads), "--",
                          QString::fromStdString(input.IndexFile)};
    for (const std::string& name : input.Volumes) {
        arguments << QString::fromStdString(name);
    }
    for (const std::string& name : input.Files) {
        arguments << QString::fromStdString(name);
    }
    QProcess process;
    process.setProgram(QString::fromStdString(program));
    process.setArguments(arguments);
    process.setWorkingDirectory(QString::fromStdString(input.Folder));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    // par2's threads otherwise spin between its many short parallel loops;
    // on a machine whose cores are busy with anything else (our own
    // decoding, a build) the spinning threads keep the working ones off
    // the processors, and a repair of a few seconds took half a minute.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("OMP_WAIT_POLICY", "passive");
    process.setProcessEnvironment(environment);
    // A group of its own: Stop ends it and whatever it started with one kill.
    // It ends with the thread that started it too: a program killed while
    // par2 repairs repairs again when it resumes, and an orphan still
    // writing the same files would spoil that.
    process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            return {TRepairOutcome::Stopped, "stopped"};
        }
        process.start();
        if (!process.waitForStarted(-1)) {
            return {TRepairOutcome::Failed, "cannot repair: " + program + " did not start: " +
                                                process.errorString().toStdString()};
        }
        group_ = static_cast<pid_t>(process.processId());
    }
    TPar2Output output;
    while (process.state() != QProcess::NotRunning) {
        // Returns at each piece of output and when par2 ends (its pipe
        // closes); the time-out only guards against a missed wake-up.
        process.waitForReadyRead(1000);
        if (output.Take(process.readAll().toStdString()) && progress) {
            progress(output.Percent());
        }
    }
    {
        std::lock_guard lock(mutex_);
        group_ = 0;
    }
    output.Take(process.readAll().toStdString());
    output.Finish();
    if (stopped_) {
        return {TRepairOutcome::Stopped, "stopped"};
    }
    const bool exitedNormally = process.exitStatus() == QProcess::NormalExit;
    const int code = process.exitCode();
    if (exitedNormally && code == 0 && (output.RepairComplete() || output.NotRequired())) {
        return {TRepairOutcome::Repaired, output.NotRequired() ? "no repair needed" : "repaired"};
    }
    if (exitedNormally && code == 2 && output.NotPossible()) {
        cRepairResult damaged{TRepairOutcome::Damaged, "repair is not possible"};
        if (output.BlocksShort()) {
            damaged.BlocksShort = *output.BlocksShort();
            damaged.Text = "needs " + std::to_string(damaged.BlocksShort) + " more recovery blocks";
        }
        return damaged;
    }
    std::string why = exitedNormally ? "par2 ended with exit code " + std::to_string(code)
                                     : std::string("par2 crashed");
    if (!output.LastLine().empty()) {
        why += ": " + output.LastLine();
    }
    return {TRepairOutcome::Failed, why};
}
