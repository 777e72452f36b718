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
// menu shows the main window again or quits. A click on it shows the
// window too. (Pausing and resuming every queue join the menu once the
// queues can pause.)
class TTrayIcon : public QObject {
    Q_OBJECT

  public:
    // window and queues must outlive the icon.
    TTrayIcon(QWidget& window, const TDownloadQueues& queues, QObject* parent = nullptr);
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
    const TDownloadQueues& queues_;
    QSystemTrayIcon* icon_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* mnuTray_Show = nullptr;
    QAction* mnuTray_Quit = nullptr;
    QTimer refresh_;
};
