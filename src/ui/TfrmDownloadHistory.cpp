// The download window's History tab: the jobs of its server that ended,
// with Retry (queue the job again) and Remove.
#include "download/TDownloadQueue.h"
#include "download/TJobHistory.h"
#include "ui/TJobHistoryModel.h"
#include "ui/TfrmDownload.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

QWidget* TfrmDownload::CreateHistoryPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    HistoryList = new QTreeView(page);
    HistoryList->setObjectName(QStringLiteral("HistoryList"));
    HistoryList->setRootIsDecorated(false);
    HistoryList->setUniformRowHeights(true);
    HistoryList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    HistoryList->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The list's own: it goes after the list's header and selection.
    historyModel_ = new TJobHistoryModel(HistoryList);
    HistoryList->setModel(historyModel_);
    HistoryList->header()->setStretchLastSection(true);
    layout->addWidget(HistoryList, 1);
    auto* buttons = new QHBoxLayout;
    btnRetry = new QPushButton(QStringLiteral("&Retry"), page);
    btnRetry->setObjectName(QStringLiteral("btnRetry"));
    btnRetry->setToolTip(QStringLiteral("Queue the selected jobs again"));
    btnRetry->setAutoDefault(false);
    connect(btnRetry, &QPushButton::clicked, this, [this] { btnRetryClick(); });
    btnRemoveHistory = new QPushButton(QStringLiteral("Re&move"), page);
    btnRemoveHistory->setObjectName(QStringLiteral("btnRemoveHistory"));
    btnRemoveHistory->setToolTip(
        QStringLiteral("Remove the selected jobs from the history (their files stay)"));
    btnRemoveHistory->setAutoDefault(false);
    connect(btnRemoveHistory, &QPushButton::clicked, this, [this] { btnRemoveHistoryClick(); });
    buttons->addWidget(btnRetry);
    buttons->addWidget(btnRemoveHistory);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return page;
}

void TfrmDownload::SetHistory(TJobHistory& history, std::string server,
                              std::function<void(uint64_t entryId)> retry) {
    history_ = &history;
    historyServer_ = std::move(server);
    retry_ = std::move(retry);
    historyModel_->SetHistory(history, historyServer_);
}

void TfrmDownload::RefreshHistory() {
    historyModel_->Refresh();
}

// A job with a folder that ended leaves the queue list for the history.
void TfrmDownload::MoveToHistory(const cDownloadJob& job) {
    if (!history_ || !job.HasFolder()) {
        return;
    }
    std::optional<cDownloadJob> ended = queue_->TakeEnded(job.Id);
    history_->Add(historyServer_, ended ? *ended : job, downloadFolder_ + job.Folder,
                  QDateTime::currentSecsSinceEpoch());
    // Its owner may have let go of this window already (the worker's end).
    RefreshHistory();
}

std::vector<uint64_t> TfrmDownload::SelectedHistoryIds() const {
    std::vector<uint64_t> ids;
    for (const QModelIndex& index : HistoryList->selectionModel()->selectedRows()) {
        ids.push_back(historyModel_->EntryId(index));
    }
    return ids;
}

void TfrmDownload::btnRetryClick() {
    if (!retry_) {
        return;
    }
    // Ids first: each retry changes the list.
    for (const uint64_t id : SelectedHistoryIds()) {
        retry_(id);
    }
}

void TfrmDownload::btnRemoveHistoryClick() {
    if (!history_) {
        return;
    }
    for (const uint64_t id : SelectedHistoryIds()) {
        history_->Remove(id);
    }
}
