#pragma once

#include <QObject>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "download/cQueuedBinary.h"
#include "util/AppPaths.h"

class TServerStore;
class TUserPrompts;

// The download queues of every server: at most one worker with its own
// window per server name. "Decode selected" hands the selected rows here.
// Lives on the user-interface thread; workers reach it only through their
// windows.
class TDownloadQueues : public QObject {
    Q_OBJECT
  public:
    TDownloadQueues(cAppPaths paths, const TServerStore& store, TUserPrompts* prompts,
                    QObject* parent = nullptr);
    ~TDownloadQueues() override;

    // Queues rows on the worker of server, creating the worker and its
    // window when the server has none; otherwise the rows join the back of
    // the running queue.
    void QueueSelectedBinaries(const std::string& server, const std::vector<cQueuedBinary>& rows);

    // How many workers are running.
    int RunningCount() const;
    // Asks every worker to stop after its current part and waits until all
    // have ended (closing the main window).
    void StopAll();

  signals:
    // A worker decoded a file (empty path: nothing could be decoded).
    void FileDecoded(const QString& path);

  private:
    struct Worker;
    cAppPaths paths_;
    const TServerStore& store_;
    TUserPrompts* prompts_;
    std::map<std::string, std::unique_ptr<Worker>> workers_;
};
