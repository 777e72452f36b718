#include "ui/TBinaryListModel.h"

#include "util/Utils.h"

#include <QByteArrayView>
#include <algorithm>
#include <numeric>
#include <string_view>

namespace {

// Subjects and authors come from the server as bytes: mostly UTF-8 today,
// Latin-1 from older posters. Show either rather than replacement marks.
QString DisplayText(const std::string& text) {
    const QByteArrayView bytes(text.data(), static_cast<qsizetype>(text.size()));
    return bytes.isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

// Byte-wise comparison with ASCII letters folded to lower case; fast enough
// to sort a few hundred thousand rows without building keys.
int CompareTextIgnoringCase(std::string_view a, std::string_view b) {
    const size_t length = std::min(a.size(), b.size());
    for (size_t i = 0; i < length; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z') {
            ca = static_cast<unsigned char>(ca + ('a' - 'A'));
        }
        if (cb >= 'A' && cb <= 'Z') {
            cb = static_cast<unsigned char>(cb + ('a' - 'A'));
        }
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

template <typename T> int Sign(const T& a, const T& b) {
    if (a > b) {
        return 1;
    }
    return a < b ? -1 : 0;
}

} // namespace

TBinaryListModel::TBinaryListModel(QObject* parent) : QAbstractTableModel(parent) {}

int TBinaryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TBinaryListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : colCount;
}

QVariant TBinaryListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const cListRow& item = rows_[static_cast<size_t>(index.row())];
    const cBinaryRow& row = item.Row;
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case colSubject:
            return DisplayText(row.Caption);
        case colParts:
            return DisplayText(row.PartsText);
        case colSize:
            return DisplayText(row.SizeText);
        case colAuthor:
            return DisplayText(row.Author);
        case colDateTime:
            return DisplayText(row.DateTimeText);
        default:
            return {};
        }
    }
    if (role == SortRole) {
        switch (index.column()) {
        case colSubject:
            return DisplayText(row.Caption);
        case colParts:
            return item.Parts;
        case colSize:
            return static_cast<qlonglong>(row.Info.TotalSize);
        case colAuthor:
            return DisplayText(row.Author);
        case colDateTime:
            return row.Info.DateTime;
        default:
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() == colParts) {
        return QVariant::fromValue(Qt::AlignCenter);
    }
    return {};
}

QVariant TBinaryListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= colCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        static const char* const captions[colCount] = {"Subject", "Parts", "Size", "Author",
                                                       "DateTime"};
        return QString::fromLatin1(captions[section]);
    }
    if (role == Qt::TextAlignmentRole && section == colParts) {
        return QVariant::fromValue(Qt::AlignCenter);
    }
    return {};
}

void TBinaryListModel::AppendRows(std::vector<cBinaryRow>&& rows) {
    if (rows.empty()) {
        return;
    }
    // Inside the update state the rows wait unseen: inserting them batch by
    // batch into a shown list costs far more than one reset at the end.
    std::vector<cListRow>& target = updating_ ? pending_ : rows_;
    const int first = static_cast<int>(rows_.size());
    if (!updating_) {
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    }
    // No exact reserve per batch: that would defeat the vector's geometric
    // growth and copy every row again for each batch.
    for (cBinaryRow& row : rows) {
        const int32_t parts = SafeStrToInt(row.PartsText, 0);
        target.push_back(cListRow{std::move(row), parts});
    }
    rows.clear();
    if (!updating_) {
        endInsertRows();
    }
}

void TBinaryListModel::Clear() {
    beginResetModel();
    rows_.clear();
    rows_.shrink_to_fit();
    pending_.clear();
    endResetModel();
}

void TBinaryListModel::BeginUpdate() {
    Clear();
    updating_ = true;
}

void TBinaryListModel::EndUpdate() {
    if (!updating_) {
        return;
    }
    updating_ = false;
    if (pending_.empty()) {
        return;
    }
    beginResetModel();
    rows_ = std::move(pending_);
    pending_ = {};
    SortRows(rows_);
    endResetModel();
}

void TBinaryListModel::SetSortOrder(Column column, bool ascending) {
    sortColumn_ = column;
    sortAscending_ = ascending;
    if (!updating_) {
        Sort();
    }
}

std::vector<int> TBinaryListModel::SortedOrder(const std::vector<cListRow>& rows) const {
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    const Column column = sortColumn_;
    const bool ascending = sortAscending_;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const cListRow& ra = rows[static_cast<size_t>(a)];
        const cListRow& rb = rows[static_cast<size_t>(b)];
        const int result = CompareRows(ra.Row, ra.Parts, rb.Row, rb.Parts, column);
        return ascending ? result < 0 : result > 0;
    });
    return order;
}

void TBinaryListModel::SortRows(std::vector<cListRow>& rows) const {
    const std::vector<int> order = SortedOrder(rows);
    std::vector<cListRow> sorted;
    sorted.reserve(rows.size());
    for (int index : order) {
        sorted.push_back(std::move(rows[static_cast<size_t>(index)]));
    }
    rows = std::move(sorted);
}

void TBinaryListModel::Sort() {
    if (updating_ || rows_.size() < 2) {
        return;
    }
    // Sorting a permutation first tells every selected or current row where
    // it went, so the selection survives a column click.
    const std::vector<int> order = SortedOrder(rows_);
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<cListRow> sorted;
    sorted.reserve(rows_.size());
    std::vector<int> newRowOf(rows_.size());
    for (size_t i = 0; i < order.size(); ++i) {
        newRowOf[static_cast<size_t>(order[i])] = static_cast<int>(i);
        sorted.push_back(std::move(rows_[static_cast<size_t>(order[i])]));
    }
    rows_ = std::move(sorted);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        after.append(this->index(newRowOf[static_cast<size_t>(index.row())], index.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int TBinaryListModel::CompareRows(const cBinaryRow& a, int32_t aParts, const cBinaryRow& b,
                                  int32_t bParts, Column column) {
    switch (column) {
    case colSubject:
        return CompareTextIgnoringCase(a.Caption, b.Caption);
    case colParts:
        return Sign(aParts, bParts);
    case colSize:
        return Sign(a.Info.TotalSize, b.Info.TotalSize);
    case colAuthor:
        return CompareTextIgnoringCase(a.Author, b.Author);
    case colDateTime:
        return Sign(a.Info.DateTime, b.Info.DateTime);
    default:
        return 0;
    }
}

int TBinaryListModel::Compare(const cBinaryRow& a, const cBinaryRow& b, Column column,
                              bool ascending) {
    const int result =
        CompareRows(a, SafeStrToInt(a.PartsText, 0), b, SafeStrToInt(b.PartsText, 0), column);
    return ascending ? result : -result;
}
