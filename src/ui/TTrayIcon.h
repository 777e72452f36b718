#pragma once

#include <QObject>
#include <QTimer>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;
class TDownloadQueues;
struct cQueueTotals;

// The program's icon in the desktop's tray, where the desktop has one:
// its tooltip tells the total speed and what is left to download, its
// menu shows the main window again, pauses or resumes every download
// queue, or quits. A click on it shows the window too.
class TTrayIcon : public QObject {
    Q_OBJECT

  public:
    // window and queues must outlive the icon.
    TTrayIcon(QWidget& window, TDownloadQueues& queues, QObject* parent = nullptr);
    ~TTrayIcon() override;

    // False where the desktop has no tray; then nothing is shown.
    bool Visible() const;
    QString ToolTip() const;
    QMenu* Menu() const { return menu_; }

    // "Halvorn Zarvo\n2 downloads, 14 files left, 3.4 MB/s".
    static QString ToolTipText(const cQueueTotals& totals);

    // Brings the main window back and to the front.
    void ShowWindow();

  signals:
    void QuitRequested();

  private:
    void UpdateToolTip();

    QWidget& window_;
    TDownloadQueues& queues_;
    QSystemTrayIcon* icon_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* mnuTray_Show = nullptr;
    QAction* mnuTray_PauseAll = nullptr;
    QAction* mnuTray_ResumeAll = nullptr;
    QAction* mnuTray_Quit = nullptr;
    QTimer refresh_;
};
