#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "nntp/cPost.h"

// The kind passed with every error event.
enum class ErrorTypes : uint8_t {
    etdReceiveFromSocket = 0,
    etdConnect = 1,
    etdBody = 2,
    etdXOver = 3,
    etdSelectGroup = 4,
    etdLIST = 5,
    etdException = 6,
};

// Thrown by SelectGroup and XOver for malformed replies (a 211 line whose
// numbers are not integers, an overview line without an article number or
// with too few fields). Callers catch it on their own thread and report it.
class ENNTPFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One blocking connection to an NNTP server, driven by one thread.
class TLiteNNTP {
  public:
    using TNotifyEvent = std::function<void(TLiteNNTP& sender)>;
    using TSocketTransferEvent = std::function<void(TLiteNNTP& sender, std::string_view text)>;
    using TErrorEvent =
        std::function<void(TLiteNNTP& sender, ErrorTypes errType, const std::string& text)>;
    using TXOverProgressEvent = std::function<void(TLiteNNTP& sender, int32_t currMsg,
                                                   std::string_view subject,
                                                   std::string_view author)>;
    using TLISTProgressEvent = std::function<void(TLiteNNTP& sender, int32_t groupsProcessed)>;
    using TBodyRetrievalProgress = std::function<void(TLiteNNTP& sender, int64_t progress)>;

    TLiteNNTP();
    ~TLiteNNTP();
    TLiteNNTP(const TLiteNNTP&) = delete;
    TLiteNNTP& operator=(const TLiteNNTP&) = delete;

    // Properties.
    const std::string& Server() const { return server_; }
    void SetServer(std::string server) { server_ = std::move(server); }
    int32_t Port() const { return port_; }
    void SetPort(int32_t port) { port_ = port; }
    int32_t TimeOut() const { return timeOut_; }
    void SetTimeOut(int32_t seconds) { timeOut_ = seconds; }
    const std::string& WelcomingMessage() const { return welcomingMessage_; }
    bool Connected() const { return connected_; }
    int32_t MessageLow() const { return messageLow_; }
    int32_t MessageHigh() const { return messageHigh_; }
    int32_t TotalMessages() const { return totalMessages_; }
    // Stop request; may be set from another thread while a command runs.
    bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    void SetCancelled(bool value) { cancelled_.store(value, std::memory_order_relaxed); }
    // The reply of the last article request the server refused.
    const std::string& LastError() const { return lastError_; }

    // Events; an empty one is not raised.
    TNotifyEvent OnBeforeConnect;
    TNotifyEvent OnConnect;
    TNotifyEvent OnDisconnect;
    TSocketTransferEvent OnReadFromSocket;
    TSocketTransferEvent OnWriteToSocket;
    TErrorEvent OnError;
    TXOverProgressEvent OnXOverProgress;
    TLISTProgressEvent OnListProgress;
    TNotifyEvent OnBeforeBody;
    TNotifyEvent OnAfterBody;
    TBodyRetrievalProgress OnBodyProgress;

    bool Connect();
    void Disconnect();

    bool SelectGroup(const std::string& group);
    bool XOver(int32_t low, int32_t high, cPostsArray& posts);
    bool List(std::vector<std::string>& list);
    // Appends the article's body to stream. On cancel the stream is closed
    // and set to nullptr. A failed write ends the command with false and
    // leaves ferror(stream) set.
    bool Body(int32_t number, std::FILE*& stream);

  private:
    std::string server_;
    int32_t port_ = 119;
    int32_t timeOut_ = 30;
    std::string welcomingMessage_;
    bool connected_ = false;
    int32_t messageLow_ = 0;
    int32_t messageHigh_ = 0;
    int32_t totalMessages_ = 0;
    std::atomic<bool> cancelled_{false};
    std::string lastError_;
};
