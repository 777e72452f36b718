/*
 * Mirrors a queue that other threads may change into rows_, which is read and changed on the
 * model's own thread. QueueChanged() runs on whichever thread made the change and either calls
 * Refresh() directly or posts it through the gate. Refresh() takes a snapshot and turns the
 * difference, matched by Id, into row changes: RemoveGone() first, then InsertNew() when the
 * remaining rows kept their order, or Reorder() when they did not. That sequence is required,
 * since the later steps rely on every shown row still being in the snapshot.
 */
#include "ui/TDownloadQueueModel.h"

#include "download/TDownloadQueue.h"
#include "ui/AppImages.h"
#include "ui/TUiThreadGate.h"

#include <QByteArrayView>
#include <QThread>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

// Texts arrive as bytes in whatever the poster used; most are UTF-8, and
// anything else is shown byte for byte rather than with replacement marks.
QString DisplayText(const std::string& text) {
    const QByteArrayView bytes(text.data(), static_cast<qsizetype>(text.size()));
    return bytes.isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

} // namespace

TDownloadQueueModel::TDownloadQueueModel(std::shared_ptr<TDownloadQueue> queue, TUiThreadGate& gate,
                                         QObject* parent)
    : QAbstractTableModel(parent), queue_(std::move(queue)), gate_(gate) {
    // Set before the first Refresh(), so a change that falls between the two is reported and not
    // missed.
    queue_->SetChangeCallback([this] { QueueChanged(); });
    Refresh();
}

TDownloadQueueModel::~TDownloadQueueModel() {
    // The queue is shared and may live on, while its callback holds a bare pointer to this model.
    queue_->SetChangeCallback({});
}

void TDownloadQueueModel::QueueChanged() {
    if (QThread::currentThread() == thread()) {
        Refresh();
    } else if (!refreshPosted_.exchange(true)) {
        gate_.Post([this] { Refresh(); });
    }
}

int TDownloadQueueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TDownloadQueueModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : colCount;
}

QVariant TDownloadQueueModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const cQueuedBinary& row = Row(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        // The index check leaves only two possible columns, so whatever is not the newsgroup is
        // the subject.
        return DisplayText(index.column() == colNewsgroup ? row.Newsgroup : row.Subject);
    }
    if (role == Qt::DecorationRole && index.column() == colNewsgroup) {
        return SmallImages().Icon(aiBinary);
    }
    return {};
}

QVariant TDownloadQueueModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case colNewsgroup:
        return QStringLiteral("Newsgroup");
    case colSubject:
        return QStringLiteral("Subject");
    default:
        return {};
    }
}

// Cleared before the snapshot is taken: a change after it posts again.
void TDownloadQueueModel::Refresh() {
    refreshPosted_ = false;
    std::vector<cQueuedBinary> now = queue_->Snapshot();
    // From here on rows_ holds only Ids that are also in now. SameOrder() would otherwise take a
    // removed row for a moved one, and Reorder() would fail to find its new place.
    RemoveGone(now);
    if (SameOrder(now)) {
        InsertNew(std::move(now));
    } else {
        Reorder(std::move(now));
    }
}

// Bottom up, one call per run of neighbouring rows: the worker taking the
// top row is one small removal.
void TDownloadQueueModel::RemoveGone(const std::vector<cQueuedBinary>& now) {
    std::unordered_set<uint64_t> kept;
    kept.reserve(now.size());
    for (const cQueuedBinary& row : now) {
        kept.insert(row.Id);
    }
    int last = static_cast<int>(rows_.size()) - 1;
    while (last >= 0) {
        if (kept.count(Row(last).Id) != 0) {
            --last;
            continue;
        }
        // Widens the run upwards. With rows 1 to 5 shown and 3 and 5 left in the queue, the
        // removals are row 3 (Id 4) and then rows 0 to 1 (Ids 1 and 2).
        int first = last;
        while (first > 0 && kept.count(Row(first - 1).Id) == 0) {
            --first;
        }
        beginRemoveRows(QModelIndex(), first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        endRemoveRows();
        // The row above the run is one that stays, or -1 at the top, which ends the loop.
        last = first - 1;
    }
}

// Whether the rows left stand in the queue's order (new rows aside).
bool TDownloadQueueModel::SameOrder(const std::vector<cQueuedBinary>& now) const {
    // Walks the snapshot once and counts the shown rows met in turn. Shown 1, 2, 3 against 1, 4,
    // 2, 3 reaches 3 and passes; against 2, 1, 3 it stops at 1, because 2 came too early.
    std::size_t next = 0;
    for (const cQueuedBinary& row : now) {
        if (next < rows_.size() && rows_[next].Id == row.Id) {
            ++next;
        }
    }
    return next == rows_.size();
}

// Appended rows are one insertion at the bottom.
void TDownloadQueueModel::InsertNew(std::vector<cQueuedBinary>&& now) {
    // at walks rows_ and i walks the snapshot. Shown 1, 2 against 1, 3, 4, 2, 5 gives two
    // insertions: 3 and 4 at row 1, then 5 at row 4. It depends on SameOrder() having passed;
    // otherwise a moved row would be inserted a second time.
    std::size_t at = 0;
    std::size_t i = 0;
    while (i < now.size()) {
        if (at < rows_.size() && rows_[at].Id == now[i].Id) {
            ++at;
            ++i;
            continue;
        }
        std::size_t end = i;
        // Past the last shown row nothing can match, so the run takes the rest of the snapshot.
        while (end < now.size() && (at >= rows_.size() || rows_[at].Id != now[end].Id)) {
            ++end;
        }
        const int first = static_cast<int>(at);
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(end - i) - 1);
        rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at),
                     std::make_move_iterator(now.begin() + static_cast<std::ptrdiff_t>(i)),
                     std::make_move_iterator(now.begin() + static_cast<std::ptrdiff_t>(end)));
        endInsertRows();
        // Steps over the rows just inserted, back to the shown row that ended the run.
        at += end - i;
        i = end;
    }
}

// Rows moved in the queue: new rows join at the bottom first, then the
// persistent indexes (selection, current row) follow their rows by Id.
void TDownloadQueueModel::Reorder(std::vector<cQueuedBinary>&& now) {
    std::unordered_set<uint64_t> shown;
    for (const cQueuedBinary& row : rows_) {
        shown.insert(row.Id);
    }
    std::vector<cQueuedBinary> added;
    for (const cQueuedBinary& row : now) {
        if (shown.count(row.Id) == 0) {
            // Copied, not moved, because now must stay whole to become rows_ below.
            added.push_back(row);
        }
    }
    // A layout change may move rows but not alter their number, so the new ones are inserted
    // beforehand. Shown 1, 2, 3 against 3, 1, 4, 2 first becomes 1, 2, 3, 4.
    if (!added.empty()) {
        const int first = static_cast<int>(rows_.size());
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(added.size()) - 1);
        rows_.insert(rows_.end(), std::make_move_iterator(added.begin()),
                     std::make_move_iterator(added.end()));
        endInsertRows();
    }

    emit layoutAboutToBeChanged();
    std::unordered_map<uint64_t, int> newRow;
    for (std::size_t i = 0; i < now.size(); ++i) {
        newRow.emplace(now[i].Id, static_cast<int>(i));
    }
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        // Looks up the Id in the old rows_, so this must happen before the snapshot replaces it.
        // In the example a selection on Id 2 goes from row 1 to row 3. at() would throw for an Id
        // the snapshot lacks, which RemoveGone() has ruled out.
        after.append(createIndex(newRow.at(Row(index.row()).Id), index.column()));
    }
    rows_ = std::move(now);
    changePersistentIndexList(before, after);
    emit layoutChanged();
}
