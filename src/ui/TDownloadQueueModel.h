#pragma once

#include "download/cDownloadJob.h"

#include <QAbstractItemModel>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TDownloadQueue;
class TUiThreadGate;

// The download window's list: a view over one server's core queue, which
// the worker takes files from on its own thread and the user appends to and
// deletes from on this one. A job with a folder of its own is a row with
// its files beneath (its progress while it downloads, its summary once it
// ended); a file queued by itself is one row, listed while it waits, as the
// queue always showed it.
//
// The model keeps a copy of the queue's jobs (values only; the texts are
// made when a row is drawn) and brings it up to date whenever the queue
// changes: at once when the change was made on the model's thread, else
// through the gate, at most one update waiting at a time however fast the
// worker changes it. An update removes the rows that went, inserts the ones
// that came and moves the rest by Id, so the rows that stay keep their
// selection.
class TDownloadQueueModel : public QAbstractItemModel {
    Q_OBJECT

  public:
    enum Column { colNewsgroup = 0, colSubject, colStatus, colCount };

    // The gate must outlive the model, or be closed before it goes.
    TDownloadQueueModel(std::shared_ptr<TDownloadQueue> queue, TUiThreadGate& gate,
                        QObject* parent = nullptr);
    // Stops listening to the queue; a change in progress on another thread
    // is waited for.
    ~TDownloadQueueModel() override;

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Drag and drop within the list: a job's row moves its job among the
    // jobs, a file's row its file among its job's files (dropped on another
    // job's files it goes nowhere). The queue's order changes; the rows
    // follow as it is brought up to date.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    // The Id of the job or file a row shows (a file queued by itself: the
    // file's), as last brought up to date; 0 for no row.
    uint64_t ItemId(const QModelIndex& index) const;
    // The job a row belongs to, as last brought up to date.
    const cDownloadJob* JobAt(const QModelIndex& index) const;
    // Brings the rows up to the queue's present state.
    void Refresh();

    // The download folder (ends in "/"), for where a job's files are.
    void SetDownloadFolder(std::string folder) { downloadFolder_ = std::move(folder); }
    // The file in progress and the bytes of it received, and the speed of
    // the download: a downloading job's row shows its bytes, speed and the
    // time left from them.
    void SetFileProgress(uint64_t fileId, int64_t bytes);
    void SetSpeed(double bytesPerSecond);

    // "4 of 12 files, 45.2 MB of 310.0 MB, 850 KB/s, 5 min left" while a job
    // downloads, "queued", or its summary once it ended; with what fill
    // servers gave its files so far: "..., 5 min left, from fill: 14
    // articles", "done, ..., 0 failed, from fill: 14 articles, in /d/x/".
    QString JobStatusText(const cDownloadJob& job) const;

  private:
    struct cDrop {
        uint64_t Id = 0;    // the job's or the file's
        bool File = false;  // a file among its job's files
        std::size_t To = 0; // its new index
    };
    // What a drop of data at row under parent would move; Id 0 for nothing.
    cDrop DropOf(const QMimeData* data, int row, const QModelIndex& parent) const;
    void QueueChanged();
    int JobRow(uint64_t jobId) const; // -1 when not shown
    void RemoveGone(const std::vector<cDownloadJob>& now);
    void UpdateKept(const std::vector<cDownloadJob>& now);
    bool SameOrder(const std::vector<cDownloadJob>& now) const;
    void InsertNew(std::vector<cDownloadJob>&& now);
    void Reorder(std::vector<cDownloadJob>&& now);
    void JobChanged(int row);

    std::shared_ptr<TDownloadQueue> queue_;
    TUiThreadGate& gate_;
    std::vector<cDownloadJob> jobs_; // the shown ones, in the queue's order
    std::atomic<bool> refreshPosted_{false};
    std::string downloadFolder_;
    uint64_t progressFile_ = 0;
    int64_t progressBytes_ = 0;
    double bytesPerSecond_ = -1; // none measured yet
};
