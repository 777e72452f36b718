/*
 * Shows the entries of the download folder, or of a folder beneath it, in a sortable list that
 * follows changes on disk, and lets the user open, rename and delete them. The folder shown is
 * kept as subfolder_, a path relative to the download folder that is empty at its top and
 * otherwise ends in "/". Navigation goes through ShowSubfolder to RefreshFileList, which brings
 * the labels, the folder watch and the model's rows into line with it. Row actions join
 * BrowsedFolder with the row's name and work on the disk first. The constructor reads place,
 * sorting and column widths from the options file, and the destructor writes them back.
 */
#include "ui/TfrmDownloadBrowser.h"

#include "download/DownloadFolder.h"
#include "ui/AppImages.h"
#include "ui/FormFont.h"
#include "ui/ReportList.h"
#include "ui/TDownloadListModel.h"
#include "ui/THeaderColumnWidths.h"
#include "ui/TUserPrompts.h"
#include "ui/TfrmFileViewer.h"
#include "util/IniFile.h"
#include "util/Utils.h"

#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTextDocumentFragment>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Applied before the options are read, so it is also the fallback for a place or size the options
// file does not hold.
constexpr QRect kDesignedPlace(197, 110, 409, 316);
constexpr int kDesignedColumnWidths[TDownloadListModel::colCount] = {163, 90, 50, 90};
const QColor kNavy(0, 0, 128);

// Decodes with Qt's file name encoding. Error texts go through it too, since they carry file names
// as raw bytes.
QString LocalPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// The reverse of LocalPath, for names the user typed and paths that arrive as QString. Comparisons
// with BrowsedFolder are made on these bytes.
std::string LocalBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The browsed folder one level up: "a/b/" -> "a/", "a/" -> "".
std::string FolderAbove(const std::string& subfolder) {
    // Without this return, size() - 2 below would wrap around for an empty string.
    if (subfolder.empty()) {
        return {};
    }
    // The search starts just before the closing slash, so that one is not found. For "a/b/" it
    // starts at index 2 and finds the slash at 1, giving "a/"; for "a/" it starts at 0, finds none
    // and gives "".
    const size_t slash = subfolder.rfind('/', subfolder.size() - 2);
    return slash == std::string::npos || subfolder.size() < 2 ? std::string()
                                                              : subfolder.substr(0, slash + 1);
}

} // namespace

// The order matters: FormCreate needs the list and model made by CreateControls, and takes the
// geometry set here as its defaults.
TfrmDownloadBrowser::TfrmDownloadBrowser(const cAppPaths& paths, TUserPrompts& prompts)
    : QWidget(nullptr, Qt::Window), paths_(paths), prompts_(prompts) {
    setObjectName(QStringLiteral("frmDownloadBrowser"));
    setWindowTitle(QStringLiteral("Downloads"));
    setWindowIcon(ApplicationIcon());
    // This window does not count when Qt decides whether the last window has closed and the
    // program may quit.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(FormFont());
    CreateControls();
    setGeometry(kDesignedPlace);

    // Each change in the folder starts the timer again, so a burst of changes leads to one
    // refresh, once the folder has been quiet for kFolderSettleMs.
    settle_.setSingleShot(true);
    settle_.setInterval(kFolderSettleMs);
    connect(&settle_, &QTimer::timeout, this, [this] { RefreshFileList(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { settle_.start(); });
    FormCreate();
}

// The state is saved here because the list and its header, which are read for it, are child
// widgets that the QWidget destructor deletes afterwards.
TfrmDownloadBrowser::~TfrmDownloadBrowser() {
    FormDestroy();
}

void TfrmDownloadBrowser::CreateControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel1"));
    top->setFixedHeight(28);
    Label1 = new QLabel(QStringLiteral("Browsing folder"), top);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(8, 8);
    lblBrowsedFolder = new QLabel(top);
    lblBrowsedFolder->setObjectName(QStringLiteral("lblBrowsedFolder"));
    // A folder name that happens to look like markup is shown as it is spelled.
    lblBrowsedFolder->setTextFormat(Qt::PlainText);
    lblBrowsedFolder->setFont(BoldFont());
    QPalette navy = lblBrowsedFolder->palette();
    navy.setColor(QPalette::WindowText, kNavy);
    lblBrowsedFolder->setPalette(navy);
    lblBrowsedFolder->setCursor(Qt::PointingHandCursor);
    lblBrowsedFolder->setToolTip(QStringLiteral("Open the folder"));
    // QLabel has no clicked signal, so eventFilter turns a left button release on the label into
    // lblBrowsedFolderClick.
    lblBrowsedFolder->installEventFilter(this);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(8, 6, 8, 0);
    topRow->setSpacing(8);
    topRow->addWidget(Label1);
    topRow->addWidget(lblBrowsedFolder, 1);
    layout->addWidget(top);
    // Shown inside a folder of the download folder: the way back up.
    lblBreadcrumb = new QLabel(this);
    lblBreadcrumb->setObjectName(QStringLiteral("lblBreadcrumb"));
    lblBreadcrumb->setTextFormat(Qt::RichText);
    lblBreadcrumb->setContentsMargins(8, 2, 8, 2);
    lblBreadcrumb->setVisible(false);
    connect(lblBreadcrumb, &QLabel::linkActivated, this, [this](const QString& link) {
        // A link names how many folder levels below the download folder it leads to.
        const int levels = link.toInt();
        // Ends up just behind the slash that closes the wanted level. In "a/b/c/", link 1 stops at
        // 2 and leads to "a/"; link 0 skips the loop and leads to "", the download folder itself.
        size_t at = 0;
        for (int level = 0; level < levels; ++level) {
            const size_t slash = subfolder_.find('/', at);
            // With fewer levels than the link names, the path up to the last slash found is used.
            if (slash == std::string::npos) {
                break;
            }
            at = slash + 1;
        }
        ShowSubfolder(subfolder_.substr(0, at));
    });
    layout->addWidget(lblBreadcrumb);

    model_ = new TDownloadListModel(this);
    model_->SetImages(FileTypeImages());
    // An edit of a name in the list comes to RenameRow, whose result tells the model whether the
    // file on disk took the new name.
    model_->RenameHandler = [this](int row, const QString& name) { return RenameRow(row, name); };
    ListView = NewReportList(this, model_, kDesignedColumnWidths, TDownloadListModel::colCount);
    // A double click is left out of the edit triggers because it opens the entry.
    ListView->setEditTriggers(QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::SelectedClicked);
    ListView->setIconSize(QSize(16, 16));
    QHeaderView* header = ListView->header();
    // The filter sees keys before the list does, so Enter, Backspace and Delete can get their own
    // meaning here.
    ListView->installEventFilter(this);
    auto* listBox = new QVBoxLayout;
    listBox->setContentsMargins(2, 2, 2, 2);
    listBox->addWidget(ListView);
    layout->addLayout(listBox, 1);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusPanel = new QLabel(StatusBar);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel0"));
    StatusBar->addWidget(StatusPanel, 1);
    layout->addWidget(StatusBar);

    connect(header, &QHeaderView::sectionClicked, this,
            [this](int column) { ListViewColumnClick(column); });
    connect(ListView, &QTreeView::doubleClicked, this, [this] { ListViewDblClick(); });
    // Rows come and go with the folder, not only through the count's callers.
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { UpdateFileCount(); });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { UpdateFileCount(); });
}

// ---- State kept in Options.ini ---------------------------------------------

void TfrmDownloadBrowser::FormCreate() {
    // Every read passes the present value or a fixed one as its default, so a first start without
    // saved options keeps the designed place.
    TIniFile ini(paths_.OptionsINIFile);
    const QRect place = geometry();
    const int left = ini.ReadInteger(kSection, "Left", pos().x());
    const int top = ini.ReadInteger(kSection, "Top", pos().y());
    const int height = ini.ReadInteger(kSection, "Height", place.height());
    const int width = ini.ReadInteger(kSection, "Width", place.width());
    // move and pos both include the window frame, while resize, width and height leave it out.
    // Saving and restoring use the same pairs, so the window does not creep from one session to
    // the next.
    move(left, top);
    // A saved size of zero or less becomes 1.
    resize(std::max(width, 1), std::max(height, 1));
    RefreshFileList();
    // The number comes from a file the user can edit and is cast to the model's Column below, so
    // it is checked against the columns first.
    const int column = CheckInRange(ini.ReadInteger(kSection, "SortedColumn", 0), 0,
                                    TDownloadListModel::colCount - 1, 0);
    const bool ascending = ini.ReadBool(kSection, "SortAscending", true);
    model_->SetSortOrder(static_cast<TDownloadListModel::Column>(column), ascending);
    // The header's arrow is set by hand: the sorting is done by the model, and the two must be
    // given the same column and direction.
    ListView->header()->setSortIndicator(column,
                                         ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    THeaderColumnWidths widths(ListView->header());
    LoadColumnSizes(widths, kListSection, ini);
}

void TfrmDownloadBrowser::FormDestroy() {
    TIniFile ini(paths_.OptionsINIFile);
    ini.BeginUpdate();
    bool written = true;
    // The write is done before keep is called with its result, so one failure does not stop the
    // later writes; it only makes sure the error is shown at the end.
    const auto keep = [&written](bool ok) { written = ok && written; };
    keep(ini.WriteInteger(kSection, "Left", pos().x()));
    keep(ini.WriteInteger(kSection, "Top", pos().y()));
    keep(ini.WriteInteger(kSection, "Height", height()));
    keep(ini.WriteInteger(kSection, "Width", width()));
    keep(ini.WriteInteger(kSection, "SortedColumn", model_->SortColumn()));
    keep(ini.WriteBool(kSection, "SortAscending", model_->SortAscending()));
    THeaderColumnWidths widths(ListView->header());
    keep(SaveColumnSizes(widths, kListSection, ini));
    keep(ini.EndUpdate());
    if (!written) {
        // No parent is given, since this runs while the window is being destroyed.
        prompts_.ShowError(nullptr, QString::fromStdString(ini.LastError()));
    }
}

void TfrmDownloadBrowser::closeEvent(QCloseEvent* event) {
    // Only hidden: the main window keeps the browser until it goes itself.
    event->accept();
    // Nothing is saved at this point; the place and the columns are written only when the window
    // is destroyed.
    emit Closed();
}

void TfrmDownloadBrowser::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The keys for opening, going up and deleting are taken from the list, so it has the focus as
    // soon as the window appears.
    ListView->setFocus();
}

// ---- The list ----------------------------------------------------------------

std::string TfrmDownloadBrowser::BrowsedFolder() const {
    // The result ends in a separator, so callers append an entry's name directly, and
    // AddFileToList can compare it with the folder part of a path.
    return AddBackSlash(paths_.DecodeFolder) + subfolder_;
}

QString TfrmDownloadBrowser::FolderPath() const {
    // The form without the closing separator is used for display, for the existence test and for
    // the watcher, whose stored paths are compared with it as text.
    return LocalPath(StripBackSlash(BrowsedFolder()));
}

void TfrmDownloadBrowser::WatchFolder() {
    // A folder that was missing, or was removed and made again, is watched
    // from the next refresh on; one left is no longer watched.
    const QString folder = FolderPath();
    // directories() returns a list of its own, so removing paths inside the loop does not disturb
    // it.
    for (const QString& watched : watcher_.directories()) {
        if (watched != folder) {
            watcher_.removePath(watched);
        }
    }
    // Qt stops watching a directory that was removed, so one made again under the same name is
    // missing from the list and is added here. A path that does not exist cannot be watched.
    if (!watcher_.directories().contains(folder) && QFile::exists(folder)) {
        watcher_.addPath(folder);
    }
}

void TfrmDownloadBrowser::RefreshFileList() {
    // A browsed folder removed meanwhile: the nearest one above still there.
    while (!subfolder_.empty() && !QFile::exists(FolderPath())) {
        // Each step drops one level, "a/b/" to "a/" to "", and the loop ends at the download
        // folder even when that is missing itself.
        subfolder_ = FolderAbove(subfolder_);
    }
    lblBrowsedFolder->setText(FolderPath());
    UpdateBreadcrumb();
    // Watching starts before the folder is listed, so a change made during the listing still
    // brings another refresh.
    WatchFolder();
    // Painting is held back while rows come and go, so the list is redrawn once.
    ListView->setUpdatesEnabled(false);
    model_->SyncFiles(ListDownloadFolderEntries(BrowsedFolder()));
    ListView->setUpdatesEnabled(true);
    UpdateFileCount();
}

// Expects "" or a path ending in "/". Asking for the folder already shown changes nothing, so the
// current row stays. If the folder has vanished meanwhile, the refresh ends in the nearest one
// above it.
void TfrmDownloadBrowser::ShowSubfolder(std::string subfolder) {
    if (subfolder == subfolder_) {
        return;
    }
    subfolder_ = std::move(subfolder);
    RefreshFileList();
    if (model_->rowCount() > 0) {
        ListView->setCurrentIndex(model_->index(0, 0));
    }
}

void TfrmDownloadBrowser::OpenFolder(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        return; // only an entry of the browsed folder, never a way out of it
    }
    // The closing slash keeps subfolder_ in the form that FolderAbove, GoUp and the breadcrumb
    // links count on.
    ShowSubfolder(subfolder_ + name + "/");
}

void TfrmDownloadBrowser::GoUp() {
    if (subfolder_.empty()) {
        return;
    }
    // Both names are taken before ShowSubfolder replaces subfolder_. For "a/b/", up is "a/" and
    // left is the one character from index 2 on, "b", without its slash, as the model names it.
    const std::string up = FolderAbove(subfolder_);
    const std::string left = subfolder_.substr(up.size(), subfolder_.size() - up.size() - 1);
    ShowSubfolder(up);
    // The folder just left is where the user is.
    if (const int row = model_->Find(left); row >= 0) {
        ListView->setCurrentIndex(model_->index(row, 0));
    }
}

// Builds the line of folders from the download folder down to the one shown. For "a/b/" below "dl"
// that is dl as link 0, a as link 1 and b in bold; the numbers are the level counts that the
// linkActivated handler reads.
void TfrmDownloadBrowser::UpdateBreadcrumb() {
    lblBreadcrumb->setVisible(!subfolder_.empty());
    if (subfolder_.empty()) {
        lblBreadcrumb->clear();
        return;
    }
    // The closing separator goes first, because the last section of a path ending in "/" would be
    // empty.
    const QString root =
        LocalPath(StripBackSlash(paths_.DecodeFolder)).section(QLatin1Char('/'), -1);
    QStringList levels{root};
    for (const QString& name : LocalPath(subfolder_).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        levels << name;
    }
    QStringList parts;
    for (int level = 0; level < levels.size(); ++level) {
        // The label takes rich text, so "<" or "&" in a folder name must be escaped. The name is
        // also filled in by the last arg call, so a "%1" within it stays as it is.
        const QString name = levels[level].toHtmlEscaped();
        // Every level but the one shown is a link to it.
        parts << (level + 1 < levels.size()
                      ? QStringLiteral("<a href=\"%1\">%2</a>").arg(level).arg(name)
                      : QStringLiteral("<b>%1</b>").arg(name));
    }
    lblBreadcrumb->setText(parts.join(QStringLiteral(" \u203a ")));
}

// Gives the line without its markup. The label counts as not visible while the window is hidden,
// so subfolder_ is asked as well.
QString TfrmDownloadBrowser::BreadcrumbText() const {
    return lblBreadcrumb->isVisible() || !subfolder_.empty()
               ? QTextDocumentFragment::fromHtml(lblBreadcrumb->text()).toPlainText()
               : QString();
}

// Updates the list for one file without reading the whole folder again. A file directly in the
// browsed folder gets its own row, one further down refreshes the row of the folder it lies under,
// and one elsewhere adds nothing.
void TfrmDownloadBrowser::AddFileToList(const QString& path) {
    const std::string bytes = LocalBytes(path);
    const std::string browsed = BrowsedFolder();
    const size_t slash = bytes.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : bytes.substr(0, slash + 1);
    // Compared as text, so the path must spell the folder just as BrowsedFolder does. Because both
    // end in "/", "/dl2/" is not taken for something inside "/dl/".
    if (folder == browsed) {
        if (std::optional<cDownloadedFile> file = LookUpDownloadedFile(bytes)) {
            model_->AddFile(*file);
        }
    } else if (folder.size() > browsed.size() && folder.starts_with(browsed)) {
        // Into a folder listed here (a job's folder): its entry grows.
        const std::string name =
            folder.substr(browsed.size(), folder.find('/', browsed.size()) - browsed.size());
        // Only the first level below counts: with "/dl/" browsed, a file in "/dl/job/sub/" gives
        // the name "job", cut from index 4 up to the next slash.
        if (std::optional<cDownloadedFile> entry = LookUpDownloadedFolder(browsed + name)) {
            model_->AddFile(*entry);
        }
    }
    UpdateFileCount();
}

QString TfrmDownloadBrowser::FileCountText() const {
    return StatusPanel->text();
}

QString TfrmDownloadBrowser::BrowsedFolderText() const {
    return lblBrowsedFolder->text();
}

void TfrmDownloadBrowser::UpdateFileCount() {
    // Counts every row of the model, folders included.
    StatusPanel->setText(QStringLiteral(" %1 file(s) present").arg(model_->rowCount()));
}

void TfrmDownloadBrowser::ListViewColumnClick(int column) {
    // The column is cast to the model's Column below, so a number outside its range must not get
    // through.
    if (column < 0 || column >= TDownloadListModel::colCount) {
        return;
    }
    // The direction flips on every click, on a new column too.
    const bool ascending = !model_->SortAscending();
    ListView->setUpdatesEnabled(false);
    model_->SetSortOrder(static_cast<TDownloadListModel::Column>(column), ascending);
    ListView->setUpdatesEnabled(true);
    ListView->header()->setSortIndicator(column,
                                         ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

std::vector<int> TfrmDownloadBrowser::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : ListView->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    // The selection model promises no order, so the rows are sorted from top to bottom;
    // ListViewDblClick relies on this to open the topmost one.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Serves the double click and the Enter key alike.
void TfrmDownloadBrowser::ListViewDblClick() {
    QModelIndex current = ListView->currentIndex();
    // The current row need not be selected, for instance after Ctrl+click has taken it out of the
    // selection. Then the topmost selected row is opened instead, and nothing when none is
    // selected.
    if (!current.isValid() || !ListView->selectionModel()->isRowSelected(current.row())) {
        const std::vector<int> selected = SelectedRows();
        if (selected.empty()) {
            return;
        }
        current = model_->index(selected.front(), 0);
    }
    // This refers to a row inside the model, which opening a folder refills. OpenFolder builds the
    // new path from the name before that happens, and the row is not used afterwards.
    const TDownloadListModel::cRow& row = model_->Row(current.row());
    if (row.File.IsFolder) {
        OpenFolder(row.File.Name);
        return;
    }
    const QString path = LocalPath(BrowsedFolder() + row.File.Name);
    if (row.Type.Kind == dfkImage) {
        // The viewer steps through the folder's pictures in the list's order.
        QStringList pictures;
        int index = 0;
        for (int other = 0; other < model_->rowCount(); ++other) {
            const TDownloadListModel::cRow& candidate = model_->Row(other);
            if (candidate.Type.Kind == dfkImage) {
                if (other == current.row()) {
                    // The position counts pictures, not rows: with a text, a picture, a text and
                    // the current picture in the list, the index is 1.
                    index = static_cast<int>(pictures.size());
                }
                pictures << LocalPath(BrowsedFolder() + candidate.File.Name);
            }
        }
        OpenImageViewer(pictures, index, prompts_);
    } else if (row.Type.Kind == dfkText) {
        OpenFileViewer(path, row.Type.Kind, prompts_);
    } else {
        // A file without a program for it simply does not open.
        prompts_.OpenUrl(QUrl::fromLocalFile(path));
    }
}

void TfrmDownloadBrowser::DeleteSelected(TDeletion how) {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        return;
    }
    const bool forGood = how == TDeletion::ForGood;
    QString question;
    if (rows.size() == 1) {
        question = forGood ? QStringLiteral("Are you certain you wish to delete '%1' for good? It "
                                            "does not go to the trash and cannot be restored.")
                           : QStringLiteral("Are you certain you wish to delete '%1'?");
        question = question.arg(model_->Caption(rows.front()));
    } else {
        question = forGood ? QStringLiteral("Are you certain you wish to delete these %1 files for "
                                            "good? They do not go to the trash and cannot be "
                                            "restored.")
                           : QStringLiteral("Are you certain you wish to delete these %1 files?");
        question = question.arg(rows.size());
    }
    // Anything but a yes leaves the disk and the list untouched.
    if (!prompts_.AskWarningYesNo(this, QStringLiteral("Delete Confirmation"), question)) {
        return;
    }
    std::vector<std::pair<std::string, bool>> names; // and whether it is a folder
    for (int row : rows) {
        // The loop below works with names because row numbers shift when a row is removed: after
        // row 2 has gone, the former row 5 is row 4.
        names.emplace_back(model_->Row(row).File.Name, model_->Row(row).File.IsFolder);
    }
    QStringList failures;
    const std::string folder = BrowsedFolder();
    for (const auto& [name, isFolder] : names) {
        std::string error;
        // When moving to the trash, an entry that no longer exists is no failure: error stays
        // empty and just its row is removed.
        if (forGood) {
            error = isFolder ? DeleteDownloadedFolder(folder, name)
                             : DeleteDownloadedFile(folder, name);
        } else if (QFile::exists(LocalPath(folder + name)) && !SendToRecycleBin(folder + name)) {
            error = "Unable to move " + name + " to the trash";
        }
        if (!error.empty()) {
            failures << LocalPath(error);
            continue; // the file is still there, and so is its row
        }
        // The row is looked up afresh for each entry, and one no longer listed is skipped.
        if (const int row = model_->Find(name); row >= 0) {
            model_->RemoveRow(row);
        }
    }
    UpdateFileCount();
    // Failures are gathered and shown in one message after the loop, so one entry that cannot be
    // deleted does not hold up the others.
    if (!failures.isEmpty()) {
        prompts_.ShowError(this, failures.join(QLatin1Char('\n')));
    }
}

// The old name is read from the model's row, so this must run before the model puts the new name
// there. On failure the reason is shown and false returned.
bool TfrmDownloadBrowser::RenameRow(int row, const QString& newName) {
    const std::string error =
        RenameDownloadedFile(BrowsedFolder(), model_->Row(row).File.Name, LocalBytes(newName));
    if (!error.empty()) {
        prompts_.ShowError(this, LocalPath(error));
        return false;
    }
    return true;
}

// Without a file manager the desktop has nothing to open a folder with;
// the user learns so instead of seeing nothing happen.
void TfrmDownloadBrowser::lblBrowsedFolderClick() {
    if (!prompts_.OpenUrl(QUrl::fromLocalFile(FolderPath()))) {
        prompts_.ShowMessage(
            this, QStringLiteral("No program is set to open folders, so %1 cannot be shown.")
                      .arg(FolderPath()));
    }
}

// ---- Keys and clicks ---------------------------------------------------------

void TfrmDownloadBrowser::keyPressEvent(QKeyEvent* event) {
    // Catches F5 when the focus is not on the list; with the list focused, eventFilter has already
    // handled the key.
    if (event->key() == Qt::Key_F5) {
        RefreshFileList();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TfrmDownloadBrowser::eventFilter(QObject* watched, QEvent* event) {
    // While a name is edited in place the editor has the keys; what it
    // leaves (F5) comes here too.
    if (watched == ListView && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The Enter that ends an edit reaches the list as well, while the
        // editor is still open: it renames, and must not also open the file
        // under its old name.
        if (ListView->indexWidget(ListView->currentIndex()) != nullptr &&
            key->key() != Qt::Key_F5) {
            // The base class filters nothing out, so the key goes on to the list.
            return QWidget::eventFilter(watched, event);
        }
        switch (key->key()) {
        case Qt::Key_F5:
            RefreshFileList();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            ListViewDblClick();
            return true;
        // At the top of the download folder GoUp does nothing, but the key is still used up here.
        case Qt::Key_Backspace:
            GoUp();
            return true;
        case Qt::Key_Up:
            // Only Alt+Up leaves the folder; a plain Up goes on to the list and moves the current
            // row.
            if (key->modifiers().testFlag(Qt::AltModifier)) {
                GoUp();
                return true;
            }
            break;
        case Qt::Key_Delete:
            // Shift decides between deleting for good and the trash; DeleteSelected asks first in
            // both cases.
            DeleteSelected(key->modifiers().testFlag(Qt::ShiftModifier) ? TDeletion::ForGood
                                                                        : TDeletion::ToTrash);
            return true;
        default:
            break;
        }
    }
    if (watched == lblBrowsedFolder && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        lblBrowsedFolderClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
