#include "ui/TfrmMain.h"

#include "assembly/TNewsFetcher.h"
#include "nntp/TlsCertificate.h"
#include "store/THeaderCache.h"
#include "store/TPasswordVault.h"
#include "store/TServerStore.h"
#include "ui/AppImages.h"
#include "ui/FormFont.h"
#include "ui/ReportList.h"
#include "ui/ServerAccountPrompts.h"
#include "ui/TBinaryListModel.h"
#include "ui/TComboBoxEx.h"
#include "ui/TDownloadQueues.h"
#include "ui/TEmptyListHint.h"
#include "ui/THeaderColumnWidths.h"
#include "ui/TNzbFileActions.h"
#include "ui/TProgressPanel.h"
#include "ui/TUserPrompts.h"
#include "ui/TfrmAbout.h"
#include "ui/TfrmDownloadBrowser.h"
#include "ui/TfrmOptions.h"
#include "ui/TfrmSearch.h"
#include "ui/TfrmServers.h"
#include "util/AppConstants.h"
#include "util/ColumnSizes.h"
#include "util/IniFile.h"
#include "util/Utils.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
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
// The design's widths are for a font whose average character is 5 pixels
// wide; they grow with the desktop's font.
constexpr int kDesignedCharWidth = 5;
constexpr int kFirstStartRows = 20;
constexpr QSize kLargeButton(39, 38);
constexpr QSize kSmallButton(23, 22);

std::string Std(const QString& text) {
    return text.toStdString();
}

QString Qt8(const std::string& text) {
    return QString::fromStdString(text);
}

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

TfrmMain::TfrmMain(const cAppPaths& paths, TServerStore& store, TDownloadQueues& queues,
                   TUserPrompts& prompts, QWidget* parent)
    : QMainWindow(parent), paths_(paths), store_(store), queues_(queues), prompts_(prompts),
      runServersWindow_([](TfrmServers& window) { window.exec(); }), gate_(this) {
    setObjectName(QStringLiteral("frmMain"));
    setFont(FormFont());
    setWindowIcon(ApplicationIcon());
    // The toolbar and the status bar are switched from the View menu only,
    // so its check marks always tell the truth.
    setContextMenuPolicy(Qt::NoContextMenu);
    // An NZB file dropped anywhere on the window is queued for download.
    setAcceptDrops(true);
    nzb_ = std::make_unique<TNzbFileActions>(prompts_, queues_);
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
    connect(&queues_, &TDownloadQueues::QueueEnded, this,
            [this](const cQueueSummary& summary) { ShowQueueSummary(summary); });
}

TfrmMain::~TfrmMain() {
    StopBackgroundWork();
    // Before the list it reads goes.
    delete searchWindow_;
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
    // Every item has a mnemonic of its own within its menu.
    action(mnuFile_FetchHeaders, "mnuFile_FetchHeaders", tr("&Fetch headers"), aiFetchHeaders);
    action(mnuFile_Stop, "mnuFile_Stop", tr("S&top"), aiStop);
    action(mnuFile_Search, "mnuFile_Search", tr("&Search in headers"), aiSearch);
    action(mnuFile_Decode, "mnuFile_Decode", tr("&Decode selected"), aiDecode);
    action(mnuFile_SaveNzb, "mnuFile_SaveNzb", tr("Save &as NZB\u2026"), -1);
    action(mnuFile_OpenNzb, "mnuFile_OpenNzb", tr("&Open NZB\u2026"), -1);
    action(mnuFile_ClearCache, "mnuFile_ClearCache", tr("&Clear header cache"), -1);
    action(mnuFile_ConfigureServers, "mnuFile_ConfigureServers", tr("Servers and &newsgroups"),
           aiServers);
    action(mnuFile_Exit, "mnuFile_Exit", tr("E&xit"), -1);
    action(mnuView_Toolbar, "mnuView_Toolbar", tr("&Toolbar"), -1);
    action(mnuView_LargeIcons, "mnuView_LargeIcons", tr("&Large Icons"), -1);
    action(mnuView_StatusBar, "mnuView_StatusBar", tr("&Status bar"), -1);
    action(mnuHelp_VisitHomepage, "mnuHelp_VisitHomepage", tr("&Visit home page"), -1);
    action(About1, "About1", tr("&About..."), aiAbout);
    // The shortcuts show beside their items. Enter decodes only where the
    // list has the focus (the pickers keep their own Enter).
    mnuFile_FetchHeaders->setShortcut(QKeySequence(Qt::Key_F5));
    mnuFile_Stop->setShortcut(QKeySequence(Qt::Key_Escape));
    mnuFile_Search->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    mnuFile_Decode->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    mnuFile_Decode->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    mnuFile_Exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    mnuFile_Stop->setEnabled(false);
    for (QAction* view : {mnuView_Toolbar, mnuView_LargeIcons, mnuView_StatusBar}) {
        view->setCheckable(true);
        view->setChecked(true);
    }
    mnuFile_Decode->setEnabled(false);
    mnuFile_SaveNzb->setEnabled(false);
    mnuFile_OpenNzb->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuFile_SaveNzb->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));

    connect(mnuFile_FetchHeaders, &QAction::triggered, this, [this] { tbFetchHeadersClick(); });
    connect(mnuFile_Stop, &QAction::triggered, this, [this] { tbStopClick(); });
    connect(mnuFile_ClearCache, &QAction::triggered, this, [this] { mnuFile_ClearCacheClick(); });
    connect(mnuFile_Search, &QAction::triggered, this, [this] { tbSearchClick(); });
    connect(mnuFile_Decode, &QAction::triggered, this, [this] { tbDecodeClick(); });
    connect(mnuFile_SaveNzb, &QAction::triggered, this, [this] { mnuFile_SaveNzbClick(); });
    connect(mnuFile_OpenNzb, &QAction::triggered, this, [this] { mnuFile_OpenNzbClick(); });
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
    file->addAction(mnuFile_Stop);
    file->addAction(mnuFile_Search);
    file->addAction(mnuFile_Decode);
    file->addSeparator();
    file->addAction(mnuFile_OpenNzb);
    file->addAction(mnuFile_SaveNzb);
    file->addSeparator();
    file->addAction(mnuFile_ClearCache);
    file->addAction(mnuFile_ConfigureServers);
    file->addSeparator();
    file->addAction(mnuFile_Exit);
    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->addAction(mnuView_Toolbar);
    view->addAction(mnuView_LargeIcons);
    view->addAction(mnuView_StatusBar);
    AddToolsMenu(*menuBar(), paths_.OptionsINIFile, prompts_, this);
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
    // Opening a picker shows what the store holds now.
    for (TComboBoxEx* combo : {ServersCombo, GroupsCombo}) {
        connect(combo, &TComboBoxEx::DropDown, this, [this] {
            if (!fetcher_) {
                UpdatePickersFromStore();
            }
        });
    }

    model_ = new TBinaryListModel(this);
    ListView = NewReportList(panel, model_, kDesignedColumnWidths, TBinaryListModel::colCount);
    QHeaderView* header = ListView->header();
    for (int column = 0; column < TBinaryListModel::colCount; ++column) {
        header->resizeSection(column, StartingColumnWidth(column));
    }
    // The list's context menu: what can be done with the selected rows.
    ListView->addAction(mnuFile_Decode);
    ListView->addAction(mnuFile_SaveNzb);
    ListView->setContextMenuPolicy(Qt::ActionsContextMenu);
    layout->addWidget(ListView, 1);
    setCentralWidget(panel);

    EmptyHint = new TEmptyListHint(ListView->viewport());
    connect(EmptyHint, &TEmptyListHint::ButtonClicked, this, [this] { EmptyHintClick(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { UpdateEmptyHint(); });
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { UpdateEmptyHint(); });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { UpdateEmptyHint(); });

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
    // Without a stored size the window opens large enough for every column.
    const QSize firstStart = FirstStartSize();
    const int left = ini.ReadInteger(kMainSection, "Left", pos().x());
    const int top = ini.ReadInteger(kMainSection, "Top", pos().y());
    const int height = ini.ReadInteger(kMainSection, "Height", firstStart.height());
    const int width = ini.ReadInteger(kMainSection, "Width", firstStart.width());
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
    FitColumnHeaders();
    FillServersCombo();
}

int TfrmMain::StartingColumnWidth(int column) const {
    const int charWidth = std::max(ListView->fontMetrics().averageCharWidth(), 1);
    const int scaled = kDesignedColumnWidths[column] * charWidth / kDesignedCharWidth;
    return std::max(
        {kDesignedColumnWidths[column], scaled, ListView->header()->sectionSizeHint(column)});
}

// Widths are where a column starts; its header always shows its whole title
// and the sort arrow beside it.
void TfrmMain::FitColumnHeaders() {
    QHeaderView* header = ListView->header();
    for (int column = 0; column < header->count(); ++column) {
        const int needed = header->sectionSizeHint(column);
        if (header->sectionSize(column) < needed) {
            header->resizeSection(column, needed);
        }
    }
}

QSize TfrmMain::FirstStartSize() const {
    int columns = 0;
    for (int column = 0; column < TBinaryListModel::colCount; ++column) {
        columns += ListView->header()->sectionSize(column);
    }
    const int frame = 2 * ListView->frameWidth();
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int rowHeight = ListView->fontMetrics().height() + 6;
    const int listHeight =
        ListView->header()->sizeHint().height() + kFirstStartRows * rowHeight + frame;
    QSize size(columns + frame + scrollBar + 2 * 3 + 4,
               menuBar()->sizeHint().height() + ToolBar->sizeHint().height() +
                   ServersCombo->sizeHint().height() + listHeight +
                   statusBar()->sizeHint().height() + 4 * 3);
    size = size.expandedTo(kDesignedPlace.size());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    }
    return size;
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
        // An open search window keeps its settings for the next run too.
        if (searchWindow_) {
            searchWindow_->close();
        }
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
    model_->Clear();
    UpdateEmptyHint();
    ShowCachedRows();
}

// The chosen group's rows as its header cache has them, read on a worker
// like a fetch (Stop ends it). Nothing runs for a group without a cache
// file: its list stays empty until a fetch.
void TfrmMain::ShowCachedRows() {
    if (fetcher_ || gate_.Closed() || SelectedGroup().isEmpty()) {
        return;
    }
    const std::string server = Std(SelectedServer());
    const std::string group = Std(SelectedGroup());
    if (!store_.IsSubscribed(server, group) ||
        !QFileInfo::exists(Qt8(THeaderCache::FileIn(store_.GetGroupFolder(server, group))))) {
        return;
    }
    StartFetcher(true);
}

// An empty list says what to do next: add a server, subscribe a group, or
// fetch the chosen group's headers.
void TfrmMain::UpdateEmptyHint() {
    if (model_->rowCount() > 0 || fetcher_) {
        EmptyHint->SetHint({}, {}, {});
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
        EmptyHint->SetHint(tr("Press \u201c%1\u201d (F5)").arg(fetch),
                           tr("to list the complete binaries posted to %1.").arg(SelectedGroup()),
                           fetch);
    } else {
        EmptyHint->SetHint(tr("No complete binary in %1").arg(SelectedGroup()),
                           tr("None of the posts fetched has all its parts."), fetch);
    }
}

void TfrmMain::EmptyHintClick() {
    if (SelectedGroup().isEmpty()) {
        btnServersConfigClick();
    } else {
        tbFetchHeadersClick();
    }
}

QString TfrmMain::EmptyHintTitle() const {
    return EmptyHint->Title();
}

void TfrmMain::SetFetchEnabled(bool enabled) {
    tbFetchHeaders->setEnabled(enabled);
    mnuFile_FetchHeaders->setEnabled(enabled);
    mnuFile_ClearCache->setEnabled(enabled);
    tbSearch->setEnabled(enabled);
    mnuFile_Search->setEnabled(enabled);
}

void TfrmMain::SetDecodeEnabled(bool enabled) {
    tbDecode->setEnabled(enabled);
    mnuFile_Decode->setEnabled(enabled);
    mnuFile_SaveNzb->setEnabled(enabled);
}

// ---- Commands -------------------------------------------------------------

void TfrmMain::tbFetchHeadersClick() {
    if (fetcher_ && loadingCache_) {
        fetchAfterLoad_ = true; // once the cached rows are shown
        return;
    }
    if (fetcher_ || gate_.Closed()) {
        return; // one fetch at a time
    }
    // A server or group that went away meanwhile is not fetched: the
    // pickers show the store as it is, and the user chooses again.
    if (UpdatePickersFromStore() || SelectedGroup().isEmpty()) {
        return;
    }
    // The worker never asks: a password the keyring does not hold is asked
    // for here, once per run.
    if (!EnsureServerPassword(prompts_, this, store_, TPasswordVault(), Std(SelectedServer()))) {
        return;
    }
    StartFetcher(false);
}

// A fetch, or (cachedOnly) the reading of the cached rows, on its thread;
// both reach the window through the same calls.
void TfrmMain::StartFetcher(bool cachedOnly) {
    ApplyMainControls(false);
    fetchFailed_ = false;
    loadingCache_ = cachedOnly;
    fetcherServer_ = Std(SelectedServer());
    fetcher_ =
        std::make_unique<TNewsFetcher>(store_, Std(SelectedServer()), Std(SelectedGroup()), *this);
    fetcher_->SetShowCachedOnly(cachedOnly);
    UpdateEmptyHint();
    const TNewsFetcher* fetcher = fetcher_.get();
    fetcher_->Start([this, fetcher] { gate_.Post([this, fetcher] { FetchEnded(fetcher); }); });
}

void TfrmMain::FetchEnded(const TNewsFetcher* fetcher) {
    if (fetcher_.get() == fetcher) {
        fetcher_.reset(); // joins a thread that has nothing left to do
        loadingCache_ = false;
        // After a failure the empty list still invites a fetch; it says
        // "nothing found" only when the fetch got through.
        fetchedGroup_ = fetchFailed_ ? QString() : SelectedGroup();
        UpdateEmptyHint();
        if (fetchAfterLoad_) {
            // Everything the reading handed over has been applied: the
            // fetch starts on a quiet window.
            fetchAfterLoad_ = false;
            tbFetchHeadersClick();
        }
    }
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
    SetDecodeEnabled(false);
    UpdateEmptyHint();
    SetStatusText(tr(" Header cache of '%1' cleared.").arg(quoted));
}

void TfrmMain::tbStopClick() {
    if (!fetcher_) {
        return;
    }
    tbStop->setEnabled(false);
    mnuFile_Stop->setEnabled(false);
    SetStatusText(QStringLiteral(" Cancelling..."));
    if (fetcher_) {
        fetcher_->Cancel();
    }
}

void TfrmMain::tbSearchClick() {
    OpenSearchWindow();
}

TfrmSearch* TfrmMain::SearchWindow() const {
    return searchWindow_;
}

TfrmSearch* TfrmMain::OpenSearchWindow() {
    if (searchWindow_) {
        searchWindow_->raise();
    } else {
        searchWindow_ = new TfrmSearch(paths_.OptionsINIFile, *model_, *ListView, prompts_, this);
        searchWindow_->show();
    }
    searchWindow_->activateWindow();
    return searchWindow_;
}

std::vector<cBinaryRow> TfrmMain::SelectedRows() const {
    QModelIndexList selected = ListView->selectionModel()->selectedRows();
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
    for (cBinaryRow& row : SelectedRows()) {
        cQueuedBinary binary;
        binary.Newsgroup = group;
        binary.Subject = std::move(row.Caption);
        binary.Info = std::move(row.Info);
        binaries.push_back(std::move(binary));
    }
    return binaries;
}

void TfrmMain::mnuFile_SaveNzbClick() {
    const QString status = nzb_->SaveAsNzb(this, SelectedRows(), Std(SelectedGroup()));
    if (!status.isEmpty()) {
        SetStatusText(QLatin1Char(' ') + status);
    }
}

void TfrmMain::mnuFile_OpenNzbClick() {
    const QString status = nzb_->OpenNzb(this, Std(SelectedServer()));
    if (!status.isEmpty()) {
        SetStatusText(QLatin1Char(' ') + status);
    }
}

void TfrmMain::OpenNzbFile(const QString& path) {
    const QString status = nzb_->QueueNzbFile(this, Std(SelectedServer()), path);
    if (!status.isEmpty()) {
        SetStatusText(QLatin1Char(' ') + status);
    }
}

namespace {

// The local NZB files a drag carries.
QStringList DraggedNzbFiles(const QMimeData* data) {
    QStringList paths;
    if (data && data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile() && TNzbFileActions::IsNzbFileName(url.toLocalFile())) {
                paths.append(url.toLocalFile());
            }
        }
    }
    return paths;
}

} // namespace

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
    if (!DraggedNzbFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void TfrmMain::dropEvent(QDropEvent* event) {
    const QStringList paths = DraggedNzbFiles(event->mimeData());
    if (paths.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    for (const QString& path : paths) {
        OpenNzbFile(path);
    }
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
    if (fetcher_) {
        return;
    }
    TfrmServers servers(paths_, store_, prompts_, this);
    runServersWindow_(servers);
    // The pickers come back to what was chosen before the window opened,
    // where it is still there.
    RememberChoices();
    if (servers.ServersChanged()) {
        FillServersCombo();
    } else if (servers.SubscriptionsChanged()) {
        ServersComboClick();
    }
}

void TfrmMain::tbAboutClick() {
    TfrmAbout about(homePage_, prompts_, this, &paths_);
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
        fetchFailed_ = true;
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

void TfrmMain::ShowCacheProblem(const std::string& text) {
    const QString status = Qt8(text);
    gate_.Call([this, status, text] {
        SetStatusText(status);
        // A cache that cannot be written says so at every fetch; once is enough.
        if (shownCacheProblems_.insert(text).second) {
            prompts_.ShowError(this, status);
        }
    });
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
    mnuFile_ClearCache->setEnabled(enabled);
    tbSearch->setEnabled(enabled);
    mnuFile_Search->setEnabled(enabled);
    btnServersConfig->setEnabled(enabled);
    mnuFile_ConfigureServers->setEnabled(enabled);
    tbStop->setEnabled(!enabled);
    mnuFile_Stop->setEnabled(!enabled);
}

void TfrmMain::AppendRows(std::vector<cBinaryRow>&& rows) {
    auto batch = std::make_shared<std::vector<cBinaryRow>>(std::move(rows));
    gate_.Post([this, batch] { model_->AppendRows(std::move(*batch)); });
}

// ---- Downloads ------------------------------------------------------------

void TfrmMain::ShowQueueSummary(const cQueueSummary& summary) {
    if (closed_) {
        return;
    }
    QString text = tr(" Downloads from '%1'%2: %3 decoded, %4 failed")
                       .arg(Qt8(summary.Server), summary.Stopped ? tr(" stopped") : QString())
                       .arg(summary.Decoded)
                       .arg(summary.Failed);
    if (summary.Left > 0) {
        text += tr(", %1 not fetched").arg(summary.Left);
    }
    SetStatusText(text + QLatin1Char('.'));
}
