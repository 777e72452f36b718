#include "ui/TDownloadQueues.h"

#include "download/TDownloadThread.h"
#include "nntp/TlsCertificate.h"
#include "store/TPasswordVault.h"
#include "ui/ServerAccountPrompts.h"
#include "ui/TUserPrompts.h"
#include "ui/TfrmDownload.h"

#include <QCoreApplication>
#include <QThread>

struct TDownloadQueues::Worker {
    // Deleted through DeleteWhenIdle once the thread has ended.
    TfrmDownload* window = nullptr;
    std::unique_ptr<TDownloadThread> thread;
};

TDownloadQueues::TDownloadQueues(cAppPaths paths, TServerStore& store, TUserPrompts* prompts,
                                 QObject* parent)
    : QObject(parent), paths_(std::move(paths)), store_(store),
      prompts_(prompts ? prompts : &DefaultUserPrompts()) {}

TDownloadQueues::~TDownloadQueues() {
    StopAll();
}

void TDownloadQueues::QueueSelectedBinaries(const std::string& server,
                                            const std::vector<cQueuedBinary>& rows) {
    if (rows.empty() || stopping_) {
        return;
    }
    auto found = workers_.find(server);
    if (found == workers_.end()) {
        // A password the keyring does not hold is asked for here, once per
        // run, never by the worker.
        if (!EnsureServerPassword(*prompts_, nullptr, store_, TPasswordVault(), server)) {
            return;
        }
        StartWorker(server, rows);
    } else if (found->second->window->Finishing()) {
        std::vector<cQueuedBinary>& waiting = pending_[server];
        waiting.insert(waiting.end(), rows.begin(), rows.end());
    } else {
        found->second->window->QueueRows(rows);
    }
}

void TDownloadQueues::StartWorker(const std::string& server,
                                  const std::vector<cQueuedBinary>& rows) {
    auto worker = std::make_unique<Worker>();
    worker->window = new TfrmDownload(paths_.OptionsINIFile, *prompts_);
    connect(worker->window, &TfrmDownload::FileDecodedOnUiThread, this,
            &TDownloadQueues::FileDecoded);
    worker->thread =
        std::make_unique<TDownloadThread>(server, store_, paths_.DecodeFolder, *worker->window);
    TDownloadThread* thread = worker->thread.get();
    worker->window->SetCloseHandler([thread] { thread->WindowClosed(); });
    // A refused certificate comes with the question whether to trust it, as
    // in the main window's fetch; the next download then connects.
    TfrmDownload* window = worker->window;
    worker->window->SetFailureHandler([this, window, server](const std::string& failure) {
        if (!FingerprintInRefusal(failure)) {
            return false;
        }
        OfferToTrustCertificate(*prompts_, window, store_, server, failure);
        return true;
    });
    worker->window->QueueRows(rows);
    if (OnConnectionCreated) {
        thread->OnConnectionCreated = [hook = OnConnectionCreated, server](TLiteNNTP& nntp) {
            hook(server, nntp);
        };
    }
    Worker* raw = worker.get();
    workers_[server] = std::move(worker);
    // The end notification comes on the worker's thread as its last act;
    // the pair is removed on this thread, which then joins and deletes it.
    thread->Start([this, raw] {
        QMetaObject::invokeMethod(
            this, [this, raw] { WorkerEnded(raw); }, Qt::QueuedConnection);
    });
    emit WorkerStarted(QString::fromStdString(server));
}

void TDownloadQueues::WorkerEnded(Worker* worker) {
    auto found = workers_.begin();
    while (found != workers_.end() && found->second.get() != worker) {
        ++found;
    }
    if (found == workers_.end()) {
        return;
    }
    const std::string server = found->first;
    std::unique_ptr<Worker> ended = std::move(found->second);
    workers_.erase(found);
    ended->window->SetCloseHandler(nullptr);
    ended->window->SetFailureHandler(nullptr);
    cQueueSummary summary;
    summary.Server = server;
    summary.Decoded = ended->thread->DecodedCount();
    summary.Failed = ended->thread->FailedCount();
    summary.Left = ended->window->QueuedCount();
    summary.Stopped = ended->thread->CancelRequested() && !ended->thread->QueueFinished();
    ended->thread.reset(); // the thread has returned from its run: a short join
    ended->window->DeleteWhenIdle();

    auto waiting = pending_.find(server);
    if (waiting != pending_.end()) {
        std::vector<cQueuedBinary> rows = std::move(waiting->second);
        pending_.erase(waiting);
        if (!stopping_) {
            StartWorker(server, rows);
        }
    }
    emit QueueEnded(summary);
}

int TDownloadQueues::RunningCount() const {
    return static_cast<int>(workers_.size());
}

TfrmDownload* TDownloadQueues::Window(const std::string& server) const {
    auto found = workers_.find(server);
    return found == workers_.end() ? nullptr : found->second->window;
}

void TDownloadQueues::StopAll() {
    stopping_ = true;
    pending_.clear();
    for (auto& [server, worker] : workers_) {
        worker->window->RequestStop();
    }
    // The workers hand their last status texts and the closing of their
    // windows to this thread, so it must keep serving them while it waits.
    // Their calls are posted events, handed over here directly: when StopAll
    // itself runs from a posted event (a queued close), a nested event loop
    // would not deliver them and the wait would never end.
    while (!workers_.empty()) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (!workers_.empty()) {
            QThread::msleep(5);
        }
    }
    stopping_ = false;
}
