#pragma once

#include "assembly/cRelease.h"
#include "ui/TBinaryListModel.h"
#include "ui/cReleaseCheckResult.h"

#include <QAbstractItemModel>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The main list grouped into releases: one row per release, its files
// beneath. It reads the rows the flat list holds (the flat list stays the
// one place rows are kept, filtered and marked) and groups them again
// whenever rows come: once a batch, or once when an update ends, never per
// row. While not active it only notes that its releases are stale.
//
// Sorting orders the releases by the column's value of a release (name,
// files seen, size, author, newest date) and the files inside each release
// by the file's value of the same column, on stored values as the flat list
// does. The quick filter shows a release whose name or any file's subject
// holds the text, with all its files.
//
// The Available column of a release checked whole shows the share of all
// its articles some server has and, when it has a par2 index, whether its
// recovery makes up for what is missing (the tooltip gives the counts).
// It shows as long as every file of the release has a share in the flat
// list: a refill, or a file that joined the release since, hides it.
class TReleaseListModel : public QAbstractItemModel {
    Q_OBJECT

  public:
    using Column = TBinaryListModel::Column;
    // The flat list's columns; the parts column counts a release's files.
    static constexpr int colFiles = TBinaryListModel::colParts;

    explicit TReleaseListModel(TBinaryListModel& files, QObject* parent = nullptr);
    ~TReleaseListModel() override;

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Grouping runs only while the grouped list shows; becoming active
    // groups the rows held now.
    void SetActive(bool active);
    bool Active() const { return active_; }

    // A release row's index is top-level; a file's has its release as parent.
    bool IsRelease(const QModelIndex& index) const;
    const cRelease& Release(const QModelIndex& index) const; // a release row, or a file's release
    const cBinaryRow& File(const QModelIndex& index) const;  // a file row
    // A release's files in their shown order.
    std::vector<const cBinaryRow*> FilesOf(const QModelIndex& release) const;
    // Where a row of the flat list shows here (a file under its release),
    // invalid when it does not show.
    QModelIndex IndexOf(const cBinaryRow* row) const;
    // Every release grouped, shown or not.
    const std::vector<cRelease>& Releases() const { return releases_; }

    // The results of an availability check, release by release.
    void SetReleaseAvailability(const std::vector<cReleaseCheckResult>& results);
    // A release's result while it holds (see above), else null.
    const cReleaseAvailability* Availability(const cRelease& release) const;

    Column SortColumn() const { return sortColumn_; }
    bool SortAscending() const { return sortAscending_; }
    void SetSortOrder(Column column, bool ascending);

  private:
    void Regroup();
    void Refilter();
    // Sets the shown releases: those the filter passes, sorted.
    void ShowMatching();
    bool ReleasePasses(const cRelease& release) const;
    // The shown releases and each one's files in the current order.
    std::vector<uint32_t> SortedReleases(std::vector<uint32_t> shown) const;
    void SortFiles(cRelease& release) const;
    void SortAll();
    const cBinaryRow& StoredRow(uint32_t index) const { return *files_.StoredRows()[index]; }
    QVariant ReleaseData(const cRelease& release, int column, int role) const;
    QVariant AvailableData(const cRelease& release, int role) const;

    TBinaryListModel& files_;
    bool active_ = false;
    bool stale_ = true; // rows changed while inactive
    // Each release's Files stay in their sorted order.
    std::vector<cRelease> releases_;
    std::vector<uint32_t> order_; // shown row -> index into releases_
    std::vector<int> positionOf_; // index into releases_ -> shown row, -1 when hidden
    std::map<std::pair<std::string, std::string>, cReleaseAvailability> available_;
    Column sortColumn_ = TBinaryListModel::colSubject;
    bool sortAscending_ = true;
};
