#pragma once

#include "download/cDownloadJob.h"

// Retry of a job from the history: the job as it is queued again, into the
// folder it had, its recovery volumes held back as at its first queueing.
//
// A damaged job fetches and repairs again: the files it decoded stay as
// they are on disk (decoded again they would land beside themselves under
// numbered names) and are read back by the verify; the files that gave
// nothing, or are gone from its folder, are fetched again, and so are its
// recovery volumes when a repair asks for them, those fetched before
// included unless they lie whole in the folder. A job that ended done,
// failed or stopped queues every file again from the start.
//
// folder is the job's folder, a full path (cHistoryEntry::Folder). The
// job keeps no password: the keyring forgot it when the job ended.
cDownloadJob JobToRetry(const cDownloadJob& ended, const std::string& folder);

// Whether a job queued by JobToRetry has nothing left to download: it goes
// straight to what it becomes afterwards.
bool NothingToDownload(const cDownloadJob& job);
