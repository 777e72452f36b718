/*
 * Connects the main window to the tray, the notices and the watch folder, and feeds NZB files into
 * the download queues. Files come in through OpenFiles() or through the watch folder's callback,
 * QueueWatchedFile(); both pass them to nzb_ and put the outcome in the window's status line. In
 * the other direction, the end of a queue run reaches QueueEnded(), which words it and hands it to
 * the notifier. ApplySettings() runs from the constructor and again after OptionsSaved, so it has
 * to cope with a watch folder that is already running.
 */
#include "ui/TDesktopIntegration.h"

#include "desktop/TDesktopNotifier.h"
#include "desktop/TWatchFolder.h"
#include "store/TServerStore.h"
#include "ui/TDownloadQueues.h"
#include "ui/TNzbFileActions.h"
#include "ui/TTrayIcon.h"
#include "ui/TUserPrompts.h"
#include "ui/TfrmMain.h"

#include <QCloseEvent>
#include <QUrl>

namespace {

QString Files(int n) {
    return n == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(n);
}

} // namespace

TDesktopIntegration::TDesktopIntegration(const cAppPaths& paths, TServerStore& store,
                                         TDownloadQueues& queues, TfrmMain& window,
                                         TUserPrompts& prompts,
                                         std::unique_ptr<TDesktopNotifier> notifier,
                                         QObject* parent)
    : QObject(parent), paths_(paths), store_(store), queues_(queues), window_(window),
      prompts_(prompts), nzb_(std::make_unique<TNzbFileActions>(prompts, queues)),
      notifier_(std::move(notifier)), watchSettleMs_(TWatchFolder::kDefaultSettleMs) {
    tray_ = std::make_unique<TTrayIcon>(window_, queues_);
    // QWidget::close() sends a close event that is not spontaneous, so eventFilter() does not turn
    // it into a hide even with CloseToTray on.
    connect(tray_.get(), &TTrayIcon::QuitRequested, &window_, &QWidget::close);
    window_.installEventFilter(this);
    connect(&queues_, &TDownloadQueues::QueueEnded, this, &TDesktopIntegration::QueueEnded);
    if (notifier_) {
        // The window shows the end itself while the user looks at it.
        // Nor once the window is closing: the queues it stops are no news.
        notifier_->SetQuietWhen([this] { return NoticesHeldBack(); });
        connect(notifier_.get(), &TDesktopNotifier::OpenFolderRequested, this,
                [this](const QString& folder) { prompts_.OpenUrl(QUrl::fromLocalFile(folder)); });
    }
    ApplySettings(cDesktopSettings::Load(paths_.OptionsINIFile));
    connect(&window_, &TfrmMain::OptionsSaved, this,
            [this] { ApplySettings(cDesktopSettings::Load(paths_.OptionsINIFile)); });
}

// Defined here, where the classes behind the unique_ptr members are complete; the header only
// forward declares them.
TDesktopIntegration::~TDesktopIntegration() = default;

void TDesktopIntegration::OpenFiles(const QStringList& paths) {
    tray_->ShowWindow();
    const QStringList statuses = nzb_->QueueNzbFilesAsking(
        &window_, window_.SelectedServer().toStdString(), store_.ListServers(), paths);
    if (!statuses.isEmpty()) {
        window_.ShowStatus((QLatin1Char(' ') + statuses.join(QStringLiteral("; "))).toStdString(),
                           false);
    }
}

// Ends in one of three ways: no watch folder when it is off or has no path, the running one kept
// when the path is unchanged, or a new one in its place.
void TDesktopIntegration::ApplySettings(const cDesktopSettings& settings) {
    settings_ = settings;
    const bool watch = settings_.WatchFolderEnabled && !settings_.WatchFolder.empty();
    if (!watch) {
        watch_.reset();
        return;
    }
    const QString folder = QString::fromStdString(settings_.WatchFolder);
    // Saving unrelated options must not restart a running watch.
    if (watch_ && watch_->Folder() == folder) {
        return;
    }
    watch_ = std::make_unique<TWatchFolder>(
        folder, [this](const QString& path) { return QueueWatchedFile(path); }, watchSettleMs_);
    // Connected before Start(), so a problem reported while starting still reaches the status
    // line.
    connect(watch_.get(), &TWatchFolder::ProblemFound, this, [this](const QString& text) {
        window_.ShowStatus((QLatin1Char(' ') + text).toStdString(), false);
    });
    watch_->Start();
}

// True only when nzb_ gave back a status text; false when no server is chosen or the status is
// empty.
bool TDesktopIntegration::QueueWatchedFile(const QString& path) {
    const std::string server = window_.SelectedServer().toStdString();
    if (server.empty()) {
        // Said once; the file waits until a server is chosen and it is
        // written anew, or the program starts again.
        if (!watchNeedsServerShown_) {
            watchNeedsServerShown_ = true;
            window_.ShowStatus(" Choose a server to queue the watch folder's NZB files on", false);
        }
        return false;
    }
    // With a server chosen the hint is armed again, so it shows once more if the choice is later
    // lost.
    watchNeedsServerShown_ = false;
    const QString status = nzb_->QueueNzbFile(&window_, server, path);
    if (status.isEmpty()) {
        return false;
    }
    window_.ShowStatus((QLatin1Char(' ') + status).toStdString(), false);
    return true;
}

bool TDesktopIntegration::NoticesHeldBack() const {
    return windowClosed_ || window_.isActiveWindow();
}

// Damaged and failed counts appear only for a run that was not stopped, and only above 0: Decoded
// 1, Damaged 0, Failed 2 gives "done: 1 file, 2 failed".
QString TDesktopIntegration::QueueEndState(const cQueueSummary& summary) {
    if (summary.Stopped) {
        return QStringLiteral("stopped: %1, %2 left").arg(Files(summary.Decoded)).arg(summary.Left);
    }
    QString state = QStringLiteral("done: %1").arg(Files(summary.Decoded));
    if (summary.Damaged > 0) {
        state += QStringLiteral(", %1 damaged").arg(summary.Damaged);
    }
    if (summary.Failed > 0) {
        state += QStringLiteral(", %1 failed").arg(summary.Failed);
    }
    return state;
}

void TDesktopIntegration::QueueEnded(const cQueueSummary& summary) {
    // A pause is the user's own doing, often from here: no news.
    if (notifier_ && !summary.Paused) {
        notifier_->JobEnded(QString::fromStdString(summary.Server), QueueEndState(summary),
                            QString::fromStdString(paths_.DecodeFolder));
    }
}

bool TDesktopIntegration::eventFilter(QObject* watched, QEvent* event) {
    // The title bar's close (a spontaneous close) hides the window into the
    // tray; File, Exit and the tray's Quit close it for good.
    if (watched != &window_ || event->type() != QEvent::Close) {
        return QObject::eventFilter(watched, event);
    }
    // The tray icon must be visible, or the hidden window would have no icon to be brought back
    // from.
    if (event->spontaneous() && settings_.CloseToTray && tray_->Visible()) {
        window_.hide();
        // ignore() tells Qt the close was refused, and returning true keeps the event from the
        // window's own close handling.
        event->ignore();
        return true;
    }
    // The window closes for good and stops the queues first.
    windowClosed_ = true;
    return QObject::eventFilter(watched, event);
}
