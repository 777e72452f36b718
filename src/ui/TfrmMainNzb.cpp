// The main window's NZB actions: saving the selected rows as an NZB file,
// and queueing the files of one opened or dropped.

#include "ui/TNzbFileActions.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmMainParts.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

using namespace frmmain;

// In the flat list releases stays empty, so the plain rows go to SaveAsNzb without a name; a
// grouped list with nothing picked takes the same branch. One release is saved under its own name,
// and two or more go on together as pairs of name and rows.
void TfrmMain::mnuFile_SaveNzbClick() {
    QString status;
    const std::vector<cSelectedRelease> releases =
        GroupedView() ? SelectedReleases() : std::vector<cSelectedRelease>{};
    if (releases.size() == 1) {
        // One release: its own name is the name to save under.
        status = nzb_->SaveAsNzb(this, releases.front().Rows, Std(SelectedGroup()),
                                 Qt8(paths_.DecodeFolder),
                                 Qt8(releases.front().Release.Name) + QStringLiteral(".nzb"));
    } else if (releases.size() > 1) {
        std::vector<TNzbFileActions::cNamedRows> named;
        for (const cSelectedRelease& release : releases) {
            named.push_back({Qt8(release.Release.Name), release.Rows});
        }
        status =
            nzb_->SaveReleasesAsNzb(this, named, Std(SelectedGroup()), Qt8(paths_.DecodeFolder));
    } else {
        status =
            nzb_->SaveAsNzb(this, SelectedRows(), Std(SelectedGroup()), Qt8(paths_.DecodeFolder));
    }
    // An empty status leaves the text already in the status bar as it was.
    if (!status.isEmpty()) {
        SetStatusText(QLatin1Char(' ') + status);
    }
}

void TfrmMain::mnuFile_OpenNzbClick() {
    const QString status = nzb_->OpenNzb(this, Std(SelectedServer()));
    if (!status.isEmpty()) {
        SetStatusText(QLatin1Char(' ') + status);
    }
}

void TfrmMain::OpenNzbFile(const QString& path) {
    const QString status = nzb_->QueueNzbFile(this, Std(SelectedServer()), path);
    if (!status.isEmpty()) {
        SetStatusText(QLatin1Char(' ') + status);
    }
}

namespace {

// The local NZB files a drag carries.
QStringList DraggedNzbFiles(const QMimeData* data) {
    QStringList paths;
    if (data && data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            // A web link, or a local file of another kind, is passed over, so a mixed drag still
            // yields its NZB files.
            if (url.isLocalFile() && TNzbFileActions::IsNzbFileName(url.toLocalFile())) {
                paths.append(url.toLocalFile());
            }
        }
    }
    return paths;
}

} // namespace

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
    // One NZB file among the dragged ones is enough to accept the drag.
    if (!DraggedNzbFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void TfrmMain::dropEvent(QDropEvent* event) {
    const QStringList paths = DraggedNzbFiles(event->mimeData());
    if (paths.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    // The files are queued one at a time in the order of the drag, and each status that is not
    // empty replaces the one before: after three files the bar shows the last one set.
    for (const QString& path : paths) {
        OpenNzbFile(path);
    }
}
