/*
 * Lets the user manage news servers and, for the selected one, fetch and search its group list and
 * change its subscriptions. Selecting a row drives the rest: ServersListChange loads that server's
 * lists from the store, and the handlers on the right act on them. The name box is the hub there:
 * typing filters the active tab after a delay, clicking a row writes its name into the box, and
 * subscribing or unsubscribing takes the group from it. Except for an in-place rename, whose
 * caption changes first, a change goes to the store before the widgets show it.
 */
#include "ui/TfrmServers.h"

#include "nntp/TlsCertificate.h"
#include "store/GroupFilter.h"
#include "store/ServerPasswords.h"
#include "store/TServerStore.h"
#include "ui/AppImages.h"
#include "ui/DialogPlacement.h"
#include "ui/FormFont.h"
#include "ui/ServerAccountPrompts.h"
#include "ui/ServersWindowTexts.h"
#include "ui/TEdit97.h"
#include "ui/TGroupListModel.h"
#include "ui/TUserPrompts.h"
#include "ui/TfrmAddServer.h"
#include "ui/TfrmGroupsFetchProgress.h"
#include "ui/TfrmServerProperties.h"
#include "ui/WaitForGroupListRefresh.h"
#include "util/AppConstants.h"
#include "util/IniFile.h"
#include "util/Utils.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr const char* kSection = "ServersWindow";
constexpr int kDesignedWidth = 482;
constexpr int kDesignedHeight = 343;
constexpr int kSearchDelayMs = 400;
// The caption changes as soon as an in-place edit is confirmed, so the old name can then be read
// only from this role.
constexpr int kNameRole = Qt::UserRole; // the server's name as the store has it

QString Qt8(const std::string& text) {
    return QString::fromStdString(text);
}

std::string Std(const QString& text) {
    return text.toStdString();
}

// A filled blue circle with the server picture in it, beside "Servers".
QPixmap ServersBadge() {
    // The circle is inset by one pixel on each side so that its smoothed edge is not cut off. The
    // 16 pixel picture sits at (36 - 16) / 2 = 10, which centres it.
    QPixmap badge(36, 36);
    badge.fill(Qt::transparent);
    QPainter painter(&badge);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x4e, 0xb4));
    painter.drawEllipse(badge.rect().adjusted(1, 1, -1, -1));
    painter.drawPixmap(10, 10, SmallImages().Icon(aiServers).pixmap(16, 16));
    return badge;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in the name box would
    // then press one of them.
    button->setAutoDefault(false);
    return button;
}

QListView* MakeGroupList(QWidget* parent, const char* name, TGroupListModel* model) {
    auto* list = new QListView(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setModel(model);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One row height for all: 150,000 rows are laid out without measuring each.
    list->setUniformItemSizes(true);
    // Rows are laid out in batches with events handled in between, so a long list does not freeze
    // the window while it is built.
    list->setLayoutMode(QListView::Batched);
    return list;
}

// x in single quotes, a single quote inside doubled: 'it''s'.
QString Quoted(const QString& x) {
    // The leading :: reaches the helper outside this namespace; without it the name would find
    // this function itself.
    return Qt8(::Quoted(Std(x)));
}

} // namespace

// AllGroups starts as an empty list, not as null, because ShowGroupCount and btnSubscribeClick
// read through it without a check. The order in the body matters too: FormCreate fills widgets
// that CreateControls makes, and it takes the designed size set by resize as the default for a
// size missing from Options.ini.
TfrmServers::TfrmServers(const cAppPaths& paths, TServerStore& store, TUserPrompts& prompts,
                         QWidget* owner)
    : QDialog(owner), paths_(paths), store_(store), prompts_(prompts),
      runDialog_([](QDialog& dialog) { return dialog.exec(); }),
      AllGroups(std::make_shared<const Names>()) {
    setObjectName(QStringLiteral("frmServers"));
    setWindowTitle(QStringLiteral(" Servers and newsgroups"));
    setFont(FormFont());
    setSizeGripEnabled(true);
    CreateControls();
    resize(kDesignedWidth, kDesignedHeight);
    FormCreate();
}

TfrmServers::~TfrmServers() = default;

// ---- Controls ----------------------------------------------------------

void TfrmServers::CreateControls() {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    layout->addWidget(CreateLeftPanel());
    layout->addWidget(CreateRightPanel(), 1);

    SearchGroupsTimer = new QTimer(this);
    SearchGroupsTimer->setObjectName(QStringLiteral("SearchGroupsTimer"));
    SearchGroupsTimer->setSingleShot(true);
    SearchGroupsTimer->setInterval(kSearchDelayMs);
    connect(SearchGroupsTimer, &QTimer::timeout, this, [this] { SearchGroupsTimerTimer(); });
}

QWidget* TfrmServers::CreateLeftPanel() {
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("LeftPanel"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAutoFillBackground(true);
    panel->setBackgroundRole(QPalette::Base);
    panel->setFixedWidth(150);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(6, 6, 6, 6);

    auto* title = new QHBoxLayout();
    auto* badge = new QLabel(panel);
    badge->setPixmap(ServersBadge());
    auto* caption = new QLabel(QStringLiteral("Servers"), panel);
    caption->setFont(BoldFont());
    title->addWidget(badge);
    title->addWidget(caption, 1);
    column->addLayout(title);

    ServersList = new QListWidget(panel);
    ServersList->setObjectName(QStringLiteral("ServersList"));
    ServersList->setSelectionMode(QAbstractItemView::SingleSelection);
    // A click on the row already selected, or the edit key, opens the caption for renaming. A
    // double click is not among the triggers.
    ServersList->setEditTriggers(QAbstractItemView::SelectedClicked |
                                 QAbstractItemView::EditKeyPressed);
    ServersList->setIconSize(QSize(16, 16));
    // The selection stays visible when the list loses the focus.
    QPalette colours = ServersList->palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    ServersList->setPalette(colours);
    column->addWidget(ServersList, 1);
    connect(ServersList, &QListWidget::itemSelectionChanged, this, [this] { ServersListChange(); });
    // Qt emits itemChanged for every change to a row's data, not just for a typed caption.
    // ServersListEdited therefore compares names, and code that changes rows blocks the list's
    // signals.
    connect(ServersList, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { ServersListEdited(item); });

    btnNewServer = MakeButton(panel, "btnNewServer", QStringLiteral("&New"));
    btnServerProperties = MakeButton(panel, "btnServerProperties", QStringLiteral("&Modify"));
    btnDeleteServer = MakeButton(panel, "btnDeleteServer", QStringLiteral("&Delete"));
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(2);
    for (QPushButton* button : {btnNewServer, btnServerProperties, btnDeleteServer}) {
        button->setMinimumWidth(40);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    connect(btnNewServer, &QPushButton::clicked, this, [this] { btnNewServerClick(); });
    connect(btnServerProperties, &QPushButton::clicked, this,
            [this] { btnServerPropertiesClick(); });
    connect(btnDeleteServer, &QPushButton::clicked, this, [this] { btnDeleteServerClick(); });
    return panel;
}

QWidget* TfrmServers::CreateRightPanel() {
    auto* panel = new QGroupBox(QStringLiteral(" Newsgroups "), this);
    panel->setObjectName(QStringLiteral("RightPanel"));
    auto* column = new QVBoxLayout(panel);

    auto* nameRow = new QHBoxLayout();
    auto* picture = new QLabel(panel);
    picture->setPixmap(LargeImages().Icon(aiNewsgroup).pixmap(32, 32));
    auto* nameColumn = new QVBoxLayout();
    auto* label = new QLabel(QStringLiteral("Newsgroup name"), panel);
    edtSearch = new TEdit97(panel);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    label->setBuddy(edtSearch);
    nameColumn->addWidget(label);
    nameColumn->addWidget(edtSearch);
    nameRow->addWidget(picture);
    nameRow->addLayout(nameColumn, 1);
    column->addLayout(nameRow);
    connect(edtSearch, &QLineEdit::textChanged, this, [this] {
        // A name written by SetSearchTextQuietly also emits textChanged; the flag keeps it from
        // starting a filter run.
        if (!settingSearchText_) {
            edtSearchChange();
        }
    });
    // The name box lies outside the tab widget, so the tab widget never sees its key presses;
    // eventFilter turns the tabs for it.
    edtSearch->installEventFilter(this);

    PageControl = new QTabWidget(panel);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    allGroupsModel_ = new TGroupListModel(this);
    subscribedGroupsModel_ = new TGroupListModel(this);
    AllGroupsList = MakeGroupList(PageControl, "AllGroupsList", allGroupsModel_);
    SubscribedGroupsList =
        MakeGroupList(PageControl, "SubscribedGroupsList", subscribedGroupsModel_);
    PageControl->addTab(AllGroupsList, QStringLiteral("All groups"));
    PageControl->addTab(SubscribedGroupsList, QStringLiteral("Subscribed newsgroups"));
    PageControl->setCurrentIndex(0);
    column->addWidget(PageControl, 1);
    lblGroupCount = new QLabel(panel);
    lblGroupCount->setObjectName(QStringLiteral("lblGroupCount"));
    lblGroupCount->setTextFormat(Qt::PlainText);
    column->addWidget(lblGroupCount);
    // Connected only after the tabs are added. Adding the first tab already emits currentChanged,
    // and PageControlChange would then use the label and the timer before they exist.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });
    // A view gets a new selection model with each setModel call, so these connections last only
    // while the two models stay in place. New contents go in through the model's Show instead.
    connect(AllGroupsList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { AllGroupsListClick(); });
    connect(AllGroupsList, &QListView::doubleClicked, this, [this] { AllGroupsListDblClick(); });
    connect(SubscribedGroupsList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { SubscribedGroupsListClick(); });

    btnSubscribe = MakeButton(panel, "btnSubscribe", QStringLiteral("&Subscribe"));
    btnRemove = MakeButton(panel, "btnRemove", QStringLiteral("&Remove"));
    btnFetchGroups = MakeButton(panel, "btnFetchGroups", QStringLiteral("&Get groups"));
    btnClose = MakeButton(panel, "btnClose", QStringLiteral("&Close"));
    btnFetchGroups->setEnabled(false);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    for (QPushButton* button : {btnSubscribe, btnRemove, btnFetchGroups, btnClose}) {
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    connect(btnSubscribe, &QPushButton::clicked, this, [this] { btnSubscribeClick(); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { btnRemoveClick(); });
    connect(btnFetchGroups, &QPushButton::clicked, this, [this] { btnFetchGroupsClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    return panel;
}

// ---- State kept in Options.ini -----------------------------------------

void TfrmServers::FormCreate() {
    const TIniFile ini(paths_.OptionsINIFile);
    const int left = ini.ReadInteger(kSection, "Left", pos().x());
    const int top = ini.ReadInteger(kSection, "Top", pos().y());
    const int height = ini.ReadInteger(kSection, "Height", this->height());
    const int width = ini.ReadInteger(kSection, "Width", this->width());
    move(left, top);
    // A stored size of zero or less is raised to 1, so resize gets a usable value.
    resize(std::max(width, 1), std::max(height, 1));
    FillServersList();
}

void TfrmServers::FormClose() {
    TIniFile ini(paths_.OptionsINIFile);
    ini.BeginUpdate();
    ini.WriteInteger(kSection, "Left", pos().x());
    ini.WriteInteger(kSection, "Top", pos().y());
    ini.WriteInteger(kSection, "Height", height());
    ini.WriteInteger(kSection, "Width", width());
    // The four values are written as one batch, so this single result covers them all. A failure
    // is shown, but done closes the window all the same.
    if (!ini.EndUpdate()) {
        prompts_.ShowError(this, Qt8(ini.LastError()));
    }
}

void TfrmServers::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(*this);
}

// The Close button, Esc and the window's own close control all end here, through accept or reject,
// so the geometry is stored whichever way the window is left. closing_ is never reset: FormClose
// runs at the first close of this object and not again.
void TfrmServers::done(int result) {
    if (retrieving_) {
        return; // the retrieval cannot be cancelled; the window waits for it
    }
    if (!closing_) {
        closing_ = true;
        FormClose();
    }
    QDialog::done(result);
}

void TfrmServers::closeEvent(QCloseEvent* event) {
    if (retrieving_) {
        // Refused before QDialog handles the event: the window must stay while
        // RunGroupListRetrieval is still waiting and its callbacks use it.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// ---- Servers -------------------------------------------------------------

QListWidgetItem* TfrmServers::AddServerRow(const QString& name) {
    auto* item = new QListWidgetItem(SmallImages().Icon(aiServers), name);
    // Role and caption must start out equal, since ServersListEdited takes a difference between
    // them for a rename. The list owns the row from addItem on. Nothing gets selected here; a
    // caller that wants the new server selected does that itself.
    item->setData(kNameRole, name);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    const QSignalBlocker quiet(ServersList); // not an edit
    ServersList->addItem(item);
    return item;
}

QListWidgetItem* TfrmServers::SelectedRow() const {
    const QList<QListWidgetItem*> selected = ServersList->selectedItems();
    return selected.isEmpty() ? nullptr : selected.front();
}

QString TfrmServers::SelectedServer() const {
    const QListWidgetItem* row = SelectedRow();
    // The stored name is returned, not the caption: during a rename the caption may already differ
    // from what the store knows.
    return row ? row->data(kNameRole).toString() : QString();
}

std::string TfrmServers::SelectedServerName() const {
    return Std(SelectedServer());
}

void TfrmServers::FillServersList() {
    {
        // Clearing and selecting would each run ServersListChange and load group lists for
        // nothing. Only the list widget's own signals are blocked; its model and selection model
        // still keep the view up to date. The one run that is needed follows after the block.
        const QSignalBlocker quiet(ServersList);
        ServersList->setUpdatesEnabled(false);
        ServersList->clear();
        for (const std::string& server : store_.ListServers()) {
            AddServerRow(Qt8(server));
        }
        if (ServersList->count() > 0) {
            ServersList->setCurrentRow(0);
        }
        ServersList->setUpdatesEnabled(true);
    }
    ServersListChange(); // for an empty list too
}

// Brings the right side in line with the selected server, or empties and disables it when none is
// selected. Both group buttons start disabled, because no group is chosen yet in the new lists.
// The call is needed by hand wherever the selection was changed with the list's signals blocked,
// as in FillServersList and btnDeleteServerClick.
void TfrmServers::ServersListChange() {
    const std::string server = SelectedServerName();
    const bool any = !server.empty();
    btnServerProperties->setEnabled(any);
    btnDeleteServer->setEnabled(any);
    btnFetchGroups->setEnabled(any);
    edtSearch->setEnabled(any);
    btnSubscribe->setEnabled(false);
    btnRemove->setEnabled(false);
    allGroupsModel_->Clear();
    subscribedGroupsModel_->Clear();
    if (!any) {
        ShowGroupCount();
        return;
    }
    SubscribedGroups = store_.ListSubscribedGroups(server);
    // The model gets a copy, because SubscribedGroups is edited in place later. Subscribing and
    // unsubscribing must therefore update both. The text given to the filter here is empty,
    // whatever the name box holds.
    subscribedGroupsModel_->Show(std::make_shared<const Names>(SubscribedGroups),
                                 FilterGroups(SubscribedGroups, {}));
    MarkSubscribed();
    GroupsFile = store_.GetGroupListFile(server);
    // The all-groups list stays empty until the name filter first runs.
    AllGroups = std::make_shared<const Names>(store_.LoadGroupList(server));
    ShowGroupCount();
}

void TfrmServers::MarkSubscribed() {
    allGroupsModel_->SetMarked({SubscribedGroups.begin(), SubscribedGroups.end()});
}

// "1,234 of 150,000 groups" under the list of the active tab.
void TfrmServers::ShowGroupCount() {
    const bool all = PageControl->currentIndex() == 0;
    // The total comes from the full list in memory and the other number from the rows in the
    // model. With 150,000 names loaded and 1,234 rows left by the filter, these are 1,234 and
    // 150,000. Right after a server is selected, the model of the first tab is still empty, so its
    // count is 0 of 150,000.
    const TGroupListModel& model = all ? *allGroupsModel_ : *subscribedGroupsModel_;
    const size_t total = all ? AllGroups->size() : SubscribedGroups.size();
    const size_t shown = static_cast<size_t>(model.rowCount());
    if (SelectedServerName().empty()) {
        lblGroupCount->clear();
        return;
    }
    if (all && total == 0) {
        lblGroupCount->setText(QStringLiteral("No group list yet: \"Get groups\" fetches it"));
        return;
    }
    lblGroupCount->setText(GroupCountText(shown, total, filteredText_));
}

void TfrmServers::ServersListEdited(QListWidgetItem* item) {
    const QString oldName = item->data(kNameRole).toString();
    const QString newName = item->text();
    if (newName == oldName) {
        return; // an icon or the row's own set-up, not an edit
    }
    serversChanged_ = true;
    // There are three outcomes. On success the row takes the new name. On failure with the old
    // name still in the store, nothing was renamed and the caption goes back. On failure with the
    // old name gone, the server was renamed and only its password was not carried over, so the row
    // takes the new name and the message follows.
    const cStoreResult renamed =
        RenameServerWithPassword(store_, vault_, Std(oldName), Std(newName));
    // setText and setData below would emit itemChanged and enter this handler again.
    const QSignalBlocker quiet(ServersList);
    if (!renamed && store_.ServerExists(Std(oldName))) {
        // The row keeps naming the server's folder.
        item->setText(oldName);
        prompts_.ShowError(this, Qt8(renamed.message));
        return;
    }
    item->setData(kNameRole, newName);
    // GroupsFile belongs to the selected server, so renaming another row must not touch it. The
    // loaded lists stay as they are.
    if (item->isSelected()) {
        GroupsFile = store_.GetGroupListFile(Std(newName));
    }
    if (!renamed) {
        prompts_.ShowError(this, Qt8(renamed.message)); // renamed, but the keyring lagged
    }
}

void TfrmServers::btnNewServerClick() {
    TfrmAddServer dialog(this);
    if (runDialog_(dialog) != QDialog::Accepted) {
        return;
    }
    // The server is created before its password is kept, so a refused server leaves no password
    // behind. A password is kept only together with a user name. The row comes last and is
    // selected only if it is the first one; otherwise the user's present selection stays.
    const std::string name = Std(dialog.Description());
    cServerSettings settings = cServerSettings::FromTexts(Std(dialog.Server()), Std(dialog.Port()));
    settings.Tls = dialog.UseTls();
    settings.User = Std(dialog.User());
    const cStoreResult created = store_.CreateServer(name, settings);
    if (!created) {
        prompts_.ShowError(this, Qt8(created.message));
        return;
    }
    if (!settings.User.empty() && !dialog.Password().isEmpty()) {
        KeepServerPassword(prompts_, this, store_, vault_, name, Std(dialog.Password()));
    }
    QListWidgetItem* row = AddServerRow(dialog.Description());
    if (ServersList->count() == 1) {
        ServersList->setCurrentItem(row); // selects it and runs the change
    }
    serversChanged_ = true;
}

void TfrmServers::btnServerPropertiesClick() {
    const std::string server = SelectedServerName();
    if (server.empty()) {
        return;
    }
    const cServerSettings stored = store_.ReadServerSettings(server);
    TfrmServerProperties dialog(this);
    dialog.SetValues(Qt8(stored.Host), QString::number(stored.Port), stored.FetchLimit,
                     QString::number(stored.FetchCount));
    dialog.SetAccount(stored.Tls, Qt8(stored.User));
    dialog.SetConnections(stored.Connections);
    dialog.SetLevels(stored.Level, stored.FillOnly, stored.QuotaGB);
    if (runDialog_(dialog) != QDialog::Accepted) {
        return;
    }
    // FromTexts starts a new settings object from four texts and flags, and whatever else the
    // store holds must be copied into it below. A setting added later needs a line both where the
    // dialog is filled and here, or each OK would reset it.
    cServerSettings settings = cServerSettings::FromTexts(
        Std(dialog.Server()), Std(dialog.Port()), dialog.FetchLimit(), Std(dialog.FetchCount()));
    settings.Tls = dialog.UseTls();
    settings.User = Std(dialog.User());
    // The dialog does not show the fingerprint, so it is carried over from the stored settings;
    // otherwise pressing OK would lose the user's trust in the certificate.
    settings.TrustedFingerprint = stored.TrustedFingerprint;
    settings.Connections = dialog.Connections();
    settings.Level = dialog.Level();
    settings.FillOnly = dialog.FillOnly();
    settings.QuotaGB = dialog.QuotaGB();
    const cStoreResult written = store_.WriteServerSettings(server, settings);
    if (!written) {
        prompts_.ShowError(this, Qt8(written.message));
        return;
    }
    // The password follows the user name, and only once the settings are written. No user: a
    // password kept for an earlier one is dropped. A typed password replaces the stored one. An
    // empty password with the same user changes nothing, since the dialog never shows the stored
    // one.
    if (settings.User.empty()) {
        if (!stored.User.empty()) {
            DropServerPassword(prompts_, this, store_, vault_, server);
        }
    } else if (!dialog.Password().isEmpty()) {
        KeepServerPassword(prompts_, this, store_, vault_, server, Std(dialog.Password()));
    } else if (settings.User != stored.User) {
        // Another user's password would be refused: the next connection
        // asks for the new one.
        DropServerPassword(prompts_, this, store_, vault_, server);
    }
}

void TfrmServers::btnDeleteServerClick() {
    QListWidgetItem* row = SelectedRow();
    if (row == nullptr ||
        !prompts_.AskYesNoBox(this, QStringLiteral("Confirmation"),
                              QStringLiteral("Are you sure you wish to delete the server %1?")
                                  .arg(Quoted(row->data(kNameRole).toString())),
                              TPromptIcon::Warning)) {
        return;
    }
    const cStoreResult deleted =
        DeleteServerWithPassword(store_, vault_, Std(row->data(kNameRole).toString()));
    if (!deleted) {
        prompts_.ShowError(this, Qt8(deleted.message));
        return;
    }
    {
        // When the current row is deleted, Qt makes a neighbour current. Unblocked, that would
        // load the neighbour's lists just before the selection is cleared. Deleting the item also
        // takes it out of the list.
        const QSignalBlocker quiet(ServersList);
        delete row;
        // Nothing is selected afterwards, so nothing acts on the deleted
        // server: its lists are emptied and its buttons disabled below.
        ServersList->clearSelection();
        ServersList->setCurrentItem(nullptr);
    }
    serversChanged_ = true;
    ServersListChange();
}

// ---- Name filter -----------------------------------------------------------

QString TfrmServers::SearchText() const {
    return edtSearch->text();
}

// textChanged is emitted inside setText, so the flag has to be set just around that call. Without
// it, clicking one of 200 rows found for "linux" would run the filter again with the clicked name
// and shrink the list under the mouse.
void TfrmServers::SetSearchTextQuietly(const QString& text) {
    settingSearchText_ = true;
    edtSearch->setText(text);
    settingSearchText_ = false;
}

void TfrmServers::edtSearchChange() {
    SearchGroupsTimer->start(); // restarts: fires 400 ms after the last change
}

void TfrmServers::SearchGroupsTimerTimer() {
    SearchGroupsTimer->stop();
    const std::string text = Std(SearchText());
    // Kept apart from the name box, whose text can change by a click on a row without a new filter
    // run. The count text needs the text the rows were really filtered with.
    filteredText_ = SearchText();
    if (PageControl->currentIndex() == 0) {
        // The model shares the list by pointer, so 150,000 names are not copied at each run. That
        // works because a list is never changed once made: AllGroups is only pointed at a new one.
        allGroupsModel_->Show(AllGroups, FilterGroups(*AllGroups, text));
        AllGroupsListClick();
    } else {
        auto source = std::make_shared<const Names>(SubscribedGroups);
        // The matches are found in a statement of their own, before source is moved. Inside one
        // call the order of the arguments is not fixed, and source could be empty when the filter
        // reads it.
        std::vector<uint32_t> matches = FilterGroups(*source, text);
        subscribedGroupsModel_->Show(std::move(source), std::move(matches));
        SubscribedGroupsListClick();
    }
    ShowGroupCount();
}

void TfrmServers::AllGroupsListClick() {
    SearchGroupsTimer->stop();
    // Any text enables Subscribe, so a group missing from the list can still be typed in by name.
    btnSubscribe->setEnabled(!SearchText().isEmpty());
    btnRemove->setEnabled(false);
    const QModelIndexList selected = AllGroupsList->selectionModel()->selectedIndexes();
    // The handler also runs after each filter run and whenever the selection changes by itself.
    // Only with the focus in the list is it the user's choice; otherwise the text being typed
    // would be overwritten.
    if (AllGroupsList->hasFocus() && !selected.isEmpty()) {
        SetSearchTextQuietly(Qt8(allGroupsModel_->Name(selected.front().row())));
        btnSubscribe->setEnabled(true);
    }
}

void TfrmServers::SubscribedGroupsListClick() {
    SearchGroupsTimer->stop();
    const QModelIndexList selected = SubscribedGroupsList->selectionModel()->selectedIndexes();
    btnRemove->setEnabled(!selected.isEmpty());
    btnSubscribe->setEnabled(false);
    if (SubscribedGroupsList->hasFocus() && !selected.isEmpty()) {
        SetSearchTextQuietly(Qt8(subscribedGroupsModel_->Name(selected.front().row())));
    }
}

void TfrmServers::PageControlChange() {
    SearchGroupsTimer->stop(); // a pending filter run is dropped
    ShowGroupCount();
}

bool TfrmServers::eventFilter(QObject* watched, QEvent* event) {
    // Ctrl+Tab in the name box turns to the next tab, wrapping round (with
    // Shift held, Qt reports the key as Backtab).
    if (watched == edtSearch && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            key->modifiers().testFlag(Qt::ControlModifier)) {
            // With two tabs, 0 goes to 1 and 1 goes back to 0, so both directions come to the
            // same. Returning true uses up the key, which would otherwise move the focus.
            PageControl->setCurrentIndex((PageControl->currentIndex() + 1) % PageControl->count());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Subscriptions ---------------------------------------------------------

void TfrmServers::AllGroupsListDblClick() {
    if (AllGroupsList->selectionModel()->hasSelection()) {
        // The first click of the pair has already written the group's name into the name box,
        // which is where btnSubscribeClick reads it.
        btnSubscribeClick();
    }
}

void TfrmServers::btnSubscribeClick() {
    const std::string server = SelectedServerName();
    const std::string group = Std(SearchText());
    if (server.empty() || group.empty()) {
        return;
    }
    const QString typed = SearchText();
    // Spaces are looked for in the QString, character by character, so a no-break space counts
    // too, although it takes two bytes in UTF-8.
    if (!IsPlainGroupName(group) ||
        std::any_of(typed.begin(), typed.end(), [](QChar c) { return c.isSpace(); })) {
        prompts_.ShowMessageBox(
            this, QStringLiteral("Invalid group name"),
            QStringLiteral("A newsgroup name cannot hold spaces or control characters."),
            TPromptIcon::Warning);
        return;
    }
    if (store_.IsSubscribed(server, group)) {
        prompts_.ShowMessageBox(this, QStringLiteral("Group already exists"),
                                QStringLiteral("You are already subscribed to this group!"),
                                TPromptIcon::Warning);
        return;
    }
    // A typing mistake is caught while it can be: with a list to compare,
    // a name the server does not carry is subscribed only when confirmed.
    if (!AllGroups->empty() &&
        std::find(AllGroups->begin(), AllGroups->end(), group) == AllGroups->end() &&
        !prompts_.AskYesNoBox(this, QStringLiteral("Confirmation"),
                              Quoted(typed) + QStringLiteral(" is not in the server's group list. "
                                                             "Subscribe anyway?"),
                              TPromptIcon::Question)) {
        return;
    }
    // A name the store refuses is not shown as subscribed.
    const cStoreResult subscribed = store_.Subscribe(server, group);
    if (!subscribed) {
        prompts_.ShowError(this, Qt8(subscribed.message));
        return;
    }
    // The model, the vector and the marks are separate copies of the same fact and must change
    // together. The count comes last because it reads the first two.
    subscribedGroupsModel_->Append(group);
    SubscribedGroups.push_back(group);
    MarkSubscribed();
    ShowGroupCount();
    subscriptionsChanged_ = true;
}

void TfrmServers::btnRemoveClick() {
    const std::string server = SelectedServerName();
    const QString group = SearchText();
    if (server.empty()) {
        return;
    }
    if (!prompts_.AskYesNoBox(this, QStringLiteral("Unsubscribe confirmation"),
                              QStringLiteral("Are you sure you wish to unsubscribe from ") +
                                  Quoted(group),
                              TPromptIcon::Question)) {
        return;
    }
    const cStoreResult removed = store_.Unsubscribe(server, Std(group));
    if (!removed) {
        prompts_.ShowError(this, Qt8(removed.message));
        return;
    }
    // The row is removed by its position in the view, but the vector entry is found by name: in a
    // filtered list, row 0 may be the eighth entry of SubscribedGroups.
    const QModelIndexList selected = SubscribedGroupsList->selectionModel()->selectedIndexes();
    if (!selected.isEmpty()) {
        subscribedGroupsModel_->RemoveRow(selected.front().row());
    }
    const auto found = std::find(SubscribedGroups.begin(), SubscribedGroups.end(), Std(group));
    if (found != SubscribedGroups.end()) {
        SubscribedGroups.erase(found);
    }
    MarkSubscribed();
    ShowGroupCount();
    subscriptionsChanged_ = true;
}

// ---- Group list retrieval ---------------------------------------------------

void TfrmServers::btnFetchGroupsClick() {
    const std::string server = SelectedServerName();
    if (server.empty() || retrieving_ ||
        !prompts_.AskYesNoBox(this, QStringLiteral("Confirmation"),
                              QStringLiteral("OK to proceed with groups list retrieval?"),
                              TPromptIcon::Warning)) {
        return;
    }
    // The worker never asks: a password the keyring does not hold is asked
    // for here, once per run.
    if (!EnsureServerPassword(prompts_, this, store_, vault_, server)) {
        return;
    }
    RunGroupListRetrieval(server);
}

// Connect, LIST and store on a worker while this window is disabled; the
// progress window appears once the server has answered.
void TfrmServers::RunGroupListRetrieval(const std::string& server) {
    // Set before the wait, so that done and closeEvent refuse to close the window while it lasts.
    // Both callbacks capture the local progress pointer by reference, which holds because the wait
    // returns only after the retrieval has ended.
    retrieving_ = true;
    setEnabled(false);
    QPointer<TfrmGroupsFetchProgress> progress;
    cGroupListResult result = WaitForGroupListRefresh(
        store_, server, this,
        [this, &progress] {
            progress = new TfrmGroupsFetchProgress(this);
            progress->setEnabled(true); // a window of its own, not greyed with this one
            progress->setCursor(Qt::WaitCursor);
            progress->show();
        },
        [this, &progress](int count) {
            if (progress) {
                progress->SetCount(count);
                emit GroupCountShown(count);
            }
        });
    // The pointer is still null when the server never answered. The progress window goes before
    // any message is shown.
    if (progress) {
        progress->Finish();
        delete progress;
    }
    // Cleared before the outcome is handled: the window must be usable for the messages below, and
    // a retry sets the flag again.
    retrieving_ = false;
    setEnabled(true);
    activateWindow();
    switch (result.Outcome) {
    case GroupListOutcome::NotConnected:
        // A refused certificate comes with the question whether to trust
        // it; once trusted, the list is retrieved from the server.
        if (FingerprintInRefusal(result.Message)) {
            // Each retry needs a new yes from the user, so this cannot loop by itself. The return
            // after it keeps this failed result from replacing the list the retry has fetched.
            if (OfferToTrustCertificate(prompts_, this, store_, server, result.Message)) {
                RunGroupListRetrieval(server);
            }
            return;
        }
        prompts_.ShowMessageBox(this, QString::fromUtf8(hz::kApplicationTitle),
                                NotConnectedText(store_.ReadServerSettings(server), result),
                                TPromptIcon::None);
        return;
    case GroupListOutcome::NotReceived:
    case GroupListOutcome::Cancelled: // the window offers no stop
        return;                       // the stored list and the window's lists stay as they were
    case GroupListOutcome::NotStored:
        prompts_.ShowError(this, Qt8(result.Message));
        break;
    case GroupListOutcome::Stored:
        break;
    }
    // The names are shown either way; when they could not be stored the
    // message above has said so.
    AllGroups = std::make_shared<const Names>(std::move(result.Groups));
    ShowGroupCount();
    edtSearchChange();
}
