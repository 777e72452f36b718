/*
 * Polls a folder on a timer and hands over NZB files that have stopped changing. Scan compares
 * each one with seen_, the record of the previous look, calls queue_ for a settled one and lets
 * MoveToQueued put it away. What stays in the folder goes into a new map that replaces seen_, so
 * files that have vanished are forgotten.
 */
#include "desktop/TWatchFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QScopedValueRollback>

namespace {

bool IsNzbName(const QString& name) {
    return name.endsWith(QLatin1String(".nzb"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".nzb.gz"), Qt::CaseInsensitive);
}

// "a.nzb" taken in "queued": "a (2).nzb", "a (3).nzb", ...; ".nzb.gz" stays whole.
QString FreeName(const QDir& folder, const QString& name) {
    if (!folder.exists(name)) {
        return name;
    }
    // The name has passed IsNzbName, so cutting 7 or 4 characters removes exactly the ending:
    // "a.nzb.gz" has 8, which leaves "a".
    const qsizetype dot = name.endsWith(QLatin1String(".nzb.gz"), Qt::CaseInsensitive)
                              ? name.size() - 7
                              : name.size() - 4;
    for (int n = 2; n < 10000; ++n) {
        const QString candidate = name.left(dot) + QStringLiteral(" (%1)").arg(n) + name.mid(dot);
        if (!folder.exists(candidate)) {
            return candidate;
        }
    }
    // Numbers up to 9999 are tried; the empty result makes MoveToQueued report a failure.
    return {};
}

} // namespace

TWatchFolder::TWatchFolder(QString folder, QueueFile queue, int settleMs, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), queue_(std::move(queue)) {
    timer_.setInterval(settleMs);
    connect(&timer_, &QTimer::timeout, this, &TWatchFolder::Scan);
}

void TWatchFolder::Start() {
    folderProblemShown_ = false;
    timer_.start();
}

void TWatchFolder::Stop() {
    timer_.stop();
    // Without the record, a file needs two fresh looks after a restart before it can be taken.
    seen_.clear();
}

void TWatchFolder::Scan() {
    if (scanning_) {
        return;
    }
    const QScopedValueRollback<bool> busy(scanning_, true);
    const QDir dir(folder_);
    if (!dir.exists()) {
        if (!folderProblemShown_) {
            folderProblemShown_ = true;
            emit ProblemFound(tr("The watch folder %1 does not exist").arg(folder_));
        }
        emit Scanned(0);
        return;
    }
    folderProblemShown_ = false;
    std::map<QString, cSeen> now;
    int taken = 0;
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        if (!IsNzbName(file.fileName())) {
            continue;
        }
        cSeen state{file.size(), file.lastModified(), false};
        const auto before = seen_.find(file.fileName());
        // An empty file does not settle, however long it stays at size 0.
        const bool settled = before != seen_.end() && before->second.Size == state.Size &&
                             before->second.Modified == state.Modified && state.Size > 0;
        if (settled && before->second.Refused) {
            state.Refused = true; // unchanged since the callback said no
        } else if (settled) {
            if (queue_(file.filePath())) {
                ++taken;
                if (MoveToQueued(file.filePath())) {
                    continue;
                }
            }
            // Reached when the callback refused the file, or when it was queued but could not be
            // moved; in the second case the mark keeps the unchanged file from being queued again
            // at the next look.
            state.Refused = true;
        }
        now.emplace(file.fileName(), state);
    }
    seen_ = std::move(now);
    emit Scanned(taken);
}

bool TWatchFolder::MoveToQueued(const QString& path) {
    QDir dir(folder_);
    if (!dir.exists(QString::fromLatin1(kQueuedFolder)) &&
        !dir.mkdir(QString::fromLatin1(kQueuedFolder))) {
        emit ProblemFound(tr("Unable to create %1").arg(dir.filePath(kQueuedFolder)));
        return false;
    }
    const QDir queued(dir.filePath(QString::fromLatin1(kQueuedFolder)));
    const QString name = FreeName(queued, QFileInfo(path).fileName());
    // QFile::rename does not overwrite, so a file that took the name since FreeName looked makes
    // this fail.
    if (name.isEmpty() || !QFile::rename(path, queued.filePath(name))) {
        emit ProblemFound(tr("Unable to move %1 to %2").arg(path, queued.path()));
        return false;
    }
    return true;
}
