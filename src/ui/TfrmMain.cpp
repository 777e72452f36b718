#include "ui/TfrmMain.h"

#include "assembly/TNewsFetcher.h"
#include "nntp/TlsCertificate.h"
#include "store/TPasswordVault.h"
#include "store/TServerStore.h"
#include "ui/AppImages.h"
#include "ui/FormFont.h"
#include "ui/ReportList.h"
#include "ui/ServerAccountPrompts.h"
#include "ui/TBinaryListModel.h"
#include "ui/TComboBoxEx.h"
#include "ui/TDownloadQueues.h"
#include "ui/THeaderColumnWidths.h"
#include "ui/TProgressPanel.h"
#include "ui/TUserPrompts.h"
#include "ui/TfrmAbout.h"
#include "ui/TfrmDownloadBrowser.h"
#include "util/AppConstants.h"
#include "util/ColumnSizes.h"
#include "util/IniFile.h"
#include "util/Utils.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr const char* kMainSection = "MainWindow";
constexpr const char* kViewSection = "View";
constexpr const char* kBrowseSection = "BrowseWindow";
constexpr const char* kListSection = "MainWindowListView";

constexpr QRect kDesignedPlace(64, 75, 438, 343);
constexpr int kDesignedColumnWidths[TBinaryListModel::colCount] = {143, 37, 90, 80, 70};
constexpr QSize kLargeButton(39, 38);
constexpr QSize kSmallButton(23, 22);

std::string Std(const QString& text) {
    return text.toStdString();
}

QString Qt8(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

TfrmMain::TfrmMain(const cAppPaths& paths, TServerStore& store, TDownloadQueues& queues,
                   TUserPrompts& prompts, QWidget* parent)
    : QMainWindow(parent), paths_(paths), store_(store), queues_(queues), prompts_(prompts),
      gate_(this) {
    setObjectName(QStringLiteral("frmMain"));
    setFont(FormFont());
    setWindowIcon(ApplicationIcon());
    // The toolbar and the status bar are switched from the View menu only,
    // so its check marks always tell the truth.
    setContextMenuPolicy(Qt::NoContextMenu);
    CreateActions();
    CreateToolBar();
    CreateMenus();
    CreateClientArea();
    CreateStatusBar();
    setGeometry(kDesignedPlace);
    // A decoded file joins the downloads browser's list when it is there.
    connect(&queues_, &TDownloadQueues::FileDecoded, this, [this](const QString& path) {
        if (browser_ && !path.isEmpty()) {
            browser_->AddFileToList(path);
        }
    });
    FormCreate();
}

TfrmMain::~TfrmMain() {
    StopBackgroundWork();
}

QString TfrmMain::SelectedServer() const {
    return ServersCombo->Value();
}

QString TfrmMain::SelectedGroup() const {
    return GroupsCombo->Value();
}

QString TfrmMain::StatusText() const {
    return StatusPanel->text();
}

const cFetchProgress& TfrmMain::Progress() const {
    return ProgressPanel->Progress();
}

// ---- Controls ----------------------------------------------------------

void TfrmMain::CreateActions() {
    const TImageList small = SmallImages();
    auto action = [&](QAction*& target, const char* name, const QString& text, int image) {
        target = new QAction(text, this);
        target->setObjectName(QString::fromLatin1(name));
        if (image >= 0) {
            target->setIcon(small.Icon(image));
        }
    };
    action(mnuFile_FetchHeaders, "mnuFile_FetchHeaders", tr("&Fetch headers"), aiFetchHeaders);
    action(mnuFile_Search, "mnuFile_Search", tr("&Search in headers"), aiSearch);
    action(mnuFile_Decode, "mnuFile_Decode", tr("Decode selected"), aiDecode);
    action(mnuFile_ConfigureServers, "mnuFile_ConfigureServers", tr("&Servers and newsgroups"),
           aiServers);
    action(mnuFile_Exit, "mnuFile_Exit", tr("Exit"), -1);
    action(mnuView_Toolbar, "mnuView_Toolbar", tr("&Toolbar"), -1);
    action(mnuView_LargeIcons, "mnuView_LargeIcons", tr("&Large Icons"), -1);
    action(mnuView_StatusBar, "mnuView_StatusBar", tr("&Status bar"), -1);
    action(mnuHelp_VisitHomepage, "mnuHelp_VisitHomepage", tr("Visit home page"), -1);
    action(About1, "About1", tr("About..."), aiAbout);
    for (QAction* view : {mnuView_Toolbar, mnuView_LargeIcons, mnuView_StatusBar}) {
        view->setCheckable(true);
        view->setChecked(true);
    }
    mnuFile_Decode->setEnabled(false);

    connect(mnuFile_FetchHeaders, &QAction::triggered, this, [this] { tbFetchHeadersClick(); });
    connect(mnuFile_Search, &QAction::triggered, this, [this] { tbSearchClick(); });
    connect(mnuFile_Decode, &QAction::triggered, this, [this] { tbDecodeClick(); });
    connect(mnuFile_ConfigureServers, &QAction::triggered, this,
            [this] { btnServersConfigClick(); });
    connect(mnuFile_Exit, &QAction::triggered, this, [this] { mnuFile_ExitClick(); });
    // A triggered check item has already inverted its mark; the view follows it.
    connect(mnuView_Toolbar, &QAction::triggered, this,
            [this](bool checked) { ToolBar->setVisible(checked); });
    connect(mnuView_LargeIcons, &QAction::triggered, this, [this] { ApplyToolBarImages(); });
    connect(mnuView_StatusBar, &QAction::triggered, this,
            [this](bool checked) { statusBar()->setVisible(checked); });
    connect(mnuHelp_VisitHomepage, &QAction::triggered, this,
            [this] { mnuHelp_VisitHomepageClick(); });
    connect(About1, &QAction::triggered, this, [this] { tbAboutClick(); });
}

QToolButton* TfrmMain::AddToolButton(const char* name, const QString& hint, int image) {
    auto* button = new QToolButton(ToolBar);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setProperty("imageIndex", image);
    ToolBar->addWidget(button);
    return button;
}

void TfrmMain::CreateToolBar() {
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, ToolBar);

    tbFetchHeaders = AddToolButton("tbFetchHeaders", tr("Fetch headers for group"), aiFetchHeaders);
    tbStop = AddToolButton("tbStop", tr("Stop"), aiStop);
    tbSearch = AddToolButton("tbSearch", tr("Search in headers"), aiSearch);
    tbDecode = AddToolButton("tbDecode", tr("Decode selected"), aiDecode);
    ToolBar->addSeparator();
    tbBrowseDownloads =
        AddToolButton("tbBrowseDownloads", tr("Browse Downloads"), aiBrowseDownloads);
    btnServersConfig =
        AddToolButton("btnServersConfig", tr("Configure servers and newsgroups"), aiServers);
    ToolBar->addSeparator();
    tbAbout = AddToolButton("tbAbout", QString(), aiAbout);
    tbStop->setEnabled(false);
    tbDecode->setEnabled(false);
    tbBrowseDownloads->setCheckable(true);

    connect(tbFetchHeaders, &QToolButton::clicked, this, [this] { tbFetchHeadersClick(); });
    connect(tbStop, &QToolButton::clicked, this, [this] { tbStopClick(); });
    connect(tbSearch, &QToolButton::clicked, this, [this] { tbSearchClick(); });
    connect(tbDecode, &QToolButton::clicked, this, [this] { tbDecodeClick(); });
    connect(tbBrowseDownloads, &QToolButton::clicked, this, [this] { tbBrowseDownloadsClick(); });
    connect(btnServersConfig, &QToolButton::clicked, this, [this] { btnServersConfigClick(); });
    connect(tbAbout, &QToolButton::clicked, this, [this] { tbAboutClick(); });
    ApplyToolBarImages();
}

void TfrmMain::ApplyToolBarImages() {
    const bool large = mnuView_LargeIcons->isChecked();
    const TImageList images = large ? LargeImages() : SmallImages();
    ToolBar->setIconSize(images.ImageSize());
    for (QToolButton* button : ToolBar->findChildren<QToolButton*>()) {
        const QVariant image = button->property("imageIndex");
        if (!image.isValid()) {
            continue;
        }
        button->setIcon(images.Icon(image.toInt()));
        button->setIconSize(images.ImageSize());
        // The designed size, unless the style needs more to show the whole image.
        button->setMinimumSize(0, 0);
        button->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        button->setFixedSize((large ? kLargeButton : kSmallButton).expandedTo(button->sizeHint()));
    }
}

void TfrmMain::CreateMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(mnuFile_FetchHeaders);
    file->addAction(mnuFile_Search);
    file->addAction(mnuFile_Decode);
    file->addAction(mnuFile_ConfigureServers);
    file->addSeparator();
    file->addAction(mnuFile_Exit);
    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->addAction(mnuView_Toolbar);
    view->addAction(mnuView_LargeIcons);
    view->addAction(mnuView_StatusBar);
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(mnuHelp_VisitHomepage);
    help->addAction(About1);
}

void TfrmMain::CreateClientArea() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);

    auto* pickers = new QHBoxLayout();
    pickers->setSpacing(7);
    const TImageList small = SmallImages();
    auto picker = [&](const char* name, const QString& designedItem) {
        auto* combo = new TComboBoxEx(panel);
        combo->setObjectName(QString::fromLatin1(name));
        combo->SetImages(small);
        combo->SetItemHeight(TComboBoxEx::kDefaultItemHeight);
        combo->setMaxVisibleItems(TComboBoxEx::kDropDownCount);
        combo->AddItem(designedItem, -1);
        combo->setCurrentIndex(-1);
        // An empty picker still says why it is empty.
        combo->setPlaceholderText(designedItem);
        return combo;
    };
    ServersCombo = picker("ServersCombo", tr("no servers configured"));
    ServersCombo->setFixedWidth(169);
    GroupsCombo = picker("GroupsCombo", tr("No group selected"));
    GroupsCombo->setMinimumWidth(248);
    pickers->addWidget(ServersCombo);
    pickers->addWidget(GroupsCombo, 1);
    layout->addLayout(pickers);
    connect(ServersCombo, &TComboBoxEx::Click, this, [this] { ServersComboClick(); });
    connect(GroupsCombo, &TComboBoxEx::Click, this, [this] { GroupsComboClick(); });

    model_ = new TBinaryListModel(this);
    ListView = NewReportList(panel, model_, kDesignedColumnWidths, TBinaryListModel::colCount);
    QHeaderView* header = ListView->header();
    layout->addWidget(ListView, 1);
    setCentralWidget(panel);

    connect(header, &QHeaderView::sectionClicked, this,
            [this](int column) { ListViewColumnClick(column); });
    connect(ListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ListViewChange(); });
    // Deleting rows drops their selection without a selection signal.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { ListViewChange(); });
}

void TfrmMain::CreateStatusBar() {
    StatusPanel = new QLabel(this);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel->setFixedWidth(300);
    ProgressPanel = new TProgressPanel(this);
    ProgressPanel->setObjectName(QStringLiteral("StatusPanel1"));
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->addWidget(StatusPanel);
    statusBar()->addWidget(ProgressPanel);
}

// ---- State kept in Options.ini -----------------------------------------

void TfrmMain::FormCreate() {
    ProgressPanel->SetProgress({});
    setWindowTitle(QString::fromUtf8(hz::kApplicationTitle));
    TIniFile ini(paths_.OptionsINIFile);
    // Left and Top place the frame, Width and Height size the window
    // without the frame the desktop adds, so a round trip never drifts.
    const QRect place = geometry();
    const int left = ini.ReadInteger(kMainSection, "Left", pos().x());
    const int top = ini.ReadInteger(kMainSection, "Top", pos().y());
    const int height = ini.ReadInteger(kMainSection, "Height", place.height());
    const int width = ini.ReadInteger(kMainSection, "Width", place.width());
    move(left, top);
    resize(std::max(width, 1), std::max(height, 1));

    lastSelectedServer_ = Qt8(ini.ReadString(kMainSection, "LastSelectedServer", ""));
    lastSelectedGroup_ = Qt8(ini.ReadString(kMainSection, "LastSelectedGroup", ""));
    homePage_ = Qt8(ini.ReadString(kMainSection, "HomePage", hz::kDefaultHomePage));
    const int column = CheckInRange(ini.ReadInteger(kMainSection, "SortedColumn", 0), 0,
                                    TBinaryListModel::colCount - 1, 0);
    const bool ascending = ini.ReadBool(kMainSection, "SortAscending", true);
    model_->SetSortOrder(static_cast<TBinaryListModel::Column>(column), ascending);
    ListView->header()->setSortIndicator(column,
                                         ascending ? Qt::AscendingOrder : Qt::DescendingOrder);

    if (!ini.ReadBool(kViewSection, "Toolbar", true)) {
        mnuView_ToolbarClick();
    }
    if (!ini.ReadBool(kViewSection, "LargeIcons", true)) {
        mnuView_LargeIconsClick();
    }
    if (!ini.ReadBool(kViewSection, "StatusBar", true)) {
        mnuView_StatusBarClick();
    }
    if (ini.ReadBool(kBrowseSection, "LastVisibleState", false)) {
        tbBrowseDownloads->setChecked(true);
        tbBrowseDownloadsClick();
    }
    THeaderColumnWidths widths(ListView->header());
    LoadColumnSizes(widths, kListSection, ini);
    FillServersCombo();
}

void TfrmMain::FormClose() {
    TIniFile ini(paths_.OptionsINIFile);
    // One rewrite of the file for all the keys below, not one each.
    ini.BeginUpdate();
    bool written = true;
    const auto keep = [&written](bool ok) { written = ok && written; };
    keep(ini.WriteInteger(kMainSection, "Left", pos().x()));
    keep(ini.WriteInteger(kMainSection, "Top", pos().y()));
    keep(ini.WriteInteger(kMainSection, "Height", height()));
    keep(ini.WriteInteger(kMainSection, "Width", width()));
    keep(ini.WriteInteger(kMainSection, "SortedColumn", model_->SortColumn()));
    keep(ini.WriteBool(kMainSection, "SortAscending", model_->SortAscending()));
    keep(ini.WriteBool(kViewSection, "Toolbar", mnuView_Toolbar->isChecked()));
    keep(ini.WriteBool(kViewSection, "LargeIcons", mnuView_LargeIcons->isChecked()));
    keep(ini.WriteBool(kViewSection, "StatusBar", mnuView_StatusBar->isChecked()));
    keep(ini.WriteBool(kBrowseSection, "LastVisibleState", tbBrowseDownloads->isChecked()));
    keep(ini.WriteString(kMainSection, "LastSelectedServer", Std(ServersCombo->Value())));
    keep(ini.WriteString(kMainSection, "LastSelectedGroup", Std(GroupsCombo->Value())));
    // Written back so the setting is there for the user to find and edit.
    keep(ini.WriteString(kMainSection, "HomePage", Std(homePage_)));
    THeaderColumnWidths widths(ListView->header());
    keep(SaveColumnSizes(widths, kListSection, ini));
    keep(ini.EndUpdate());
    if (!written) {
        prompts_.ShowError(this, Qt8(ini.LastError()));
    }
    if (browser_) {
        browser_->close();
    }
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        FormClose();
        StopBackgroundWork();
        closed_ = true;
        emit Closed();
    }
    event->accept();
}

void TfrmMain::StopBackgroundWork() {
    // A fetch thread waiting for a message box goes on at once, and what it
    // hands over from now on is dropped.
    gate_.Close();
    if (fetcher_) {
        fetcher_->Cancel();
        fetcher_->WaitFor();
        fetcher_.reset();
    }
    queues_.StopAll();
}

// ---- Pickers ------------------------------------------------------------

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

void TfrmMain::ServersComboClick() {
    if (!SelectedServer().isEmpty()) {
        FillGroupsCombo();
    }
    SetFetchEnabled(!SelectedGroup().isEmpty());
    SetDecodeEnabled(false);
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
    model_->Clear();
}

void TfrmMain::SetFetchEnabled(bool enabled) {
    tbFetchHeaders->setEnabled(enabled);
    mnuFile_FetchHeaders->setEnabled(enabled);
    tbSearch->setEnabled(enabled);
    mnuFile_Search->setEnabled(enabled);
}

void TfrmMain::SetDecodeEnabled(bool enabled) {
    tbDecode->setEnabled(enabled);
    mnuFile_Decode->setEnabled(enabled);
}

// ---- Commands -------------------------------------------------------------

void TfrmMain::tbFetchHeadersClick() {
    if (fetcher_ || gate_.Closed()) {
        return; // one fetch at a time
    }
    // The worker never asks: a password the keyring does not hold is asked
    // for here, once per run.
    if (!EnsureServerPassword(prompts_, this, store_, TPasswordVault(), Std(SelectedServer()))) {
        return;
    }
    ApplyMainControls(false);
    fetcherServer_ = Std(SelectedServer());
    fetcher_ =
        std::make_unique<TNewsFetcher>(store_, Std(SelectedServer()), Std(SelectedGroup()), *this);
    const TNewsFetcher* fetcher = fetcher_.get();
    fetcher_->Start([this, fetcher] { gate_.Post([this, fetcher] { FetchEnded(fetcher); }); });
}

void TfrmMain::FetchEnded(const TNewsFetcher* fetcher) {
    if (fetcher_.get() == fetcher) {
        fetcher_.reset(); // joins a thread that has nothing left to do
    }
}

void TfrmMain::tbStopClick() {
    tbStop->setEnabled(false);
    SetStatusText(QStringLiteral(" Cancelling..."));
    if (fetcher_) {
        fetcher_->Cancel();
    }
}

void TfrmMain::tbSearchClick() {
    // The search window comes with its own change; until then the command
    // is there and does nothing.
}

std::vector<cQueuedBinary> TfrmMain::SelectedBinaries() const {
    QModelIndexList selected = ListView->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    const std::string group = Std(SelectedGroup());
    std::vector<cQueuedBinary> rows;
    rows.reserve(static_cast<size_t>(selected.size()));
    for (const QModelIndex& index : selected) {
        const cBinaryRow& row = model_->Row(index.row());
        cQueuedBinary binary;
        binary.Newsgroup = group;
        binary.Subject = row.Caption;
        binary.Info = row.Info;
        rows.push_back(std::move(binary));
    }
    return rows;
}

void TfrmMain::tbDecodeClick() {
    const std::vector<cQueuedBinary> rows = SelectedBinaries();
    if (!rows.empty()) {
        queues_.QueueSelectedBinaries(Std(SelectedServer()), rows);
    }
}

void TfrmMain::tbBrowseDownloadsClick() {
    if (!browser_) {
        browser_ = std::make_unique<TfrmDownloadBrowser>(paths_, prompts_);
        connect(browser_.get(), &TfrmDownloadBrowser::Closed, this,
                [this] { tbBrowseDownloads->setChecked(false); });
    }
    browser_->setVisible(tbBrowseDownloads->isChecked());
    if (browser_->isVisible()) {
        browser_->raise();
        browser_->activateWindow();
    }
}

void TfrmMain::btnServersConfigClick() {
    // The servers window comes with its own change; afterwards the pickers
    // are refilled from here.
}

void TfrmMain::tbAboutClick() {
    TfrmAbout about(homePage_, prompts_, this);
    about.exec();
}

void TfrmMain::mnuFile_ExitClick() {
    close();
}

void TfrmMain::mnuView_ToolbarClick() {
    mnuView_Toolbar->trigger();
}

void TfrmMain::mnuView_LargeIconsClick() {
    mnuView_LargeIcons->trigger();
}

void TfrmMain::mnuView_StatusBarClick() {
    mnuView_StatusBar->trigger();
}

void TfrmMain::mnuHelp_VisitHomepageClick() {
    prompts_.OpenUrl(QUrl(homePage_));
}

// ---- List -----------------------------------------------------------------

void TfrmMain::ListViewChange() {
    SetDecodeEnabled(ListView->selectionModel()->hasSelection());
}

void TfrmMain::ListViewColumnClick(int column) {
    if (column < 0 || column >= TBinaryListModel::colCount) {
        return;
    }
    // The direction flips on every click, on a new column too.
    const bool ascending = !model_->SortAscending();
    model_->SetSortOrder(static_cast<TBinaryListModel::Column>(column), ascending);
    ListView->header()->setSortIndicator(column,
                                         ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

int TfrmMain::ListViewCompare(int row1, int row2) const {
    return TBinaryListModel::Compare(model_->Row(row1), model_->Row(row2), model_->SortColumn(),
                                     model_->SortAscending());
}

// ---- The fetch's surroundings ---------------------------------------------

void TfrmMain::SetStatusText(const QString& text) {
    StatusPanel->setText(text);
    emit StatusTextChanged(text);
}

void TfrmMain::ShowStatus(const std::string& text, bool isError) {
    const QString status = Qt8(text);
    if (!isError) {
        gate_.Post([this, status] { SetStatusText(status); });
        return;
    }
    gate_.Call([this, status, text] {
        SetStatusText(status);
        // A refused certificate comes with the question whether to trust it;
        // the next fetch then connects.
        if (FingerprintInRefusal(text)) {
            OfferToTrustCertificate(prompts_, this, store_, fetcherServer_, text);
        } else {
            prompts_.ShowError(this, status);
        }
    });
}

void TfrmMain::ShowProgress(const cFetchProgress& progress) {
    gate_.Post([this, progress] { ProgressPanel->SetProgress(progress); });
}

void TfrmMain::BeginListUpdate() {
    gate_.Post([this] {
        ListView->setUpdatesEnabled(false);
        model_->BeginUpdate();
    });
}

void TfrmMain::EndListUpdate() {
    gate_.Post([this] {
        model_->EndUpdate();
        ListView->setUpdatesEnabled(true);
    });
}

void TfrmMain::FocusList() {
    gate_.Post([this] { ListView->setFocus(); });
}

void TfrmMain::EnableMainControls(bool enabled) {
    gate_.Post([this, enabled] { ApplyMainControls(enabled); });
}

void TfrmMain::ApplyMainControls(bool enabled) {
    ServersCombo->setEnabled(enabled);
    GroupsCombo->setEnabled(enabled);
    tbFetchHeaders->setEnabled(enabled);
    mnuFile_FetchHeaders->setEnabled(enabled);
    tbSearch->setEnabled(enabled);
    mnuFile_Search->setEnabled(enabled);
    btnServersConfig->setEnabled(enabled);
    mnuFile_ConfigureServers->setEnabled(enabled);
    tbStop->setEnabled(!enabled);
}

void TfrmMain::AppendRows(std::vector<cBinaryRow>&& rows) {
    auto batch = std::make_shared<std::vector<cBinaryRow>>(std::move(rows));
    gate_.Post([this, batch] { model_->AppendRows(std::move(*batch)); });
}
