/*
 * Shows the flat list's binary rows as a tree of releases with their files beneath. Regroup builds
 * releases_ from the stored rows, ShowMatching puts the releases that pass the filter into order_,
 * and positionOf_ leads back from a release to its row. A top-level index is a position in order_,
 * while a file's index names its release by its place in releases_, so sorting can move releases
 * without renumbering them. Row changes while the model is inactive only set stale_, and SetActive
 * then groups once. Marks, file cells and the filter text come from the flat list.
 */
#include "ui/TReleaseListModel.h"

#include "assembly/ReleaseGrouping.h"
#include "ui/ReleaseCompleteness.h"
#include "util/DateTime.h"
#include "util/TextFolding.h"
#include "util/Utils.h"

#include <QByteArrayView>
#include <QFont>
#include <QIcon>
#include <algorithm>

namespace {

// A release's index carries no id; a file's carries its release's index
// into the releases plus one, so its parent is found without a search.
constexpr quintptr kReleaseId = 0;

// Text that is not valid UTF-8 is read as Latin-1, which has a character for every byte, so
// nothing turns into replacement marks.
QString DisplayText(const std::string& text) {
    const QByteArrayView bytes(text.data(), static_cast<qsizetype>(text.size()));
    return bytes.isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

// Compares instead of subtracting, so unsigned or large values cannot wrap to the wrong sign.
template <typename T> int Sign(const T& a, const T& b) {
    if (a > b) {
        return 1;
    }
    return a < b ? -1 : 0;
}

// Seen files first, then announced: "11/12" before "12/12".
int CompareFiles(const cRelease& a, const cRelease& b) {
    const int seen = Sign(a.FilesSeen, b.FilesSeen);
    return seen != 0 ? seen : Sign(a.FilesAnnounced, b.FilesAnnounced);
}

} // namespace

TReleaseListModel::TReleaseListModel(TBinaryListModel& files, QObject* parent)
    : QAbstractItemModel(parent), files_(files) {
    // The releases refer to rows by their number in the stored rows, so a change there makes the
    // grouping useless and calls for a new one, not a patch.
    connect(&files_, &TBinaryListModel::StoredRowsChanged, this, [this] {
        if (active_) {
            Regroup();
        } else {
            stale_ = true;
        }
    });
    connect(&files_, &TBinaryListModel::FilterChanged, this, [this] {
        // A stale model can ignore the filter here, because Regroup applies the current one
        // anyway.
        if (active_ && !stale_) {
            Refilter();
        }
    });
    // The marks are the flat list's; a repaint of every row shows them.
    connect(&files_, &TBinaryListModel::MarksChanged, this, [this] {
        // One layout change reaches releases and files alike, where dataChanged would need a call
        // for every parent.
        if (active_ && !order_.empty()) {
            emit layoutAboutToBeChanged();
            emit layoutChanged();
        }
    });
}

TReleaseListModel::~TReleaseListModel() = default;

void TReleaseListModel::SetActive(bool active) {
    active_ = active;
    // However many row changes arrived while inactive, they cost a single grouping here.
    if (active_ && stale_) {
        Regroup();
    }
}

void TReleaseListModel::Regroup() {
    // A full reset: views lose their selection and expanded rows, as no old index can be matched
    // to the new releases.
    beginResetModel();
    releases_ = GroupIntoReleases(files_.StoredRows());
    stale_ = false;
    for (cRelease& release : releases_) {
        SortFiles(release);
    }
    ShowMatching();
    endResetModel();
}

void TReleaseListModel::Refilter() {
    // The releases stay as grouped; only which of them show changes.
    beginResetModel();
    ShowMatching();
    endResetModel();
}

void TReleaseListModel::ShowMatching() {
    std::vector<uint32_t> shown;
    shown.reserve(releases_.size());
    for (uint32_t r = 0; r < releases_.size(); ++r) {
        if (ReleasePasses(releases_[r])) {
            shown.push_back(r);
        }
    }
    order_ = SortedReleases(std::move(shown));
    // The inverse of order_, with -1 for a hidden release. With three releases and an order_ of
    // {2, 0}, positionOf_ becomes {1, -1, 0}.
    positionOf_.assign(releases_.size(), -1);
    for (size_t p = 0; p < order_.size(); ++p) {
        positionOf_[order_[p]] = static_cast<int>(p);
    }
}

// A release shows as a whole: its own name or a single matching file is enough, and then all its
// files are listed, matching or not. The name is tried first, which spares asking about each file.
bool TReleaseListModel::ReleasePasses(const cRelease& release) const {
    const QString text = files_.SubjectFilter();
    if (text.isEmpty()) {
        return true;
    }
    if (DisplayText(release.Name).contains(text, Qt::CaseInsensitive)) {
        return true;
    }
    return std::any_of(release.Files.begin(), release.Files.end(),
                       [this](uint32_t file) { return files_.PassesFilter(StoredRow(file)); });
}

// Takes and returns places in releases_, not rows, and leaves order_ and positionOf_ for the
// caller to update.
std::vector<uint32_t> TReleaseListModel::SortedReleases(std::vector<uint32_t> shown) const {
    // Sorted from the order they were grouped in, so releases that tie keep
    // the order of their first articles.
    std::sort(shown.begin(), shown.end());
    if (sortColumn_ == TBinaryListModel::colSubject || sortColumn_ == TBinaryListModel::colAuthor) {
        TFoldedTextOrder texts;
        texts.Reserve(shown.size(), shown.size() * 32);
        for (uint32_t r : shown) {
            const cRelease& release = releases_[r];
            texts.Add(sortColumn_ == TBinaryListModel::colSubject ? release.Name : release.Author,
                      r);
        }
        return texts.Sorted(sortAscending_);
    }
    const bool ascending = sortAscending_;
    const Column column = sortColumn_;
    // A release's share is looked up once, not per comparison: it asks the
    // flat list about every file of the release.
    std::vector<double> shares;
    if (column == TBinaryListModel::colAvailable) {
        // Indexed by place in releases_, as the comparison below needs, so it has room for hidden
        // releases too. The -1.0 of a release without a result sorts below a true share of 0.
        shares.assign(releases_.size(), -1.0);
        for (uint32_t r : shown) {
            const cReleaseAvailability* found = Availability(releases_[r]);
            shares[r] = found ? found->Share() : -1.0;
        }
    }
    std::stable_sort(shown.begin(), shown.end(), [&](uint32_t ia, uint32_t ib) {
        const cRelease& a = releases_[ia];
        const cRelease& b = releases_[ib];
        int result = 0;
        if (column == colFiles) {
            result = CompareFiles(a, b);
        } else if (column == TBinaryListModel::colSize) {
            result = Sign(a.TotalSize, b.TotalSize);
        } else if (column == TBinaryListModel::colAvailable) {
            result = Sign(shares[ia], shares[ib]);
        } else {
            // A column without a branch of its own also sorts by the newest date.
            result = Sign(a.NewestDate, b.NewestDate);
        }
        // Descending turns the comparison around rather than the finished list, so ties keep their
        // grouped order in both directions.
        return ascending ? result < 0 : result > 0;
    });
    return shown;
}

// Sorts in place and stably, so files that tie keep the order of the sort before, unlike releases,
// which start again from the grouped order.
void TReleaseListModel::SortFiles(cRelease& release) const {
    // A file has no file count of its own: by the files column its subjects
    // order it, which the file counter leads.
    const Column column = sortColumn_ == colFiles ? TBinaryListModel::colSubject : sortColumn_;
    const bool ascending = sortAscending_;
    if (column == TBinaryListModel::colAvailable) {
        // The flat list knows the files' shares; rows not checked come first.
        std::stable_sort(release.Files.begin(), release.Files.end(), [&](uint32_t a, uint32_t b) {
            const double shareA = files_.Availability(StoredRow(a)).value_or(-1.0);
            const double shareB = files_.Availability(StoredRow(b)).value_or(-1.0);
            return ascending ? shareA < shareB : shareA > shareB;
        });
        return;
    }
    std::stable_sort(release.Files.begin(), release.Files.end(), [&](uint32_t a, uint32_t b) {
        // Compare is given the direction itself, so its result must not be turned around here.
        return TBinaryListModel::Compare(StoredRow(a), StoredRow(b), column, ascending) < 0;
    });
}

// The order is remembered even when nothing is sorted now, because Regroup reads it later.
void TReleaseListModel::SetSortOrder(Column column, bool ascending) {
    sortColumn_ = column;
    sortAscending_ = ascending;
    if (!active_ || stale_) {
        return; // sorted when grouped
    }
    SortAll();
}

void TReleaseListModel::SortAll() {
    // Only the order changes: every selected, current or expanded row is
    // told where it went, so the selection survives a column click.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Taken only after the signal above, since views and selection models store further persistent
    // indexes in answer to it.
    const QModelIndexList before = persistentIndexList();
    // What an index stands for, in terms the sort does not change: a place in releases_ and a
    // stored row number. The row in the view is worked out again from these afterwards.
    struct cHeld {
        uint32_t Release;
        int64_t File; // the stored row, -1 for the release itself
        int Column;
    };
    std::vector<cHeld> held;
    held.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& index : before) {
        if (index.internalId() == kReleaseId) {
            // Must be read before order_ is sorted, as the row means a release only through the
            // old order.
            held.push_back({order_[static_cast<size_t>(index.row())], -1, index.column()});
        } else {
            const auto release = static_cast<uint32_t>(index.internalId() - 1);
            held.push_back({release, releases_[release].Files[static_cast<size_t>(index.row())],
                            index.column()});
        }
    }
    // Hidden releases are sorted as well, because Refilter may show them later and does not sort
    // files itself.
    for (cRelease& release : releases_) {
        SortFiles(release);
    }
    // The same releases stay shown, only in another order, so the -1 entries in positionOf_ remain
    // right and just the shown ones are rewritten.
    order_ = SortedReleases(std::move(order_));
    for (size_t p = 0; p < order_.size(); ++p) {
        positionOf_[order_[p]] = static_cast<int>(p);
    }
    QModelIndexList after;
    after.reserve(before.size());
    for (const cHeld& h : held) {
        if (h.File < 0) {
            after.append(createIndex(positionOf_[h.Release], h.Column, kReleaseId));
            continue;
        }
        const std::vector<uint32_t>& files = releases_[h.Release].Files;
        // The search finds the file, since sorting moves files within their release but adds and
        // drops none.
        const auto at = std::find(files.begin(), files.end(), static_cast<uint32_t>(h.File));
        after.append(createIndex(static_cast<int>(at - files.begin()), h.Column,
                                 static_cast<quintptr>(h.Release) + 1));
    }
    // The two lists are matched by position, which is why after was filled in the order of before,
    // one entry for each.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QModelIndex TReleaseListModel::index(int row, int column, const QModelIndex& parent) const {
    if (column < 0 || column >= TBinaryListModel::colCount || row < 0) {
        return {};
    }
    if (!parent.isValid()) {
        return row < static_cast<int>(order_.size()) ? createIndex(row, column, kReleaseId)
                                                     : QModelIndex();
    }
    // Only releases have children, so a file as parent gives no index.
    if (parent.internalId() != kReleaseId || parent.model() != this ||
        parent.row() >= static_cast<int>(order_.size())) {
        return {};
    }
    const uint32_t release = order_[static_cast<size_t>(parent.row())];
    if (row >= static_cast<int>(releases_[release].Files.size())) {
        return {};
    }
    // The release at place 4 gives its files the id 5, whichever row it is shown in; the added one
    // keeps place 0 apart from kReleaseId.
    return createIndex(row, column, static_cast<quintptr>(release) + 1);
}

QModelIndex TReleaseListModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kReleaseId) {
        return {};
    }
    const auto release = static_cast<size_t>(child.internalId() - 1);
    // Column 0 by Qt's convention, and the one column for which rowCount reports children. Files
    // are only indexed under shown releases, so the position is not -1.
    return createIndex(positionOf_[release], 0, kReleaseId);
}

int TReleaseListModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return static_cast<int>(order_.size());
    }
    if (parent.internalId() != kReleaseId || parent.column() != 0) {
        return 0;
    }
    return static_cast<int>(releases_[order_[static_cast<size_t>(parent.row())]].Files.size());
}

int TReleaseListModel::columnCount(const QModelIndex& /*parent*/) const {
    return TBinaryListModel::colCount;
}

bool TReleaseListModel::IsRelease(const QModelIndex& index) const {
    return index.isValid() && index.internalId() == kReleaseId;
}

// Takes a release's index or a file's, and gives the file's release for the latter. The index must
// be valid, as nothing is checked here.
const cRelease& TReleaseListModel::Release(const QModelIndex& index) const {
    if (IsRelease(index)) {
        return releases_[order_[static_cast<size_t>(index.row())]];
    }
    return releases_[static_cast<size_t>(index.internalId() - 1)];
}

// For a file's index only: the row of a release would be taken for a file's place within it.
const cBinaryRow& TReleaseListModel::File(const QModelIndex& index) const {
    return StoredRow(Release(index).Files[static_cast<size_t>(index.row())]);
}

// In the order the files are shown. The pointers lead to the stored rows themselves, not to
// copies.
std::vector<const cBinaryRow*> TReleaseListModel::FilesOf(const QModelIndex& release) const {
    std::vector<const cBinaryRow*> files;
    for (uint32_t file : Release(release).Files) {
        files.push_back(&StoredRow(file));
    }
    return files;
}

// Compares addresses, so row must be one of the stored rows; an equal copy is not found. A row
// whose release is hidden by the filter gives an invalid index too.
QModelIndex TReleaseListModel::IndexOf(const cBinaryRow* row) const {
    for (size_t position = 0; position < order_.size(); ++position) {
        const std::vector<uint32_t>& files = releases_[order_[position]].Files;
        for (size_t file = 0; file < files.size(); ++file) {
            if (&StoredRow(files[file]) == row) {
                return createIndex(static_cast<int>(file), 0,
                                   static_cast<quintptr>(order_[position]) + 1);
            }
        }
    }
    return {};
}

QVariant TReleaseListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    if (IsRelease(index)) {
        return ReleaseData(Release(index), index.column(), role);
    }
    const cBinaryRow& row = File(index);
    if (index.column() == colFiles && (role == Qt::DisplayRole || role == Qt::ToolTipRole)) {
        return {}; // a file has parts, not files
    }
    // A mark from the flat list goes before the cell's ordinary value, so files look the same here
    // as there.
    const QVariant mark = files_.MarkData(row, index.column(), role);
    return mark.isValid() ? mark : TBinaryListModel::CellData(row, index.column(), role);
}

void TReleaseListModel::SetReleaseAvailability(const std::vector<cReleaseCheckResult>& results) {
    for (const cReleaseCheckResult& result : results) {
        // Kept by name and author rather than by place, so a result outlives a new grouping. A
        // later check of the same release replaces it.
        available_[{result.Name, result.Author}] = result.Found;
    }
    if (!active_ || stale_) {
        return; // shown when grouped
    }
    // With this column sorted, new shares can move rows, so a repaint alone would leave them out
    // of order.
    if (sortColumn_ == TBinaryListModel::colAvailable) {
        SortAll();
    } else if (!order_.empty()) {
        emit dataChanged(index(0, TBinaryListModel::colAvailable),
                         index(rowCount() - 1, TBinaryListModel::colAvailable));
    }
}

// Null unless a result is stored and every file of the release has been checked. One unchecked
// file, such as a newly arrived one, therefore hides the result until a check covers it.
const cReleaseAvailability* TReleaseListModel::Availability(const cRelease& release) const {
    const auto found = available_.find({release.Name, release.Author});
    // An empty release is ruled out here because all_of is true for no files.
    if (found == available_.end() || release.Files.empty()) {
        return nullptr;
    }
    const std::vector<const cBinaryRow*>& rows = files_.StoredRows();
    const bool allChecked =
        std::all_of(release.Files.begin(), release.Files.end(),
                    [&](uint32_t file) { return files_.Availability(*rows[file]).has_value(); });
    return allChecked ? &found->second : nullptr;
}

QVariant TReleaseListModel::AvailableData(const cRelease& release, int role) const {
    const cReleaseAvailability* found = Availability(release);
    if (role == TBinaryListModel::SortRole) {
        // A release without a result sorts as -1.0, below one with no article available.
        return found ? found->Share() : -1.0;
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (found == nullptr) {
        return {};
    }
    // A share of 0.9995 is shown as "99 %". The verdict on recovery follows only when there is one
    // and it needs something, as in "97 %, recoverable".
    if (role == Qt::DisplayRole) {
        // Down, not to the nearest, as for a file: one article short is not 100 %.
        const QString share = QStringLiteral("%1 %").arg(static_cast<int>(found->Share() * 100.0));
        if (!found->Recovery || found->Recovery->Needed == 0) {
            return share;
        }
        return found->Recovery->Recoverable ? tr("%1, recoverable").arg(share)
                                            : tr("%1, not recoverable").arg(share);
    }
    // The free text is filled in last, so a percent sign and digit inside it are not taken for a
    // placeholder.
    if (role == Qt::ToolTipRole) {
        return tr("%1 of %2 articles available; %3")
            .arg(found->Available)
            .arg(found->Articles)
            .arg(DisplayText(found->Text));
    }
    return {};
}

QVariant TReleaseListModel::ReleaseData(const cRelease& release, int column, int role) const {
    const std::vector<const cBinaryRow*>& rows = files_.StoredRows();
    // The font is left to the branch below, so the cell in this column turns bold with the rest of
    // its row.
    if (column == TBinaryListModel::colAvailable && role != Qt::FontRole) {
        return AvailableData(release, role);
    }
    if (role == Qt::FontRole) {
        // Bold while any of its files came with the latest fetch.
        const bool fresh = std::any_of(release.Files.begin(), release.Files.end(),
                                       [&](uint32_t file) { return files_.IsNew(*rows[file]); });
        if (fresh) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    }
    if (column == colFiles && (role == Qt::DecorationRole || role == Qt::ToolTipRole)) {
        const eReleaseCompleteness completeness = CompletenessOf(release, rows);
        return role == Qt::DecorationRole ? QVariant(CompletenessIcon(completeness))
                                          : QVariant(CompletenessText(completeness, release));
    }
    if (column == TBinaryListModel::colSubject && role == Qt::DecorationRole) {
        // The tick once every file of the release is in the download folder.
        const bool all =
            !release.Files.empty() &&
            std::all_of(release.Files.begin(), release.Files.end(),
                        [&](uint32_t file) { return files_.IsDownloaded(*rows[file]); });
        return all ? QVariant(QIcon(QStringLiteral(":/icons/downloaded.png"))) : QVariant();
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (column) {
        case TBinaryListModel::colSubject:
            return DisplayText(release.Name);
        case colFiles:
            return QStringLiteral("%1/%2").arg(release.FilesSeen).arg(release.FilesAnnounced);
        case TBinaryListModel::colSize:
            return QString::fromStdString(FormatSize(static_cast<int64_t>(release.TotalSize)));
        case TBinaryListModel::colAuthor:
            return DisplayText(release.Author);
        case TBinaryListModel::colDateTime:
            return QString::fromStdString(DateTimeToDisplayText(release.NewestDate));
        default:
            return {};
        }
    }
    // Numbers are returned unformatted, so 9 files come before 10 and sizes compare by value
    // rather than by their text.
    if (role == TBinaryListModel::SortRole) {
        switch (column) {
        case TBinaryListModel::colSubject:
            return DisplayText(release.Name);
        case colFiles:
            return release.FilesSeen;
        case TBinaryListModel::colSize:
            return static_cast<qulonglong>(release.TotalSize);
        case TBinaryListModel::colAuthor:
            return DisplayText(release.Author);
        case TBinaryListModel::colDateTime:
            return release.NewestDate;
        default:
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole && column == colFiles) {
        return QVariant::fromValue(Qt::AlignCenter);
    }
    return {};
}

QVariant TReleaseListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The columns are the flat list's, and so are their headings, except for this one, which
    // counts files here.
    if (orientation == Qt::Horizontal && section == colFiles && role == Qt::DisplayRole) {
        return tr("Files");
    }
    return TBinaryListModel::HeaderData(section, orientation, role);
}
