#pragma once

#include "download/IDecodedBytesObserver.h"
#include "download/cArticleSourceCount.h"
#include "download/cDownloadJob.h"
#include "download/cQueuedBinary.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Everything a download worker tells or asks its window. The worker calls
// these on its own thread; the window's implementation hands each call to
// the user-interface thread, in order, and waits only where the worker
// needs the outcome (a failure that may become a question, the queue's
// rows). Tests implement it with a recorder.
class IDownloadSurroundings {
  public:
    virtual ~IDownloadSurroundings() = default;

    // The status line.
    virtual void ShowStatus(const std::string& text) = 0;
    // A new error report window with text; returns once it is shown.
    virtual void ShowErrorReport(const std::string& text) = 0;

    // "Using account '...'".
    virtual void SetAccountLabel(const std::string& text) = 0;
    // The labels of the binary in progress.
    virtual void ShowBinary(const std::string& subject, const std::string& newsgroup,
                            const std::string& dateText, const std::string& sizeText) = 0;

    // The progress bar of the binary in progress. Position never exceeds
    // the maximum.
    virtual void SetProgressMax(int64_t maximum) = 0;
    virtual void SetProgress(int64_t position) = 0;

    // The queue belongs to the window: the worker looks at its first row
    // and removes that row when the row's download begins. The row is named
    // by its Id, since the user may delete rows in between; a row no longer
    // there is left alone.
    virtual std::optional<cQueuedBinary> PeekFirstQueued() = 0;
    virtual void RemoveQueued(uint64_t id) = 0;
    // The row at index, looked at ahead of its turn so the connections can
    // start on it while the binary in progress ends; unlike
    // PeekFirstQueued, finding none does not end the session. Without it
    // (nothing), each binary waits for the one before it.
    virtual std::optional<cQueuedBinary> PeekQueued(std::size_t /*index*/) { return std::nullopt; }

    // The download's speed over all connections and how many are connected
    // (about once a second while binaries are fetched).
    virtual void ShowTransferRate(double /*megabytesPerSecond*/, int /*connections*/) {}

    // Show the window and give it the focus.
    virtual void ShowWindow() = 0;
    // The session is over: the window closes, or shows how the run went
    // until the user closes it.
    virtual void CloseWindow() = 0;

    // A binary was decoded to path (empty when nothing could be decoded);
    // an open downloads browser lists it.
    virtual void FileDecoded(const std::string& path) = 0;
    // A binary whose download began (RemoveQueued) has ended: Decoded,
    // Damaged (written with parts missing or failing their checks) or
    // Failed (no file), with the file's path and the articles each server
    // gave it (the run's own first, then each fill server that gave any);
    // the queue ends its job when it was the last. Not called for a binary
    // a stop dropped.
    virtual void BinaryEnded(const cQueuedBinary& /*row*/, eJobFileState /*outcome*/,
                             const std::string& /*path*/,
                             const std::vector<cArticleSourceCount>& /*sources*/) {}
    // Who is told of the binary's decoded bytes as they are written (a job's
    // block verifier, once its par2 index is in); none by default. Asked on
    // the worker's thread each time the binary's decoding begins; resumed
    // when it goes on with parts an earlier run wrote, which are not fed
    // again. The observer lives at least until BinaryEnded.
    virtual IDecodedBytesObserver* DecodeObserver(const cQueuedBinary& /*row*/, bool /*resumed*/) {
        return nullptr;
    }
};
