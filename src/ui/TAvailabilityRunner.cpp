#include "ui/TAvailabilityRunner.h"

#include <QMetaObject>

TAvailabilityRunner::TAvailabilityRunner(const TServerStore& store, QObject* parent)
    : QObject(parent), store_(store) {}

TAvailabilityRunner::~TAvailabilityRunner() {
    Stop();
}

void TAvailabilityRunner::Stop() {
    if (check_) {
        check_->Cancel();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    check_.reset();
}

bool TAvailabilityRunner::Start(const std::string& server, cRowSnapshot rows, TDone done) {
    if (running_) {
        return false;
    }
    Stop(); // the thread of the last check, ended already
    running_ = true;
    check_ = std::make_unique<TAvailabilityCheck>(store_, server);
    thread_ =
        std::thread([this, check = check_.get(), rows = std::move(rows), done = std::move(done)] {
            std::vector<cNodeInfo> infos;
            infos.reserve(rows.Rows.size());
            for (const cBinaryRow* row : rows.Rows) {
                infos.push_back(row->Info);
            }
            auto notices = std::make_shared<std::vector<std::string>>();
            check->OnNotice = [notices](const std::string& text) { notices->push_back(text); };
            std::vector<cRowAvailability> result;
            std::string error;
            cShares shares;
            if (check->Run(infos, result, error)) {
                for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
                    shares.emplace_back(rows.Rows[i], result[i].Share());
                }
            }
            // The snapshot goes along, so the rows outlive the hand-off.
            QMetaObject::invokeMethod(
                this,
                [this, rows, shares = std::move(shares), error, notices, done] {
                    running_ = false;
                    done(shares, error, *notices);
                },
                Qt::QueuedConnection);
        });
    return true;
}
