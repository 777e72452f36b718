#pragma once

#include "download/TConnectionReports.h"
#include "download/cPartText.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What came of one binary's articles, kept until its decoder takes them.
// yEnc parts go to the decoder as they arrive; uuencoded ones, which carry
// no offsets, only in part order, so a part that comes early waits here.
// Waiting bodies stay in memory while the run's budget allows, and beyond
// it go to a part file "dnl<N>.uue" in the download folder (a name the
// sweep of stale work files knows), removed once read back or when the
// collector goes.
class TPartCollector {
  public:
    // The run's memory for waiting bodies, shared by its collectors.
    struct cBudget {
        int64_t Limit = 0;
        int64_t Held = 0;
    };
    struct cResult {
        bool Fetched = false; // Body holds the article's lines
        bool Missing = false; // the server (or the NZB file) has no such part
        bool Lost = false;    // given up as its connections kept failing
        std::string Refusal;  // why it was not fetched, for the user
        cPartText Body;
    };

    TPartCollector(std::size_t partCount, std::string folder, cBudget& budget);
    ~TPartCollector();
    TPartCollector(const TPartCollector&) = delete;
    TPartCollector& operator=(const TPartCollector&) = delete;

    // Part k's result (a Body or Refused report).
    void Take(cConnectionReport report);
    // Part k (1-based) is missing without a word to the server.
    void Missing(std::size_t k, std::string refusal);
    // Part k (1-based) was fed to the decoder in an earlier run (a resume):
    // it counts as released.
    void DoneBefore(std::size_t k);
    bool AnyArrived() const { return arrived_ > 0; }
    // The next part the decoder may have: the first not yet fed, or with
    // anyOrder any that arrived; nothing when it must wait.
    std::optional<std::size_t> NextReady(bool anyOrder) const;
    // Hands part k's result over (read back from its part file when it went
    // there); false with why set when the file could not be read.
    bool Release(std::size_t k, cResult& result, std::string& why);
    bool AllReleased() const { return released_ == slots_.size(); }
    // The first part not fed yet (1-based); 0 when all were.
    std::size_t FirstUnreleased() const;

  private:
    struct cSlot {
        bool Arrived = false;
        bool Released = false;
        cResult Result;
        std::string SpillPath; // the body waits in this file
    };
    void Spill(cSlot& slot);

    std::vector<cSlot> slots_;
    std::string folder_;
    cBudget& budget_;
    std::size_t arrived_ = 0;
    std::size_t released_ = 0;
};
