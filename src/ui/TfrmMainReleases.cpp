// The main window's grouped list: switching to it and back, and what its
// selection hands on ("Decode selected", "Save as NZB...").

#include "ui/TDownloadQueues.h"
#include "ui/TReleaseListModel.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmMainParts.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>
#include <algorithm>

using namespace frmmain;

bool TfrmMain::GroupedView() const {
    return ListView->model() == releaseModel_;
}

void TfrmMain::SetGroupedView(bool grouped) {
    mnuView_GroupReleases->setChecked(grouped);
    if (grouped == GroupedView()) {
        return;
    }
    // A new model gives the header new sections: the widths the user set
    // stay as they were.
    QHeaderView* header = ListView->header();
    std::vector<int> widths;
    for (int column = 0; column < header->count(); ++column) {
        widths.push_back(header->sectionSize(column));
    }
    releaseModel_->SetSortOrder(model_->SortColumn(), model_->SortAscending());
    releaseModel_->SetActive(grouped);
    QItemSelectionModel* old = ListView->selectionModel();
    ListView->setModel(grouped ? static_cast<QAbstractItemModel*>(releaseModel_) : model_);
    delete old;
    ListView->setRootIsDecorated(grouped);
    for (int column = 0; column < static_cast<int>(widths.size()); ++column) {
        header->resizeSection(column, widths[static_cast<size_t>(column)]);
    }
    header->setSortIndicator(model_->SortColumn(),
                             model_->SortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
    ConnectListSelection();
    KeepOpenedReleases();
    UpdateEmptyHint();
    ListViewChange();
}

void TfrmMain::KeepOpenedReleases() {
    // A regrouping (rows came, the filter changed) resets the tree, which
    // closes every release: those open before open again, known by name
    // and poster. The view forgets what was open on the same signal, so the
    // reopening is connected after the view's own handler, anew whenever
    // the view takes the model.
    disconnect(releaseModel_, &QAbstractItemModel::modelAboutToBeReset, this,
               &TfrmMain::RememberOpenedReleases);
    disconnect(releaseModel_, &QAbstractItemModel::modelReset, this, &TfrmMain::ReopenReleases);
    connect(releaseModel_, &QAbstractItemModel::modelAboutToBeReset, this,
            &TfrmMain::RememberOpenedReleases);
    connect(releaseModel_, &QAbstractItemModel::modelReset, this, &TfrmMain::ReopenReleases);
}

void TfrmMain::RememberOpenedReleases() {
    openedReleases_.clear();
    if (!GroupedView()) {
        return;
    }
    for (int row = 0; row < releaseModel_->rowCount(); ++row) {
        const QModelIndex index = releaseModel_->index(row, 0);
        if (ListView->isExpanded(index)) {
            const cRelease& release = releaseModel_->Release(index);
            openedReleases_.emplace(release.Name, release.Author);
        }
    }
}

void TfrmMain::ReopenReleases() {
    if (openedReleases_.empty() || !GroupedView()) {
        return;
    }
    for (int row = 0; row < releaseModel_->rowCount(); ++row) {
        const QModelIndex index = releaseModel_->index(row, 0);
        const cRelease& release = releaseModel_->Release(index);
        if (openedReleases_.count({release.Name, release.Author}) != 0) {
            ListView->expand(index);
        }
    }
    openedReleases_.clear();
}

void TfrmMain::ConnectListSelection() {
    connect(ListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ListViewChange(); });
}

std::vector<TfrmMain::cPickedRelease> TfrmMain::PickedReleases() const {
    std::vector<cPickedRelease> picked;
    if (!GroupedView()) {
        return picked;
    }
    QModelIndexList selected = ListView->selectionModel()->selectedRows();
    // Top to bottom: a release, then its files.
    const auto place = [this](const QModelIndex& index) {
        return releaseModel_->IsRelease(index) ? std::pair(index.row(), -1)
                                               : std::pair(index.parent().row(), index.row());
    };
    std::sort(selected.begin(), selected.end(),
              [&place](const QModelIndex& a, const QModelIndex& b) { return place(a) < place(b); });
    int lastWhole = -1; // the files of a release selected whole come with it
    for (const QModelIndex& index : selected) {
        if (releaseModel_->IsRelease(index)) {
            picked.push_back({index, true, releaseModel_->FilesOf(index)});
            lastWhole = index.row();
            continue;
        }
        const QModelIndex release = index.parent();
        if (release.row() == lastWhole) {
            continue;
        }
        if (picked.empty() || picked.back().Release != release) {
            picked.push_back({release, false, {}});
        }
        picked.back().Files.push_back(&releaseModel_->File(index));
    }
    return picked;
}

std::vector<cSelectedRelease> TfrmMain::SelectedReleases() const {
    std::vector<cSelectedRelease> releases;
    for (const cPickedRelease& picked : PickedReleases()) {
        cSelectedRelease release;
        release.Release = releaseModel_->Release(picked.Release);
        release.Whole = picked.Whole;
        release.Rows.reserve(picked.Files.size());
        for (const cBinaryRow* row : picked.Files) {
            release.Rows.push_back(*row);
        }
        releases.push_back(std::move(release));
    }
    return releases;
}

void TfrmMain::QueueSelectedReleases(const std::vector<cSelectedRelease>& releases) {
    // A release of several files is one job in a folder named after it,
    // also when only some of its files were picked; a file that is a
    // release of its own lands in the download folder itself, as a row of
    // the flat list does.
    const std::string group = Std(SelectedGroup());
    const std::string server = Std(SelectedServer());
    std::vector<cQueuedBinary> singles;
    for (const cSelectedRelease& release : releases) {
        std::vector<cQueuedBinary> binaries;
        for (const cBinaryRow& row : release.Rows) {
            cQueuedBinary binary;
            binary.Newsgroup = group;
            binary.Subject = row.Caption;
            binary.Info = row.Info;
            binaries.push_back(std::move(binary));
        }
        if (release.Release.Files.size() > 1) {
            queues_.QueueJob(server, release.Release.Name, binaries);
        } else {
            singles.insert(singles.end(), binaries.begin(), binaries.end());
        }
    }
    if (!singles.empty()) {
        queues_.QueueSelectedBinaries(server, singles);
    }
}
