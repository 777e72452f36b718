/*
 * Turns selected binary rows into NZB files and NZB files into queued jobs, with the dialogs
 * around both. The save commands choose paths and leave the writing to WriteRows; the open
 * commands choose a file or server and leave reading and queueing to QueueNzbFile. A returned
 * status text means something was written or queued. An empty one covers both a cancel and a
 * failure, so callers cannot tell the two apart by it.
 */
#include "ui/TNzbFileActions.h"

#include "download/DownloadJob.h"
#include "nzb/NzbBinaries.h"
#include "nzb/NzbJobNaming.h"
#include "nzb/NzbReader.h"
#include "nzb/NzbWriter.h"
#include "ui/BinaryFileName.h"
#include "ui/TDownloadQueues.h"
#include "ui/TUserPrompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Looks the text up under the class's name as context. A count given as n fills %n and picks the
// plural form; the default of -1 means the text has no count.
QString Tr(const char* text, int n = -1) {
    return QCoreApplication::translate("TNzbFileActions", text, nullptr, n);
}

QString NzbFilter() {
    return QtFileFilter(QStringLiteral("NZB files (*.nzb, *.nzb.gz)|*.nzb;*.nzb.gz|"
                                       "All files (*.*)|*.*"));
}

} // namespace

bool TNzbFileActions::IsNzbFileName(const QString& path) {
    return path.endsWith(QLatin1String(".nzb"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".nzb.gz"), Qt::CaseInsensitive);
}

// Only the first row decides the name. A file name loses its last extension, along with a part
// number before it: "trip.part01.rar" gives "trip.nzb", while "notes.tar.gz" gives
// "notes.tar.nzb".
QString TNzbFileActions::SuggestedNzbName(const std::vector<cBinaryRow>& rows) {
    if (rows.empty()) {
        return {};
    }
    QString name = GuessedFileName(rows.front());
    if (name.isEmpty()) {
        // No file named in the subject: the subject itself, without what a
        // file name cannot hold.
        name = QString::fromStdString(rows.front().Caption).simplified();
        // Each character the pattern matches becomes an underscore, so "a/b: c?" turns into "a_b_
        // c_".
        static const QRegularExpression unfit(QStringLiteral("[/\\\\:*?\"<>|]"));
        name.replace(unfit, QStringLiteral("_"));
        // The cut comes before ".nzb" is added, so the extension is not lost on a long subject.
        name.truncate(100);
    } else {
        // "trip.part01.rar" and "trip.rar" both name the release "trip".
        static const QRegularExpression ending(QStringLiteral("(\\.part\\d+)?\\.[A-Za-z0-9]{1,5}$"),
                                               QRegularExpression::CaseInsensitiveOption);
        name.remove(ending);
    }
    // A name that was all extension, such as ".rar", is empty by now. It yields no suggestion
    // rather than a bare ".nzb".
    return name.isEmpty() ? QString() : name + QStringLiteral(".nzb");
}

QString TNzbFileActions::SaveAsNzb(QWidget* parent, const std::vector<cBinaryRow>& rows,
                                   const std::string& group, const QString& folder,
                                   const QString& suggestedName) {
    if (rows.empty()) {
        return {};
    }
    const QString name = suggestedName.isEmpty() ? SuggestedNzbName(rows) : suggestedName;
    QString path = prompts_.GetSaveFileName(parent, NzbFilter(), QDir(folder).filePath(name));
    if (path.isEmpty()) {
        return {};
    }
    // The dialog adds no extension; a name without one gets the usual.
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QLatin1String(".nzb");
    }
    const int written = WriteRows(parent, rows, group, path);
    if (written == 0) {
        return {};
    }
    return Tr("%n binaries saved to %1", written).arg(QFileInfo(path).fileName());
}

QString TNzbFileActions::SaveReleasesAsNzb(QWidget* parent, const std::vector<cNamedRows>& releases,
                                           const std::string& group, const QString& folder) {
    if (releases.empty()) {
        return {};
    }
    const QString chosen = prompts_.GetExistingFolder(
        parent, Tr("Save %n releases as NZB files in", static_cast<int>(releases.size())), folder);
    if (chosen.isEmpty()) {
        return {};
    }
    const QDir target(chosen);
    int saved = 0;
    for (const cNamedRows& release : releases) {
        const QString stem = release.Name.isEmpty() ? QStringLiteral("release") : release.Name;
        QString path = target.filePath(stem + QStringLiteral(".nzb"));
        // The check looks at the disk, so it also sees files written earlier in this loop: two
        // releases named "trip" become "trip.nzb" and "trip (2).nzb", and neither overwrites the
        // other.
        for (int copy = 2; QFileInfo::exists(path); ++copy) {
            path = target.filePath(QStringLiteral("%1 (%2).nzb").arg(stem).arg(copy));
        }
        // A release that cannot be written does not stop the rest; the status counts only those
        // that were.
        if (WriteRows(parent, release.Rows, group, path) > 0) {
            ++saved;
        }
    }
    if (saved == 0) {
        return {};
    }
    return Tr("%n NZB files saved to %1", saved).arg(QDir::toNativeSeparators(chosen));
}

int TNzbFileActions::WriteRows(QWidget* parent, const std::vector<cBinaryRow>& rows,
                               const std::string& group, const QString& path) {
    std::vector<std::string> skipped;
    const std::vector<cNzbFile> files = NzbFilesFromRows(rows, group, &skipped);
    // Rows left out are reported before anything is written, so the user learns of them even when
    // no row remains.
    if (!skipped.empty()) {
        QString names;
        for (const std::string& caption : skipped) {
            names += QLatin1Char('\n') + QString::fromStdString(caption);
        }
        prompts_.ShowError(parent, Tr("The server gave no message-id for a part of these "
                                      "binaries; they are left out of the NZB file:") +
                                       names);
    }
    // With every row left out, no file is created at path.
    if (files.empty()) {
        return 0;
    }
    std::string error;
    if (!WriteNzbFile(path.toStdString(), files, error)) {
        prompts_.ShowError(parent, QString::fromStdString(error));
        return 0;
    }
    return static_cast<int>(files.size());
}

QString TNzbFileActions::OpenNzb(QWidget* parent, const std::string& server) {
    const QString path = prompts_.GetOpenFileName(parent, NzbFilter());
    return path.isEmpty() ? QString() : QueueNzbFile(parent, server, path);
}

QStringList TNzbFileActions::QueueNzbFilesAsking(QWidget* parent, const std::string& server,
                                                 const std::vector<std::string>& servers,
                                                 const QStringList& paths) {
    if (paths.isEmpty()) {
        return {};
    }
    // A server already chosen wins, then the only one there is. The user is asked only when there
    // are several, and cancelling that question queues none of the paths.
    std::string chosen = server;
    if (chosen.empty() && servers.size() == 1) {
        chosen = servers.front();
    } else if (chosen.empty() && servers.empty()) {
        prompts_.ShowError(parent, Tr("Add a news server to download from before opening an "
                                      "NZB file."));
        return {};
    } else if (chosen.empty()) {
        QStringList names;
        for (const std::string& name : servers) {
            names << QString::fromStdString(name);
        }
        const std::optional<QString> answer = prompts_.ChooseItem(
            parent, Tr("Queue %n NZB files on which server?", static_cast<int>(paths.size())),
            names);
        if (!answer) {
            return {};
        }
        chosen = answer->toStdString();
    }
    QStringList statuses;
    // Each path is tried on its own: one that fails adds no status, and the next is still queued.
    for (const QString& path : paths) {
        const QString status = QueueNzbFile(parent, chosen, path);
        if (!status.isEmpty()) {
            statuses << status;
        }
    }
    return statuses;
}

QString TNzbFileActions::QueueNzbFile(QWidget* parent, const std::string& server,
                                      const QString& path) {
    if (server.empty()) {
        prompts_.ShowError(parent, Tr("Choose the server to download from before opening an "
                                      "NZB file."));
        return {};
    }
    std::vector<cNzbFile> files;
    cNzbHead head;
    std::string error;
    // Nothing reaches the queue unless the whole file was read. The error text may quote the path,
    // so it is masked before it is shown.
    if (!ReadNzbFile(path.toStdString(), files, head, error)) {
        prompts_.ShowError(
            parent, QString::fromStdString(WithNzbPasswordMasked(error, path.toStdString())));
        return {};
    }
    std::vector<cQueuedBinary> rows;
    rows.reserve(files.size());
    for (const cNzbFile& file : files) {
        rows.push_back(QueuedBinaryFromNzb(file));
    }
    // The NZB file is one job, in a folder named after it, with the
    // password it carries.
    const cNzbJobNaming naming = NzbJobNaming(path.toStdString(), head);
    // A refused job gives no status text, and no message is shown from here.
    if (!queues_.QueueJob(server, naming.Name, rows, naming.Password)) {
        return {};
    }
    const QString shown = QString::fromStdString(
        WithNzbPasswordMasked(QFileInfo(path).fileName().toStdString(), path.toStdString()));
    // Both texts go into one arg call, so a "%2" inside the file name is not taken for the
    // server's place.
    return Tr("%n files of %1 queued on %2", static_cast<int>(rows.size()))
        .arg(shown, QString::fromStdString(server));
}
