/*
 * Builds the tray menu in every case, but the icon and its refresh timer only where a tray exists.
 * Menu entries act on the queues, bring the window forward or emit QuitRequested. Once running,
 * the timer rebuilds the tooltip from the queues' totals.
 */
#include "ui/TTrayIcon.h"

#include "ui/AppImages.h"
#include "ui/TDownloadQueues.h"
#include "util/AppConstants.h"

#include <QLocale>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {

// The tooltip follows the speed, which the queues measure about once a second.
constexpr int kRefreshMs = 1000;

// Only 1 takes the singular: 0 and 14 both give "files left".
QString Count(int n, const char* one, const char* many) {
    return QString::fromLatin1(n == 1 ? one : many).arg(n);
}

} // namespace

TTrayIcon::TTrayIcon(QWidget& window, TDownloadQueues& queues, QObject* parent)
    : QObject(parent), window_(window), queues_(queues) {
    menu_ = new QMenu(&window);
    menu_->setObjectName(QStringLiteral("mnuTray"));
    mnuTray_Show = menu_->addAction(tr("&Show"), this, &TTrayIcon::ShowWindow);
    mnuTray_Show->setObjectName(QStringLiteral("mnuTray_Show"));
    mnuTray_PauseAll = menu_->addAction(tr("&Pause all"), this, [this] { queues_.PauseAll(); });
    mnuTray_PauseAll->setObjectName(QStringLiteral("mnuTray_PauseAll"));
    mnuTray_ResumeAll = menu_->addAction(tr("&Resume all"), this, [this] { queues_.ResumeAll(); });
    mnuTray_ResumeAll->setObjectName(QStringLiteral("mnuTray_ResumeAll"));
    menu_->addSeparator();
    mnuTray_Quit = menu_->addAction(tr("&Quit"), this, &TTrayIcon::QuitRequested);
    mnuTray_Quit->setObjectName(QStringLiteral("mnuTray_Quit"));
    // The menu is complete by now, so Menu() works without a tray; icon_ stays null, which
    // Visible() and UpdateToolTip() test.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    icon_ = new QSystemTrayIcon(QIcon(ApplicationImage()), this);
    // The icon does not take ownership of the menu; the window, as its parent, deletes it.
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                // Other reasons, such as the right click that opens the menu, must not raise the
                // window.
                if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) {
                    ShowWindow();
                }
            });
    // Filled in before showing, as the first timer tick comes a full interval later.
    UpdateToolTip();
    icon_->show();
    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, &TTrayIcon::UpdateToolTip);
    refresh_.start();
}

TTrayIcon::~TTrayIcon() = default;

bool TTrayIcon::Visible() const {
    return icon_ && icon_->isVisible();
}

QString TTrayIcon::ToolTip() const {
    return ToolTipText(queues_.Totals());
}

QString TTrayIcon::ToolTipText(const cQueueTotals& totals) {
    const QString title = QString::fromUtf8(hz::kApplicationTitle);
    // Running alone decides: at 0 the files left and the speed are not mentioned, whatever they
    // hold.
    if (totals.Running == 0) {
        return title + QLatin1Char('\n') + tr("Nothing to download");
    }
    return title + QLatin1Char('\n') + Count(totals.Running, "%1 download", "%1 downloads") +
           QStringLiteral(", ") + Count(totals.FilesLeft, "%1 file left", "%1 files left") +
           QStringLiteral(", ") +
           QStringLiteral("%1 MB/s").arg(QLocale().toString(totals.MegabytesPerSecond, 'f', 1));
}

void TTrayIcon::ShowWindow() {
    // show() would leave a minimized window minimized, while showNormal() would undo a maximized
    // one, so each has its own case.
    if (window_.isMinimized()) {
        window_.showNormal();
    } else {
        window_.show();
    }
    // Raising only changes the stacking order; activating asks for the keyboard focus as well.
    window_.raise();
    window_.activateWindow();
}

void TTrayIcon::UpdateToolTip() {
    if (icon_) {
        icon_->setToolTip(ToolTip());
    }
}
