#pragma once

#include "assembly/cSearchCriteria.h"
#include "ui/TSearchResultsModel.h"
#include "ui/cRowSnapshot.h"

#include <QElapsedTimer>
#include <QWidget>
#include <memory>
#include <string>

class QAbstractItemView;
class QCheckBox;
class QComboBox;
class TDatePicker;
class QLabel;
class QPushButton;
class QTimer;
class QTreeView;
class TBinaryListModel;
class TReleaseListModel;
class TEdit97;
class TSearchMatcher;
class TUserPrompts;

// The search window: finds the rows of the main list that meet up to five
// criteria (subject, author, size, date, number of parts) and lists them
// sorted by subject; a double click selects the row in the main list.
//
// The search runs on the user-interface thread in slices of a few
// milliseconds, handing control back to the event loop between them, so
// Stop acts at once, windows move and a running fetch goes on delivering.
// It walks the rows the main list showed when it began, each row read
// through the list's own batches; when the main list is cleared or refilled
// meanwhile, it ends at once with what it has found.
class TfrmSearch : public QWidget {
    Q_OBJECT

  public:
    static constexpr const char* kSection = "SearchWindow";
    static constexpr int kDesignedLeft = 73;
    static constexpr int kDesignedTop = 58;
    static constexpr int kDesignedWidth = 394;
    static constexpr int kDesignedHeight = 402;
    static constexpr int kMinimumWidth = 358;
    static constexpr int kMinimumHeight = 335;

    // list and listView are the main window's, owner the main window; all
    // of them and prompts must outlive this window.
    TfrmSearch(std::string optionsFile, TBinaryListModel& list, QAbstractItemView& listView,
               TUserPrompts& prompts, QWidget* owner);
    ~TfrmSearch() override;

    // The main window's grouped list: while it shows, a row's release name
    // meets the subject criterion too, and a double click selects the file
    // under its release.
    void SetReleaseList(const TReleaseListModel* releases) { releases_ = releases; }

    void btnSearchClick();
    void btnStopSearchClick();
    void ListViewDblClick();

    bool Searching() const;
    bool StopRequested() const { return stopRequested_; }
    const TSearchResultsModel& Results() const { return *results_; }
    // The inputs of a search as btnSearchClick takes them.
    cSearchCriteria ReadCriteria() const;
    // The longest time the last search held the user-interface thread
    // without letting it process events, in seconds.
    double LongestSliceSeconds() const { return longestSlice_ / 1e9; }

  signals:
    // The search has ended, run to the end or stopped; the results show.
    void SearchFinished();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void CreateControls();
    void FormCreate();
    void FormClose();
    void TakeReleaseNames();
    void SearchSlice();
    void EndSearch();

    const std::string optionsFile_;
    TBinaryListModel& list_;
    QAbstractItemView& listView_;
    TUserPrompts& prompts_;
    TSearchResultsModel* results_ = nullptr;

    // The search in progress.
    bool stopRequested_ = false; // StopRequested
    bool listChanged_ = false;   // the main list was cleared or refilled
    std::unique_ptr<TSearchMatcher> matcher_;
    cRowSnapshot snapshot_;
    const TReleaseListModel* releases_ = nullptr;
    // The release name of each snapshot row while the grouped list shows
    // (empty otherwise), from a copy of the names taken when the search began.
    std::vector<std::string> releaseNames_;
    std::vector<uint32_t> releaseOfRow_;
    size_t next_ = 0;
    std::vector<TSearchResultsModel::cResult> found_;
    QTimer* sliceTimer_ = nullptr;
    qint64 longestSlice_ = 0; // nanoseconds

    QLabel* Image1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label1 = nullptr;
    QCheckBox* chkSubject = nullptr;
    TEdit97* edtSubject = nullptr;
    QCheckBox* chkAuthor = nullptr;
    TEdit97* edtAuthor = nullptr;
    QCheckBox* chkSize = nullptr;
    QComboBox* cboSizeCriteria = nullptr;
    TEdit97* edtSize = nullptr;
    QComboBox* cboSizeMultiplier = nullptr;
    QCheckBox* chkDate = nullptr;
    QComboBox* cboDateCriteria = nullptr;
    TDatePicker* cboDateTime = nullptr;
    QCheckBox* chkParts = nullptr;
    QComboBox* cboPartsCriteria = nullptr;
    TEdit97* edtParts = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnStopSearch = nullptr;
    QLabel* Panel1 = nullptr;
    QTreeView* ListView = nullptr;
};
