#include "ui/TBinaryListModel.h"

#include "util/Utils.h"

#include <QByteArrayView>
#include <algorithm>
#include <bit>
#include <numeric>
#include <string_view>

namespace {

// Subjects and authors come from the server as bytes: mostly UTF-8 today,
// Latin-1 from older posters. Show either rather than replacement marks.
QString DisplayText(const std::string& text) {
    const QByteArrayView bytes(text.data(), static_cast<qsizetype>(text.size()));
    return bytes.isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

unsigned char FoldCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Byte-wise comparison with ASCII letters folded to lower case; fast enough
// to sort a few hundred thousand rows without building keys.
int CompareTextIgnoringCase(std::string_view a, std::string_view b) {
    const size_t length = std::min(a.size(), b.size());
    for (size_t i = 0; i < length; ++i) {
        if (a[i] == b[i]) {
            continue;
        }
        const unsigned char ca = FoldCase(static_cast<unsigned char>(a[i]));
        const unsigned char cb = FoldCase(static_cast<unsigned char>(b[i]));
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

// The first eight bytes of a folded text as a number that orders like the
// text: most comparisons of a sort end on it without touching the text.
uint64_t TextKey(std::string_view folded) {
    uint64_t key = 0;
    for (size_t i = 0; i < 8; ++i) {
        key <<= 8;
        if (i < folded.size()) {
            key |= static_cast<unsigned char>(folded[i]);
        }
    }
    return key;
}

// Signed numbers and dates as unsigned keys of the same order.
uint64_t NumberKey(int64_t value) {
    return static_cast<uint64_t>(value) ^ (uint64_t{1} << 63);
}

uint64_t NumberKey(double value) {
    const auto bits = std::bit_cast<uint64_t>(value);
    return (bits & (uint64_t{1} << 63)) != 0 ? ~bits : bits | (uint64_t{1} << 63);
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
    const cListRow& item = rows_[order_[static_cast<size_t>(index.row())]];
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
        if (!updating_) {
            order_.push_back(static_cast<uint32_t>(rows_.size() - 1));
        }
    }
    rows.clear();
    if (!updating_) {
        endInsertRows();
    }
}

void TBinaryListModel::Clear() {
    beginResetModel();
    rows_ = {};
    order_ = {};
    pending_ = {};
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
    order_.resize(rows_.size());
    std::iota(order_.begin(), order_.end(), 0u);
    order_ = SortedOrder();
    endResetModel();
}

void TBinaryListModel::SetSortOrder(Column column, bool ascending) {
    sortColumn_ = column;
    sortAscending_ = ascending;
    if (!updating_) {
        Sort();
    }
}

std::vector<uint32_t> TBinaryListModel::SortedOrder() const {
    // A compact array of keys sorts far faster than the rows themselves.
    // Numbers and dates are whole in their key. Texts are folded to lower
    // case once into one buffer; their key holds the first eight letters,
    // and only a tie on those looks at the rest in the buffer.
    struct cSortKey {
        uint64_t Key;
        uint32_t Offset; // of the folded text in the buffer
        uint32_t Length;
        uint32_t Index; // into rows_
    };
    const Column column = sortColumn_;
    const bool ascending = sortAscending_;
    const bool text = column == colSubject || column == colAuthor;
    std::string folded;
    if (text) {
        size_t total = 0;
        for (const cListRow& row : rows_) {
            total += (column == colSubject ? row.Row.Caption : row.Row.Author).size();
        }
        folded.reserve(total);
    }
    // Keys in the shown order, so rows that tie keep their places.
    std::vector<cSortKey> keys(order_.size());
    for (size_t i = 0; i < order_.size(); ++i) {
        const cListRow& row = rows_[order_[i]];
        cSortKey& key = keys[i];
        key = {0, 0, 0, order_[i]};
        switch (column) {
        case colSubject:
        case colAuthor: {
            const std::string& value = column == colSubject ? row.Row.Caption : row.Row.Author;
            key.Offset = static_cast<uint32_t>(folded.size());
            key.Length = static_cast<uint32_t>(value.size());
            for (char c : value) {
                folded.push_back(static_cast<char>(FoldCase(static_cast<unsigned char>(c))));
            }
            key.Key = TextKey(std::string_view(folded).substr(key.Offset, key.Length));
            break;
        }
        case colParts:
            key.Key = NumberKey(int64_t{row.Parts});
            break;
        case colSize:
            key.Key = NumberKey(row.Row.Info.TotalSize);
            break;
        default:
            key.Key = NumberKey(row.Row.Info.DateTime);
            break;
        }
    }
    const std::string_view buffer(folded);
    std::stable_sort(keys.begin(), keys.end(), [&](const cSortKey& a, const cSortKey& b) {
        int result = Sign(a.Key, b.Key);
        if (result == 0 && text) {
            // Folded bytes compare as unsigned chars, shorter first on a tie.
            result = buffer.substr(a.Offset, a.Length).compare(buffer.substr(b.Offset, b.Length));
        }
        return ascending ? result < 0 : result > 0;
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
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(rows_.size());
    for (size_t i = 0; i < order.size(); ++i) {
        newRowOf[order[i]] = static_cast<int>(i);
    }
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        const uint32_t stored = order_[static_cast<size_t>(index.row())];
        after.append(this->index(newRowOf[stored], index.column()));
    }
    order_ = std::move(order);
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
