// The main window's availability check of the selected rows.

#include "store/TPasswordVault.h"
#include "ui/ServerAccountPrompts.h"
#include "ui/TBinaryListModel.h"
#include "ui/TReleaseListModel.h"
#include "ui/TUserPrompts.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmMainParts.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>
#include <algorithm>

using namespace frmmain;

// Checks whether the articles of the selected rows are still available, one check at a time. The
// click handler settles the passwords, gathers the rows and the whole releases among them, and
// hands both to a runner that is made on first use and kept. The runner reports to
// AvailabilityChecked, which puts the results into both models and shows their column.
// CheckingAvailability is the guard against a second start.
bool TfrmMain::CheckingAvailability() const {
    return availability_ && availability_->Running();
}

void TfrmMain::mnuFile_CheckAvailabilityClick() {
    const std::string server = Std(SelectedServer());
    QModelIndexList selected = ListView->selectionModel()->selectedRows();
    if (server.empty() || selected.isEmpty() || CheckingAvailability()) {
        return;
    }
    // Passwords are asked for here, before the check, never by its thread.
    if (!EnsureServerPassword(prompts_, this, store_, TPasswordVault(), server)) {
        return;
    }
    // Also done before the start, for the same reason. The outcome is not tested, so the check
    // goes ahead whatever comes of it.
    EnsureFillServerPasswords(prompts_, this, store_, TPasswordVault(), server);
    cRowSnapshot rows;
    // The rows are passed on as pointers into the model's data, so the batches they belong to
    // travel in the same snapshot.
    rows.Batches = model_->Snapshot().Batches;
    std::vector<TAvailabilityRunner::cRelease> releases;
    if (GroupedView()) {
        // A release picked whole is judged as one; files picked from a
        // release are checked as rows only.
        for (const cPickedRelease& picked : PickedReleases()) {
            if (picked.Whole) {
                const cRelease& release = releaseModel_->Release(picked.Release);
                releases.push_back({release.Name, release.Author, {}});
            }
            for (const cBinaryRow* row : picked.Files) {
                if (picked.Whole) {
                    // The size before push_back is the index the row is about to get. If three
                    // rows are already gathered, a whole release of two files records 3 and 4.
                    releases.back().Files.push_back(rows.Rows.size());
                }
                rows.Rows.push_back(row);
            }
        }
    } else {
        std::sort(selected.begin(), selected.end(),
                  [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
        for (const QModelIndex& index : selected) {
            rows.Rows.push_back(&model_->Row(index.row()));
        }
    }
    if (!availability_) {
        availability_ = new TAvailabilityRunner(store_, this);
    }
    // The count must be read before Start, which moves the rows away.
    SetFetchStatusText(tr("Checking the availability of %n row(s)...", nullptr,
                          static_cast<int>(rows.Rows.size())));
    availability_->Start(server, std::move(rows), std::move(releases),
                         [this](const TAvailabilityRunner::cShares& shares,
                                const std::vector<TAvailabilityRunner::cReleaseResult>& judged,
                                const std::string& error, const std::vector<std::string>& notices) {
                             AvailabilityChecked(shares, judged, error, notices);
                         });
}

void TfrmMain::AvailabilityChecked(const TAvailabilityRunner::cShares& shares,
                                   const std::vector<TAvailabilityRunner::cReleaseResult>& releases,
                                   const std::string& error,
                                   const std::vector<std::string>& notices) {
    // A failed check leaves the models and the column as they were, so earlier results stay in
    // view.
    if (!error.empty()) {
        SetFetchStatusText(Qt8(error));
        prompts_.ShowError(this, Qt8(error));
        return;
    }
    model_->SetAvailability(shares);
    releaseModel_->SetReleaseAvailability(releases);
    ListView->header()->setSectionHidden(TBinaryListModel::colAvailable, false);
    QString status =
        tr("Availability checked: %n row(s).", nullptr, static_cast<int>(shares.size()));
    for (const std::string& notice : notices) {
        status += QStringLiteral(" ") + Qt8(notice);
    }
    SetFetchStatusText(status);
}
