#pragma once

#include <string>

// The desktop choices of the options file's "Desktop" section: what
// closing the main window does and the folder whose NZB files are queued
// by themselves. Both off until the user turns them on.
struct cDesktopSettings {
    static constexpr const char* kSection = "Desktop";

    bool CloseToTray = false;        // "CloseToTray": the title bar's close hides the window
    bool WatchFolderEnabled = false; // "WatchFolderEnabled"
    std::string WatchFolder;         // "WatchFolder": a full path, empty when none is set

    static cDesktopSettings Load(const std::string& optionsFile);
    // False, with the reason in error ("Unable to write to ..."), when the
    // file could not be written.
    bool Save(const std::string& optionsFile, std::string& error) const;
};
