#pragma once

#include "assembly/IFetchSurroundings.h"
#include "download/cQueuedBinary.h"
#include "ui/TAvailabilityRunner.h"
#include "ui/TUiThreadGate.h"
#include "ui/cSelectedRelease.h"
#include "util/AppPaths.h"

#include <QMainWindow>
#include <QModelIndex>
#include <QPointer>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>

class QAction;
class QLabel;
class QLineEdit;
class QToolBar;
class QToolButton;
class QTreeView;
class TBinaryListModel;
class TReleaseListModel;
class TComboBoxEx;
class TDownloadQueues;
class TEmptyListHint;
class TFillingColumn;
struct cQueueSummary;
class TNewsFetcher;
class TNzbFileActions;
class TProgressPanel;
class TStatusTextPanel;
class TServerStore;
class TfrmSearch;
class TUserPrompts;
class TfrmServers;
class TfrmDownloadBrowser;

// The main window: pick a server and one of its subscribed groups, fetch
// the group's headers, sort and select the binaries found and hand them to
// the download queues. It keeps its place, size, view, sort order, column
// widths and last choices in Options.ini.
//
// It is also the header fetch's surroundings: the fetch thread calls the
// IFetchSurroundings methods, and each one is handed to the user-interface
// thread in order. Only an error status waits, until its message box has
// been closed; once the window closes nothing waits any more, so closing
// during a fetch can wait for the thread without a deadlock.
class TfrmMain : public QMainWindow, public IFetchSurroundings {
    Q_OBJECT

  public:
    // Everything passed in must outlive the window.
    TfrmMain(const cAppPaths& paths, TServerStore& store, TDownloadQueues& queues,
             TUserPrompts& prompts, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The texts of the chosen server and group, empty when none is chosen.
    QString SelectedServer() const;
    QString SelectedGroup() const;
    QString HomePage() const { return homePage_; }
    // A fetch, or the reading of a group's cached rows, is running.
    bool Fetching() const { return fetcher_ != nullptr; }
    // The title the empty list shows ("No news server yet"), empty when the
    // list shows none.
    QString EmptyHintTitle() const;
    TBinaryListModel& ListModel() const { return *model_; }
    // The grouped list's model; it shows while View > "Group files into
    // releases" is ticked.
    TReleaseListModel& ReleaseModel() const { return *releaseModel_; }
    bool GroupedView() const;
    QString StatusText() const;
    // What the status bar says of the selection ("3 selected, 1.2 MB"),
    // empty when nothing is selected.
    QString SelectionText() const;
    const cFetchProgress& Progress() const;
    // The downloads browser once "Browse Downloads" has made it, else null.
    TfrmDownloadBrowser* DownloadBrowser() const { return browser_.get(); }
    // The selected rows, top to bottom, as "Decode selected" queues them.
    std::vector<cQueuedBinary> SelectedBinaries() const;
    // The same rows as the list holds them ("Save as NZB...").
    std::vector<cBinaryRow> SelectedRows() const;
    // In the grouped list: the selected releases, top to bottom, each with
    // its files (a release's row selects all of them).
    std::vector<cSelectedRelease> SelectedReleases() const;
    // Opens the search window, or brings the open one forward; there is
    // never more than one. Returns it.
    TfrmSearch* OpenSearchWindow();
    // The open search window, null when there is none.
    TfrmSearch* SearchWindow() const;

    void FillServersCombo();
    void FillGroupsCombo();
    void ServersComboClick();
    void GroupsComboClick();
    void tbFetchHeadersClick();
    // File > Clear header cache: forgets the chosen group's cached headers
    // (after a confirmation) and empties the list.
    void mnuFile_ClearCacheClick();
    void tbStopClick();
    void tbSearchClick();
    void tbDecodeClick();
    void tbBrowseDownloadsClick();
    void tbAboutClick();
    void mnuFile_ExitClick();
    void mnuFile_SaveNzbClick();
    void mnuFile_OpenNzbClick();
    // "Check availability": asks the chosen server, then the fill servers,
    // for the selected rows' articles; the Available column shows the
    // result (hidden until the first check). A release selected whole in
    // the grouped list gets its share and what its par2 recovery can do.
    void mnuFile_CheckAvailabilityClick();
    // The check's answer, on the user-interface thread.
    void AvailabilityChecked(const TAvailabilityRunner::cShares& shares,
                             const std::vector<TAvailabilityRunner::cReleaseResult>& releases,
                             const std::string& error, const std::vector<std::string>& notices);
    bool CheckingAvailability() const;
    // Queues the files an NZB file lists on the chosen server (also what a
    // dropped NZB file does).
    void OpenNzbFile(const QString& path);
    void mnuView_ToolbarClick();
    void mnuView_LargeIconsClick();
    void mnuView_StatusBarClick();
    // Switches between the flat list and the grouped one.
    void SetGroupedView(bool grouped);
    void mnuHelp_VisitHomepageClick();
    void ListViewChange();
    void ListViewColumnClick(int column);
    // Negative when the row1 comes first by the current sort column and
    // direction.
    int ListViewCompare(int row1, int row2) const;

    // Brings the pickers up to date with servers and subscriptions changed
    // outside this window (the companion, another copy of the program),
    // keeping the current choices where they still exist; a list whose
    // server and group stay keeps its rows. True when a choice changed.
    bool UpdatePickersFromStore();

    // Runs the servers window modally; tests answer in place of the user.
    using ServersWindowRunner = std::function<void(TfrmServers&)>;
    void SetServersWindowRunner(ServersWindowRunner runner) {
        runServersWindow_ = std::move(runner);
    }

    // IFetchSurroundings, callable from any thread.
    void ShowStatus(const std::string& text, bool isError) override;
    void ShowProgress(const cFetchProgress& progress) override;
    void ShowCacheProblem(const std::string& text) override;
    void BeginListUpdate() override;
    void EndListUpdate() override;
    void FocusList() override;
    void EnableMainControls(bool enabled) override;
    void AppendRows(std::vector<cBinaryRow>&& rows) override;

  public slots:
    // Opens the servers and newsgroups window (the toolbar button and the
    // menu item), then reloads the pickers from its change flags.
    void btnServersConfigClick();

  signals:
    // The first status panel shows a new text (a fetch step, " Cancelling...").
    void StatusTextChanged(const QString& text);
    // The window has closed: its state is written, the fetch and the
    // downloads have stopped. The program ends here.
    void Closed();
    // Tools > Options wrote new settings to Options.ini.
    void OptionsSaved();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void CreateActions();
    void CreateToolBar();
    void CreateMenus();
    void CreateClientArea();
    void CreateStatusBar();
    QToolButton* AddToolButton(const char* name, const QString& hint, int image);
    void ApplyToolBarImages();
    void FormCreate();
    void FormClose();
    void StopBackgroundWork();
    void SetStatusText(const QString& text);
    // A text of the fetch or of the cache reading: gone when the group changes.
    void SetFetchStatusText(const QString& text);
    void ApplyMainControls(bool enabled);
    void SetFetchEnabled(bool enabled);
    void SetDecodeEnabled(bool enabled);
    void StartFetcher(bool cachedOnly);
    void ShowCachedRows();
    void FetchEnded(const TNewsFetcher* fetcher);
    int StartingColumnWidth(int column) const;
    void FitColumnHeaders();
    QSize FirstStartSize() const;
    void UpdateEmptyHint();
    void UpdateSelectionText();
    void QuickFilterChanged(const QString& text);
    // Bold for the rows the group's latest fetch brought; a fetch that has
    // just ended (fetched) moves the group's marks on first.
    void ShowNewRows(bool fetched);
    // The marks of the rows whose files are in the download folder.
    void RefreshDownloadedFiles();
    void EmptyHintClick();
    void ShowQueueSummary(const cQueueSummary& summary);
    void RememberChoices();
    // "Decode selected" in the grouped list: where selected releases are
    // handed to the download queue.
    void QueueSelectedReleases(const std::vector<cSelectedRelease>& releases);
    // The grouped selection with pointers into the list's rows.
    struct cPickedRelease {
        QModelIndex Release;
        bool Whole = true;
        std::vector<const cBinaryRow*> Files;
    };
    std::vector<cPickedRelease> PickedReleases() const;
    void ConnectListSelection();
    void KeepOpenedReleases();
    void RememberOpenedReleases();
    void ReopenReleases();

    const cAppPaths paths_;
    TServerStore& store_;
    TDownloadQueues& queues_;
    TUserPrompts& prompts_;
    ServersWindowRunner runServersWindow_;

    std::unique_ptr<TNewsFetcher> fetcher_; // Fetcher
    std::string fetcherServer_;             // the server fetcher_ reads from
    // Made on first use and kept until the window goes; writes its state then.
    std::unique_ptr<TfrmDownloadBrowser> browser_;
    QString lastSelectedServer_;
    QString lastSelectedGroup_;
    QString homePage_;
    // The group whose fetch ended last; its empty list means nothing was found.
    QString fetchedGroup_;
    bool fetchFailed_ = false;  // the running or last fetch showed an error
    bool fetchStopped_ = false; // the running or last fetch was stopped
    // The status panel shows a text of the fetch (or of the cache reading),
    // which a change of group makes stale.
    bool statusFromFetch_ = false;
    bool loadingCache_ = false;   // fetcher_ only shows the group's cached rows
    bool fetchAfterLoad_ = false; // a fetch was asked for while they were read
    // Header cache problems already shown: each is shown once a run.
    std::set<std::string> shownCacheProblems_;

    // Every call of the fetch thread reaches the window through here; closed
    // when the window closes.
    TUiThreadGate gate_;
    bool closed_ = false;

    std::unique_ptr<TNzbFileActions> nzb_;
    TAvailabilityRunner* availability_ = nullptr; // a child: stops its check when the window goes
    TBinaryListModel* model_ = nullptr;
    TReleaseListModel* releaseModel_ = nullptr;
    // The releases open while the grouped list is regrouped: name, poster.
    std::set<std::pair<std::string, std::string>> openedReleases_;
    QPointer<TfrmSearch> searchWindow_; // cleared when the window is gone

    QToolBar* ToolBar = nullptr;
    QToolButton* tbFetchHeaders = nullptr;
    QToolButton* tbStop = nullptr;
    QToolButton* tbSearch = nullptr;
    QToolButton* tbDecode = nullptr;
    QToolButton* tbBrowseDownloads = nullptr;
    QToolButton* btnServersConfig = nullptr;
    QToolButton* tbAbout = nullptr;

    QAction* mnuFile_FetchHeaders = nullptr;
    QAction* mnuFile_Stop = nullptr;
    QAction* mnuFile_Search = nullptr;
    QAction* mnuFile_Decode = nullptr;
    QAction* mnuFile_SaveNzb = nullptr;
    QAction* mnuFile_CheckAvailability = nullptr;
    QAction* mnuFile_OpenNzb = nullptr;
    QAction* mnuFile_ClearCache = nullptr;
    QAction* mnuFile_ConfigureServers = nullptr;
    QAction* mnuFile_Exit = nullptr;
    QAction* mnuView_QuickFilter = nullptr;
    QAction* mnuView_ShowIncomplete = nullptr;
    QAction* mnuView_Toolbar = nullptr;
    QAction* mnuView_LargeIcons = nullptr;
    QAction* mnuView_StatusBar = nullptr;
    QAction* mnuView_GroupReleases = nullptr;
    QAction* mnuHelp_VisitHomepage = nullptr;
    QAction* About1 = nullptr;

    TComboBoxEx* ServersCombo = nullptr;
    TComboBoxEx* GroupsCombo = nullptr;
    QLineEdit* edtQuickFilter = nullptr;
    QTreeView* ListView = nullptr;
    TFillingColumn* subjectFill_ = nullptr; // Subject takes the room the others leave
    TEmptyListHint* EmptyHint = nullptr;
    TStatusTextPanel* StatusPanel = nullptr;
    QLabel* SelectionPanel = nullptr;
    TProgressPanel* ProgressPanel = nullptr;
};
