#pragma once

#include "download/TAvailabilityCheck.h"
#include "ui/cReleaseCheckResult.h"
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
// Releases checked whole get a verdict of their own: the share of all their
// articles, and whether their par2 recovery makes up for what is missing.
// Destroying it stops the check and waits for the thread.
class TAvailabilityRunner : public QObject {
    Q_OBJECT

  public:
    using cShares = std::vector<std::pair<const cBinaryRow*, double>>;
    // A release to judge: known by its name and poster (the grouped list
    // groups anew as rows come), its files among the rows checked.
    struct cRelease {
        std::string Name;
        std::string Author;
        std::vector<std::size_t> Files; // indexes into the snapshot's rows
    };
    using cReleaseResult = cReleaseCheckResult;
    // On the user-interface thread: the share of each row some server has
    // and each release's result, or, when the check failed, why (both then
    // empty); notices name the fill servers that could not be asked.
    using TDone =
        std::function<void(const cShares& shares, const std::vector<cReleaseResult>& releases,
                           const std::string& error, const std::vector<std::string>& notices)>;

    TAvailabilityRunner(const TServerStore& store, QObject* parent = nullptr);
    ~TAvailabilityRunner() override;

    bool Running() const { return running_; }
    // Starts a check of rows on server; false while one runs.
    bool Start(const std::string& server, cRowSnapshot rows, std::vector<cRelease> releases,
               TDone done);

  private:
    void Stop();

    const TServerStore& store_;
    std::unique_ptr<TAvailabilityCheck> check_;
    std::thread thread_;
    bool running_ = false;
};
