#include "ui/TfrmMain.h"

#include "assembly/TNewsFetcher.h"
#include "download/DownloadJob.h"
#include "ui/AppImages.h"
#include "ui/FormFont.h"
#include "ui/TComboBoxEx.h"
#include "ui/TDownloadQueues.h"
#include "ui/TNzbFileActions.h"
#include "ui/TProgressPanel.h"
#include "ui/TReleaseListModel.h"
#include "ui/TStatusTextPanel.h"
#include "ui/TUserPrompts.h"
#include "ui/TfrmAbout.h"
#include "ui/TfrmDownloadBrowser.h"
#include "ui/TfrmMainParts.h"
#include "ui/TfrmSearch.h"
#include "ui/TfrmServers.h"
#include "util/AppConstants.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

using namespace frmmain;

TfrmMain::TfrmMain(const cAppPaths& paths, TServerStore& store, TDownloadQueues& queues,
                   TUserPrompts& prompts, QWidget* parent)
    : QMainWindow(parent), paths_(paths), store_(store), queues_(queues), prompts_(prompts),
      runServersWindow_([](TfrmServers& window) { window.exec(); }), gate_(this) {
    setObjectName(QStringLiteral("frmMain"));
    setFont(FormFont());
    setWindowIcon(ApplicationIcon());
    // The toolbar and the status bar are switched from the View menu only,
    // so its check marks always tell the truth.
    setContextMenuPolicy(Qt::NoContextMenu);
    // An NZB file dropped anywhere on the window is queued for download.
    setAcceptDrops(true);
    nzb_ = std::make_unique<TNzbFileActions>(prompts_, queues_);
    CreateActions();
    CreateToolBar();
    CreateMenus();
    CreateClientArea();
    CreateStatusBar();
    setGeometry(kDesignedPlace);
    // A decoded file joins the downloads browser's list when it is there.
    connect(&queues_, &TDownloadQueues::FileDecoded, this, [this](const QString& path) {
        if (browser_ && !path.isEmpty()) {
            browser_->AddFileToList(path);
        }
        RefreshDownloadedFiles();
    });
    FormCreate();
    // The "already downloaded" marks count the history's files too.
    connect(&queues_, &TDownloadQueues::HistoryChanged, this, [this] { RefreshDownloadedFiles(); });
    connect(&queues_, &TDownloadQueues::QueueEnded, this,
            [this](const cQueueSummary& summary) { ShowQueueSummary(summary); });
    // A job's post-processing ends after its queue's summary: what the job
    // became is the last word.
    connect(&queues_, &TDownloadQueues::JobPostProcessed, this, [this](const cDownloadJob& job) {
        if (!closed_) {
            SetStatusText(tr(" Job %1.").arg(Qt8(JobSummaryText(job, paths_.DecodeFolder))));
        }
    });
}

TfrmMain::~TfrmMain() {
    // A window destroyed without having been closed still has to stop its threads, because they
    // call back into it. After a normal close this runs a second time and finds no fetcher.
    StopBackgroundWork();
    // Before the list it reads goes.
    delete searchWindow_;
}

QString TfrmMain::SelectedServer() const {
    return ServersCombo->Value();
}

QString TfrmMain::SelectedGroup() const {
    return GroupsCombo->Value();
}

QString TfrmMain::StatusText() const {
    return StatusPanel->Text();
}

const cFetchProgress& TfrmMain::Progress() const {
    return ProgressPanel->Progress();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // Quitting ends the downloads where they are: ask first.
    if (!closed_ && queues_.RunningCount() > 0 &&
        !prompts_.AskYesNoBox(this, QString::fromUtf8(hz::kApplicationTitle),
                              tr("Downloads are still running. Quit anyway?"),
                              TPromptIcon::Question)) {
        event->ignore();
        return;
    }
    if (!closed_) {
        FormClose();
        // An open search window keeps its settings for the next run too.
        if (searchWindow_) {
            searchWindow_->close();
        }
        StopBackgroundWork();
        closed_ = true;
        emit Closed();
    }
    event->accept();
}

void TfrmMain::StopBackgroundWork() {
    // A fetch thread waiting for a message box goes on at once, and what it
    // hands over from now on is dropped.
    gate_.Close();
    // WaitFor blocks the window's thread. A worker waiting in gate_.Call for that same thread
    // would never end, which is why the gate is closed before this point.
    if (fetcher_) {
        fetcher_->Cancel();
        fetcher_->WaitFor();
        fetcher_.reset();
    }
    // The downloads are stopped after the fetch, so no worker is left that could call into a
    // window going away.
    queues_.StopAll();
}

void TfrmMain::tbSearchClick() {
    OpenSearchWindow();
}

TfrmSearch* TfrmMain::SearchWindow() const {
    return searchWindow_;
}

TfrmSearch* TfrmMain::OpenSearchWindow() {
    if (searchWindow_) {
        searchWindow_->raise();
    } else {
        searchWindow_ = new TfrmSearch(paths_.OptionsINIFile, *model_, *ListView, prompts_, this);
        searchWindow_->SetReleaseList(releaseModel_);
        searchWindow_->show();
    }
    searchWindow_->activateWindow();
    return searchWindow_;
}

void TfrmMain::tbBrowseDownloadsClick() {
    // Created at the first use and then kept, so hiding and showing it again keeps its contents.
    // Its Closed signal releases the button when the user closes the window directly.
    if (!browser_) {
        browser_ = std::make_unique<TfrmDownloadBrowser>(paths_, prompts_);
        connect(browser_.get(), &TfrmDownloadBrowser::Closed, this,
                [this] { tbBrowseDownloads->setChecked(false); });
    }
    // A click has already changed the button when this runs, so the window simply follows its
    // state, in both directions.
    browser_->setVisible(tbBrowseDownloads->isChecked());
    if (browser_->isVisible()) {
        browser_->raise();
        browser_->activateWindow();
    }
}

void TfrmMain::btnServersConfigClick() {
    // The servers window changes the store that a running worker reads from, so it has to wait.
    if (fetcher_) {
        return;
    }
    TfrmServers servers(paths_, store_, prompts_, this);
    // Returns once the window is closed; what changed is read from it afterwards, while it still
    // exists on the stack.
    runServersWindow_(servers);
    // The pickers come back to what was chosen before the window opened,
    // where it is still there.
    RememberChoices();
    // Changed servers are tested first because that refill includes the groups. If only
    // subscriptions changed, the server stays chosen and just its groups are read again.
    if (servers.ServersChanged()) {
        FillServersCombo();
    } else if (servers.SubscriptionsChanged()) {
        ServersComboClick();
    }
}

void TfrmMain::tbAboutClick() {
    TfrmAbout about(homePage_, prompts_, this, &paths_);
    about.exec();
}

void TfrmMain::mnuFile_ExitClick() {
    close();
}

void TfrmMain::mnuView_ToolbarClick() {
    // Goes through the action, so that the mark and the toolbar change together, as with a click
    // in the menu.
    mnuView_Toolbar->trigger();
}

void TfrmMain::mnuView_LargeIconsClick() {
    mnuView_LargeIcons->trigger();
}

void TfrmMain::mnuView_StatusBarClick() {
    mnuView_StatusBar->trigger();
}

void TfrmMain::mnuHelp_VisitHomepageClick() {
    prompts_.OpenUrl(QUrl(homePage_));
}

void TfrmMain::SetStatusText(const QString& text) {
    statusFromFetch_ = false;
    StatusPanel->SetText(text);
    emit StatusTextChanged(text);
}

void TfrmMain::SetFetchStatusText(const QString& text) {
    SetStatusText(text);
    statusFromFetch_ = true;
}

// ---- Downloads ------------------------------------------------------------

void TfrmMain::ShowQueueSummary(const cQueueSummary& summary) {
    if (closed_) {
        return;
    }
    QString text = tr(" Downloads from '%1'%2: %3 decoded, %4 failed")
                       .arg(Qt8(summary.Server), summary.Paused    ? tr(" paused")
                                                 : summary.Stopped ? tr(" stopped")
                                                                   : QString())
                       .arg(summary.Decoded)
                       .arg(summary.Failed);
    if (summary.Left > 0) {
        text += summary.Paused ? tr(", %1 waiting").arg(summary.Left)
                               : tr(", %1 not fetched").arg(summary.Left);
    }
    text += QLatin1Char('.');
    // Each job's summary says where its folder is.
    for (const std::string& job : summary.Jobs) {
        text += QLatin1Char(' ') + Qt8(job) + QLatin1Char('.');
    }
    SetStatusText(text);
}
