/*
 * Shows one server's ended jobs as a flat table that works on a copy of the entries. SetHistory
 * picks the source and Refresh takes the copy, so rows and the ids EntryId reads from them change
 * only on a Refresh. Under SortRole, data gives raw numbers for date and size, and otherwise
 * formatted text.
 */
#include "ui/TJobHistoryModel.h"

#include "download/DownloadJob.h"
#include "ui/DownloadFigures.h"

#include <QDateTime>
#include <QFile>

void TJobHistoryModel::SetHistory(const TJobHistory& history, std::string server) {
    history_ = &history;
    server_ = std::move(server);
    Refresh();
}

void TJobHistoryModel::Refresh() {
    beginResetModel();
    // The copy is swapped inside the reset, so views drop their old indexes before row numbers
    // change meaning. Without a history the table becomes empty.
    entries_ = history_ ? history_->Entries(server_) : std::vector<cHistoryEntry>{};
    endResetModel();
}

int TJobHistoryModel::rowCount(const QModelIndex& parent) const {
    // A cell has no children, which keeps the table flat for views that also ask about valid
    // parents.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int TJobHistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : colCount;
}

uint64_t TJobHistoryModel::EntryId(const QModelIndex& index) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return 0;
    }
    return entries_[static_cast<std::size_t>(index.row())].Id;
}

QVariant TJobHistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const cHistoryEntry& entry = entries_[static_cast<std::size_t>(index.row())];
    if (role == SortRole) {
        switch (index.column()) {
        case colDate:
            return QVariant::fromValue<qint64>(entry.EndedAt);
        case colSize:
            return QVariant::fromValue<qint64>(entry.Size);
        default:
            // The other columns have no raw value, so they sort by the text the second switch
            // returns.
            role = Qt::DisplayRole;
            break;
        }
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (index.column()) {
    case colName:
        return QString::fromStdString(entry.Job.Name);
    case colState:
        return QString::fromStdString(JobStateText(entry.Job.State));
    case colFolder:
        // Folder holds file system bytes, decoded the way Qt decodes file names.
        return QFile::decodeName(QByteArray::fromStdString(entry.Folder));
    case colDate:
        // Seconds since the epoch, shown in local time.
        return QDateTime::fromSecsSinceEpoch(entry.EndedAt)
            .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    case colSize:
        return ShortSize(entry.Size);
    default:
        return {};
    }
}

QVariant TJobHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case colName:
        return QStringLiteral("Job");
    case colState:
        return QStringLiteral("State");
    case colFolder:
        return QStringLiteral("Folder");
    case colDate:
        return QStringLiteral("Ended");
    case colSize:
        return QStringLiteral("Size");
    default:
        return {};
    }
}
