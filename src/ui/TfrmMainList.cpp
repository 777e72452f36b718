// The main window's list: its empty-state hint, sorting, and the selection
// that "Decode selected" queues.

#include "ui/TBinaryListModel.h"
#include "ui/TComboBoxEx.h"
#include "ui/TDownloadQueues.h"
#include "ui/TEmptyListHint.h"
#include "ui/TReleaseListModel.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmMainParts.h"
#include "util/Utils.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>

using namespace frmmain;

// Keeps what surrounds the list's rows in step with them: the hint shown when it is empty, the
// sort order, the selection summary and the commands that need a selection. Model and selection
// signals lead to UpdateEmptyHint and ListViewChange, which work out their state afresh each time.
// In the grouped view a selection is read through PickedReleases, otherwise from the rows of the
// binary model. Decoding takes its rows from the same selection and hands them to the download
// queues.
void TfrmMain::UpdateEmptyHint() {
    if (ListView->model()->rowCount() > 0 || fetcher_) {
        EmptyHint->SetHint({}, {}, {});
        return;
    }
    // Rows exist but none is visible, so this comes before the questions about server, group and
    // fetch: fetching again would not help.
    if (model_->TotalRowCount() > 0) {
        EmptyHint->SetHint(tr("No subject contains \u201c%1\u201d").arg(model_->SubjectFilter()),
                           tr("The quick filter hides all %n binaries of the list.", nullptr,
                              model_->TotalRowCount()),
                           tr("Clear the filter"));
        return;
    }
    const QString fetch = tr("Fetch headers for group");
    if (ServersCombo->count() == 0) {
        EmptyHint->SetHint(tr("No news server yet"),
                           tr("Add the server you read news from in the servers window."),
                           tr("Configure servers and newsgroups"));
    } else if (SelectedGroup().isEmpty()) {
        EmptyHint->SetHint(tr("No subscribed group yet"),
                           tr("Get the group list of %1 and subscribe in the servers window.")
                               .arg(SelectedServer()),
                           tr("Configure servers and newsgroups"));
    } else if (fetchedGroup_ != SelectedGroup()) {
        // Shown before the first fetch of this group and also after a failed one, because
        // FetchEnded then leaves fetchedGroup_ empty.
        EmptyHint->SetHint(tr("Press \u201c%1\u201d (F5)").arg(fetch),
                           tr("to list the complete binaries posted to %1.").arg(SelectedGroup()),
                           fetch);
    } else if (fetchStopped_) {
        EmptyHint->SetHint(tr("Fetch stopped"),
                           tr("The fetch of %1 was stopped before a complete binary was listed.")
                               .arg(SelectedGroup()),
                           fetch);
    } else {
        EmptyHint->SetHint(tr("No complete binary in %1").arg(SelectedGroup()),
                           tr("None of the posts fetched has all its parts."), fetch);
    }
}

// Chooses by the state of the window, not by the button's text. The tests must stay in step with
// those in UpdateEmptyHint, or the button does something other than it says.
void TfrmMain::EmptyHintClick() {
    if (model_->TotalRowCount() > 0) {
        edtQuickFilter->clear();
    } else if (SelectedGroup().isEmpty()) {
        btnServersConfigClick();
    } else {
        tbFetchHeadersClick();
    }
}

QString TfrmMain::EmptyHintTitle() const {
    return EmptyHint->Title();
}

// The one place that switches everything needing a selection, the toolbar button included. Opening
// an NZB needs none and is left out.
void TfrmMain::SetDecodeEnabled(bool enabled) {
    tbDecode->setEnabled(enabled);
    mnuFile_Decode->setEnabled(enabled);
    mnuFile_SaveNzb->setEnabled(enabled);
    mnuFile_CheckAvailability->setEnabled(enabled);
}

// Returns copies, so the caller may change or move from them without touching the model.
std::vector<cBinaryRow> TfrmMain::SelectedRows() const {
    if (GroupedView()) {
        std::vector<cBinaryRow> rows;
        for (const cPickedRelease& release : PickedReleases()) {
            for (const cBinaryRow* row : release.Files) {
                rows.push_back(*row);
            }
        }
        return rows;
    }
    QModelIndexList selected = ListView->selectionModel()->selectedRows();
    // selectedRows() need not follow the order on screen, so the rows are sorted to be queued from
    // top to bottom.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<cBinaryRow> rows;
    rows.reserve(static_cast<size_t>(selected.size()));
    for (const QModelIndex& index : selected) {
        rows.push_back(model_->Row(index.row()));
    }
    return rows;
}

std::vector<cQueuedBinary> TfrmMain::SelectedBinaries() const {
    const std::string group = Std(SelectedGroup());
    std::vector<cQueuedBinary> binaries;
    // The loop runs over the temporary copies, which is why their captions and part lists can be
    // moved out instead of copied again.
    for (cBinaryRow& row : SelectedRows()) {
        cQueuedBinary binary;
        binary.Newsgroup = group;
        binary.Subject = std::move(row.Caption);
        binary.Info = std::move(row.Info);
        binaries.push_back(std::move(binary));
    }
    return binaries;
}

void TfrmMain::tbDecodeClick() {
    if (GroupedView()) {
        QueueSelectedReleases(SelectedReleases());
        return;
    }
    const std::vector<cQueuedBinary> rows = SelectedBinaries();
    if (!rows.empty()) {
        queues_.QueueSelectedBinaries(Std(SelectedServer()), rows);
    }
}

// Also called after model resets, so it must not assume that the selection itself has changed.
void TfrmMain::ListViewChange() {
    SetDecodeEnabled(ListView->selectionModel()->hasSelection());
    UpdateSelectionText();
}

void TfrmMain::UpdateSelectionText() {
    int64_t count = 0;
    // 64 bits are needed: 100,000 rows of 1 MB each already pass what 32 bits can hold.
    int64_t bytes = 0;
    if (GroupedView()) {
        // A selected release counts with all its files.
        for (const cPickedRelease& release : PickedReleases()) {
            for (const cBinaryRow* row : release.Files) {
                ++count;
                bytes += row->Info.TotalSize;
            }
        }
    } else {
        // By ranges: a list of 100,000 selected rows is summed without a
        // list of their indexes.
        for (const QItemSelectionRange& range : ListView->selectionModel()->selection()) {
            // A selection may be split into ranges by column. Only the range holding column 0
            // counts, so rows 3 to 5 add three, however many ranges cover them.
            if (range.left() != 0) {
                continue; // whole rows are selected; count each once
            }
            for (int row = range.top(); row <= range.bottom(); ++row) {
                ++count;
                bytes += model_->Row(row).Info.TotalSize;
            }
        }
    }
    SelectionPanel->setText(count == 0 ? QString()
                                       : tr("%1 selected, %2")
                                             .arg(QLocale().toString(static_cast<qlonglong>(count)),
                                                  Qt8(FormatSize(bytes))));
}

QString TfrmMain::SelectionText() const {
    return SelectionPanel->text();
}

void TfrmMain::QuickFilterChanged(const QString& text) {
    model_->SetSubjectFilter(text);
    UpdateEmptyHint();
}

void TfrmMain::ListViewColumnClick(int column) {
    if (column < 0 || column >= TBinaryListModel::colCount) {
        return;
    }
    // The direction flips on every click, on a new column too.
    const bool ascending = !model_->SortAscending();
    model_->SetSortOrder(static_cast<TBinaryListModel::Column>(column), ascending);
    // Both models get the same order, whichever is shown, so switching between the plain and
    // grouped view keeps it.
    releaseModel_->SetSortOrder(static_cast<TBinaryListModel::Column>(column), ascending);
    ListView->header()->setSortIndicator(column,
                                         ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Compares two rows by the column and direction now in force, so its result changes with each
// header click.
int TfrmMain::ListViewCompare(int row1, int row2) const {
    return TBinaryListModel::Compare(model_->Row(row1), model_->Row(row2), model_->SortColumn(),
                                     model_->SortAscending());
}
