/*
 * Presents a queue's jobs and their files as a two-level tree for Qt views, drawn from its own
 * copy of them, jobs_. A queue change ends in Refresh, which takes a snapshot, removes, updates
 * and then inserts or reorders rows, announcing each step to the views. An index carries internal
 * id 0 for a job's row and the job's Id for a file's row; navigation, drawing and dragging tell
 * the two apart by it. A drag goes the other way: it becomes a move in the queue, and the rows
 * follow through the change callback. jobs_ and the progress values have no lock, so QueueChanged
 * alone allows for other threads.
 */
#include "ui/TDownloadQueueModel.h"

#include "download/ArticleSourcesText.h"
#include "download/DownloadJob.h"
#include "download/TDownloadQueue.h"
#include "ui/AppImages.h"
#include "ui/DownloadFigures.h"
#include "ui/TUiThreadGate.h"

#include <QApplication>
#include <QByteArrayView>
#include <QMimeData>
#include <QStyle>
#include <QThread>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

// Texts arrive as bytes in whatever the poster used; most are UTF-8, and
// anything else is shown byte for byte rather than with replacement marks.
QString DisplayText(const std::string& text) {
    // The whole text is checked before a decoding is chosen, so one bad byte switches all of it to
    // Latin-1. The single byte 0xE9 is not valid UTF-8 and shows as "é"; the bytes C3 A9 are valid
    // and show as the same letter.
    const QByteArrayView bytes(text.data(), static_cast<qsizetype>(text.size()));
    return bytes.isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

// Decides which jobs of the snapshot get a row. A job with a folder stays listed in every state,
// even with no files left; one without a folder drops out as soon as none of its files is Waiting,
// so starting its download removes the row.
bool Shown(const cDownloadJob& job) {
    return job.HasFolder() ||
           std::any_of(job.Files.begin(), job.Files.end(),
                       [](const cJobFile& f) { return f.State == eJobFileState::Waiting; });
}

QString FileStateText(eJobFileState state) {
    switch (state) {
    case eJobFileState::Waiting:
        return QStringLiteral("waiting");
    case eJobFileState::Downloading:
        return QStringLiteral("downloading");
    case eJobFileState::Decoded:
        return QStringLiteral("decoded");
    case eJobFileState::Damaged:
        return QStringLiteral("damaged");
    case eJobFileState::Failed:
        return QStringLiteral("failed");
    }
    // Reached only by a value outside the listed states. With no default case above, compilers can
    // warn when a new state is left out of the switch.
    return {};
}

} // namespace

TDownloadQueueModel::TDownloadQueueModel(std::shared_ptr<TDownloadQueue> queue, TUiThreadGate& gate,
                                         QObject* parent)
    : QAbstractItemModel(parent), queue_(std::move(queue)), gate_(gate) {
    // Registered before the first Refresh, so a change made between the two still triggers an
    // update. The second argument is the key under which the destructor takes the callback out
    // again.
    queue_->SetChangeCallback([this] { QueueChanged(); }, this);
    Refresh();
}

TDownloadQueueModel::~TDownloadQueueModel() {
    // The callback captured this, so it has to be gone before the members it uses are destroyed.
    queue_->ClearChangeCallback(this);
}

void TDownloadQueueModel::QueueChanged() {
    // Views may be told of row changes only on the model's thread. A change made there is shown at
    // once, so the caller finds the rows up to date when its call to the queue returns.
    if (QThread::currentThread() == thread()) {
        Refresh();
    } else if (!refreshPosted_.exchange(true)) {
        gate_.Post([this] { Refresh(); });
    }
}

// A job's row has no internal id; a file's row carries its job's Id.
namespace {

// The dragged row's job or file Id, as text: a drag stays within the list.
constexpr const char* kDragType = "application/x-halvorn-zarvo-queue-row";

} // namespace

Qt::ItemFlags TDownloadQueueModel::flags(const QModelIndex& index) const {
    const Qt::ItemFlags base = QAbstractItemModel::flags(index);
    if (!index.isValid()) {
        // The invalid index stands for the top level. Accepting drops there is what allows a job
        // to be dropped between two job rows or in the empty space below them.
        return base | Qt::ItemIsDropEnabled;
    }
    // A job's row takes files dropped among its own.
    return base | Qt::ItemIsDragEnabled |
           (index.internalId() == 0 ? Qt::ItemIsDropEnabled : Qt::ItemFlags());
}

QStringList TDownloadQueueModel::mimeTypes() const {
    return {QString::fromLatin1(kDragType)};
}

// One row at a time: the first of the selection (each column is an index).
QMimeData* TDownloadQueueModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty()) {
        return nullptr;
    }
    const QModelIndex& first = indexes.front();
    const bool file = first.internalId() != 0;
    const cDownloadJob* job = JobAt(first);
    if (!job) {
        return nullptr;
    }
    // For a file queued by itself this is the job's Id, not what ItemId returns: its row is a
    // top-level one, so dragging it has to move the job.
    const uint64_t id = file ? ItemId(first) : job->Id;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kDragType),
                  QByteArray::number(static_cast<qulonglong>(id)) + (file ? " file" : " job"));
    return data;
}

// Turns the dragged text and the drop position into the item's index after the move. It changes
// nothing, so canDropMimeData can ask it repeatedly while the mouse moves. An empty cDrop, Id 0,
// means the drop is refused.
TDownloadQueueModel::cDrop TDownloadQueueModel::DropOf(const QMimeData* data, int row,
                                                       const QModelIndex& parent) const {
    if (!data || !data->hasFormat(QString::fromLatin1(kDragType))) {
        return {};
    }
    const QList<QByteArray> parts = data->data(QString::fromLatin1(kDragType)).split(' ');
    bool ok = false;
    const uint64_t id = parts.value(0).toULongLong(&ok);
    // The text must be a number, one space and a word, such as "12 file". Anything else is
    // refused.
    if (!ok || parts.size() != 2) {
        return {};
    }
    const bool file = parts[1] == "file";
    cDrop drop{id, file, 0};
    if (!file) {
        // Dropped on a job's row or between rows of the top level.
        const int target =
            parent.isValid()
                ? (parent.internalId() == 0 ? parent.row() : JobRow(parent.internalId()))
                : row;
        // The job may have left the list since the drag began; then there is nothing to move.
        const int from = JobRow(id);
        if (from < 0) {
            return {};
        }
        // Qt passes row -1 for a drop that is not between rows. With no parent either, it fell on
        // the empty space, and the job goes to the last place.
        int to = target < 0 ? static_cast<int>(jobs_.size()) - 1 : target;
        // Between rows: below its own place, the row above the gap.
        if (!parent.isValid() && target > from) {
            --to;
        }
        drop.To = static_cast<std::size_t>(std::max(to, 0));
        return drop;
    }
    // A file among its own job's files only.
    if (!parent.isValid() || parent.internalId() != 0) {
        return {};
    }
    const cDownloadJob& job = jobs_[static_cast<std::size_t>(parent.row())];
    // The search covers only the job dropped on, so a file of another job is not found and the
    // drop is refused.
    const auto at = std::find_if(job.Files.begin(), job.Files.end(),
                                 [id](const cJobFile& f) { return f.Binary.Id == id; });
    if (at == job.Files.end()) {
        return {};
    }
    const int from = static_cast<int>(at - job.Files.begin());
    // Row -1 here means dropped on the job's row itself, which sends the file to the end of its
    // job. Between files the same shift applies as for jobs: file 0 into the gap before file 2
    // ends at index 1.
    int to = row < 0 ? static_cast<int>(job.Files.size()) - 1 : row;
    if (row >= 0 && to > from) {
        --to;
    }
    drop.To = static_cast<std::size_t>(std::max(to, 0));
    return drop;
}

bool TDownloadQueueModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                          int, const QModelIndex& parent) const {
    return action == Qt::MoveAction && DropOf(data, row, parent).Id != 0;
}

bool TDownloadQueueModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                       const QModelIndex& parent) {
    const cDrop drop = DropOf(data, row, parent);
    if (action != Qt::MoveAction || drop.Id == 0) {
        return false;
    }
    // The queue moves it; the rows follow when the change comes back.
    // false: the view has nothing to remove afterwards.
    if (drop.File) {
        queue_->MoveFile(drop.Id, drop.To);
    } else {
        queue_->Move(drop.Id, drop.To);
    }
    return false;
}

// Gives an invalid index for a position outside the copy, so callers needn't check first. Files
// exist only beneath a job with a folder, and files have no children.
QModelIndex TDownloadQueueModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= colCount) {
        return {};
    }
    if (!parent.isValid()) {
        return row < static_cast<int>(jobs_.size()) ? createIndex(row, column, quintptr(0))
                                                    : QModelIndex();
    }
    if (parent.internalId() != 0 || parent.row() >= static_cast<int>(jobs_.size())) {
        return {};
    }
    const cDownloadJob& job = jobs_[static_cast<std::size_t>(parent.row())];
    if (!job.HasFolder() || row >= static_cast<int>(job.Files.size())) {
        return {};
    }
    // Storing the Id rather than the job's row keeps a file's index right when its job moves. It
    // relies on job Ids not being 0, as that value marks a job's row.
    return createIndex(row, column, static_cast<quintptr>(job.Id));
}

QModelIndex TDownloadQueueModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) {
        return {};
    }
    const int row = JobRow(child.internalId());
    // Column 0 whatever the child's column, because rowCount gives children to that column alone.
    // A file whose job is no longer shown gets no parent.
    return row < 0 ? QModelIndex() : createIndex(row, 0, quintptr(0));
}

int TDownloadQueueModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return static_cast<int>(jobs_.size());
    }
    if (parent.internalId() != 0 || parent.column() != 0 ||
        parent.row() >= static_cast<int>(jobs_.size())) {
        return 0;
    }
    const cDownloadJob& job = jobs_[static_cast<std::size_t>(parent.row())];
    return job.HasFolder() ? static_cast<int>(job.Files.size()) : 0;
}

int TDownloadQueueModel::columnCount(const QModelIndex&) const {
    return colCount;
}

int TDownloadQueueModel::JobRow(uint64_t jobId) const {
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        if (jobs_[i].Id == jobId) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The pointer leads into jobs_, so it holds only until the next Refresh changes the rows. For a
// file's row it is the job found by Id, not by the index's row, which counts within the job.
const cDownloadJob* TDownloadQueueModel::JobAt(const QModelIndex& index) const {
    if (!index.isValid()) {
        return nullptr;
    }
    const int row = index.internalId() == 0 ? index.row() : JobRow(index.internalId());
    return row < 0 || row >= static_cast<int>(jobs_.size()) ? nullptr
                                                            : &jobs_[static_cast<std::size_t>(row)];
}

uint64_t TDownloadQueueModel::ItemId(const QModelIndex& index) const {
    const cDownloadJob* job = JobAt(index);
    if (!job) {
        return 0;
    }
    if (index.internalId() != 0) {
        return job->Files[static_cast<std::size_t>(index.row())].Binary.Id;
    }
    return job->HasFolder() ? job->Id : job->Files.front().Binary.Id;
}

// Three cases in order: ended, queued, and otherwise the running totals. For files of 100
// (decoded), 200 (failed) and 300 bytes with 150 received, it reports 2 of 3 files and 450 of 600
// bytes; at 50 bytes per second, 3 seconds are left.
QString TDownloadQueueModel::JobStatusText(const cDownloadJob& job) const {
    // ", from fill: 14 articles" once fill servers gave its files any.
    const std::string fill = FillSourcesText(job.Sources);
    const std::string filled = fill.empty() ? "" : ", " + fill;
    if (job.DownloadsEnded()) {
        return DisplayText(JobOutcomeText(job) + filled + ", in " + downloadFolder_ + job.Folder +
                           "/");
    }
    if (job.State == eJobState::Queued) {
        return QStringLiteral("queued");
    }
    int done = 0;
    int64_t bytes = 0;
    int64_t bytesDone = 0;
    for (const cJobFile& file : job.Files) {
        // A negative size counts as 0, which also keeps the range of the clamp below valid.
        const int64_t size = std::max<int64_t>(file.Binary.Info.TotalSize, 0);
        bytes += size;
        // Damaged and failed files count as done with their full size, since nothing more of them
        // is awaited; otherwise the total would never reach the end.
        if (file.State != eJobFileState::Waiting && file.State != eJobFileState::Downloading) {
            ++done;
            bytesDone += size;
        } else if (file.Binary.Id == progressFile_) {
            // The received bytes are held to the file's size, so the job's figure cannot pass its
            // total.
            bytesDone += std::clamp<int64_t>(progressBytes_, 0, size);
        }
    }
    QString text = QStringLiteral("%1 of %2 files, %3 of %4")
                       .arg(done)
                       .arg(job.Files.size())
                       .arg(ShortSize(bytesDone), ShortSize(bytes));
    // Also leaves out the time left while no speed has been measured (-1) or the download stands
    // still, so there is no division by zero.
    if (bytesPerSecond_ >= 1.0) {
        text += QStringLiteral(", %1").arg(SpeedText(bytesPerSecond_));
        const double left = static_cast<double>(bytes - bytesDone) / bytesPerSecond_;
        text += QStringLiteral(", %1 left").arg(DurationText(static_cast<int64_t>(left + 0.5)));
    }
    return text + DisplayText(filled);
}

QVariant TDownloadQueueModel::data(const QModelIndex& index, int role) const {
    const cDownloadJob* job = JobAt(index);
    if (!job) {
        return {};
    }
    const bool fileRow = index.internalId() != 0;
    // A job's row borrows its first file: for a file queued by itself that is the file shown, and
    // for a folder it supplies the newsgroup.
    const cJobFile& file = job->Files[fileRow ? static_cast<std::size_t>(index.row()) : 0];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case colNewsgroup:
            return DisplayText(file.Binary.Newsgroup);
        case colSubject:
            return DisplayText(fileRow || !job->HasFolder() ? file.Binary.Subject : job->Name);
        case colStatus:
            if (fileRow) {
                return FileStateText(file.State);
            }
            return job->HasFolder() ? JobStatusText(*job) : QString();
        default:
            return {};
        }
    }
    if (role == Qt::DecorationRole && index.column() == colNewsgroup) {
        if (!fileRow && job->HasFolder()) {
            return QApplication::style()->standardIcon(QStyle::SP_DirIcon);
        }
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
    case colStatus:
        return QStringLiteral("Status");
    default:
        return {};
    }
}

// Only the status cells of downloading jobs are announced, as the progress figures appear nowhere
// else. The text itself is made later, when the view asks for it.
void TDownloadQueueModel::SetFileProgress(uint64_t fileId, int64_t bytes) {
    progressFile_ = fileId;
    progressBytes_ = bytes;
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        if (jobs_[i].State == eJobState::Downloading) {
            const QModelIndex status = index(static_cast<int>(i), colStatus);
            emit dataChanged(status, status, {Qt::DisplayRole});
        }
    }
}

void TDownloadQueueModel::SetSpeed(double bytesPerSecond) {
    bytesPerSecond_ = bytesPerSecond;
    // Passes the present progress in again, just to have the status cells redrawn with the new
    // speed.
    SetFileProgress(progressFile_, progressBytes_);
}

// Cleared before the snapshot is taken: a change after it posts again.
void TDownloadQueueModel::Refresh() {
    refreshPosted_ = false;
    std::vector<cDownloadJob> now = queue_->Jobs();
    std::erase_if(now, [](const cDownloadJob& job) { return !Shown(job); });
    // The order matters: UpdateKept looks up every row left in the snapshot, and SameOrder can
    // only succeed once the rows that went are gone. Each step also leaves jobs_ matching what the
    // views have been told.
    RemoveGone(now);
    UpdateKept(now);
    if (SameOrder(now)) {
        InsertNew(std::move(now));
    } else {
        Reorder(std::move(now));
    }
}

// Bottom up, one call per run of neighbouring rows: the worker taking the
// top row is one small removal.
void TDownloadQueueModel::RemoveGone(const std::vector<cDownloadJob>& now) {
    std::unordered_set<uint64_t> kept;
    kept.reserve(now.size());
    for (const cDownloadJob& job : now) {
        kept.insert(job.Id);
    }
    // With rows 1, 2 and 4 of five gone, this removes 4 to 4 and then 1 to 2. Going upwards keeps
    // the indexes still to be looked at unchanged by the removals.
    int last = static_cast<int>(jobs_.size()) - 1;
    while (last >= 0) {
        if (kept.count(jobs_[static_cast<std::size_t>(last)].Id) != 0) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && kept.count(jobs_[static_cast<std::size_t>(first - 1)].Id) == 0) {
            --first;
        }
        beginRemoveRows(QModelIndex(), first, last);
        jobs_.erase(jobs_.begin() + first, jobs_.begin() + last + 1);
        endRemoveRows();
        last = first - 1;
    }
}

// A job keeps its row; its files the user removed go (a job never gains
// files), and the rest show their new states.
void TDownloadQueueModel::UpdateKept(const std::vector<cDownloadJob>& now) {
    std::unordered_map<uint64_t, const cDownloadJob*> byId;
    for (const cDownloadJob& job : now) {
        byId.emplace(job.Id, &job);
    }
    for (std::size_t row = 0; row < jobs_.size(); ++row) {
        cDownloadJob& shown = jobs_[row];
        // Cannot fail: RemoveGone has just dropped every job the snapshot lacks.
        const cDownloadJob& fresh = *byId.at(shown.Id);
        if (shown.HasFolder()) {
            std::unordered_set<uint64_t> kept;
            for (const cJobFile& file : fresh.Files) {
                kept.insert(file.Binary.Id);
            }
            const QModelIndex parent = index(static_cast<int>(row), 0);
            // Files go one by one from the end, so the remaining indexes stay right. This happens
            // before the fresh copy is assigned, because the views have to hear of a removal while
            // the old rows are still there.
            for (int f = static_cast<int>(shown.Files.size()) - 1; f >= 0; --f) {
                if (kept.count(shown.Files[static_cast<std::size_t>(f)].Binary.Id) == 0) {
                    beginRemoveRows(parent, f, f);
                    shown.Files.erase(shown.Files.begin() + f);
                    endRemoveRows();
                }
            }
        }
        shown = fresh;
        JobChanged(static_cast<int>(row));
    }
}

void TDownloadQueueModel::JobChanged(int row) {
    emit dataChanged(index(row, 0), index(row, colCount - 1));
    const QModelIndex parent = index(row, 0);
    // A job without a folder reports no rows here, and neither does an empty one; there is then no
    // last file to name in the signal.
    const int files = rowCount(parent);
    if (files > 0) {
        emit dataChanged(index(0, 0, parent), index(files - 1, colCount - 1, parent));
    }
}

// Whether the rows left stand in the queue's order (new rows aside).
bool TDownloadQueueModel::SameOrder(const std::vector<cDownloadJob>& now) const {
    // Walks the snapshot and steps on whenever the next shown job turns up. Shown 1, 2, 3 against
    // 1, 4, 2, 3 reaches the end; against 2, 1, 3 it stops after job 1, and the rows need
    // reordering.
    std::size_t next = 0;
    for (const cDownloadJob& job : now) {
        if (next < jobs_.size() && jobs_[next].Id == job.Id) {
            ++next;
        }
    }
    return next == jobs_.size();
}

// Appended jobs are one insertion at the bottom.
void TDownloadQueueModel::InsertNew(std::vector<cDownloadJob>&& now) {
    std::size_t at = 0;
    std::size_t i = 0;
    while (i < now.size()) {
        if (at < jobs_.size() && jobs_[at].Id == now[i].Id) {
            ++at;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < now.size() && (at >= jobs_.size() || jobs_[at].Id != now[end].Id)) {
            ++end;
        }
        const int first = static_cast<int>(at);
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(end - i) - 1);
        jobs_.insert(jobs_.begin() + static_cast<std::ptrdiff_t>(at),
                     std::make_move_iterator(now.begin() + static_cast<std::ptrdiff_t>(i)),
                     std::make_move_iterator(now.begin() + static_cast<std::ptrdiff_t>(end)));
        endInsertRows();
        // Steps over the rows just inserted, so at points again at the shown job that ended the
        // run, or past the end.
        at += end - i;
        i = end;
    }
}

// Jobs moved in the queue: new jobs join at the bottom first, then the
// persistent indexes of the jobs' rows (selection, current row) follow
// their jobs by Id; a file's row names its job by Id and stays valid.
void TDownloadQueueModel::Reorder(std::vector<cDownloadJob>&& now) {
    std::unordered_set<uint64_t> shown;
    for (const cDownloadJob& job : jobs_) {
        shown.insert(job.Id);
    }
    std::vector<cDownloadJob> added;
    for (const cDownloadJob& job : now) {
        if (shown.count(job.Id) == 0) {
            // Copied, not moved: the snapshot is still needed whole, as it becomes jobs_ below.
            added.push_back(job);
        }
    }
    if (!added.empty()) {
        const int first = static_cast<int>(jobs_.size());
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(added.size()) - 1);
        jobs_.insert(jobs_.end(), std::make_move_iterator(added.begin()),
                     std::make_move_iterator(added.end()));
        endInsertRows();
    }

    // Has to come before the persistent indexes are read: selections save theirs on this signal,
    // and ones made later would be missed.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::unordered_map<uint64_t, int> newRow;
    for (std::size_t i = 0; i < now.size(); ++i) {
        newRow.emplace(now[i].Id, static_cast<int>(i));
    }
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        if (index.internalId() != 0) {
            after.append(index);
            continue;
        }
        // Old row to Id to new row: if A, B, C becomes C, A, B, a selection on row 2 moves to row
        // 0. The lookup finds every job, since removed ones are gone and new ones were added
        // above.
        after.append(createIndex(newRow.at(jobs_[static_cast<std::size_t>(index.row())].Id),
                                 index.column(), quintptr(0)));
    }
    // Replaced only after the loop, which still reads the Ids by their old rows.
    jobs_ = std::move(now);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
