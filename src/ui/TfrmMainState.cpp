// The main window's state kept in Options.ini: read when it is made,
// written when it closes, and the size of a first start.

#include "ui/TComboBoxEx.h"
#include "ui/TFillingColumn.h"
#include "ui/THeaderColumnWidths.h"
#include "ui/TProgressPanel.h"
#include "ui/TReleaseListModel.h"
#include "ui/TUserPrompts.h"
#include "ui/TfrmDownloadBrowser.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmMainParts.h"
#include "util/AppConstants.h"
#include "util/ColumnSizes.h"
#include "util/IniFile.h"
#include "util/Utils.h"

#include <QAction>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>

using namespace frmmain;

namespace {

constexpr const char* kMainSection = "MainWindow";
constexpr const char* kViewSection = "View";
constexpr const char* kBrowseSection = "BrowseWindow";
constexpr const char* kListSection = "MainWindowListView";

// The design's widths are for a font whose average character is 5 pixels
// wide; they grow with the desktop's font.
constexpr int kDesignedCharWidth = 5;

} // namespace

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
    // Off in a new Options.ini: the list shows one row per file.
    SetGroupedView(ini.ReadBool(kViewSection, "GroupReleases", false));
    if (ini.ReadBool(kViewSection, "ShowIncomplete", false)) {
        mnuView_ShowIncomplete->trigger();
    }
    if (ini.ReadBool(kBrowseSection, "LastVisibleState", false)) {
        tbBrowseDownloads->setChecked(true);
        tbBrowseDownloadsClick();
    }
    THeaderColumnWidths widths(ListView->header());
    LoadColumnSizes(widths, kListSection, ini);
    FitColumnHeaders();
    subjectFill_->SetActive(ini.ReadBool(kListSection, "SubjectFills", true));
    FillServersCombo();
    // The window opens on the list, not on the quick filter above it.
    ListView->setFocus();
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

// A first start takes about two thirds of the desktop's room, enough for
// every column; the Subject column then takes what the others leave.
QSize TfrmMain::FirstStartSize() const {
    QSize size = kDesignedPlace.size();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        size = size.expandedTo(screen->availableGeometry().size() * 2 / 3);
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
    keep(ini.WriteBool(kViewSection, "GroupReleases", GroupedView()));
    keep(ini.WriteBool(kViewSection, "ShowIncomplete", mnuView_ShowIncomplete->isChecked()));
    keep(ini.WriteBool(kBrowseSection, "LastVisibleState", tbBrowseDownloads->isChecked()));
    keep(ini.WriteString(kMainSection, "LastSelectedServer", Std(ServersCombo->Value())));
    keep(ini.WriteString(kMainSection, "LastSelectedGroup", Std(GroupsCombo->Value())));
    // Written back so the setting is there for the user to find and edit.
    keep(ini.WriteString(kMainSection, "HomePage", Std(homePage_)));
    THeaderColumnWidths widths(ListView->header());
    keep(SaveColumnSizes(widths, kListSection, ini));
    keep(ini.WriteBool(kListSection, "SubjectFills", subjectFill_->Active()));
    keep(ini.EndUpdate());
    if (!written) {
        prompts_.ShowError(this, Qt8(ini.LastError()));
    }
    if (browser_) {
        browser_->close();
    }
}
