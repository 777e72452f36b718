// The main window's availability check of the selected rows.

#include "store/TPasswordVault.h"
#include "ui/ServerAccountPrompts.h"
#include "ui/TBinaryListModel.h"
#include "ui/TUserPrompts.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmMainParts.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>
#include <algorithm>

using namespace frmmain;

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
    EnsureFillServerPasswords(prompts_, this, store_, TPasswordVault(), server);
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    cRowSnapshot rows;
    rows.Batches = model_->Snapshot().Batches;
    for (const QModelIndex& index : selected) {
        rows.Rows.push_back(&model_->Row(index.row()));
    }
    if (!availability_) {
        availability_ = new TAvailabilityRunner(store_, this);
    }
    SetFetchStatusText(tr("Checking the availability of %n row(s)...", nullptr,
                          static_cast<int>(rows.Rows.size())));
    availability_->Start(server, std::move(rows),
                         [this](const TAvailabilityRunner::cShares& shares,
                                const std::string& error, const std::vector<std::string>& notices) {
                             AvailabilityChecked(shares, error, notices);
                         });
}

void TfrmMain::AvailabilityChecked(const TAvailabilityRunner::cShares& shares,
                                   const std::string& error,
                                   const std::vector<std::string>& notices) {
    if (!error.empty()) {
        SetFetchStatusText(Qt8(error));
        prompts_.ShowError(this, Qt8(error));
        return;
    }
    model_->SetAvailability(shares);
    ListView->header()->setSectionHidden(TBinaryListModel::colAvailable, false);
    QString status =
        tr("Availability checked: %n row(s).", nullptr, static_cast<int>(shares.size()));
    for (const std::string& notice : notices) {
        status += QStringLiteral(" ") + Qt8(notice);
    }
    SetFetchStatusText(status);
}
