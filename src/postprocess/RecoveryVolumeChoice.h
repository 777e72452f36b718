#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Which par2 recovery volumes to fetch for a repair. Providers bill bytes,
// so the choice is the volumes that together hold at least the blocks
// needed with the fewest blocks in all (ties: fewer volumes). With +1, +2,
// +4, +8 posted and 5 blocks needed that is +1 and +4, not +8.

// The recovery blocks a volume's name says it holds: 4 for
// "name.vol03+04.par2" (any case), nothing for other names.
std::optional<uint32_t> RecoveryBlocksInName(const std::string& name);

struct cVolumeChoice {
    std::vector<std::string> Volumes; // to fetch, in the order given; empty with a refusal
    uint64_t Blocks = 0;              // they hold in all
    // Why none are fetched: "needs 12 recovery blocks, 4 posted". Empty
    // when the volumes chosen will do, or when no block is needed.
    std::string Refusal;
};

// Chooses from the volumes not fetched yet (names as posted; others are
// ignored) enough to bring inHand recovery blocks (those of volumes fetched
// and read) to needed. posted: the recovery blocks all volumes posted hold,
// for the message. When fetched volumes turn out to fail, call again with
// those left and the blocks read: that gives the next smallest set, until
// the posted recovery is used up.
cVolumeChoice ChooseRecoveryVolumes(std::span<const std::string> unfetched, uint64_t needed,
                                    uint64_t inHand, uint64_t posted);
