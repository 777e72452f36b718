#pragma once

#include "assembly/cNodeInfo.h"
#include "download/IDownloadSurroundings.h"
#include "util/TWorkerThread.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class IBinaryDecoder;
class TLiteNNTP;
class TServerStore;

// Downloads the binaries of one server's queue, one after another on one
// connection: each binary's parts are fed in part order to the decoder of
// the format the first part shows (IBinaryDecoder), which writes the file
// into the download folder. When the queue is empty, or the user closed the
// window, or something failed, the worker disconnects, closes its window
// and ends.
//
// A binary listed from a group's overviews is fetched by article number in
// its group; one read from an NZB file has message-ids only and is fetched
// by id, with no group made current.
//
// A stop (the window's close handler, the companion's Ctrl-C) sets
// CancelRequested and the connection's stop flag: whatever the worker waits
// for (the name look-up, the connect, a group, an article, a server that
// trickles) ends within a fraction of a second, the binary in progress is
// dropped with its work file, nothing is decoded afterwards and no error
// is reported for it.
class TDownloadThread : public TWorkerThread {
  public:
    TDownloadThread(std::string serverName, const TServerStore& store, std::string decodeFolder,
                    IDownloadSurroundings& surroundings);
    // Waits for the thread when one was started.
    ~TDownloadThread() override;
    TDownloadThread(const TDownloadThread&) = delete;
    TDownloadThread& operator=(const TDownloadThread&) = delete;

    const std::string& ServerName() const { return serverName_; }

    // Called with the connection right after the worker creates it, before
    // it connects: lets a caller watch it (a wire log, a test counting
    // commands). Set before Start.
    std::function<void(TLiteNNTP&)> OnConnectionCreated;

    // Start (from the worker base) runs the whole session on a thread of
    // its own; onEnded is called on that thread as its very last act (the
    // window's side hands it to the user-interface thread, which removes the
    // worker from its list and may then destroy it).
    //
    // The session on the calling thread; never throws.
    void Run() override;

    // The window's close handler: a close before the queue is finished is
    // a stop request.
    void WindowClosed();
    // CancelRequested and RequestCancel (from any thread) come from the
    // worker base.
    bool QueueFinished() const { return queueFinished_.load(); }
    // Binaries of this run decoded to a file, and binaries taken from the
    // queue that gave none (a stopped one is neither).
    int DecodedCount() const { return decodedCount_.load(); }
    int FailedCount() const { return failedCount_.load(); }

  protected:
    void OnCancelRequested() override;

  private:
    void StartSession();
    bool ProcessNextItem();
    bool DownloadAndDecode();
    bool FetchAndDecode();
    bool FetchParts(IBinaryDecoder& decoder);
    struct cPartFetch {
        bool Fetched = false;       // the whole body went to the decoder
        bool Cancelled = false;     // the connection was stopped under it
        bool DecoderFailed = false; // the decoder refused a line
        bool Missing = false;       // the server (or the NZB file) has no such part
        std::string Refusal;        // why it was not fetched, for the user
    };
    cPartFetch FetchPart(std::size_t k, IBinaryDecoder& decoder);
    void FinishSession();
    void ShowStatus(const std::string& text, bool report);
    void BodyProgress(int64_t progress);

    std::string serverName_;
    const TServerStore& store_;
    std::string decodeFolder_;
    IDownloadSurroundings& surroundings_;

    std::string currentGroup_;
    std::string currentSubject_;
    std::string connectError_; // why the last Connect failed, on the worker's thread
    cNodeInfo parts_;          // the binary in progress: its parts by number or by id
    int64_t totalSize_ = 0;
    int64_t progressBase_ = 0;
    int64_t progressPosition_ = 0; // where the bar stands, base included
    int64_t progressShown_ = 0;    // the last position handed to the window
    std::mutex nntpMutex_;         // guards the pointer against RequestCancel from other threads
    std::unique_ptr<TLiteNNTP> nntp_;

    std::atomic<bool> queueFinished_{false};
    std::atomic<int> decodedCount_{0};
    std::atomic<int> failedCount_{0};
};
