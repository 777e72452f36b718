#pragma once

#include "assembly/cNodeInfo.h"
#include "download/TAvailabilityCheck.h"
#include "postprocess/Par2Packets.h"
#include "postprocess/RecoveryEstimate.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// One release of an availability check: its files among the rows checked.
struct cCheckedRelease {
    std::string Name;
    std::vector<std::size_t> Files; // indexes into the rows
};

// What the check found of one release.
struct cReleaseAvailability {
    int Articles = 0;  // of all its files
    int OnServer = 0;  // on the server asked first
    int Available = 0; // on some server
    bool HasPar2 = false;
    // Whether its recovery makes up for what is missing, when its par2
    // index was read.
    std::optional<cRecoveryVerdict> Recovery;
    // The verdict's text; else why there is none ("no par2 files", "par2
    // index not on the servers", ...).
    std::string Text;

    double Share() const { return Articles > 0 ? static_cast<double>(Available) / Articles : 0; }
};

// The release half of an availability check: before the check, which
// articles hold each release's par2 index (the same file a job fetches
// first), so the check fetches them on its connections; after it, per
// release, the blocks the missing articles cost against the recovery
// blocks of the volumes the servers have whole. The rows and subjects are
// read, not copied: they outlive this.
class TReleaseRecoveryCheck {
  public:
    // An index larger than this (articles' bytes) is not fetched for a check.
    static constexpr uint64_t kMostIndexBytes = 32u << 20;

    TReleaseRecoveryCheck(const std::vector<std::string>& subjects,
                          const std::vector<cNodeInfo>& rows,
                          std::vector<cCheckedRelease> releases);

    // Asks check to fetch the index articles; before check.Run.
    void Prepare(TAvailabilityCheck& check);
    // One per release, in order, from the check's result.
    std::vector<cReleaseAvailability> Judge(const TAvailabilityCheck& check,
                                            const std::vector<cRowAvailability>& rows) const;

  private:
    struct cIndex {
        std::optional<std::size_t> Row; // the row of the release's par2 index
        std::size_t FirstBody = 0;      // its parts' place among the bodies asked
        bool Asked = false;
    };

    cReleaseAvailability JudgeOne(std::size_t release, const TAvailabilityCheck& check,
                                  const std::vector<cRowAvailability>& rows) const;
    cRecoveryInputs Inputs(const cCheckedRelease& release, const cPar2Set& set,
                           const std::vector<cRowAvailability>& rows) const;

    const std::vector<std::string>& subjects_;
    const std::vector<cNodeInfo>& rows_;
    std::vector<cCheckedRelease> releases_;
    std::vector<cIndex> indexes_;
};

// The bytes of a yEnc-encoded file from the bodies of its articles (lines
// ended by "\n"), each part put where its "=ypart" line says; nothing when
// an article is no yEnc or the file would exceed most bytes.
std::optional<std::vector<uint8_t>> DecodeYEncFile(const std::vector<std::string>& bodies,
                                                   uint64_t most);
