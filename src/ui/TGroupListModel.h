#pragma once

#include <QAbstractListModel>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

// The names one list box of the servers window shows: a selection of the
// positions of a source list (all of it, or what the name filter kept),
// followed by names appended since (a group just subscribed). The source
// is shared, never copied, so showing 150,000 groups costs one position
// each and the view asks for the few rows it draws.
class TGroupListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    using Names = std::vector<std::string>;

    explicit TGroupListModel(QObject* parent = nullptr);

    // Shows the given positions of source, in that order; drops appended names.
    void Show(std::shared_ptr<const Names> source, std::vector<uint32_t> positions);
    void Clear();
    void Append(const std::string& name);
    void RemoveRow(int row);

    const std::string& Name(int row) const;
    // Names drawn in bold with "Subscribed" as their tooltip (the groups of
    // the whole list the user already has).
    void SetMarked(std::unordered_set<std::string> names);
    bool IsMarked(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    std::shared_ptr<const Names> source_;
    std::vector<uint32_t> positions_;
    Names appended_;
    std::unordered_set<std::string> marked_;
};
