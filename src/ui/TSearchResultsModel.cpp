/*
 * Serves a sorted set of search hits as a flat table, borrowing cell and header texts from the
 * static functions of the main list's model. SetResults orders the hits, then swaps them in
 * together with the batches that keep their rows alive. After that, data() reads through each
 * hit's row pointer.
 */
#include "ui/TSearchResultsModel.h"

#include "ui/TBinaryListModel.h"
#include "util/TextFolding.h"

TSearchResultsModel::TSearchResultsModel(QObject* parent) : QAbstractTableModel(parent) {}

int TSearchResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(results_.size());
}

int TSearchResultsModel::columnCount(const QModelIndex& parent) const {
    // No availability column: a check is made from the main list.
    return parent.isValid() ? 0 : TBinaryListModel::colAvailable;
}

QVariant TSearchResultsModel::data(const QModelIndex& index, int role) const {
    // Also refuses a row or column outside the table, so Result() below is indexed within range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const cResult& result = Result(index.row());
    if (role == PositionRole) {
        return result.Position;
    }
    return TBinaryListModel::CellData(*result.Row, index.column(), role);
}

QVariant TSearchResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return TBinaryListModel::HeaderData(section, orientation, role);
}

void TSearchResultsModel::SetResults(cRowBatches batches, std::vector<cResult> results) {
    TFoldedTextOrder order;
    // Sorting happens before the reset, so views keep a consistent old model until the finished
    // list goes in.
    order.Reserve(results.size(), results.size() * 48);
    for (size_t i = 0; i < results.size(); ++i) {
        order.Add(results[i].Row->Caption, static_cast<uint32_t>(i));
    }
    std::vector<cResult> sorted;
    sorted.reserve(results.size());
    // Yields positions in the incoming results, not texts: captions "b", "A" give 1, then 0.
    for (uint32_t index : order.Sorted(true)) {
        sorted.push_back(results[index]);
    }
    beginResetModel();
    batches_ = std::move(batches);
    results_ = std::move(sorted);
    endResetModel();
}

void TSearchResultsModel::Clear() {
    beginResetModel();
    batches_ = {};
    results_ = {};
    endResetModel();
}
