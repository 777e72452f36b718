#pragma once

#include "ui/cRowSnapshot.h"

#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

// The main list's rows: one complete binary each, with the values it sorts
// by; the texts are made here when a row is shown. The view holds nothing
// of its own.
//
// A fetch fills the list inside its update state: BeginUpdate deletes every
// row, rows then arrive in batches and wait unseen, and EndUpdate sorts them
// once and shows them. A column click sorts at once.
class TBinaryListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { colSubject = 0, colParts, colSize, colAuthor, colDateTime, colCount };
    // data() under this role gives the value a column sorts by: the caption,
    // the part count, the size in bytes, the author, the date value.
    static constexpr int SortRole = Qt::UserRole;

    explicit TBinaryListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // What a list of binaries shows of a row in a column under a role, and
    // its column headers: the search results look the same as this list.
    static QVariant CellData(const cBinaryRow& row, int column, int role);
    static QVariant HeaderData(int section, Qt::Orientation orientation, int role);

    const cBinaryRow& Row(int row) const { return *rows_[order_[static_cast<size_t>(row)]]; }
    // The shown rows, in their order, with a share in their batches.
    cRowSnapshot Snapshot() const;
    // Where the row now shows, or -1 when the list no longer holds it;
    // the row at hint is tried first.
    int PositionOf(const cBinaryRow* row, int hint) const;

    void AppendRows(std::vector<cBinaryRow>&& rows);
    void Clear();

    void BeginUpdate(); // deletes every row
    void EndUpdate();   // sorts once by the current column and direction, shows the rows
    bool Updating() const { return updating_; }

    Column SortColumn() const { return sortColumn_; }
    bool SortAscending() const { return sortAscending_; }
    // Takes the order to sort by; sorts now unless the list is updating.
    void SetSortOrder(Column column, bool ascending);
    void Sort();

    // Negative when a comes first, positive when b does, 0 when they tie
    // (ties keep their order). Sizes and dates compare their stored values,
    // parts their numbers, captions and authors their texts without regard
    // to letter case.
    static int Compare(const cBinaryRow& a, const cBinaryRow& b, Column column, bool ascending);

  private:
    // The shown order sorted by the current column and direction.
    std::vector<uint32_t> SortedOrder() const;

    cRowBatches batches_;                 // own every row
    std::vector<const cBinaryRow*> rows_; // in the order they came
    std::vector<uint32_t> order_;         // shown row -> index into rows_
    // The update state's rows, not yet shown.
    cRowBatches pendingBatches_;
    std::vector<const cBinaryRow*> pendingRows_;
    bool updating_ = false;
    Column sortColumn_ = colSubject;
    bool sortAscending_ = true;
};
