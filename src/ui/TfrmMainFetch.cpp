// The main window's hand-off to the header fetch: starting and stopping it,
// and the fetch thread's calls (IFetchSurroundings) applied on the
// user-interface thread.

#include "assembly/TNewsFetcher.h"
#include "nntp/TlsCertificate.h"
#include "store/GroupFetchMarks.h"
#include "store/THeaderCache.h"
#include "store/TPasswordVault.h"
#include "store/TServerStore.h"
#include "ui/ServerAccountPrompts.h"
#include "ui/TBinaryListModel.h"
#include "ui/TComboBoxEx.h"
#include "ui/TDownloadQueues.h"
#include "ui/TProgressPanel.h"
#include "ui/TUserPrompts.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmMainParts.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QToolButton>
#include <QTreeView>

using namespace frmmain;

// The chosen group's rows as its header cache has them, read on a worker
// like a fetch (Stop ends it). Nothing runs for a group without a cache
// file: its list stays empty until a fetch.
void TfrmMain::ShowCachedRows() {
    if (fetcher_ || gate_.Closed() || SelectedGroup().isEmpty()) {
        return;
    }
    const std::string server = Std(SelectedServer());
    const std::string group = Std(SelectedGroup());
    if (!store_.IsSubscribed(server, group) ||
        !QFileInfo::exists(Qt8(THeaderCache::FileIn(store_.GetGroupFolder(server, group))))) {
        return;
    }
    StartFetcher(true);
}

// An empty list says what to do next: add a server, subscribe a group, or

void TfrmMain::tbFetchHeadersClick() {
    if (fetcher_ && loadingCache_) {
        fetchAfterLoad_ = true; // once the cached rows are shown
        return;
    }
    if (fetcher_ || gate_.Closed()) {
        return; // one fetch at a time
    }
    // A server or group that went away meanwhile is not fetched: the
    // pickers show the store as it is, and the user chooses again.
    if (UpdatePickersFromStore() || SelectedGroup().isEmpty()) {
        return;
    }
    // The worker never asks: a password the keyring does not hold is asked
    // for here, once per run.
    if (!EnsureServerPassword(prompts_, this, store_, TPasswordVault(), Std(SelectedServer()))) {
        return;
    }
    StartFetcher(false);
}

// A fetch, or (cachedOnly) the reading of the cached rows, on its thread;
// both reach the window through the same calls.
void TfrmMain::StartFetcher(bool cachedOnly) {
    ApplyMainControls(false);
    fetchFailed_ = false;
    fetchStopped_ = false;
    loadingCache_ = cachedOnly;
    fetcherServer_ = Std(SelectedServer());
    fetcher_ =
        std::make_unique<TNewsFetcher>(store_, Std(SelectedServer()), Std(SelectedGroup()), *this);
    fetcher_->SetShowCachedOnly(cachedOnly);
    // The list holds the files missing a part, shown as View says.
    fetcher_->KeepIncomplete(true);
    UpdateEmptyHint();
    const TNewsFetcher* fetcher = fetcher_.get();
    fetcher_->Start([this, fetcher] { gate_.Post([this, fetcher] { FetchEnded(fetcher); }); });
}

void TfrmMain::FetchEnded(const TNewsFetcher* fetcher) {
    if (fetcher_.get() == fetcher) {
        fetcher_.reset(); // joins a thread that has nothing left to do
        const bool fetched = !loadingCache_;
        loadingCache_ = false;
        // After a failure the empty list still invites a fetch; it says
        // "nothing found" only when the fetch got through.
        fetchedGroup_ = fetchFailed_ ? QString() : SelectedGroup();
        UpdateEmptyHint();
        if (!fetchFailed_) {
            ShowNewRows(fetched);
        }
        RefreshDownloadedFiles();
        if (fetchAfterLoad_) {
            // Everything the reading handed over has been applied: the
            // fetch starts on a quiet window.
            fetchAfterLoad_ = false;
            tbFetchHeadersClick();
        }
    }
}

void TfrmMain::tbStopClick() {
    if (!fetcher_) {
        return;
    }
    tbStop->setEnabled(false);
    mnuFile_Stop->setEnabled(false);
    fetchStopped_ = true;
    SetFetchStatusText(QStringLiteral(" Cancelling..."));
    if (fetcher_) {
        fetcher_->Cancel();
    }
}

void TfrmMain::ShowStatus(const std::string& text, bool isError) {
    const QString status = Qt8(text);
    if (!isError) {
        gate_.Post([this, status] { SetFetchStatusText(status); });
        return;
    }
    gate_.Call([this, status, text] {
        fetchFailed_ = true;
        SetFetchStatusText(status);
        // A refused certificate comes with the question whether to trust it;
        // the next fetch then connects.
        if (FingerprintInRefusal(text)) {
            OfferToTrustCertificate(prompts_, this, store_, fetcherServer_, text);
        } else {
            prompts_.ShowError(this, status);
        }
    });
}

void TfrmMain::ShowProgress(const cFetchProgress& progress) {
    gate_.Post([this, progress] { ProgressPanel->SetProgress(progress); });
}

void TfrmMain::ShowCacheProblem(const std::string& text) {
    const QString status = Qt8(text);
    gate_.Call([this, status, text] {
        SetFetchStatusText(status);
        // A cache that cannot be written says so at every fetch; once is enough.
        if (shownCacheProblems_.insert(text).second) {
            prompts_.ShowError(this, status);
        }
    });
}

void TfrmMain::BeginListUpdate() {
    gate_.Post([this] {
        ListView->setUpdatesEnabled(false);
        model_->BeginUpdate();
    });
}

void TfrmMain::EndListUpdate() {
    gate_.Post([this] {
        model_->EndUpdate();
        ListView->setUpdatesEnabled(true);
    });
}

void TfrmMain::FocusList() {
    gate_.Post([this] { ListView->setFocus(); });
}

void TfrmMain::EnableMainControls(bool enabled) {
    gate_.Post([this, enabled] { ApplyMainControls(enabled); });
}

void TfrmMain::ApplyMainControls(bool enabled) {
    ServersCombo->setEnabled(enabled);
    GroupsCombo->setEnabled(enabled);
    tbFetchHeaders->setEnabled(enabled);
    mnuFile_FetchHeaders->setEnabled(enabled);
    mnuFile_ClearCache->setEnabled(enabled);
    tbSearch->setEnabled(enabled);
    mnuFile_Search->setEnabled(enabled);
    btnServersConfig->setEnabled(enabled);
    mnuFile_ConfigureServers->setEnabled(enabled);
    tbStop->setEnabled(!enabled);
    mnuFile_Stop->setEnabled(!enabled);
}

void TfrmMain::AppendRows(std::vector<cBinaryRow>&& rows) {
    auto batch = std::make_shared<std::vector<cBinaryRow>>(std::move(rows));
    gate_.Post([this, batch] { model_->AppendRows(std::move(*batch)); });
}

void TfrmMain::ShowNewRows(bool fetched) {
    const std::string server = Std(SelectedServer());
    const std::string group = Std(SelectedGroup());
    if (group.empty() || !store_.IsSubscribed(server, group)) {
        model_->SetNewAbove(0);
        return;
    }
    const std::string folder = store_.GetGroupFolder(server, group);
    cFetchMarks marks = ReadFetchMarks(folder);
    if (fetched) {
        marks = marks.After(model_->HighestArticle());
        std::string message;
        // An unwritable folder says so at every fetch; once is enough.
        if (!WriteFetchMarks(folder, marks, message) &&
            shownCacheProblems_.insert(message).second) {
            prompts_.ShowError(this, Qt8(message));
        }
    }
    model_->SetNewAbove(marks.Previous);
}

void TfrmMain::RefreshDownloadedFiles() {
    QHash<QString, qint64> files;
    const QFileInfoList entries =
        QDir(Qt8(paths_.DecodeFolder)).entryInfoList(QDir::Files | QDir::Hidden);
    files.reserve(entries.size());
    for (const QFileInfo& entry : entries) {
        files.insert(entry.fileName(), entry.size());
    }
    // Files of the jobs in the history count too, wherever they are now:
    // by the size their articles had, which the row's match.
    for (const std::string& server : store_.ListServers()) {
        for (const cHistoryEntry& entry : queues_.History().Entries(server)) {
            for (const cJobFile& file : entry.Job.Files) {
                const bool written =
                    file.State == eJobFileState::Decoded || file.State == eJobFileState::Damaged;
                const QString name = QFileInfo(Qt8(file.Path)).fileName();
                if (written && !name.isEmpty() && !files.contains(name)) {
                    files.insert(name, static_cast<qint64>(file.Binary.Info.TotalSize));
                }
            }
        }
    }
    model_->SetDownloadedFiles(std::move(files));
}
