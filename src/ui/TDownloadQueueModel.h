#pragma once

#include "download/cQueuedBinary.h"

#include <QAbstractTableModel>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class TDownloadQueue;
class TUiThreadGate;

// The download window's list of queued binaries: a view over one server's
// core queue, which the worker takes rows from on its own thread and the
// user appends to and deletes from on this one. The model keeps a copy of
// the queue's rows (values only; the texts are made here when a row is
// drawn) and brings it up to date whenever the queue changes: at once when
// the change was made on the model's thread, else through the gate, at
// most one update waiting at a time however fast the worker changes it.
//
// An update removes the rows that went, inserts the ones that came and
// moves the rest by Id, so the rows that stay keep their selection.
class TDownloadQueueModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { colNewsgroup = 0, colSubject, colCount };

    // The gate must outlive the model, or be closed before it goes.
    TDownloadQueueModel(std::shared_ptr<TDownloadQueue> queue, TUiThreadGate& gate,
                        QObject* parent = nullptr);
    // Stops listening to the queue; a change in progress on another thread
    // is waited for.
    ~TDownloadQueueModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The row as last brought up to date (the worker may have taken it since).
    const cQueuedBinary& Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    // Brings the rows up to the queue's present state.
    void Refresh();

  private:
    void QueueChanged();
    void RemoveGone(const std::vector<cQueuedBinary>& now);
    bool SameOrder(const std::vector<cQueuedBinary>& now) const;
    void InsertNew(std::vector<cQueuedBinary>&& now);
    void Reorder(std::vector<cQueuedBinary>&& now);

    std::shared_ptr<TDownloadQueue> queue_;
    TUiThreadGate& gate_;
    std::vector<cQueuedBinary> rows_;
    std::atomic<bool> refreshPosted_{false};
};
