/*
 * Holds the download folder's files as table rows, where a view row is simply an index into rows_.
 * Changes come one at a time through AddFile(), RemoveRow() and a rename in setData(), or as a
 * whole listing through SyncFiles(). Each leaves rows_ ordered by Compare() under the current
 * column and direction: Insert() finds the place by binary search, which needs the rows already
 * sorted, and the others call Sort() where a value may have moved a row. Sort() carries the
 * persistent indexes along, so selections follow their files.
 */
#include "ui/TDownloadListModel.h"

#include "util/DateTime.h"
#include "util/Utils.h"

#include <QApplication>
#include <QByteArrayView>
#include <QStyle>
#include <algorithm>
#include <iterator>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace {

// File names are bytes; nearly all are UTF-8 today.
QString DisplayText(const std::string& text) {
    const QByteArrayView bytes(text.data(), static_cast<qsizetype>(text.size()));
    // Latin-1 gives every byte a character, so the fallback cannot fail: a lone byte 0xE9 shows as
    // "é".
    return bytes.isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

// Folds ASCII letters only; other bytes compare by value. Folding up rather than down decides
// where "_" (0x5F) sorts: "ab" comes before "a_" because "B" is 0x42, while "b" (0x62) would come
// after it.
int CompareFoldedUpper(std::string_view a, std::string_view b) {
    const auto upper = [](char c) {
        // char may be signed; without the cast, bytes above 127 would be negative and sort before
        // ASCII.
        const auto byte = static_cast<unsigned char>(c);
        return (byte >= 'a' && byte <= 'z') ? static_cast<unsigned char>(byte - ('a' - 'A')) : byte;
    };
    const size_t length = std::min(a.size(), b.size());
    for (size_t i = 0; i < length; ++i) {
        const unsigned char ca = upper(a[i]);
        const unsigned char cb = upper(b[i]);
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    // One text starts with the other, so the shorter comes first: "abc" before "ABCD".
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

// Compares instead of subtracting, as a difference of large sizes might not fit in an int.
template <typename T> int Sign(const T& a, const T& b) {
    if (a > b) {
        return 1;
    }
    return a < b ? -1 : 0;
}

} // namespace

TDownloadListModel::TDownloadListModel(QObject* parent) : QAbstractTableModel(parent) {}

int TDownloadListModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent has none.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TDownloadListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : colCount;
}

QString TDownloadListModel::Caption(int row) const {
    return DisplayText(Row(row).File.Name);
}

QVariant TDownloadListModel::data(const QModelIndex& index, int role) const {
    // Row() is reached only with an index that belongs to this model and lies within its rows and
    // columns.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const cRow& row = Row(index.row());
    switch (role) {
    case Qt::DisplayRole:
    // The editor starts from the same text that Caption() gives, which lets setData() recognise an
    // unchanged name.
    case Qt::EditRole:
    case Qt::ToolTipRole:
        switch (index.column()) {
        case colFileName:
            return DisplayText(row.File.Name);
        case colSize:
            return QString::fromStdString(FormatSize(row.File.Size));
        case colType:
            return DisplayText(row.Type.TypeText);
        case colDate:
            return QString::fromStdString(DateTimeToDisplayText(row.File.Modified));
        default:
            return {};
        }
    // Size and date come as raw numbers here, since their display texts would not sort by value.
    // Sort() does not use this role; it compares the rows directly.
    case SortRole:
        switch (index.column()) {
        case colFileName:
            return DisplayText(row.File.Name);
        case colSize:
            return static_cast<qlonglong>(row.File.Size);
        case colType:
            return DisplayText(row.Type.TypeText);
        case colDate:
            return row.File.Modified;
        default:
            return {};
        }
    case ImageIndexRole:
        return index.column() == colFileName ? QVariant(static_cast<int>(row.Type.Kind))
                                             : QVariant();
    case Qt::DecorationRole:
        if (index.column() != colFileName) {
            return {};
        }
        // The folder test has to come first: TypeOf() gives folders the kind dfkOther, so they
        // would otherwise get that kind's image.
        return row.File.IsFolder ? QVariant(QApplication::style()->standardIcon(QStyle::SP_DirIcon))
                                 : QVariant(images_.Icon(row.Type.Kind));
    default:
        return {};
    }
}

QVariant TDownloadListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The range check also guards the lookup in captions below.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= colCount) {
        return {};
    }
    static const char* const captions[colCount] = {"FileName", "Size", "Type", "Date"};
    return QString::fromLatin1(captions[section]);
}

Qt::ItemFlags TDownloadListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == colFileName) {
        result |= Qt::ItemIsEditable;
    }
    return result;
}

bool TDownloadListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || index.column() != colFileName ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return false;
    }
    const QString name = value.toString();
    // The checks run in order: an unchanged name never reaches RenameHandler, and without a
    // handler no rename is possible. If the handler returns false, the row keeps its old name.
    if (name == Caption(index.row()) || !RenameHandler || !RenameHandler(index.row(), name)) {
        return false;
    }
    cRow& row = rows_[static_cast<size_t>(index.row())];
    row.File.Name = name.toStdString();
    // The type is derived from the name, so a rename can change it.
    row.Type = TypeOf(row.File);
    // Must come before Sort(), which may move the row; afterwards index.row() can stand for
    // another file.
    RowChanged(index.row());
    Sort();
    return true;
}

cDownloadFileType TDownloadListModel::TypeOf(const cDownloadedFile& file) {
    return file.IsFolder ? cDownloadFileType{dfkOther, "Folder"} : DownloadFileTypeOf(file.Name);
}

TDownloadListModel::cRow TDownloadListModel::MakeRow(cDownloadedFile file) {
    // Worked out before the move below, which takes the name out of file.
    cDownloadFileType type = TypeOf(file);
    return cRow{std::move(file), std::move(type)};
}

// Exact, case-sensitive match by linear search; the first of several equal names wins.
int TDownloadListModel::Find(const std::string& name) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].File.Name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TDownloadListModel::RowChanged(int row) {
    emit dataChanged(index(row, 0), index(row, colCount - 1));
}

// False for ties, the strict order that std::upper_bound and std::stable_sort require.
bool TDownloadListModel::Before(const cRow& a, const cRow& b) const {
    return Compare(a, b, sortColumn_, sortAscending_) < 0;
}

void TDownloadListModel::Insert(cRow row) {
    // After the rows it ties with, as an append followed by a stable sort
    // would place it.
    const auto at = std::upper_bound(rows_.begin(), rows_.end(), row,
                                     [this](const cRow& a, const cRow& b) { return Before(a, b); });
    const int position = static_cast<int>(at - rows_.begin());
    // Announced before rows_ changes, as Qt requires; at stays valid because the vector is
    // untouched until the insert.
    beginInsertRows(QModelIndex(), position, position);
    rows_.insert(at, std::move(row));
    endInsertRows();
}

void TDownloadListModel::AddFile(const cDownloadedFile& file) {
    const int existing = Find(file.Name);
    if (existing < 0) {
        Insert(MakeRow(file));
        return;
    }
    rows_[static_cast<size_t>(existing)] = MakeRow(file);
    RowChanged(existing);
    // The new size, date or type may belong elsewhere in the order.
    Sort();
}

// The row must exist, as nothing is checked here. Removing one leaves the others in order, so no
// sort follows.
void TDownloadListModel::RemoveRow(int row) {
    beginRemoveRows(QModelIndex(), row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

void TDownloadListModel::SyncFiles(std::vector<cDownloadedFile> files) {
    std::unordered_map<std::string, cDownloadedFile*> present;
    present.reserve(files.size());
    for (cDownloadedFile& file : files) {
        // The map points into files, which must not be resized while it is in use.
        present.emplace(file.Name, &file);
    }
    // Rows that are gone, bottom up; rows that stay take the file's values
    // and leave it out of the additions. A second row of one name goes too.
    std::unordered_set<std::string> kept;
    // Going upwards, a removal shifts only rows already handled.
    for (int row = rowCount() - 1; row >= 0; --row) {
        cRow& item = rows_[static_cast<size_t>(row)];
        const auto found = present.find(item.File.Name);
        // A name enters kept only if it is in the listing; a failed insert means a lower row
        // already holds it.
        if (found == present.end() || !kept.insert(item.File.Name).second) {
            RemoveRow(row);
            continue;
        }
        if (found->second->Size != item.File.Size ||
            found->second->Modified != item.File.Modified ||
            found->second->IsFolder != item.File.IsFolder) {
            // Copied, not moved: the loop over files below still reads this entry's Name, and an
            // emptied one would be added as a new row.
            item.File = *found->second;
            item.Type = TypeOf(item.File);
            RowChanged(row);
        }
    }
    std::vector<cRow> added;
    for (cDownloadedFile& file : files) {
        if (!kept.contains(file.Name)) {
            added.push_back(MakeRow(std::move(file)));
        }
    }
    // An empty range must not be announced. With 5 rows and 3 additions the range is 5 to 7.
    if (!added.empty()) {
        const int first = rowCount();
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(added.size()) - 1);
        std::move(added.begin(), added.end(), std::back_inserter(rows_));
        endInsertRows();
    }
    Sort();
}

void TDownloadListModel::SetSortOrder(Column column, bool ascending) {
    sortColumn_ = column;
    sortAscending_ = ascending;
    Sort();
}

void TDownloadListModel::Sort() {
    std::vector<int> order(rows_.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts row numbers instead of rows, which shows whether anything moves and where each row
    // goes.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return Before(rows_[static_cast<size_t>(a)], rows_[static_cast<size_t>(b)]);
    });
    // The numbers are all different, so ascending means nothing moved, and no signal is sent.
    if (std::is_sorted(order.begin(), order.end())) {
        return;
    }
    // Every selected or current row is told where it went.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(order.size());
    std::vector<cRow> sorted;
    sorted.reserve(rows_.size());
    for (size_t i = 0; i < order.size(); ++i) {
        // Inverts order: for names C, A, B sorted ascending, order is 1, 2, 0 and newRowOf is 2,
        // 0, 1, so an index on C moves from row 0 to row 2.
        newRowOf[static_cast<size_t>(order[i])] = static_cast<int>(i);
        sorted.push_back(std::move(rows_[static_cast<size_t>(order[i])]));
    }
    rows_ = std::move(sorted);
    // Read after layoutAboutToBeChanged, since views may create persistent indexes in answer to
    // it.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        after.append(index(newRowOf[static_cast<size_t>(old.row())], old.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int TDownloadListModel::Compare(const cRow& a, const cRow& b, Column column, bool ascending) {
    if (a.File.IsFolder != b.File.IsFolder) {
        return a.File.IsFolder ? -1 : 1; // folders first, in either direction
    }
    int result = 0;
    switch (column) {
    case colFileName:
        result = CompareFoldedUpper(a.File.Name, b.File.Name);
        break;
    case colSize:
        result = Sign(a.File.Size, b.File.Size);
        break;
    case colType:
        result = CompareFoldedUpper(a.Type.TypeText, b.Type.TypeText);
        break;
    case colDate:
        result = Sign(a.File.Modified, b.File.Modified);
        break;
    default:
        break;
    }
    // Negation leaves 0 as it is, so ties keep their earlier order in both directions: sorting by
    // name and then by type leaves names in order within each type.
    return ascending ? result : -result;
}
