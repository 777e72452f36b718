#pragma once

#include "download/IPartJournal.h"
#include "download/TConnectionReports.h"
#include "download/cPartText.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What came of one binary's articles, kept until its decoder takes them.
// yEnc parts go to the decoder as they arrive; uuencoded ones, which carry
// no offsets, only in part order, so a part that comes early waits here.
// Waiting bodies stay in memory while the run's budget allows, and beyond
// it go to a part file "dnl<N>.uue" in the download folder (a name the
// sweep of stale work files knows), removed once fed or when the collector
// goes. With a kept queue each part file is recorded as it is made, and a
// stop keeps the files recorded (and writes the bodies still in memory to
// more), so a resumed download need not fetch those parts again.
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
        bool FromPartFile = false; // Body was read back from a part file
    };
    // Told of each part file made (with the body's part, length and CRC) and
    // of each one given up unfed; true when it was recorded.
    using TPartFileRecord = std::function<bool(const cWaitingPartFile&)>;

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
    // Part k's body waits in the part file at path, made by an earlier run
    // and checked since (a resume): it counts as arrived. false (nothing
    // changed) when part k came or was fed already.
    bool WaitingBefore(std::size_t k, std::string path);
    // Each part file made from now on is recorded so.
    void RecordPartFiles(TPartFileRecord record) { record_ = std::move(record); }
    // A stop that leaves the queue to resume: the bodies waiting in memory
    // go to part files too, and the recorded part files stay when the
    // collector goes.
    void KeepForResume();
    bool AnyArrived() const { return arrived_ > 0; }
    // The next part the decoder may have: the first not yet fed, or with
    // anyOrder any that arrived; nothing when it must wait.
    std::optional<std::size_t> NextReady(bool anyOrder) const;
    // Hands part k's result over (read back from its part file when it went
    // there); false with why set when the file could not be read.
    bool Release(std::size_t k, cResult& result, std::string& why);
    // Part k was fed: its part file, if any, goes.
    void RemovePartFile(std::size_t k);
    bool AllReleased() const { return released_ == slots_.size(); }
    // The first part not fed yet (1-based); 0 when all were.
    std::size_t FirstUnreleased() const;

  private:
    struct cSlot {
        bool Arrived = false;
        bool Released = false;
        cResult Result;
        std::string SpillPath; // the body waits in this file
        bool Recorded = false; // a kept queue names SpillPath
    };
    void Spill(std::size_t k, cSlot& slot);

    TPartFileRecord record_;
    bool keep_ = false;

    std::vector<cSlot> slots_;
    std::string folder_;
    cBudget& budget_;
    std::size_t arrived_ = 0;
    std::size_t released_ = 0;
};
