/*
 * Loads and saves the settings through one table that pairs each ini key with a pointer to a bool
 * member. Read and Write walk the same table, so a yes-or-no setting is stored and looked up under
 * the same key. The speed limit is a number and is handled after the loop in both.
 */
#include "util/AppOptions.h"

#include "util/IniFile.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array kRows = {
    cOptionRow{"CloseDownloadWindowsWhenDone", "Close download windows when done",
               &cAppOptions::CloseDownloadWindowsWhenDone},
    cOptionRow{"StartDownloadsPaused", "Start downloads paused",
               &cAppOptions::StartDownloadsPaused},
    cOptionRow{"RepairWithPar2", "Repair with par2", &cAppOptions::RepairWithPar2},
    cOptionRow{"UnpackArchives", "Unpack archives", &cAppOptions::UnpackArchives},
    cOptionRow{"DeleteArchivesAfterSuccess", "Delete archives and par2 files after success",
               &cAppOptions::DeleteArchivesAfterSuccess},
};

} // namespace

std::span<const cOptionRow> OptionRows() {
    // The table has static storage, so the span stays valid for the whole run.
    return kRows;
}

cAppOptions cAppOptions::Read(const std::string& optionsFile) {
    const TIniFile ini(optionsFile);
    const cAppOptions defaults;
    cAppOptions options;
    for (const cOptionRow& row : OptionRows()) {
        options.*row.Member = ini.ReadBool(kSection, row.Key, defaults.*row.Member);
    }
    // Clamped on reading only: a stored -5 comes back as 0.
    options.SpeedLimitKB =
        std::max<int32_t>(ini.ReadInteger(kSection, kSpeedLimitKey, defaults.SpeedLimitKB), 0);
    return options;
}

bool cAppOptions::Write(const std::string& optionsFile, std::string& error) const {
    TIniFile ini(optionsFile);
    ini.BeginUpdate();
    for (const cOptionRow& row : OptionRows()) {
        ini.WriteBool(kSection, row.Key, this->*row.Member);
    }
    ini.WriteInteger(kSection, kSpeedLimitKey, SpeedLimitKB);
    if (!ini.EndUpdate()) {
        error = ini.LastError();
        return false;
    }
    return true;
}
