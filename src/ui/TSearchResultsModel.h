#pragma once

#include "ui/cRowSnapshot.h"

#include <QAbstractTableModel>
#include <vector>

// The search window's results: rows of the main list, shown with the main
// list's columns and texts and sorted by subject. A result points at the
// main list's row itself, not at a copy, and holds a share in the row's
// batch, so the results stay readable after the main list has been
// refilled; they do not follow its later changes.
class TSearchResultsModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    struct cResult {
        const cBinaryRow* Row = nullptr;
        int Position = 0; // in the main list at the time of the search
    };
    // data() under this role gives the result's Position.
    static constexpr int PositionRole = Qt::UserRole + 1;

    explicit TSearchResultsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Shows these results sorted by subject, ascending, ignoring letter case
    // as the main list does; equal subjects keep their main-list order.
    // batches must own every result's row.
    void SetResults(cRowBatches batches, std::vector<cResult> results);
    void Clear();

    const cResult& Result(int row) const { return results_[static_cast<size_t>(row)]; }

  private:
    cRowBatches batches_;
    std::vector<cResult> results_;
};
