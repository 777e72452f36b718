/*
 * Serves rows from two runs placed end to end: positions into a shared source list, then names
 * appended one by one. Name and RemoveRow split a row number at positions_.size() to find the run
 * it belongs to. Changes are bracketed by the begin and end calls that keep attached views in
 * step.
 */
#include "ui/TGroupListModel.h"

TGroupListModel::TGroupListModel(QObject* parent) : QAbstractListModel(parent) {}

void TGroupListModel::Show(std::shared_ptr<const Names> source, std::vector<uint32_t> positions) {
    beginResetModel();
    source_ = std::move(source);
    positions_ = std::move(positions);
    appended_.clear();
    endResetModel();
}

void TGroupListModel::Clear() {
    Show(nullptr, {});
}

void TGroupListModel::Append(const std::string& name) {
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    appended_.push_back(name);
    endInsertRows();
}

void TGroupListModel::RemoveRow(int row) {
    if (row < 0 || row >= rowCount()) {
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    const auto shown = static_cast<size_t>(row);
    if (shown < positions_.size()) {
        // Only the position goes; the shared source is const and keeps the name.
        positions_.erase(positions_.begin() + row);
    } else {
        // With 3 positions and 2 appended names, row 4 is appended_[1].
        appended_.erase(appended_.begin() + static_cast<ptrdiff_t>(shown - positions_.size()));
    }
    endRemoveRows();
}

// The row must be within 0..rowCount() - 1; the reference may not outlive the next change to the
// model.
const std::string& TGroupListModel::Name(int row) const {
    const auto shown = static_cast<size_t>(row);
    if (shown < positions_.size()) {
        return (*source_)[positions_[shown]];
    }
    return appended_[shown - positions_.size()];
}

int TGroupListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(positions_.size() + appended_.size());
}

QVariant TGroupListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() ||
        (role != Qt::DisplayRole && role != Qt::ToolTipRole)) {
        return {};
    }
    return QString::fromStdString(Name(index.row()));
}
