#pragma once

#include "ui/cRowSnapshot.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TSearchMatcher;

// The main list's rows: one binary each, with the values it sorts by; the
// texts are made here when a row is shown. The view holds nothing of its
// own. Files missing a part are held but shown only when asked for, greyed,
// their parts as seen/announced ("7/9").
//
// A fetch fills the list inside its update state: BeginUpdate deletes every
// row, rows then arrive in batches and wait unseen, and EndUpdate sorts them
// once and shows them. A column click sorts at once.
class TBinaryListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    // colAvailable: the share of a row's articles some server has, known
    // once an availability check was made (the window hides it until then;
    // the search results show no such column).
    enum Column {
        colSubject = 0,
        colParts,
        colSize,
        colAuthor,
        colDateTime,
        colAvailable,
        colCount
    };
    // data() under this role gives the value a column sorts by: the caption,
    // the part count, the size in bytes, the author, the date value, the
    // share available (-1 for a row not checked).
    static constexpr int SortRole = Qt::UserRole;

    explicit TBinaryListModel(QObject* parent = nullptr);
    ~TBinaryListModel() override;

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

    // Every row the list holds, shown or filtered out, in the order they came
    // (what the grouped list groups).
    const std::vector<const cBinaryRow*>& StoredRows() const { return rows_; }
    const cRowBatches& StoredBatches() const { return batches_; }
    // Whether the quick filter lets the row show.
    bool PassesFilter(const cBinaryRow& row) const;
    // The marks a row shows under role in column: bold when new, the
    // downloaded tick and its tooltip on the subject; invalid for none.
    QVariant MarkData(const cBinaryRow& row, int column, int role) const;

    void AppendRows(std::vector<cBinaryRow>&& rows);
    void Clear();

    // Shows only the rows whose subject contains text, ignoring letter case
    // (the quick filter); an empty text shows every row. It stays through
    // refills until changed.
    void SetSubjectFilter(const QString& text);
    QString SubjectFilter() const { return filterText_; }
    // Shows the files missing a part too; off, they are held unseen.
    void SetShowIncomplete(bool show);
    bool ShowIncomplete() const { return showIncomplete_; }
    // How many rows the list shows or the quick filter hides (files missing
    // a part only while they are shown).
    int TotalRowCount() const;
    // The highest article number of any row, shown or not; 0 when empty.
    int64_t HighestArticle() const;

    // Rows with an article above this number came with the group's latest
    // fetch and show in bold; 0 marks none.
    void SetNewAbove(int64_t articleNo);
    int64_t NewAbove() const { return newAbove_; }
    bool IsNew(const cBinaryRow& row) const;
    // The files of the download folder, name to size: a row whose file is
    // there shows a mark and says so in its tooltip.
    void SetDownloadedFiles(QHash<QString, qint64> files);
    bool IsDownloaded(const cBinaryRow& row) const;

    // The share (0 to 1) of the row's articles some server has, from an
    // availability check; a refill forgets them. Rows the list no longer
    // holds are passed over.
    void SetAvailability(const std::vector<std::pair<const cBinaryRow*, double>>& shares);
    std::optional<double> Availability(const cBinaryRow& row) const;
    bool AnyAvailability() const { return !available_.isEmpty(); }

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

  signals:
    // The rows held changed: rows came (a batch, or an update's rows shown
    // at its end) or went. Once per batch, not per row.
    void StoredRowsChanged();
    // The marks changed (new rows, downloaded files).
    void MarksChanged();
    // The quick filter's text changed.
    void FilterChanged();

  private:
    // The shown order sorted by the current column and direction.
    std::vector<uint32_t> SortedOrder() const;
    // Every row that passes the filter, in the order they came.
    std::vector<uint32_t> FilteredOrder() const;

    cRowBatches batches_;                 // own every row
    std::vector<const cBinaryRow*> rows_; // in the order they came
    std::vector<uint32_t> order_;         // shown row -> index into rows_ (the filtered ones only)
    // The update state's rows, not yet shown.
    cRowBatches pendingBatches_;
    std::vector<const cBinaryRow*> pendingRows_;
    bool updating_ = false;
    bool showIncomplete_ = false;
    QString filterText_;
    std::unique_ptr<TSearchMatcher> filter_; // null while every row shows
    int64_t newAbove_ = 0;
    QHash<QString, qint64> downloadedFiles_;
    QHash<const cBinaryRow*, double> available_;
    Column sortColumn_ = colSubject;
    bool sortAscending_ = true;
};
