/*
 * Builds the search window and runs a search over a snapshot of the main list without holding up
 * the event loop. btnSearchClick fixes the criteria, the rows and, while the grouped list is
 * active, the release names. A timer then calls SearchSlice, which moves next_ forward and gathers
 * hits in found_ until the rows run out or a flag ends the walk. EndSearch passes the hits to the
 * results model, and a double click there leads back to the main list. matcher_ also marks a
 * search as running. Check boxes, selectors and window placement come from Options.ini and return
 * there on close.
 */
#include "ui/TfrmSearch.h"

#include "assembly/TSearchMatcher.h"
#include "ui/AppImages.h"
#include "ui/FormFont.h"
#include "ui/ReportList.h"
#include "ui/TBinaryListModel.h"
#include "ui/TDatePicker.h"
#include "ui/TEdit97.h"
#include "ui/TReleaseListModel.h"
#include "ui/TUserPrompts.h"
#include "util/IniFile.h"
#include "util/Utils.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_map>

namespace {

// A person notices a stall of a tenth of a second; a slice stays well
// below that, and the clock is read only every few dozen rows.
constexpr qint64 kSliceNanoseconds = 4'000'000;
// A batch is finished before the clock is read, so a slice may overrun its limit by the rest of
// one batch. With 200 rows the batches end at 64, 128, 192 and 200.
constexpr size_t kRowsBetweenClockReads = 64;

// The subject column stretches over what the others leave, and the loop in CreateControls applies
// these widths from column 1 on, so it passes over the leading 0.
constexpr int kResultColumnWidths[TBinaryListModel::colCount] = {0, 37, 90, 80, 70};
const QColor kResultsBar(0, 128, 192);

// The picker shows a date only, so the comparison takes whole days: ">="
// from the start of the chosen day, "<=" to its last millisecond.
constexpr TDateTime kOneMillisecond = 1.0 / (24.0 * 60 * 60 * 1000);

QComboBox* NewSelector(QWidget* parent, const char* name, const QStringList& items) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->addItems(items);
    combo->setCurrentIndex(0);
    return combo;
}

QCheckBox* NewCheck(QWidget* parent, const char* name, const QString& text) {
    auto* check = new QCheckBox(text, parent);
    check->setObjectName(QString::fromLatin1(name));
    return check;
}

TEdit97* NewEdit(QWidget* parent, const char* name) {
    auto* edit = new TEdit97(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// Index 0 means ">=" and any other index "<=", which ties this to the order of the comparisons
// list in CreateControls. Options.ini keeps the index too, so swapping the items would turn saved
// choices round.
cSearchCriteria::TComparison Comparison(const QComboBox* selector) {
    return selector->currentIndex() == 0 ? cSearchCriteria::AtLeast : cSearchCriteria::AtMost;
}

TDateTime StartOfDay(const QDate& date) {
    TDateTime result = 0;
    TryEncodeDateTime(date.year(), date.month(), date.day(), 0, 0, 0, result);
    return result;
}

// An upper limit is the start of the next day less one millisecond, so rows from any hour of the
// chosen day pass. For "<=" on 31 March, addDays gives 1 April and the limit is 31 March
// 23:59:59.999; for ">=" it is 31 March 00:00.
TDateTime PickerLimit(const QDate& date, cSearchCriteria::TComparison comparison) {
    return comparison == cSearchCriteria::AtLeast ? StartOfDay(date)
                                                  : StartOfDay(date.addDays(1)) - kOneMillisecond;
}

} // namespace

// CreateControls must run before FormCreate, which sets the state of the boxes made there. The
// timer is only prepared here; btnSearchClick starts it.
TfrmSearch::TfrmSearch(std::string optionsFile, TBinaryListModel& list, QAbstractItemView& listView,
                       TUserPrompts& prompts, QWidget* owner)
    : QWidget(owner, Qt::Window), optionsFile_(std::move(optionsFile)), list_(list),
      listView_(listView), prompts_(prompts) {
    setObjectName(QStringLiteral("frmSearch"));
    setWindowTitle(QStringLiteral(" Search posts"));
    setWindowIcon(SmallImages().Icon(aiSearch));
    // Closed for good: the main window makes a new one next time.
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing this window must not count as closing the application's last one, which could make
    // Qt quit.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(FormFont());
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    CreateControls();
    sliceTimer_ = new QTimer(this);
    // With an interval of 0 the timer fires once the waiting events are handled, so clicks and
    // repaints get their turn between two slices.
    sliceTimer_->setInterval(0);
    connect(sliceTimer_, &QTimer::timeout, this, [this] { SearchSlice(); });
    // Clearing or refilling the main list ends a search: its rows are gone.
    connect(&list_, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { listChanged_ = true; });
    FormCreate();
}

// Defined here, not in the header, because the unique_ptr to TSearchMatcher needs the complete
// type to delete it, and the header only declares the class.
TfrmSearch::~TfrmSearch() = default;

// The widgets are children of the window and Qt deletes them with it; the pointer fields own
// nothing.
void TfrmSearch::CreateControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    auto* header = new QHBoxLayout;
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(32, 32);
    Image1->setPixmap(LargeImages().Pixmap(aiSearch));
    header->addWidget(Image1, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    Label2 = new QLabel(QStringLiteral("Search posts window"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(BoldFont());
    Label1 = new QLabel(QStringLiteral("Please enter the fields and criterias to search the list"),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    titles->addWidget(Label2);
    titles->addWidget(Label1);
    header->addLayout(titles, 1);
    layout->addLayout(header);

    const QStringList comparisons = {QStringLiteral(">="), QStringLiteral("<=")};
    auto* criteria = new QGridLayout;
    criteria->setHorizontalSpacing(6);
    criteria->setColumnStretch(2, 1);
    chkSubject = NewCheck(this, "chkSubject", QStringLiteral("&Subject contains"));
    chkSubject->setChecked(true);
    edtSubject = NewEdit(this, "edtSubject");
    chkAuthor = NewCheck(this, "chkAuthor", QStringLiteral("&Author contains"));
    edtAuthor = NewEdit(this, "edtAuthor");
    chkSize = NewCheck(this, "chkSize", QStringLiteral("&Message size"));
    cboSizeCriteria = NewSelector(this, "cboSizeCriteria", comparisons);
    edtSize = NewEdit(this, "edtSize");
    // SearchSizeLimit and Options.ini get the index of the chosen unit, not its text, so the order
    // of these items must stay as it is.
    cboSizeMultiplier =
        NewSelector(this, "cboSizeMultiplier",
                    {QStringLiteral(" bytes"), QStringLiteral(" KB"), QStringLiteral(" MB")});
    chkDate = NewCheck(this, "chkDate", QStringLiteral("&Date is"));
    cboDateCriteria = NewSelector(this, "cboDateCriteria", comparisons);
    // A new window's calendar opens on today.
    cboDateTime = new TDatePicker(QDate::currentDate(), this);
    cboDateTime->setObjectName(QStringLiteral("cboDateTime"));
    chkParts = NewCheck(this, "chkParts", QStringLiteral("&Number of parts"));
    cboPartsCriteria = NewSelector(this, "cboPartsCriteria", comparisons);
    edtParts = NewEdit(this, "edtParts");

    criteria->addWidget(chkSubject, 0, 0);
    criteria->addWidget(edtSubject, 0, 1, 1, 3);
    criteria->addWidget(chkAuthor, 1, 0);
    criteria->addWidget(edtAuthor, 1, 1, 1, 3);
    criteria->addWidget(chkSize, 2, 0);
    criteria->addWidget(cboSizeCriteria, 2, 1);
    criteria->addWidget(edtSize, 2, 2);
    criteria->addWidget(cboSizeMultiplier, 2, 3);
    criteria->addWidget(chkDate, 3, 0);
    criteria->addWidget(cboDateCriteria, 3, 1);
    criteria->addWidget(cboDateTime, 3, 2, 1, 2);
    criteria->addWidget(chkParts, 4, 0);
    criteria->addWidget(cboPartsCriteria, 4, 1);
    criteria->addWidget(edtParts, 4, 2, 1, 2);
    layout->addLayout(criteria);

    // The pair stays centred whatever the window's width.
    auto* buttons = new QHBoxLayout;
    btnSearch = new QPushButton(QStringLiteral("&Begin search"), this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setDefault(true);
    btnStopSearch = new QPushButton(QStringLiteral("St&op search"), this);
    btnStopSearch->setObjectName(QStringLiteral("btnStopSearch"));
    btnStopSearch->setEnabled(false);
    buttons->addStretch(1);
    buttons->addWidget(btnSearch);
    buttons->addWidget(btnStopSearch);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(btnSearch, &QPushButton::clicked, this, [this] { btnSearchClick(); });
    connect(btnStopSearch, &QPushButton::clicked, this, [this] { btnStopSearchClick(); });
    // Enter anywhere in the window presses the default button, as in a dialog.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), this);
        connect(enter, &QShortcut::activated, this, [this] {
            // The shortcut calls the method directly and would bypass a disabled button, so the
            // state is checked here.
            if (btnSearch->isEnabled()) {
                btnSearchClick();
            }
        });
    }

    Panel1 = new QLabel(QStringLiteral("Results"), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    QFont barFont = FormFont();
    barFont.setPixelSize(13);
    Panel1->setFont(barFont);
    Panel1->setAutoFillBackground(true);
    Panel1->setContentsMargins(4, 2, 4, 2);
    QPalette bar = Panel1->palette();
    bar.setColor(QPalette::Window, kResultsBar);
    bar.setColor(QPalette::WindowText, Qt::white);
    Panel1->setPalette(bar);
    layout->addWidget(Panel1);

    results_ = new TSearchResultsModel(this);
    ListView = NewReportList(this, results_, kResultColumnWidths, TBinaryListModel::colCount);
    // The results keep their order by subject; a header click does nothing.
    QHeaderView* columns = ListView->header();
    columns->setSectionsClickable(false);
    columns->setSortIndicatorShown(false);
    columns->setSectionResizeMode(TBinaryListModel::colSubject, QHeaderView::Stretch);
    for (int column = 1; column < TBinaryListModel::colCount; ++column) {
        columns->resizeSection(column, kResultColumnWidths[column]);
    }
    layout->addWidget(ListView, 1);
    connect(ListView, &QAbstractItemView::doubleClicked, this, [this] { ListViewDblClick(); });
}

// ---- State kept in Options.ini -----------------------------------------

void TfrmSearch::FormCreate() {
    TIniFile ini(optionsFile_);
    chkSubject->setChecked(ini.ReadBool(kSection, "SubjectCheck", true));
    chkAuthor->setChecked(ini.ReadBool(kSection, "AuthorCheck", false));
    chkSize->setChecked(ini.ReadBool(kSection, "SizeCheck", false));
    chkDate->setChecked(ini.ReadBool(kSection, "DateCheck", false));
    chkParts->setChecked(ini.ReadBool(kSection, "PartsCheck", false));
    // A saved index is checked against the box's own items, with 0 as the fallback: the size unit
    // has three items, so 0 to 2 is its valid range.
    const auto selector = [&ini](QComboBox* combo, const char* key) {
        combo->setCurrentIndex(
            CheckInRange(ini.ReadInteger(kSection, key, 0), 0, combo->count() - 1, 0));
    };
    selector(cboSizeCriteria, "SizeCriteria");
    selector(cboSizeMultiplier, "SizeMultiplier");
    selector(cboDateCriteria, "DateCriteria");
    selector(cboPartsCriteria, "PartsCriteria");
    const int left = ini.ReadInteger(kSection, "Left", kDesignedLeft);
    const int top = ini.ReadInteger(kSection, "Top", kDesignedTop);
    const int height = ini.ReadInteger(kSection, "Height", kDesignedHeight);
    const int width = ini.ReadInteger(kSection, "Width", kDesignedWidth);
    move(left, top);
    // A saved size below the minimum is raised to it: a width of 200 opens as 358.
    resize(std::max(width, kMinimumWidth), std::max(height, kMinimumHeight));
}

// Stores what FormCreate reads. The typed texts and the chosen date are not kept. A failed write
// is reported, but the window closes all the same.
void TfrmSearch::FormClose() {
    TIniFile ini(optionsFile_);
    ini.BeginUpdate();
    bool written = true;
    // The write has already run when keep receives its result, so one failure does not skip the
    // writes after it, and written stays false once it has turned false.
    const auto keep = [&written](bool ok) { written = ok && written; };
    keep(ini.WriteBool(kSection, "SubjectCheck", chkSubject->isChecked()));
    keep(ini.WriteBool(kSection, "AuthorCheck", chkAuthor->isChecked()));
    keep(ini.WriteBool(kSection, "SizeCheck", chkSize->isChecked()));
    keep(ini.WriteBool(kSection, "DateCheck", chkDate->isChecked()));
    keep(ini.WriteBool(kSection, "PartsCheck", chkParts->isChecked()));
    keep(ini.WriteInteger(kSection, "SizeCriteria", cboSizeCriteria->currentIndex()));
    keep(ini.WriteInteger(kSection, "SizeMultiplier", cboSizeMultiplier->currentIndex()));
    keep(ini.WriteInteger(kSection, "DateCriteria", cboDateCriteria->currentIndex()));
    keep(ini.WriteInteger(kSection, "PartsCriteria", cboPartsCriteria->currentIndex()));
    // pos() includes the window frame, as move() expects, while height() and width() leave it out,
    // as resize() does. Mixing the pairs would shift or grow the window each time it is reopened.
    keep(ini.WriteInteger(kSection, "Left", pos().x()));
    keep(ini.WriteInteger(kSection, "Top", pos().y()));
    keep(ini.WriteInteger(kSection, "Height", height()));
    keep(ini.WriteInteger(kSection, "Width", width()));
    keep(ini.EndUpdate());
    if (!written) {
        prompts_.ShowError(this, QString::fromStdString(ini.LastError()));
    }
}

// A search cut off here shows no results and does not emit SearchFinished. The timer has to stop
// before matcher_ goes, because SearchSlice dereferences it.
void TfrmSearch::closeEvent(QCloseEvent* event) {
    // A search in progress ends here; nothing of it runs after the close.
    sliceTimer_->stop();
    matcher_.reset();
    snapshot_ = {};
    FormClose();
    event->accept();
}

// ---- Search -------------------------------------------------------------

cSearchCriteria TfrmSearch::ReadCriteria() const {
    cSearchCriteria criteria;
    criteria.SubjectChecked = chkSubject->isChecked();
    criteria.SubjectText = edtSubject->text().toStdString();
    criteria.AuthorChecked = chkAuthor->isChecked();
    criteria.AuthorText = edtAuthor->text().toStdString();
    criteria.SizeChecked = chkSize->isChecked();
    criteria.SizeComparison = Comparison(cboSizeCriteria);
    criteria.SizeLimit =
        SearchSizeLimit(edtSize->text().toStdString(), cboSizeMultiplier->currentIndex());
    criteria.DateChecked = chkDate->isChecked();
    criteria.DateComparison = Comparison(cboDateCriteria);
    // Needs DateComparison from the line above, since the same date gives a different limit for
    // ">=" and "<=".
    criteria.DateLimit = PickerLimit(cboDateTime->date(), criteria.DateComparison);
    criteria.PartsChecked = chkParts->isChecked();
    criteria.PartsComparison = Comparison(cboPartsCriteria);
    criteria.PartsLimit = SafeStrToInt(edtParts->text().toStdString(), 0);
    return criteria;
}

bool TfrmSearch::Searching() const {
    return matcher_ != nullptr;
}

void TfrmSearch::btnSearchClick() {
    // A second start would reset next_ and found_ in the middle of a walk.
    if (Searching()) {
        return;
    }
    // The criteria are read once, so edits made in the boxes during the search do not affect it.
    // From here on Searching() is true.
    matcher_ = std::make_unique<TSearchMatcher>(ReadCriteria());
    stopRequested_ = false;
    // The main list may have been reset while no search was running, which also sets this flag;
    // left set, it would end the new search at its first slice.
    listChanged_ = false;
    btnSearch->setEnabled(false);
    btnStopSearch->setEnabled(true);
    results_->Clear();
    setWindowTitle(QStringLiteral(" Searching posts, please wait..."));
    // The snapshot must be taken before TakeReleaseNames, which makes one entry for each of its
    // rows.
    snapshot_ = list_.Snapshot();
    TakeReleaseNames();
    next_ = 0;
    found_.clear();
    longestSlice_ = 0;
    sliceTimer_->start();
}

// Gives each snapshot row an index into releaseNames_, with one empty name at the end for rows
// outside any release. With release A holding files 0 and 1, release B holding file 2 and a fourth
// row in neither, the names are A, B and an empty one, and the rows get 0, 0, 1 and 2. Both
// vectors stay empty when no grouped list is active.
void TfrmSearch::TakeReleaseNames() {
    releaseNames_.clear();
    releaseOfRow_.clear();
    if (releases_ == nullptr || !releases_->Active()) {
        return;
    }
    // Releases name their files by index into StoredRows, while the snapshot has the order shown,
    // so the row's address is what links the two.
    std::unordered_map<const cBinaryRow*, uint32_t> releaseOf;
    const std::vector<const cBinaryRow*>& stored = list_.StoredRows();
    releaseNames_.reserve(releases_->Releases().size() + 1);
    for (const cRelease& release : releases_->Releases()) {
        for (uint32_t file : release.Files) {
            // The current size is the index this release's name gets when it is pushed after the
            // loop. emplace keeps the first entry, so a file listed twice stays with the first
            // release.
            releaseOf.emplace(stored[file], static_cast<uint32_t>(releaseNames_.size()));
        }
        releaseNames_.push_back(release.Name);
    }
    // Taken before the empty name is added, so it is that name's index.
    const auto none = static_cast<uint32_t>(releaseNames_.size());
    releaseNames_.emplace_back(); // for a row not grouped yet
    releaseOfRow_.reserve(snapshot_.Rows.size());
    for (const cBinaryRow* row : snapshot_.Rows) {
        const auto found = releaseOf.find(row);
        releaseOfRow_.push_back(found == releaseOf.end() ? none : found->second);
    }
}

// One timer tick: continues at next_ and returns when the time is used up or the search ends. An
// empty list ends at the first tick without entering the loop.
void TfrmSearch::SearchSlice() {
    QElapsedTimer clock;
    clock.start();
    const std::vector<const cBinaryRow*>& rows = snapshot_.Rows;
    // The flags are set by code that runs between slices, so a Stop click is seen here before
    // another row is read.
    while (next_ < rows.size() && !stopRequested_ && !listChanged_) {
        const size_t end = std::min(rows.size(), next_ + kRowsBetweenClockReads);
        for (; next_ < end; ++next_) {
            // An empty releaseOfRow_ means no grouped list was active at the start; otherwise it
            // has one entry per snapshot row, so next_ is a valid index into both.
            const bool matches =
                releaseOfRow_.empty()
                    ? matcher_->Matches(*rows[next_])
                    : matcher_->Matches(*rows[next_], releaseNames_[releaseOfRow_[next_]]);
            if (matches) {
                // The row's place in the snapshot is kept with it; ListViewDblClick passes it to
                // PositionOf.
                found_.push_back({rows[next_], static_cast<int>(next_)});
            }
        }
        if (clock.nsecsElapsed() >= kSliceNanoseconds) {
            break;
        }
    }
    const bool finished = next_ >= rows.size() || stopRequested_ || listChanged_;
    if (finished) {
        EndSearch();
    }
    // Measured after EndSearch, so the time taken to fill the results counts too. The signal comes
    // last, so a receiver finds the final figure, the results and Searching() already false.
    longestSlice_ = std::max(longestSlice_, clock.nsecsElapsed());
    if (finished) {
        emit SearchFinished();
    }
}

// Ends a completed, a stopped and an interrupted search alike, showing whatever was found so far.
void TfrmSearch::EndSearch() {
    sliceTimer_->stop();
    matcher_.reset();
    // The hits are plain pointers to rows, so the snapshot's batches move to the results model
    // along with them. Resetting snapshot_ has to wait until after this.
    results_->SetResults(std::move(snapshot_.Batches), std::move(found_));
    snapshot_ = {};
    found_ = {};
    releaseNames_ = {};
    releaseOfRow_ = {};
    setWindowTitle(QStringLiteral(" Search Complete"));
    ListView->setFocus();
    btnSearch->setEnabled(true);
    btnStopSearch->setEnabled(false);
}

// Only asks for the end: the next tick of the timer sees the flag and calls EndSearch, and until
// then Searching() stays true.
void TfrmSearch::btnStopSearchClick() {
    stopRequested_ = true;
    btnStopSearch->setEnabled(false);
}

void TfrmSearch::ListViewDblClick() {
    QModelIndexList selected = ListView->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        return;
    }
    // selectedRows() promises no order, so the topmost selected row is looked for.
    const auto first = std::min_element(
        selected.begin(), selected.end(),
        [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    const TSearchResultsModel::cResult& result = results_->Result(first->row());
    // The row itself is followed: after a sort of the main list it is found
    // at its new place, and a row the list no longer holds selects nothing.
    QModelIndex index;
    // Which list the view shows now decides, not which one was searched. If the grouped list shows
    // but does not hold the row, index stays invalid and the plain list is not tried.
    if (releases_ != nullptr && listView_.model() == releases_) {
        index = releases_->IndexOf(result.Row);
        // Only a tree view can expand, and a file under a collapsed release could not be seen.
        if (auto* tree = qobject_cast<QTreeView*>(&listView_); tree && index.isValid()) {
            tree->expand(index.parent());
        }
    } else if (const int position = list_.PositionOf(result.Row, result.Position); position >= 0) {
        index = list_.index(position, 0);
    }
    if (!index.isValid()) {
        return;
    }
    listView_.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
    listView_.scrollTo(index, QAbstractItemView::EnsureVisible);
    listView_.window()->activateWindow();
    listView_.setFocus();
}
