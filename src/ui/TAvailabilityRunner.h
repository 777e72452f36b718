#pragma once

#include "download/TAvailabilityCheck.h"
#include "ui/cRowSnapshot.h"

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class TServerStore;

// Runs one availability check of the main list's selected rows on a thread
// of its own and hands the result to the user-interface thread. The rows
// are held through their batches (a snapshot), so a refill meanwhile
// leaves them valid; the window then passes over rows it no longer shows.
// Destroying it stops the check and waits for the thread.
class TAvailabilityRunner : public QObject {
    Q_OBJECT

  public:
    using cShares = std::vector<std::pair<const cBinaryRow*, double>>;
    // On the user-interface thread: the share of each row some server has,
    // or, when the check failed, why (shares then empty); notices name the
    // fill servers that could not be asked.
    using TDone = std::function<void(const cShares& shares, const std::string& error,
                                     const std::vector<std::string>& notices)>;

    TAvailabilityRunner(const TServerStore& store, QObject* parent = nullptr);
    ~TAvailabilityRunner() override;

    bool Running() const { return running_; }
    // Starts a check of rows on server; false while one runs.
    bool Start(const std::string& server, cRowSnapshot rows, TDone done);

  private:
    void Stop();

    const TServerStore& store_;
    std::unique_ptr<TAvailabilityCheck> check_;
    std::thread thread_;
    bool running_ = false;
};
