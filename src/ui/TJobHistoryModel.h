#pragma once

#include "download/TJobHistory.h"

#include <QAbstractTableModel>
#include <string>
#include <vector>

// The History tab of a download window: the jobs of one server that have
// ended, oldest first, with their state, folder, date and size. A copy of
// the history's entries, brought up to date by Refresh; empty until it is
// given a history.
class TJobHistoryModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { colName = 0, colState, colFolder, colDate, colSize, colCount };
    // The value to sort by (the date's seconds, the size's bytes).
    static constexpr int SortRole = Qt::UserRole + 1;

    explicit TJobHistoryModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    // history must outlive the model.
    void SetHistory(const TJobHistory& history, std::string server);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The entry's Id a row shows; 0 for none.
    uint64_t EntryId(const QModelIndex& index) const;
    void Refresh();

  private:
    const TJobHistory* history_ = nullptr;
    std::string server_;
    std::vector<cHistoryEntry> entries_;
};
