/*
 * Runs one check on a worker thread and brings its outcome back to the thread of this object.
 * Start hands the worker its own rows and releases; the worker runs the check, judges the releases
 * and queues a call that clears running_ and then calls done. As running_ has no lock, Start
 * belongs on the object's own thread.
 */
#include "ui/TAvailabilityRunner.h"

#include <QMetaObject>

TAvailabilityRunner::TAvailabilityRunner(const TServerStore& store, QObject* parent)
    : QObject(parent), store_(store) {}

TAvailabilityRunner::~TAvailabilityRunner() {
    // Joining before the QObject base goes keeps this valid for the worker's last call. A queued
    // call still pending is dropped with the object, and done is not called.
    Stop();
}

void TAvailabilityRunner::Stop() {
    if (check_) {
        check_->Cancel();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    // Freed only after the join, because the worker uses the check through a plain pointer.
    check_.reset();
}

bool TAvailabilityRunner::Start(const std::string& server, cRowSnapshot rows,
                                std::vector<cRelease> releases, TDone done) {
    // True until the queued call has run, so a Start between the worker's end and that call is
    // refused too.
    if (running_) {
        return false;
    }
    Stop(); // the thread of the last check, ended already
    running_ = true;
    check_ = std::make_unique<TAvailabilityCheck>(store_, server);
    thread_ = std::thread([this, check = check_.get(), rows = std::move(rows),
                           releases = std::move(releases), done = std::move(done)] {
        std::vector<cNodeInfo> infos;
        std::vector<std::string> subjects;
        infos.reserve(rows.Rows.size());
        for (const cBinaryRow* row : rows.Rows) {
            infos.push_back(row->Info);
            subjects.push_back(row->Caption);
        }
        std::vector<cCheckedRelease> checked;
        for (const cRelease& release : releases) {
            checked.push_back({release.Name, release.Files});
        }
        TReleaseRecoveryCheck recovery(subjects, infos, std::move(checked));
        recovery.Prepare(*check);
        auto notices = std::make_shared<std::vector<std::string>>();
        check->OnNotice = [notices](const std::string& text) { notices->push_back(text); };
        std::vector<cRowAvailability> result;
        std::string error;
        cShares shares;
        std::vector<cReleaseResult> judged;
        // After a failed run both lists stay empty and only error and the notices tell what
        // happened.
        if (check->Run(infos, result, error)) {
            for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
                shares.emplace_back(rows.Rows[i], result[i].Share());
            }
            const std::vector<cReleaseAvailability> found = recovery.Judge(*check, result);
            for (std::size_t r = 0; r < releases.size(); ++r) {
                judged.push_back({releases[r].Name, releases[r].Author, found[r]});
            }
        }
        // The snapshot goes along, so the rows outlive the hand-off.
        QMetaObject::invokeMethod(
            this,
            [this, rows, shares = std::move(shares), judged = std::move(judged), error, notices,
             done] {
                // Cleared before done is called, so done may start the next check.
                running_ = false;
                done(shares, judged, error, *notices);
            },
            Qt::QueuedConnection);
    });
    return true;
}
