#pragma once

#include <string>

// The four process-wide paths, fixed once at start and read-only afterwards.
// They are passed to whoever needs them; nothing in the core reads a global.
struct cAppPaths {
    std::string AppFolder;      // the executable's folder, ending in "/"
    std::string WorkFolder;     // AppFolder + "NewsDB/"
    std::string DecodeFolder;   // AppFolder + "Download/"
    std::string OptionsINIFile; // AppFolder + "Options.ini"

    static cAppPaths FromAppFolder(const std::string& appFolder);
};

// The folder of the running executable (from /proc/self/exe), ending in "/".
std::string ExecutableFolder();

// Creates WorkFolder and DecodeFolder as single folders when missing (never a
// chain of folders); failures are left to the operations that need them.
void CreateWorkingFolders(const cAppPaths& paths);
