// Building the main window: its actions, toolbar, menus, pickers, list and
// status bar.

#include "ui/AppImages.h"
#include "ui/ReportList.h"
#include "ui/TComboBoxEx.h"
#include "ui/TDownloadQueues.h"
#include "ui/TEmptyListHint.h"
#include "ui/TFillingColumn.h"
#include "ui/TProgressPanel.h"
#include "ui/TReleaseListModel.h"
#include "ui/TStatusTextPanel.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmMainParts.h"
#include "ui/TfrmOptions.h"
#include "util/AppConstants.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

using namespace frmmain;

namespace {

// Builds the widgets of the main window and connects them to its handlers. The actions are made
// once and shared by the menu bar and the list's context menu, while the toolbar buttons are
// separate widgets that have to be enabled in step with them. CreateActions must run before the
// toolbar, menu and client area methods, which read or add those actions. The list has two models,
// the release model built over the binary one, and their signals keep the empty hint and the
// selection state current. ListViewChange writes to the label made by CreateStatusBar, so that
// label must exist before the list reports a change.
constexpr QSize kLargeButton(39, 38);
// Both sizes are lower bounds: ApplyToolBarImages lets a button grow past them in either direction
// when its size hint is larger.
constexpr QSize kSmallButton(23, 22);

} // namespace

// The helper lambda takes each member pointer by reference and fills it, so a menu item needs one
// call here plus its place in CreateMenus. The handlers reach the toolbar, filter field and model
// through members only when they run, which is why they can be connected before those widgets
// exist.
void TfrmMain::CreateActions() {
    const TImageList small = SmallImages();
    auto action = [&](QAction*& target, const char* name, const QString& text, int image) {
        target = new QAction(text, this);
        target->setObjectName(QString::fromLatin1(name));
        // An index of -1 marks an item without a picture. Zero is a valid index, so the test has
        // to be >= 0.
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
    action(mnuFile_CheckAvailability, "mnuFile_CheckAvailability", tr("Check a&vailability"), -1);
    action(mnuFile_ClearCache, "mnuFile_ClearCache", tr("&Clear header cache"), -1);
    action(mnuFile_ConfigureServers, "mnuFile_ConfigureServers", tr("Servers and &newsgroups"),
           aiServers);
    action(mnuFile_Exit, "mnuFile_Exit", tr("E&xit"), -1);
    action(mnuView_QuickFilter, "mnuView_QuickFilter", tr("&Quick filter"), -1);
    action(mnuView_ShowIncomplete, "mnuView_ShowIncomplete", tr("Show &incomplete files"), -1);
    action(mnuView_Toolbar, "mnuView_Toolbar", tr("&Toolbar"), -1);
    action(mnuView_LargeIcons, "mnuView_LargeIcons", tr("&Large Icons"), -1);
    action(mnuView_StatusBar, "mnuView_StatusBar", tr("&Status bar"), -1);
    action(mnuView_GroupReleases, "mnuView_GroupReleases", tr("&Group files into releases"), -1);
    action(mnuHelp_VisitHomepage, "mnuHelp_VisitHomepage", tr("&Visit home page"), -1);
    action(About1, "About1", tr("&About..."), aiAbout);
    // The shortcuts show beside their items. Enter decodes only where the
    // list has the focus (the pickers keep their own Enter).
    mnuFile_FetchHeaders->setShortcut(QKeySequence(Qt::Key_F5));
    // A disabled action does not take its shortcut, so Escape is claimed only while
    // ApplyMainControls has Stop enabled.
    mnuFile_Stop->setShortcut(QKeySequence(Qt::Key_Escape));
    mnuFile_Search->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // Qt has separate codes for the main key (Key_Return) and the keypad key (Key_Enter), so both
    // are needed for either to decode.
    mnuFile_Decode->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    // This context looks at the widgets the action was added to. It reaches the list only because
    // CreateClientArea adds the action to ListView; without that call Enter would do nothing
    // there.
    mnuFile_Decode->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    mnuFile_Exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    mnuView_QuickFilter->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    mnuView_GroupReleases->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    mnuView_GroupReleases->setCheckable(true);
    mnuFile_Stop->setEnabled(false);
    for (QAction* view : {mnuView_Toolbar, mnuView_LargeIcons, mnuView_StatusBar}) {
        view->setCheckable(true);
        // The marks must agree with how the window starts out. ApplyToolBarImages already reads
        // the Large Icons mark while the toolbar is being built.
        view->setChecked(true);
    }
    // Off unless chosen: the list shows complete files only.
    mnuView_ShowIncomplete->setCheckable(true);
    mnuFile_Decode->setEnabled(false);
    mnuFile_SaveNzb->setEnabled(false);
    mnuFile_CheckAvailability->setEnabled(false);
    mnuFile_OpenNzb->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuFile_SaveNzb->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));

    connect(mnuFile_FetchHeaders, &QAction::triggered, this, [this] { tbFetchHeadersClick(); });
    connect(mnuFile_Stop, &QAction::triggered, this, [this] { tbStopClick(); });
    connect(mnuFile_ClearCache, &QAction::triggered, this, [this] { mnuFile_ClearCacheClick(); });
    connect(mnuFile_Search, &QAction::triggered, this, [this] { tbSearchClick(); });
    connect(mnuFile_Decode, &QAction::triggered, this, [this] { tbDecodeClick(); });
    connect(mnuFile_SaveNzb, &QAction::triggered, this, [this] { mnuFile_SaveNzbClick(); });
    connect(mnuFile_OpenNzb, &QAction::triggered, this, [this] { mnuFile_OpenNzbClick(); });
    connect(mnuFile_CheckAvailability, &QAction::triggered, this,
            [this] { mnuFile_CheckAvailabilityClick(); });
    connect(mnuFile_ConfigureServers, &QAction::triggered, this,
            [this] { btnServersConfigClick(); });
    connect(mnuFile_Exit, &QAction::triggered, this, [this] { mnuFile_ExitClick(); });
    // A triggered check item has already inverted its mark; the view follows it.
    connect(mnuView_Toolbar, &QAction::triggered, this,
            [this](bool checked) { ToolBar->setVisible(checked); });
    // The mark is not passed on, because ApplyToolBarImages reads it from the action. That lets
    // CreateToolBar call the same method before anything was clicked.
    connect(mnuView_LargeIcons, &QAction::triggered, this, [this] { ApplyToolBarImages(); });
    connect(mnuView_QuickFilter, &QAction::triggered, this, [this] {
        edtQuickFilter->setFocus(Qt::ShortcutFocusReason);
        // With the old filter selected, typing replaces it at once instead of adding to it.
        edtQuickFilter->selectAll();
    });
    connect(mnuView_GroupReleases, &QAction::triggered, this,
            [this](bool checked) { SetGroupedView(checked); });
    connect(mnuView_ShowIncomplete, &QAction::triggered, this, [this](bool checked) {
        model_->SetShowIncomplete(checked);
        // Changing which files are shown can empty the list or fill it, so the hint is worked out
        // again here.
        UpdateEmptyHint();
    });
    connect(mnuView_StatusBar, &QAction::triggered, this,
            [this](bool checked) { statusBar()->setVisible(checked); });
    connect(mnuHelp_VisitHomepage, &QAction::triggered, this,
            [this] { mnuHelp_VisitHomepageClick(); });
    connect(About1, &QAction::triggered, this, [this] { tbAboutClick(); });
}

// Makes a button without an icon and only notes which image it wants. The caller must run
// ApplyToolBarImages once its buttons are added, or they stay blank.
QToolButton* TfrmMain::AddToolButton(const char* name, const QString& hint, int image) {
    auto* button = new QToolButton(ToolBar);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setAutoRaise(true);
    // A flat button shows no focus: Tab moves among the pickers and the list
    // only, so a Space meant for the list never presses a button unseen.
    button->setFocusPolicy(Qt::NoFocus);
    // Kept as a dynamic property so that the icon can be fetched again from the other image set
    // whenever the size changes.
    button->setProperty("imageIndex", image);
    ToolBar->addWidget(button);
    return button;
}

void TfrmMain::CreateToolBar() {
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    // The main window's own context menu lists the toggle action of each toolbar. Hiding it leaves
    // mnuView_Toolbar as the menu item for this, so its mark cannot drift from what is shown.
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
    tbAbout = AddToolButton("tbAbout", tr("About %1").arg(QString::fromUtf8(hz::kApplicationTitle)),
                            aiAbout);
    // Both start disabled like their menu actions. Later ApplyMainControls switches the Stop pair
    // and SetDecodeEnabled the Decode pair, so a new twin has to be added there too.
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
    // Has to come after the last AddToolButton call, since it only treats the buttons it finds in
    // the toolbar.
    ApplyToolBarImages();
}

// Gives the toolbar and its buttons the images and size that the Large Icons mark asks for. It can
// be run any number of times, because each button carries its image index.
void TfrmMain::ApplyToolBarImages() {
    const bool large = mnuView_LargeIcons->isChecked();
    const TImageList images = large ? LargeImages() : SmallImages();
    ToolBar->setIconSize(images.ImageSize());
    for (QToolButton* button : ToolBar->findChildren<QToolButton*>()) {
        // QToolBar has a QToolButton of its own for items that do not fit. It lacks this property
        // and must keep its own icon and size.
        const QVariant image = button->property("imageIndex");
        if (!image.isValid()) {
            continue;
        }
        button->setIcon(images.Icon(image.toInt()));
        button->setIconSize(images.ImageSize());
        // The designed size, unless the style needs more to show the whole image.
        button->setMinimumSize(0, 0);
        button->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // expandedTo takes the larger value for width and height separately: a large button whose
        // hint is 42 by 36 becomes 42 by 38.
        button->setFixedSize((large ? kLargeButton : kSmallButton).expandedTo(button->sizeHint()));
    }
}

// Menus appear in the order they are added. The File and View items are the shared actions, so
// their enabled state and marks need no upkeep here, while the Download items are made on the spot
// and found by object name.
void TfrmMain::CreateMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(mnuFile_FetchHeaders);
    file->addAction(mnuFile_Stop);
    file->addAction(mnuFile_Search);
    file->addAction(mnuFile_Decode);
    file->addAction(mnuFile_CheckAvailability);
    file->addSeparator();
    file->addAction(mnuFile_OpenNzb);
    file->addAction(mnuFile_SaveNzb);
    file->addSeparator();
    file->addAction(mnuFile_ClearCache);
    file->addAction(mnuFile_ConfigureServers);
    file->addSeparator();
    file->addAction(mnuFile_Exit);
    QMenu* download = menuBar()->addMenu(tr("&Download"));
    download->setObjectName(QStringLiteral("mnuDownload"));
    // The check asks about what a download would fetch: here and in File.
    download->addAction(mnuFile_CheckAvailability);
    download->addSeparator();
    QAction* pauseAll =
        download->addAction(tr("&Pause all downloads"), this, [this] { queues_.PauseAll(); });
    pauseAll->setObjectName(QStringLiteral("mnuDownload_PauseAll"));
    QAction* resumeAll =
        download->addAction(tr("&Resume all downloads"), this, [this] { queues_.ResumeAll(); });
    resumeAll->setObjectName(QStringLiteral("mnuDownload_ResumeAll"));
    download->addSeparator();
    QAction* showAll =
        download->addAction(tr("&Show download windows"), this, [this] { queues_.ShowWindows(); });
    showAll->setObjectName(QStringLiteral("mnuDownload_ShowWindows"));
    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->addAction(mnuView_QuickFilter);
    view->addAction(mnuView_GroupReleases);
    view->addAction(mnuView_ShowIncomplete);
    view->addSeparator();
    view->addAction(mnuView_Toolbar);
    view->addAction(mnuView_LargeIcons);
    view->addAction(mnuView_StatusBar);
    // Called between View and Help so that its menu lands there. The callback applies the options
    // to the queues first, so they are already in force when OptionsSaved goes out.
    AddToolsMenu(*menuBar(), paths_.OptionsINIFile, prompts_, this, [this] {
        queues_.ApplyOptions(); // the speed limit
        emit OptionsSaved();
    });
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(mnuHelp_VisitHomepage);
    help->addAction(About1);
}

// Lays out the pickers, the filter field and the list from top to bottom, then connects the
// signals. The pickers get their first item before their signals are connected, so filling them
// here sets off no handler.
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
        // Selecting nothing makes the combo show its placeholder, and the designed item does not
        // count as a choice.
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
    // The server picker has a fixed width, so this stretch gives all the spare width to the
    // groups, from 248 pixels up.
    pickers->addWidget(GroupsCombo, 1);
    layout->addLayout(pickers);
    // Narrows the list by subject as one types, without the search window.
    edtQuickFilter = new QLineEdit(panel);
    edtQuickFilter->setObjectName(QStringLiteral("edtQuickFilter"));
    edtQuickFilter->setPlaceholderText(tr("Filter subjects (Ctrl+L)"));
    edtQuickFilter->setClearButtonEnabled(true);
    layout->addWidget(edtQuickFilter);
    // textChanged, unlike textEdited, also fires when code changes the text. EmptyHintClick relies
    // on that: its clear() alone lifts the filter.
    connect(edtQuickFilter, &QLineEdit::textChanged, this,
            [this](const QString& text) { QuickFilterChanged(text); });
    connect(ServersCombo, &TComboBoxEx::Click, this, [this] { ServersComboClick(); });
    connect(GroupsCombo, &TComboBoxEx::Click, this, [this] { GroupsComboClick(); });
    // Opening a picker shows what the store holds now.
    for (TComboBoxEx* combo : {ServersCombo, GroupsCombo}) {
        connect(combo, &TComboBoxEx::DropDown, this, [this] {
            // FetchEnded takes SelectedGroup() as the group that was fetched, so the pickers must
            // not be rebuilt under a running fetch or cache reading.
            if (!fetcher_) {
                UpdatePickersFromStore();
            }
        });
    }

    model_ = new TBinaryListModel(this);
    // The release model takes the binary model by reference, so model_ has to be made first. The
    // list starts on the plain model.
    releaseModel_ = new TReleaseListModel(*model_, this);
    ListView = NewReportList(panel, model_, kDesignedColumnWidths, TBinaryListModel::colCount);
    QHeaderView* header = ListView->header();
    for (int column = 0; column < TBinaryListModel::colCount; ++column) {
        header->resizeSection(column, StartingColumnWidth(column));
    }
    // Until a check was made there is nothing to show in it.
    header->setSectionHidden(TBinaryListModel::colAvailable, true);
    subjectFill_ = new TFillingColumn(*ListView, TBinaryListModel::colSubject);
    // The list's context menu: what can be done with the selected rows.
    ListView->addAction(mnuFile_Decode);
    ListView->addAction(mnuFile_SaveNzb);
    ListView->addAction(mnuFile_CheckAvailability);
    ListView->setContextMenuPolicy(Qt::ActionsContextMenu);
    layout->addWidget(ListView, 1);
    setCentralWidget(panel);

    // A child of the viewport lies over the row area and leaves the header free.
    EmptyHint = new TEmptyListHint(ListView->viewport());
    connect(EmptyHint, &TEmptyListHint::ButtonClicked, this, [this] { EmptyHintClick(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { UpdateEmptyHint(); });
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { UpdateEmptyHint(); });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { UpdateEmptyHint(); });
    // The grouped list resets on its own signal, so both the hint and the selection state have to
    // follow this model as well as the plain one.
    connect(releaseModel_, &QAbstractItemModel::modelReset, this, [this] {
        UpdateEmptyHint();
        ListViewChange();
    });

    connect(header, &QHeaderView::sectionClicked, this,
            [this](int column) { ListViewColumnClick(column); });
    // A view gets a new selection model with each setModel call, so connections to the old one do
    // not carry over when the list changes models.
    ConnectListSelection();
    // Deleting rows drops their selection without a selection signal.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { ListViewChange(); });
}

// The order of the addWidget calls, not of creation, sets the places: status text on the left,
// then the selection, then the progress. Only the status text stretches, so the other two keep to
// the right.
void TfrmMain::CreateStatusBar() {
    StatusPanel = new TStatusTextPanel(this);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel0"));
    ProgressPanel = new TProgressPanel(this);
    ProgressPanel->setObjectName(QStringLiteral("StatusPanel1"));
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    SelectionPanel = new QLabel(this);
    SelectionPanel->setObjectName(QStringLiteral("SelectionPanel"));
    statusBar()->addWidget(StatusPanel, 1);
    statusBar()->addWidget(SelectionPanel);
    statusBar()->addWidget(ProgressPanel);
}
