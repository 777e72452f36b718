#pragma once

#include "assembly/cBinaryRow.h"

#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

// The main list's rows: one complete binary each, with the texts it shows
// and the stored values it sorts by. The view holds nothing of its own.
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

    const cBinaryRow& Row(int row) const { return rows_[order_[static_cast<size_t>(row)]].Row; }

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
    struct cListRow {
        cBinaryRow Row;
        int32_t Parts = 0; // SafeStrToInt of the "Parts" text, read once
    };
    // The shown order sorted by the current column and direction.
    std::vector<uint32_t> SortedOrder() const;
    static int CompareRows(const cBinaryRow& a, int32_t aParts, const cBinaryRow& b, int32_t bParts,
                           Column column);

    std::vector<cListRow> rows_;    // in the order they came
    std::vector<uint32_t> order_;   // shown row -> index into rows_
    std::vector<cListRow> pending_; // rows of the update state, not yet shown
    bool updating_ = false;
    Column sortColumn_ = colSubject;
    bool sortAscending_ = true;
};
