#pragma once

#include <string>

// The process-wide paths, fixed once at start and read-only afterwards.
// They are passed to whoever needs them; nothing in the core reads a global.
//
// Two layouts. Portable: everything beside the executable, as an unpacked
// archive or a build folder has it. Installed: the desktop's per-user
// folders, so a program under /usr/bin keeps each user's data apart.
struct cAppPaths {
    std::string AppFolder;      // the executable's folder, ending in "/"
    std::string WorkFolder;     // the store, "NewsDB/", ending in "/"
    std::string DecodeFolder;   // the decoded files, ending in "/"
    std::string OptionsINIFile; // the window-state file
    bool Portable = true;       // all three beside the executable

    // The portable layout: AppFolder + "NewsDB/", "Download/", "Options.ini".
    static cAppPaths FromAppFolder(const std::string& appFolder);
};

// What the layout is chosen from; the program fills it from the running
// process (ProbePathInputs), tests from a table.
struct cPathInputs {
    std::string ExecutableFolder; // ending in "/"
    bool FolderWritable = false;  // the executable's folder may be written to
    bool HasNewsDB = false;       // it holds a folder "NewsDB"
    bool HasPortableFile = false; // it holds a file "portable"
    std::string XdgDataHome;      // $XDG_DATA_HOME, empty when unset
    std::string XdgConfigHome;    // $XDG_CONFIG_HOME, empty when unset
    std::string Home;             // $HOME
    std::string DownloadLocation; // the desktop's download folder
};

// The name of the program's own folder under the per-user folders, and of
// the one under the download folder.
inline constexpr const char* kInstalledFolderName = "halvorn-zarvo";
inline constexpr const char* kInstalledDownloadFolderName = "Halvorn Zarvo";

// Portable when the executable's folder is writable and holds "NewsDB" or
// a file "portable"; installed otherwise:
//   store    $XDG_DATA_HOME/halvorn-zarvo/NewsDB/   (~/.local/share when unset)
//   options  $XDG_CONFIG_HOME/halvorn-zarvo/Options.ini   (~/.config)
//   download <download location>/Halvorn Zarvo/
// An XDG variable that is not an absolute path counts as unset, as the
// base directory rules say.
cAppPaths ChooseAppPaths(const cPathInputs& inputs);

// The inputs of the running process: its executable's folder, the folder's
// state on disk, the environment and QStandardPaths' download location.
cPathInputs ProbePathInputs();

// The folder of the running executable (from /proc/self/exe), ending in "/".
std::string ExecutableFolder();

// Creates the store's and the download folder when missing, and the
// options file's folder. Portable: single folders only (never a chain of
// folders beside an executable that was moved away); installed: with their
// parents, as a first start under a fresh home needs. Failures are left to
// the operations that need the folders.
void CreateWorkingFolders(const cAppPaths& paths);
