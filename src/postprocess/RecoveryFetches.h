#pragma once

#include "download/TDownloadQueue.h"

#include <cstdint>
#include <optional>
#include <string>

// A repair that needs recovery volumes has them fetched as a job of its own
// in the folder of the job it serves (its parent), queued behind it. Folders
// are made unique per job, so a later job in the folder of one whose
// downloads ended is such a fetch: the queue kept on disk needs no mark of
// its own for it.
//
// The fetch is part of its parent, never a job to end by itself: when the
// parent's post-processing is cut off (a stop, the program ending), the
// fetch goes and the volumes it had not fetched are held by the parent
// again, for its next run to fetch what it still needs. The volumes that
// came stay in the folder, where the parent's verify counts them.

// The fetch in folder serving a job of queue, or nothing.
std::optional<uint64_t> RecoveryFetchIn(const TDownloadQueue& queue, const std::string& folder);

// Takes the fetch fetchId out of queue, giving its unfetched volumes back to
// its parent's held ones. false when fetchId is no fetch of queue.
bool ReturnFetchToParent(TDownloadQueue& queue, uint64_t fetchId);

// Every fetch of queue goes back to its parent (a queue restored from disk).
void ReturnRecoveryFetches(TDownloadQueue& queue);
