#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Reads what `par2 repair` prints, as it comes: its progress lines end in a
// carriage return ("Scanning: 42.7%\r"), its findings in a line feed.
//
//   Loading "set.par2".
//   Scanning: 61.9%                     (the files as they are)
//   Target: "a.bin" - damaged. Found 18 of 19 data blocks.
//   Repair is possible.
//   Repairing: 37.5%
//   Verifying repaired files:
//   Scanning: 97.9%                     (the files as repaired)
//   Repair complete.
//
// or "Repair is not possible." with "You need 3 more recovery blocks to be
// able to repair.", or "All files are correct, repair is not required.".
// Progress runs over the whole repair: the first scan is the first tenth,
// repairing up to nine tenths, the scan of the repaired files the rest.
class TPar2Output {
  public:
    // Some of the output; true when the progress moved on.
    bool Take(std::string_view text);
    // Whatever was left without a line end.
    void Finish();

    int Percent() const { return percent_; }
    bool RepairComplete() const { return complete_; }
    bool NotRequired() const { return notRequired_; }
    bool NotPossible() const { return notPossible_; }
    // "You need N more recovery blocks": N, when said.
    std::optional<uint64_t> BlocksShort() const { return blocksShort_; }
    // The last line of findings: what to show when nothing above fits.
    const std::string& LastLine() const { return lastLine_; }

  private:
    enum class TPhase { Scanning, Repairing, Verifying };

    bool Line(std::string_view line);

    std::string partial_;
    TPhase phase_ = TPhase::Scanning;
    int percent_ = 0;
    bool complete_ = false;
    bool notRequired_ = false;
    bool notPossible_ = false;
    std::optional<uint64_t> blocksShort_;
    std::string lastLine_;
};
