#pragma once

#include "util/AppPaths.h"

#include <QFileSystemWatcher>
#include <QTimer>
#include <QWidget>
#include <string>
#include <vector>

class QLabel;
class QStatusBar;
class QTreeView;
class TDownloadListModel;
class TUserPrompts;

// The downloads browser: every file of the download folder with its size,
// type and date, sortable by each column. A folder in it (a job's folder)
// is one entry with the size of its files; Enter or a double click opens it
// in the browser, and the breadcrumb above the list (or Backspace) leads
// back up, never above the download folder. F2 and Delete work on a folder
// as on a file. Enter or a double click opens a
// file (pictures and text files in a viewer, anything else with the
// desktop's program for it), Delete moves the selected files to the trash
// after a question (Shift+Delete deletes them for good), F2 or a click on a selected name renames
// in place, F5 reads the folder again, and a click on the folder's name opens the folder.
//
// The list also follows the folder by itself: files added, removed or
// changed outside the program show within a moment. The program's own
// work files in the folder are never listed.
//
// A top-level window without an owner; closing it only hides it. It keeps
// its place, size, sort order and column widths in Options.ini, written
// when it is destroyed.
class TfrmDownloadBrowser : public QWidget {
    Q_OBJECT

  public:
    static constexpr const char* kSection = "BrowseWindow";
    static constexpr const char* kListSection = "BrowseWindowListView";
    // How long the folder must be quiet before a change is read: a
    // download writes a file in many steps.
    static constexpr int kFolderSettleMs = 150;

    // paths and prompts must outlive the window.
    TfrmDownloadBrowser(const cAppPaths& paths, TUserPrompts& prompts);
    ~TfrmDownloadBrowser() override;

    // Reads the folder again and sorts.
    void RefreshFileList();
    // A file at path (a decoded download) joins the list at its sorted
    // place, or updates its row when it is listed already.
    void AddFileToList(const QString& path);
    // " 12 file(s) present" in the status bar.
    void UpdateFileCount();

    void ListViewColumnClick(int column);
    // Opens the current row (Enter, double click); nothing when none is selected.
    void ListViewDblClick();
    // Asks, then moves the selected files to the trash (Delete) or deletes
    // them for good (Shift+Delete, with a question that says so); nothing
    // when none is selected.
    enum class TDeletion { ToTrash, ForGood };
    void DeleteSelected(TDeletion how = TDeletion::ToTrash);
    void lblBrowsedFolderClick();

    // Shows the folder name (an entry of the browsed folder) in the list.
    void OpenFolder(const std::string& name);
    // Back to the folder above; nothing in the download folder itself.
    void GoUp();
    // The browsed folder below the download folder ("holiday/", "a/b/"),
    // empty for the download folder itself.
    const std::string& Subfolder() const { return subfolder_; }
    QString BreadcrumbText() const;

    TDownloadListModel& ListModel() const { return *model_; }
    QString FileCountText() const;
    QString BrowsedFolderText() const;

  signals:
    // The window was closed (hidden): the main window releases its button.
    void Closed();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateControls();
    void FormCreate();
    void FormDestroy();
    void WatchFolder();
    bool RenameRow(int row, const QString& newName);
    std::vector<int> SelectedRows() const;
    QString FolderPath() const;        // the browsed folder without its trailing "/"
    std::string BrowsedFolder() const; // with it
    void ShowSubfolder(std::string subfolder);
    void UpdateBreadcrumb();

    const cAppPaths paths_;
    TUserPrompts& prompts_;
    TDownloadListModel* model_ = nullptr;
    std::string subfolder_; // see Subfolder()
    QFileSystemWatcher watcher_;
    QTimer settle_;

    QLabel* Label1 = nullptr;
    QLabel* lblBrowsedFolder = nullptr;
    QLabel* lblBreadcrumb = nullptr; // "Download › holiday", each level a link
    QTreeView* ListView = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusPanel = nullptr;
};
