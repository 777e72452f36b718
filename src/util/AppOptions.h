#pragma once

#include <cstdint>
#include <span>
#include <string>

// The program's own settings, the ones Tools > Options changes, kept in a
// section of Options.ini of their own ("Options"). A value the file lacks
// reads as its default. Both programs read them through here, so the
// companion sees what the user chose in the window.
struct cAppOptions {
    static constexpr const char* kSection = "Options";

    // A download window closes by itself when its queue is done, instead
    // of staying open with the run's summary until the user closes it.
    bool CloseDownloadWindowsWhenDone = false;
    // The download queues that come back at start wait paused until the
    // user resumes them.
    bool StartDownloadsPaused = false;
    // What a job with a folder does once its downloads ended: repair
    // damaged files from the par2 recovery volumes, unpack its archives,
    // and delete the archive volumes and par2 files once that succeeded.
    bool RepairWithPar2 = true;
    bool UnpackArchives = true;
    bool DeleteArchivesAfterSuccess = true;
    // The speed limit of every download together, in KB (1024 bytes) a
    // second; 0 for none. Key kSpeedLimitKey; a negative value reads as 0.
    static constexpr const char* kSpeedLimitKey = "SpeedLimitKB";
    int32_t SpeedLimitKB = 0;

    static cAppOptions Read(const std::string& optionsFile);
    // Writes every setting; false with error set ("Unable to write to ...")
    // when the file could not be written.
    bool Write(const std::string& optionsFile, std::string& error) const;
};

// One row of the options dialog: a yes-or-no setting, its key in the
// section, the text beside its box and the member it lives in. A new
// setting is a member above and a row in OptionRows(); reading, writing
// and the dialog follow from the row.
struct cOptionRow {
    const char* Key;
    const char* Label;
    bool cAppOptions::*Member;
};

// Every setting, in the order the dialog shows them.
std::span<const cOptionRow> OptionRows();
