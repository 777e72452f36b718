// The main window's server and group pickers and what they show of the store.

#include "store/GroupFetchMarks.h"
#include "store/THeaderCache.h"
#include "store/TServerStore.h"
#include "ui/AppImages.h"
#include "ui/TBinaryListModel.h"
#include "ui/TComboBoxEx.h"
#include "ui/TUserPrompts.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmMainParts.h"

#include <QAction>
#include <QEvent>
#include <QToolButton>

using namespace frmmain;

namespace {

QStringList Texts(const std::vector<std::string>& names) {
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(names.size()));
    for (const std::string& name : names) {
        texts << Qt8(name);
    }
    return texts;
}

QStringList ItemTexts(const TComboBoxEx& combo) {
    QStringList texts;
    for (int item = 0; item < combo.count(); ++item) {
        texts << combo.itemText(item);
    }
    return texts;
}

// Replaces the items and selects current again, without a click.
void SetItems(TComboBoxEx& combo, const QStringList& texts, int image, const QString& current) {
    const QSignalBlocker quiet(combo);
    combo.ClearItems();
    for (const QString& text : texts) {
        combo.AddItem(text, image);
    }
    combo.setCurrentIndex(static_cast<int>(texts.indexOf(current)));
}

} // namespace

void TfrmMain::FillServersCombo() {
    ServersCombo->ClearItems();
    for (const std::string& server : store_.ListServers()) {
        ServersCombo->AddItem(Qt8(server), aiServers);
    }
    const bool any = ServersCombo->count() > 0;
    ServersCombo->setEnabled(any);
    GroupsCombo->setEnabled(any);
    if (any) {
        const int found = ServersCombo->findText(lastSelectedServer_, Qt::MatchFixedString);
        ServersCombo->setCurrentIndex(found >= 0 ? found : 0);
    }
    ServersComboClick();
}

void TfrmMain::RememberChoices() {
    if (!SelectedServer().isEmpty()) {
        lastSelectedServer_ = SelectedServer();
    }
    if (!SelectedGroup().isEmpty()) {
        lastSelectedGroup_ = SelectedGroup();
    }
}

bool TfrmMain::UpdatePickersFromStore() {
    const QString server = SelectedServer();
    const QString group = SelectedGroup();
    const QStringList servers = Texts(store_.ListServers());
    const QStringList groups =
        server.isEmpty() ? QStringList() : Texts(store_.ListSubscribedGroups(Std(server)));
    if (servers == ItemTexts(*ServersCombo) && groups == ItemTexts(*GroupsCombo)) {
        return false;
    }
    if (!group.isEmpty() && servers.contains(server) && groups.contains(group)) {
        // Only other names came or went: the choices and the list stay.
        SetItems(*ServersCombo, servers, aiServers, server);
        SetItems(*GroupsCombo, groups, aiNewsgroup, group);
        return false;
    }
    RememberChoices();
    FillServersCombo();
    return SelectedServer() != server || SelectedGroup() != group;
}

void TfrmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Coming back to the window (from the companion in a terminal, say)
    // shows the store as it is now; pickers that are disabled because the
    // store was empty cannot be opened to do so.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !fetcher_ && !closed_ &&
        ServersCombo != nullptr) {
        UpdatePickersFromStore();
    }
}

void TfrmMain::ServersComboClick() {
    if (!SelectedServer().isEmpty()) {
        FillGroupsCombo();
    } else if (GroupsCombo->count() > 0 && !GroupsCombo->Value().isEmpty()) {
        // The last server went away: its groups must not stay choosable.
        GroupsCombo->ClearItems();
        GroupsComboClick();
    }
    SetFetchEnabled(!SelectedGroup().isEmpty());
    SetDecodeEnabled(false);
    UpdateEmptyHint();
}

void TfrmMain::FillGroupsCombo() {
    GroupsCombo->ClearItems();
    for (const std::string& group : store_.ListSubscribedGroups(Std(SelectedServer()))) {
        GroupsCombo->AddItem(Qt8(group), aiNewsgroup);
    }
    if (GroupsCombo->count() > 0) {
        const int found = GroupsCombo->findText(lastSelectedGroup_, Qt::MatchFixedString);
        GroupsCombo->setCurrentIndex(found >= 0 ? found : 0);
    }
    GroupsComboClick();
}

void TfrmMain::GroupsComboClick() {
    fetchedGroup_.clear();
    model_->SetNewAbove(0); // the new group's rows say for themselves
    // "77 posts cached" of another group, or of another server's, would
    // read as this one's.
    if (statusFromFetch_) {
        SetStatusText(QString());
    }
    model_->Clear();
    UpdateEmptyHint();
    ShowCachedRows();
}

void TfrmMain::SetFetchEnabled(bool enabled) {
    tbFetchHeaders->setEnabled(enabled);
    mnuFile_FetchHeaders->setEnabled(enabled);
    mnuFile_ClearCache->setEnabled(enabled);
    tbSearch->setEnabled(enabled);
    mnuFile_Search->setEnabled(enabled);
}

void TfrmMain::mnuFile_ClearCacheClick() {
    if (fetcher_ || SelectedGroup().isEmpty()) {
        return;
    }
    const std::string server = Std(SelectedServer());
    const std::string group = Std(SelectedGroup());
    if (!store_.IsSubscribed(server, group)) {
        return;
    }
    // Fetching a big group's headers again takes long: ask first.
    QString quoted = SelectedGroup();
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    if (!prompts_.AskYesNoBox(this, tr("Clear header cache"),
                              tr("Forget the headers fetched for '%1'? The next fetch asks the "
                                 "server for all of them again.")
                                  .arg(quoted),
                              TPromptIcon::Question)) {
        return;
    }
    std::string message;
    if (!THeaderCache::Remove(THeaderCache::FileIn(store_.GetGroupFolder(server, group)),
                              message)) {
        prompts_.ShowError(this, Qt8(message));
        return;
    }
    fetchedGroup_.clear();
    model_->Clear();
    model_->SetNewAbove(0);
    if (!RemoveFetchMarks(store_.GetGroupFolder(server, group), message)) {
        prompts_.ShowError(this, Qt8(message));
    }
    SetDecodeEnabled(false);
    UpdateEmptyHint();
    SetStatusText(tr(" Header cache of '%1' cleared.").arg(quoted));
}
