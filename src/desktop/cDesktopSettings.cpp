/*
 * Reads and writes the desktop choices as three keys of one section of the options file; Load and
 * Save must use the same key names.
 */
#include "desktop/cDesktopSettings.h"

#include "util/IniFile.h"

cDesktopSettings cDesktopSettings::Load(const std::string& optionsFile) {
    const TIniFile ini(optionsFile);
    cDesktopSettings settings;
    settings.CloseToTray = ini.ReadBool(kSection, "CloseToTray", false);
    settings.WatchFolderEnabled = ini.ReadBool(kSection, "WatchFolderEnabled", false);
    settings.WatchFolder = ini.ReadString(kSection, "WatchFolder", "");
    return settings;
}

bool cDesktopSettings::Save(const std::string& optionsFile, std::string& error) const {
    TIniFile ini(optionsFile);
    // The three writes are bracketed, so the single result of EndUpdate tells whether saving
    // worked.
    ini.BeginUpdate();
    ini.WriteBool(kSection, "CloseToTray", CloseToTray);
    ini.WriteBool(kSection, "WatchFolderEnabled", WatchFolderEnabled);
    ini.WriteString(kSection, "WatchFolder", WatchFolder);
    if (!ini.EndUpdate()) {
        error = ini.LastError();
        return false;
    }
    return true;
}
