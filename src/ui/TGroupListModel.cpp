/*
 * Serves a flat list from two stores laid end to end: positions into a shared source list first,
 * then names the model holds itself. Name() maps a row to its store, and data() and IsMarked()
 * read through it. Changes to the rows run between the matching begin and end calls, which keeps
 * attached views in step.
 */
#include "ui/TGroupListModel.h"

#include "ui/FormFont.h"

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
        // Only the position goes; the shared source keeps its name.
        positions_.erase(positions_.begin() + row);
    } else {
        // With 3 positions, row 4 is appended_[4 - 3], the second appended name.
        appended_.erase(appended_.begin() + static_cast<ptrdiff_t>(shown - positions_.size()));
    }
    endRemoveRows();
}

// The row must lie in 0..rowCount()-1, as it is not checked here; the reference may dangle once
// the rows change.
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

// Marks go by name, not by row, so they outlast Show() and RemoveRow().
void TGroupListModel::SetMarked(std::unordered_set<std::string> names) {
    marked_ = std::move(names);
    // An empty list has no first and last index to report.
    if (rowCount() > 0) {
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::FontRole, Qt::ToolTipRole});
    }
}

bool TGroupListModel::IsMarked(int row) const {
    return row >= 0 && row < rowCount() && marked_.count(Name(row)) != 0;
}

QVariant TGroupListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(Name(index.row()));
    case Qt::ToolTipRole:
        return IsMarked(index.row()) ? QStringLiteral("%1 (subscribed)")
                                           .arg(QString::fromStdString(Name(index.row())))
                                     : QString::fromStdString(Name(index.row()));
    case Qt::FontRole:
        if (IsMarked(index.row())) {
            return BoldFont();
        }
        return {};
    default:
        return {};
    }
}
