#pragma once

#include "desktop/cDesktopSettings.h"
#include "util/AppPaths.h"

#include <QObject>
#include <QStringList>
#include <memory>

class TDesktopNotifier;
class TDownloadQueues;
class TNzbFileActions;
class TServerStore;
class TTrayIcon;
class TUserPrompts;
class TWatchFolder;
class TfrmMain;
struct cQueueSummary;

// The main window's place on the desktop, kept out of the window itself:
// NZB files handed to the program (its command line, a second start) are
// queued on the chosen server; the tray icon, with "Close to tray"; a
// notice when a server's queue run ends while the window is not the active
// one; the watch folder. Settings come from the options file's "Desktop"
// section (cDesktopSettings).
class TDesktopIntegration : public QObject {
    Q_OBJECT

  public:
    // Everything passed in must outlive this object. notifier may be null
    // (no notices).
    TDesktopIntegration(const cAppPaths& paths, TServerStore& store, TDownloadQueues& queues,
                        TfrmMain& window, TUserPrompts& prompts,
                        std::unique_ptr<TDesktopNotifier> notifier, QObject* parent = nullptr);
    ~TDesktopIntegration() override;

    // Brings the window to the front and queues every file of paths (full
    // paths) on the chosen server, asking which when none is chosen.
    void OpenFiles(const QStringList& paths);

    // Takes new settings (the options dialog): starts or stops the watch
    // folder; "Close to tray" holds from the next close.
    void ApplySettings(const cDesktopSettings& settings);
    const cDesktopSettings& Settings() const { return settings_; }

    TTrayIcon& Tray() const { return *tray_; }
    TWatchFolder* WatchFolder() const { return watch_.get(); }
    // The settle interval of the watch folder made from here on (tests).
    void SetWatchSettleMs(int ms) { watchSettleMs_ = ms; }

    // The state a notice tells: "done: 3 files", "done: 3 files, 2 damaged, 1 failed",
    // "stopped: 2 files, 4 left".
    static QString QueueEndState(const cQueueSummary& summary);
    // No notice now: the main window is the active one (the user sees the
    // end there), or it is closing (the queues it stops are no news).
    bool NoticesHeldBack() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void QueueEnded(const cQueueSummary& summary);
    bool QueueWatchedFile(const QString& path);

    cAppPaths paths_;
    TServerStore& store_;
    TDownloadQueues& queues_;
    TfrmMain& window_;
    TUserPrompts& prompts_;
    cDesktopSettings settings_;
    std::unique_ptr<TNzbFileActions> nzb_;
    std::unique_ptr<TDesktopNotifier> notifier_;
    std::unique_ptr<TTrayIcon> tray_;
    std::unique_ptr<TWatchFolder> watch_;
    int watchSettleMs_;
    bool watchNeedsServerShown_ = false;
    bool windowClosed_ = false;
};
