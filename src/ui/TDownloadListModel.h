#pragma once

#include "download/DownloadFileType.h"
#include "download/DownloadFolder.h"
#include "ui/TImageList.h"

#include <QAbstractTableModel>
#include <functional>
#include <vector>

// The rows of the downloads browser: one file or folder of the browsed folder each,
// with the stored values it sorts by (size in bytes, last-write time) and
// its type. The display texts are made from those values when a row is
// drawn, so a folder of many files fills quickly.
//
// The list is kept sorted by the current column and direction: a new row
// goes straight to its place, and a sort keeps every selected row selected.
class TDownloadListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { colFileName = 0, colSize, colType, colDate, colCount };
    // data() under this role gives the value a column sorts by.
    static constexpr int SortRole = Qt::UserRole;
    // data() under this role gives the row's type icon index (0..7).
    static constexpr int ImageIndexRole = Qt::UserRole + 1;

    // The row's data, BrowserFileInfo: Size and Modified of the file.
    struct cRow {
        cDownloadedFile File;
        cDownloadFileType Type;
    };

    explicit TDownloadListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An edited caption: the rename handler decides; only a rename that
    // happened changes the row.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The small images the rows show, indexed by their type.
    void SetImages(const TImageList& images) { images_ = images; }
    // Renames the file of row to newName (without folder); true when it
    // was renamed. Set by the window, which reports a refusal.
    std::function<bool(int row, const QString& newName)> RenameHandler;

    const cRow& Row(int row) const { return rows_[static_cast<size_t>(row)]; }
    QString Caption(int row) const;
    // The row of the file name, or -1.
    int Find(const std::string& name) const;

    // Adds the file at its sorted place; a file already listed under that
    // name is updated instead of getting a second row.
    void AddFile(const cDownloadedFile& file);
    // Makes the list show exactly these files: rows of files no longer
    // there go, the others are updated and new ones added, then the list is
    // sorted. Rows that stay keep their selection.
    void SyncFiles(std::vector<cDownloadedFile> files);
    void RemoveRow(int row);

    Column SortColumn() const { return sortColumn_; }
    bool SortAscending() const { return sortAscending_; }
    void SetSortOrder(Column column, bool ascending); // and sorts
    void Sort();

    // Negative when a comes first by column and direction, 0 on a tie.
    // Names and types compare with the letters a-z folded to upper case and
    // every other byte by its value; sizes and dates by their stored values.
    // Folders come before files in either direction.
    static int Compare(const cRow& a, const cRow& b, Column column, bool ascending);
    // "Folder" for a folder, else the file's type by its name.
    static cDownloadFileType TypeOf(const cDownloadedFile& file);

  private:
    static cRow MakeRow(cDownloadedFile file);
    bool Before(const cRow& a, const cRow& b) const;
    void Insert(cRow row);
    void RowChanged(int row);

    std::vector<cRow> rows_; // in the shown order
    TImageList images_;
    Column sortColumn_ = colFileName;
    bool sortAscending_ = true;
};
