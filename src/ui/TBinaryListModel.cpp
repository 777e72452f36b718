/*
 * Shows binary rows as a table that is filtered and sorted without moving the rows themselves.
 * Batches own the rows, rows_ points at them in order of arrival, and order_ holds the indexes
 * into rows_ that are shown, in their shown sequence. A change of filter rebuilds order_ and then
 * sorts it inside a model reset, while a sort alone is a layout change that keeps the selection.
 * Between BeginUpdate and EndUpdate new rows wait in the pending lists and then appear in one
 * reset. Marks that depend on the model's state are laid over the plain cell values.
 */
#include "ui/TBinaryListModel.h"

#include "assembly/TSearchMatcher.h"
#include "ui/BinaryFileName.h"
#include "util/DateTime.h"
#include "util/TextFolding.h"
#include "util/Utils.h"

#include <QBrush>
#include <QByteArrayView>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <algorithm>
#include <bit>
#include <numeric>

namespace {

// Subjects and authors come from the server as bytes: mostly UTF-8 today,
// Latin-1 from older posters. Show either rather than replacement marks.
QString DisplayText(const std::string& text) {
    const QByteArrayView bytes(text.data(), static_cast<qsizetype>(text.size()));
    // Latin-1 has a character for each byte value, so the fallback cannot fail: a lone byte 0xE9
    // is not valid UTF-8 and shows as é.
    return bytes.isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

// Signed numbers and dates as unsigned keys of the same order.
uint64_t NumberKey(int64_t value) {
    // Flipping the sign bit puts the negative numbers below the others: -1 becomes
    // 0x7FFFFFFFFFFFFFFF and 0 becomes 0x8000000000000000.
    return static_cast<uint64_t>(value) ^ (uint64_t{1} << 63);
}

uint64_t NumberKey(uint64_t value) {
    return value;
}

uint64_t NumberKey(double value) {
    const auto bits = std::bit_cast<uint64_t>(value);
    // The bits of positive doubles already rise with the value, so they only get the top bit.
    // Those of negative ones rise as the value falls, so all bits are flipped: -1.0
    // (0xBFF0000000000000) becomes 0x400FFFFFFFFFFFFF, below 0.0 at 0x8000000000000000.
    return (bits & (uint64_t{1} << 63)) != 0 ? ~bits : bits | (uint64_t{1} << 63);
}

// Compares instead of subtracting, as a difference of unsigned or very large values could wrap.
template <typename T> int Sign(const T& a, const T& b) {
    if (a > b) {
        return 1;
    }
    return a < b ? -1 : 0;
}

} // namespace

TBinaryListModel::TBinaryListModel(QObject* parent) : QAbstractTableModel(parent) {}

TBinaryListModel::~TBinaryListModel() = default;

int TBinaryListModel::rowCount(const QModelIndex& parent) const {
    // Cells have no children, so a valid parent gets no rows; otherwise a view would take the
    // table for a tree.
    return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

int TBinaryListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : colCount;
}

QVariant TBinaryListModel::data(const QModelIndex& index, int role) const {
    // Rejects an index of another model or outside the present rows and columns, so Row() below
    // gets a position that exists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const cBinaryRow& row = Row(index.row());
    // Marks come first, so the tool tip of a downloaded file replaces the plain one; an invalid
    // value lets the plain cell answer.
    const QVariant mark = MarkData(row, index.column(), role);
    return mark.isValid() ? mark : CellData(row, index.column(), role);
}

QVariant TBinaryListModel::MarkData(const cBinaryRow& row, int column, int role) const {
    // No column is tested, so the whole row turns bold. Only the weight is set in this font, and
    // the view's own font supplies family and size.
    if (role == Qt::FontRole && IsNew(row)) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (column == colSubject && !downloadedFiles_.isEmpty() &&
        (role == Qt::DecorationRole || role == Qt::ToolTipRole) && IsDownloaded(row)) {
        if (role == Qt::DecorationRole) {
            return QIcon(QStringLiteral(":/icons/downloaded.png"));
        }
        return tr("%1\nAlready in the download folder as %2")
            .arg(CellData(row, colSubject, Qt::DisplayRole).toString(), GuessedFileName(row));
    }
    if (column == colAvailable) {
        // A row without a known share shows an empty cell and sorts as -1.0, below a row whose
        // share is 0. A share of 0.995 shows as 99 %.
        const std::optional<double> share = Availability(row);
        if (role == SortRole) {
            return share.value_or(-1.0);
        }
        if (role == Qt::DisplayRole && share) {
            // Down, not to the nearest: a row one article short is not 100 %.
            return QStringLiteral("%1 %").arg(static_cast<int>(*share * 100.0));
        }
        if (role == Qt::TextAlignmentRole) {
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    return {};
}

bool TBinaryListModel::IsNew(const cBinaryRow& row) const {
    if (newAbove_ <= 0) {
        return false;
    }
    const std::vector<int64_t>& articles = row.Info.ArticleNumbers;
    // One later part marks the whole row: with newAbove_ at 1000, a row with articles 998 and 1001
    // is new.
    return std::any_of(articles.begin(), articles.end(),
                       [this](int64_t article) { return article > newAbove_; });
}

bool TBinaryListModel::IsDownloaded(const cBinaryRow& row) const {
    if (downloadedFiles_.isEmpty()) {
        return false;
    }
    const QString name = GuessedFileName(row);
    // The name alone is not enough. With a TotalSize of 1,000,000, a file of 970,000 bytes counts
    // as this row's, while an empty one or one of 1,200,000 bytes does not.
    const auto found = downloadedFiles_.constFind(name);
    // The articles carry the file encoded, with their headers: a file of
    // that name is the row's when the articles could have held it.
    return !name.isEmpty() && found != downloadedFiles_.constEnd() && *found > 0 &&
           static_cast<uint64_t>(*found) <= row.Info.TotalSize;
}

// Goes through rows_, so rows hidden by a filter count as well; rows still pending do not. An
// empty list gives 0.
int64_t TBinaryListModel::HighestArticle() const {
    int64_t highest = 0;
    for (const cBinaryRow* row : rows_) {
        for (int64_t article : row->Info.ArticleNumbers) {
            highest = std::max(highest, article);
        }
    }
    return highest;
}

void TBinaryListModel::SetNewAbove(int64_t articleNo) {
    if (articleNo == newAbove_) {
        return;
    }
    newAbove_ = articleNo;
    // With no shown row there is no valid index to announce, but MarksChanged below is still
    // emitted.
    if (!order_.empty()) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, colCount - 1), {Qt::FontRole});
    }
    emit MarksChanged();
}

void TBinaryListModel::SetDownloadedFiles(QHash<QString, qint64> files) {
    downloadedFiles_ = std::move(files);
    if (!order_.empty()) {
        // The new table may mark or unmark any shown row, so the whole subject column is
        // announced, with just the two roles that depend on it.
        emit dataChanged(index(0, colSubject), index(rowCount() - 1, colSubject),
                         {Qt::DecorationRole, Qt::ToolTipRole});
    }
    emit MarksChanged();
}

void TBinaryListModel::SetAvailability(
    const std::vector<std::pair<const cBinaryRow*, double>>& shares) {
    // The list may have been refilled since the check began, so a share is kept only for a row
    // still in rows_. Rows are looked up by address and not read, which holds while the caller
    // keeps the checked rows alive, so that no new row can have an old address. The hash spares a
    // search through rows_ for each share.
    QHash<const cBinaryRow*, bool> held;
    for (const cBinaryRow* row : rows_) {
        held.insert(row, true);
    }
    for (const auto& [row, share] : shares) {
        if (held.contains(row)) {
            available_.insert(row, share);
        }
    }
    if (!order_.empty()) {
        emit dataChanged(index(0, colAvailable), index(rowCount() - 1, colAvailable));
    }
    // New shares change the order only when the list is sorted by them.
    if (sortColumn_ == colAvailable) {
        Sort();
    }
}

std::optional<double> TBinaryListModel::Availability(const cBinaryRow& row) const {
    const auto found = available_.constFind(&row);
    if (found == available_.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

bool TBinaryListModel::PassesFilter(const cBinaryRow& row) const {
    return (showIncomplete_ || row.IsComplete()) && (!filter_ || filter_->Matches(row));
}

// Leaves the subject filter out, so this is the total to set beside the number of rows shown.
int TBinaryListModel::TotalRowCount() const {
    if (showIncomplete_) {
        return static_cast<int>(rows_.size());
    }
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(),
                                          [](const cBinaryRow* row) { return row->IsComplete(); }));
}

void TBinaryListModel::SetShowIncomplete(bool show) {
    if (show == showIncomplete_) {
        return;
    }
    showIncomplete_ = show;
    if (updating_) {
        return; // EndUpdate filters
    }
    beginResetModel();
    // SortedOrder reads order_, so the filtered list must be stored before it is sorted. Filtering
    // starts again from the order of arrival, and rows that tie end up in that order.
    order_ = FilteredOrder();
    order_ = SortedOrder();
    endResetModel();
}

std::vector<uint32_t> TBinaryListModel::FilteredOrder() const {
    std::vector<uint32_t> order;
    order.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (PassesFilter(*rows_[i])) {
            order.push_back(static_cast<uint32_t>(i));
        }
    }
    return order;
}

void TBinaryListModel::SetSubjectFilter(const QString& text) {
    if (text == filterText_) {
        return;
    }
    filterText_ = text;
    // With an empty text no matcher is made, and PassesFilter then lets each subject through.
    filter_.reset();
    if (!text.isEmpty()) {
        cSearchCriteria criteria;
        criteria.SubjectChecked = true;
        criteria.SubjectText = text.toStdString();
        filter_ = std::make_unique<TSearchMatcher>(std::move(criteria));
    }
    if (updating_) {
        // The filter has changed although no row is shown yet, so listeners hear of it now and not
        // at the end of the update.
        emit FilterChanged();
        return; // EndUpdate filters
    }
    beginResetModel();
    order_ = FilteredOrder();
    order_ = SortedOrder();
    endResetModel();
    emit FilterChanged();
}

// Answers from the row alone. The available share lives in the model, so that column falls to the
// empty defaults here and MarkData supplies it.
QVariant TBinaryListModel::CellData(const cBinaryRow& row, int column, int role) {
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        // The texts are made only for the rows on screen.
        switch (column) {
        case colSubject:
            return DisplayText(row.Caption);
        case colParts:
            // With 3 of 5 parts seen the cell reads "3/5", and with all of them just "5". The sort
            // value below is the full count in both cases, so these two rows tie.
            if (!row.IsComplete()) {
                return QStringLiteral("%1/%2")
                    .arg(static_cast<qulonglong>(row.Info.PartsSeen()))
                    .arg(row.PartCount());
            }
            return QString::number(row.PartCount());
        case colSize:
            return QString::fromStdString(FormatSize(row.Info.TotalSize));
        case colAuthor:
            return DisplayText(row.Author);
        case colDateTime:
            return QString::fromStdString(DateTimeToDisplayText(row.Info.DateTime));
        default:
            return {};
        }
    }
    if (role == SortRole) {
        switch (column) {
        case colSubject:
            return DisplayText(row.Caption);
        case colParts:
            return row.PartCount();
        case colSize:
            return static_cast<qulonglong>(row.Info.TotalSize);
        case colAuthor:
            return DisplayText(row.Author);
        case colDateTime:
            return row.Info.DateTime;
        default:
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole && column == colParts) {
        return QVariant::fromValue(Qt::AlignCenter);
    }
    if (role == Qt::ForegroundRole && !row.IsComplete()) {
        // A file missing a part reads as set back: a recovery set may
        // still make it whole, but it is not there as it stands.
        return QBrush(QPalette().color(QPalette::Disabled, QPalette::Text));
    }
    return {};
}

QVariant TBinaryListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return HeaderData(section, orientation, role);
}

QVariant TBinaryListModel::HeaderData(int section, Qt::Orientation orientation, int role) {
    // Also guards the captions array below against a section outside it.
    if (orientation != Qt::Horizontal || section < 0 || section >= colCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        // The captions must stand in the order of the Column values, which index them.
        static const char* const captions[colCount] = {"Subject", "Parts",    "Size",
                                                       "Author",  "DateTime", "Available"};
        return QString::fromLatin1(captions[section]);
    }
    if (role == Qt::TextAlignmentRole && section == colParts) {
        return QVariant::fromValue(Qt::AlignCenter);
    }
    return {};
}

// Holds the shown rows in their shown order. Copying the batch pointers keeps the rows alive after
// Clear or a refill has dropped them from the model.
cRowSnapshot TBinaryListModel::Snapshot() const {
    cRowSnapshot snapshot;
    snapshot.Batches = batches_;
    snapshot.Rows.reserve(order_.size());
    for (uint32_t index : order_) {
        snapshot.Rows.push_back(rows_[index]);
    }
    return snapshot;
}

int TBinaryListModel::PositionOf(const cBinaryRow* row, int hint) const {
    // The caller's last known position is tried first, which spares the search when nothing has
    // moved. Only addresses are compared, so row itself is not read; -1 means it is filtered out
    // or gone.
    if (hint >= 0 && hint < rowCount() && &Row(hint) == row) {
        return hint;
    }
    for (size_t position = 0; position < order_.size(); ++position) {
        if (rows_[order_[position]] == row) {
            return static_cast<int>(position);
        }
    }
    return -1;
}

void TBinaryListModel::AppendRows(std::vector<cBinaryRow>&& rows) {
    if (rows.empty()) {
        return;
    }
    // A batch is kept whole, as it came: no row is moved or copied again.
    auto batch = std::make_shared<const cRowBatch>(std::move(rows));
    // A vector that was moved from holds an unspecified state; this hands the caller back an empty
    // one.
    rows.clear();
    // Inside the update state the rows wait unseen: inserting them batch by
    // batch into a shown list costs far more than one reset at the end.
    if (updating_) {
        // The pointers are taken before the batch is moved away below. They stay valid, because
        // that moves the shared pointer and not the rows.
        for (const cBinaryRow& row : *batch) {
            pendingRows_.push_back(&row);
        }
        pendingBatches_.push_back(std::move(batch));
        return;
    }
    // The views must be told the exact range before anything changes, so the filter runs once to
    // count and again to insert. With 10 rows shown and 3 of the batch passing, the range is 10 to
    // 12.
    int shown = 0;
    for (const cBinaryRow& row : *batch) {
        shown += PassesFilter(row) ? 1 : 0;
    }
    const int first = static_cast<int>(order_.size());
    if (shown > 0) {
        beginInsertRows(QModelIndex(), first, first + shown - 1);
    }
    // Rows the filter hides are stored too, so a later change of filter can show them. Those that
    // pass join at the end whatever the sort column, until the next sort.
    for (const cBinaryRow& row : *batch) {
        rows_.push_back(&row);
        if (PassesFilter(row)) {
            order_.push_back(static_cast<uint32_t>(rows_.size() - 1));
        }
    }
    batches_.push_back(std::move(batch));
    if (shown > 0) {
        endInsertRows();
    }
    // Sent even when the filter hid the whole batch, since the stored total has grown.
    emit StoredRowsChanged();
}

void TBinaryListModel::Clear() {
    beginResetModel();
    batches_ = {};
    rows_ = {};
    order_ = {};
    pendingBatches_ = {};
    pendingRows_ = {};
    // Shares are keyed by the row's address. Left behind, one could turn up on a new row that
    // happens to get the same address.
    available_.clear();
    endResetModel();
    emit StoredRowsChanged();
}

void TBinaryListModel::BeginUpdate() {
    // Emptied before the update state begins, so the old rows vanish at once. Calling this again
    // during an update also drops the rows that were waiting.
    Clear();
    updating_ = true;
}

void TBinaryListModel::EndUpdate() {
    if (!updating_) {
        return;
    }
    updating_ = false;
    // The list was emptied and announced by BeginUpdate already, so without new rows there is
    // nothing to reset.
    if (pendingRows_.empty()) {
        return;
    }
    beginResetModel();
    // Nothing is lost by replacing these: they were cleared at the start, and during an update
    // AppendRows fills only the pending lists.
    batches_ = std::move(pendingBatches_);
    rows_ = std::move(pendingRows_);
    pendingBatches_ = {};
    pendingRows_ = {};
    order_ = FilteredOrder();
    order_ = SortedOrder();
    endResetModel();
    emit StoredRowsChanged();
}

void TBinaryListModel::SetSortOrder(Column column, bool ascending) {
    sortColumn_ = column;
    sortAscending_ = ascending;
    // During an update the choice is only noted; EndUpdate sorts by it.
    if (!updating_) {
        Sort();
    }
}

// Changes nothing itself: it returns the indexes of order_ in their new sequence, and the caller
// stores them within a reset or layout change.
std::vector<uint32_t> TBinaryListModel::SortedOrder() const {
    // Keys are taken in the shown order, so rows that tie keep their places.
    if (sortColumn_ == colSubject || sortColumn_ == colAuthor) {
        TFoldedTextOrder texts;
        texts.Reserve(order_.size(), order_.size() * 48);
        for (uint32_t index : order_) {
            const cBinaryRow& row = *rows_[index];
            texts.Add(sortColumn_ == colSubject ? row.Caption : row.Author, index);
        }
        return texts.Sorted(sortAscending_);
    }
    // A compact array of keys sorts far faster than the rows themselves.
    struct cSortKey {
        uint64_t Key;
        uint32_t Index; // into rows_
    };
    std::vector<cSortKey> keys(order_.size());
    for (size_t i = 0; i < order_.size(); ++i) {
        const cBinaryRow& row = *rows_[order_[i]];
        uint64_t key = 0;
        if (sortColumn_ == colParts) {
            key = NumberKey(int64_t{row.PartCount()});
        } else if (sortColumn_ == colSize) {
            key = NumberKey(row.Info.TotalSize);
        } else if (sortColumn_ == colAvailable) {
            // The same -1.0 as in MarkData keeps rows without a share below those with a share of
            // 0.
            key = NumberKey(Availability(row).value_or(-1.0));
        } else {
            key = NumberKey(row.Info.DateTime);
        }
        keys[i] = {key, order_[i]};
    }
    const bool ascending = sortAscending_;
    // For descending order the comparison is turned round, not the finished list, which would also
    // reverse the rows that tie.
    std::stable_sort(keys.begin(), keys.end(), [ascending](const cSortKey& a, const cSortKey& b) {
        return ascending ? a.Key < b.Key : a.Key > b.Key;
    });
    std::vector<uint32_t> order(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        order[i] = keys[i].Index;
    }
    return order;
}

void TBinaryListModel::Sort() {
    if (updating_ || order_.size() < 2) {
        return;
    }
    // Only the order changes; the rows stay where they are. Every selected
    // or current row is told where it went, so the selection survives a
    // column click.
    std::vector<uint32_t> order = SortedOrder();
    // Sent before the persistent indexes are read, because a listener may create more of them in
    // answer to this signal.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Maps an index into rows_ to its new shown position. When order_ goes from {0, 2, 1} to {2,
    // 1, 0}, stored row 0 gets position 2, so a selection on the first line moves to the third.
    // Entries of filtered rows stay 0 and are not read, as both orders hold the same rows.
    std::vector<int> newRowOf(rows_.size());
    for (size_t i = 0; i < order.size(); ++i) {
        newRowOf[order[i]] = static_cast<int>(i);
    }
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        // Needs the old order_ to find which row the index meant, so the new one is stored only
        // after this loop.
        const uint32_t stored = order_[static_cast<size_t>(index.row())];
        after.append(this->index(newRowOf[stored], index.column()));
    }
    order_ = std::move(order);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int TBinaryListModel::Compare(const cBinaryRow& a, const cBinaryRow& b, Column column,
                              bool ascending) {
    int result = 0;
    switch (column) {
    case colSubject:
        result = CompareTextIgnoringCase(a.Caption, b.Caption);
        break;
    case colParts:
        result = Sign(a.PartCount(), b.PartCount());
        break;
    case colSize:
        result = Sign(a.Info.TotalSize, b.Info.TotalSize);
        break;
    case colAuthor:
        result = CompareTextIgnoringCase(a.Author, b.Author);
        break;
    case colDateTime:
        result = Sign(a.Info.DateTime, b.Info.DateTime);
        break;
    // The available share is not part of a row, so by that column any two rows compare as equal.
    default:
        break;
    }
    // Negating keeps 0 at 0, so ties are ties in both directions.
    return ascending ? result : -result;
}
