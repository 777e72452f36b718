// The search window over the main window's list: the criteria as a table,
// Stop, the double click, the window's settings, and a fetch changing the
// main list while a search runs.
#include "MainWindowFixture.h"
#include "ui/TEdit97.h"
#include "ui/TSearchResultsModel.h"
#include "ui/TfrmSearch.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>

namespace {

// 26 February 2000 is day 36582; the criteria table picks that day.
constexpr double kPickerDay = 36582.0;
// The same day as kPickerDay, in the type the date field takes. The two must change together, or
// the dates in SearchRows would be judged against another day.
const QDate kPickerDate(2000, 2, 26);

// Builds the seven rows the tests search, several of them placed right at a limit that
// criteria_data tries: 1048576 and 1048575 bytes around 1 MB, 1024 and 1023 around 1 KB, and dates
// around the picker's day. Other tests take rows by position (front() is sunset, [1] is beach) and
// expect seven of them, so adding or moving a row changes their outcome too.
std::vector<cBinaryRow> SearchRows() {
    const auto row = [](const std::string& caption, int parts, int64_t size,
                        const std::string& author, double date) {
        std::vector<int64_t> articles;
        for (int i = 1; i <= parts; ++i) {
            // Numbering starts at 1 in each row, so beach holds 1 and 2 and sunset 1 to 3: the
            // article numbers overlap and do not tell one row from another.
            articles.push_back(i);
        }
        return MakeBinaryRow(caption, articles, size, author, date);
    };
    // The rows are not in subject order, so the expected lists also show that the results come out
    // sorted. In the UTF-8 captions a hex escape runs on for as long as hex digits follow it; a
    // letter from a to f straight after \x89 would be swallowed, which t and r are not.
    return {row("sunset.JPG (1/3)", 3, 1048576, "Ingrid <ingrid@example.net>", kPickerDay + 0.9),
            row("beach.jpg (1/2)", 2, 1048575, "ole@example.net", kPickerDay + 0.5),
            row("Harbour.Jpg (1/1)", 1, 1023, "INGRID", kPickerDay + 1),
            row("notes.txt (1/1)", 1, 1024, "\xc3\x89ric <eric@example.net>", kPickerDay - 3),
            row("\xc3\x89t\xc3\xa9 2026.ogg (1/12)", 12, 600000, "ole", kPickerDay - 0.1),
            row("movie.mkv (1/40)", 40, 3000000000LL, "ole", kPickerDay - 2),
            row("huge.iso (1/50)", 50, 2306867200LL, "ole", kPickerDay - 5)};
}

// Finds the window's controls by object name. It keeps a reference to the window, so it must not
// be used once that window is gone; a reopened window needs a new one.
struct cSearchControls {
    explicit cSearchControls(TfrmSearch& window) : window(window) {}
    template <typename T> T* Get(const char* name) const {
        auto* control = window.findChild<T*>(name);
        if (control == nullptr) {
            // Ends the test program with the name that was not found, instead of letting a null
            // pointer fail at some later line.
            qFatal("no control %s", name);
        }
        return control;
    }
    QCheckBox* Check(const char* name) const { return Get<QCheckBox>(name); }
    QComboBox* Combo(const char* name) const { return Get<QComboBox>(name); }
    TEdit97* Edit(const char* name) const { return Get<TEdit97>(name); }
    QPushButton* Button(const char* name) const { return Get<QPushButton>(name); }
    QTreeView* List() const { return Get<QTreeView>("ListView"); }
    QStringList Results() const {
        QStringList captions;
        // Reads column 0 from the model rather than the view, so the captions come in the model's
        // own row order.
        for (int row = 0; row < window.Results().rowCount(); ++row) {
            captions << window.Results().index(row, 0).data().toString();
        }
        return captions;
    }
    // btnSearchClick returns while the search is still going; the wait then runs the event loop,
    // in which the search moves on, until Searching() is false. On a timeout the macro records the
    // failure and returns from this helper.
    void Search() const {
        window.btnSearchClick();
        QTRY_VERIFY(!window.Searching());
    }
    TfrmSearch& window;
};

} // namespace

// Each test builds its own fixture, main window and search window, so none depends on what another
// left behind. Qt Test runs criteria once for each row that criteria_data adds.
class TestSearchWindow : public QObject {
    Q_OBJECT

  private slots:
    void criteria_data();
    void criteria();
    void buttonsCaptionsAndEnter();
    void stopEndsTheSearchAndTheNextOneSeesEveryRow();
    void doubleClickFollowsTheRowIntoTheMainList();
    void oneWindowWhoseSettingsOutliveIt();
    void fetchChangingTheListWhileSearching();
};

// A size of "0 1 2" reads as item 0 (at least), text 1, item 2 (MB), so 1048576 bytes or more. A
// dateParts of "0 1 1" reads as date item 0, parts item 1 (at most), text 1. Where a letter is
// missing from ticks, its values have no effect and just fill their place.
void TestSearchWindow::criteria_data() {
    QTest::addColumn<QString>("ticks"); // S subject, A author, Z size, D date, P parts
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("size");      // criteria item, text, multiplier item: "0 1 2"
    QTest::addColumn<QString>("dateParts"); // date criteria item, parts criteria item, parts text
    QTest::addColumn<QStringList>("expected");

    const QString e = QString::fromUtf8("Été 2026.ogg (1/12)");
    // The order ignores case, as beach comes before Harbour, and it puts É after s rather than
    // next to e.
    QTest::newRow("no criterion: every row, by subject") << ""
                                                         << ""
                                                         << ""
                                                         << ""
                                                         << ""
                                                         << QStringList{"beach.jpg (1/2)",
                                                                        "Harbour.Jpg (1/1)",
                                                                        "huge.iso (1/50)",
                                                                        "movie.mkv (1/40)",
                                                                        "notes.txt (1/1)",
                                                                        "sunset.JPG (1/3)",
                                                                        e};
    // A ticked criterion with an empty text matches nothing, whereas the same empty text, unticked
    // in the row before, lets every row through.
    QTest::newRow("subject ticked, empty text") << "S"
                                                << ""
                                                << ""
                                                << ""
                                                << "" << QStringList{};
    QTest::newRow("JPG finds every case")
        << "S"
        << "JPG"
        << ""
        << ""
        << "" << QStringList{"beach.jpg (1/2)", "Harbour.Jpg (1/1)", "sunset.JPG (1/3)"};
    // Each letter has the opposite case of the one in the caption: é for É, T for t, É for é.
    // Folding A to Z alone would find nothing.
    QTest::newRow("non-ASCII letters fold") << "S" << QString::fromUtf8("éTÉ") << ""
                                            << ""
                                            << "" << QStringList{e};
    QTest::newRow("author only") << "A"
                                 << ""
                                 << "ingrid"
                                 << ""
                                 << "" << QStringList{"Harbour.Jpg (1/1)", "sunset.JPG (1/3)"};
    QTest::newRow("author beyond ASCII") << "A"
                                         << "" << QString::fromUtf8("éRIC") << ""
                                         << "" << QStringList{"notes.txt (1/1)"};
    QTest::newRow("author ticked, empty text") << "A"
                                               << ""
                                               << ""
                                               << ""
                                               << "" << QStringList{};
    // sunset has exactly 1 x 1048576 bytes and is in; beach, one byte smaller, is out.
    QTest::newRow("size >= 1 MB") << "Z"
                                  << ""
                                  << ""
                                  << "0 1 2"
                                  << ""
                                  << QStringList{"huge.iso (1/50)", "movie.mkv (1/40)",
                                                 "sunset.JPG (1/3)"};
    // Multiplier item 0 counts single bytes, so Harbour with 1023 is in and notes with 1024 is
    // just out.
    QTest::newRow("size <= 1023 bytes") << "Z"
                                        << ""
                                        << ""
                                        << "1 1023 0"
                                        << "" << QStringList{"Harbour.Jpg (1/1)"};
    // The limit is 1 x 1024, which takes in notes with its 1024 bytes. With a factor of 1000 both
    // rows would drop out.
    QTest::newRow("size <= 1 KB") << "Z"
                                  << ""
                                  << ""
                                  << "1 1 1"
                                  << "" << QStringList{"Harbour.Jpg (1/1)", "notes.txt (1/1)"};
    // 2100 x 1048576 is 2202009600, above the signed 32-bit maximum of 2147483647. A limit wrapped
    // to 32 bits would be -2092957696, and every row would pass.
    QTest::newRow("size >= 2100 MB, past 32 bits")
        << "Z"
        << ""
        << ""
        << "0 2100 2"
        << "" << QStringList{"huge.iso (1/50)", "movie.mkv (1/40)"};
    // 2200 MB is huge.iso's size to the byte: the limit is included.
    QTest::newRow("size <= 2200 MB, past 32 bits")
        << "Z"
        << ""
        << ""
        << "1 2200 2"
        << "" << QStringList{"beach.jpg (1/2)", "Harbour.Jpg (1/1)", "huge.iso (1/50)",
                             "notes.txt (1/1)", "sunset.JPG (1/3)",  e};
    // The text acts as a 0 would: no size lies below it.
    QTest::newRow("size not a number, >= matches all") << "Z"
                                                       << ""
                                                       << ""
                                                       << "0 lots 2"
                                                       << ""
                                                       << QStringList{"beach.jpg (1/2)",
                                                                      "Harbour.Jpg (1/1)",
                                                                      "huge.iso (1/50)",
                                                                      "movie.mkv (1/40)",
                                                                      "notes.txt (1/1)",
                                                                      "sunset.JPG (1/3)",
                                                                      e};
    // Here too the text acts as a 0, and no row has that few parts.
    QTest::newRow("parts not a number, <= matches none") << "P"
                                                         << ""
                                                         << ""
                                                         << ""
                                                         << "0 1 many" << QStringList{};
    QTest::newRow("parts <= 1: single-part rows")
        << "P"
        << ""
        << ""
        << ""
        << "0 1 1" << QStringList{"Harbour.Jpg (1/1)", "notes.txt (1/1)"};
    // The rows of the day: noon and evening; the next one starts at midnight.
    QTest::newRow("date >= from the start of the picker's day")
        << "D"
        << ""
        << ""
        << ""
        << "0 0 0" << QStringList{"beach.jpg (1/2)", "Harbour.Jpg (1/1)", "sunset.JPG (1/3)"};
    // The whole day counts: sunset at 36582.9 is in, while Harbour at 36583.0, the midnight that
    // follows, is out.
    QTest::newRow("date <= to the end of the picker's day")
        << "D"
        << ""
        << ""
        << ""
        << "1 0 0" << QStringList{"beach.jpg (1/2)", "huge.iso (1/50)",  "movie.mkv (1/40)",
                                  "notes.txt (1/1)", "sunset.JPG (1/3)", e};
    // A row must meet all the ticked criteria. beach fails on the author alone and Harbour on the
    // parts alone (1 against 2); sunset passes with 1048576 bytes, day 36582.9 and 3 parts.
    QTest::newRow("every criterion at once") << "SAZDP"
                                             << "jpg"
                                             << "ingrid"
                                             << "0 1000 0"
                                             << "0 0 2" << QStringList{"sunset.JPG (1/3)"};
}

// Sets the controls from one table row, searches, and compares the captions. An empty size or
// dateParts leaves its controls as the window opened them.
void TestSearchWindow::criteria() {
    QFETCH(QString, ticks);
    QFETCH(QString, subject);
    QFETCH(QString, author);
    QFETCH(QString, size);
    QFETCH(QString, dateParts);
    QFETCH(QStringList, expected);
    cMainWindowFixture fixture;
    auto main = fixture.NewWindow();
    cMainWindowFixture::FillList(*main, SearchRows());
    TfrmSearch* window = main->OpenSearchWindow();
    cSearchControls c(*window);
    // Attached before the search, so it checks the model's signals and indexes while rows are
    // being added, and reports a breach as a test failure.
    QAbstractItemModelTester tester(c.List()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The boxes are set both ways, not just ticked, because a new window opens with the subject
    // already ticked.
    c.Check("chkSubject")->setChecked(ticks.contains('S'));
    c.Check("chkAuthor")->setChecked(ticks.contains('A'));
    c.Check("chkSize")->setChecked(ticks.contains('Z'));
    c.Check("chkDate")->setChecked(ticks.contains('D'));
    c.Check("chkParts")->setChecked(ticks.contains('P'));
    c.Edit("edtSubject")->setText(subject);
    c.Edit("edtAuthor")->setText(author);
    window->findChild<QDateTimeEdit*>("cboDateTime")->setDate(kPickerDate);
    if (!size.isEmpty()) {
        // One blank separates the three values, so the text in the middle cannot contain a blank
        // itself.
        const QStringList s = size.split(' ');
        // The table's numbers are positions in the combo boxes; reordering the items there changes
        // what the rows mean.
        c.Combo("cboSizeCriteria")->setCurrentIndex(s[0].toInt());
        c.Edit("edtSize")->setText(s[1]);
        c.Combo("cboSizeMultiplier")->setCurrentIndex(s[2].toInt());
    }
    if (!dateParts.isEmpty()) {
        const QStringList d = dateParts.split(' ');
        c.Combo("cboDateCriteria")->setCurrentIndex(d[0].toInt());
        c.Combo("cboPartsCriteria")->setCurrentIndex(d[1].toInt());
        c.Edit("edtParts")->setText(d[2]);
    }
    c.Search();
    // The lists are compared whole, so a missing, extra or misplaced row fails.
    QCOMPARE(c.Results(), expected);
    QCOMPARE(window->windowTitle(), QString(" Search Complete"));
}

// Goes through one window from its opening state to a search and a resize. The steps build on each
// other: the search by Enter needs the subject still ticked and its edit still empty before
// "beach" is typed.
void TestSearchWindow::buttonsCaptionsAndEnter() {
    cMainWindowFixture fixture;
    auto main = fixture.NewWindow();
    cMainWindowFixture::FillList(*main, SearchRows());
    TfrmSearch* window = main->OpenSearchWindow();
    cSearchControls c(*window);
    QCOMPARE(window->windowTitle(), QString(" Search posts"));
    QVERIFY(c.Check("chkSubject")->isChecked() && !c.Check("chkAuthor")->isChecked());
    // criteria_data rests on this: multiplier item 2 has to mean MB.
    QCOMPARE(c.Combo("cboSizeMultiplier")->itemText(2), QString(" MB"));
    // No search yet: the calendar opens on today, and a typed date is taken
    // as typed, four-digit year included.
    auto* picker = window->findChild<QDateTimeEdit*>("cboDateTime");
    QCOMPARE(picker->date(), QDate::currentDate());
    QVERIFY(picker->calendarPopup());
    // A widget gets the keyboard focus only in an active window, so the test waits for that before
    // setFocus.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    picker->setFocus();
    // With the old text selected, the typed keys replace it instead of adding to it.
    picker->findChild<QLineEdit*>()->selectAll();
    // The text is made with the field's own format and the current locale, so the test does not
    // depend on the machine's regional settings.
    QTest::keyClicks(picker, QLocale().toString(kPickerDate, picker->displayFormat()));
    QCOMPARE(picker->date(), kPickerDate);
    picker->findChild<QLineEdit*>()->selectAll();
    // Turning dd into d types the day as 4 where the format would write 04. displayFormat()
    // returns a copy, so the field keeps its own format.
    QTest::keyClicks(
        picker, QLocale().toString(QDate(2001, 3, 4), picker->displayFormat().replace("dd", "d")));
    QCOMPARE(picker->date(), QDate(2001, 3, 4));
    // A date left unfinished shows the date the field still holds.
    picker->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(picker, "20");
    // Taking the focus away ends the editing, and that is when the field has to put "20" right.
    c.Edit("edtSubject")->setFocus();
    QCOMPARE(picker->date(), QDate(2001, 3, 4));
    QCOMPARE(picker->text(), QLocale().toString(QDate(2001, 3, 4), picker->displayFormat()));
    picker->setDate(kPickerDate);
    QCOMPARE(picker->date(), kPickerDate);
    QVERIFY(c.Button("btnSearch")->isEnabled() && !c.Button("btnStopSearch")->isEnabled());
    // The results have colAvailable columns, so the main list's column constants can be used on
    // them, as the last test does with colParts.
    QCOMPARE(c.List()->header()->count(), int(TBinaryListModel::colAvailable));

    // Enter in an edit begins the search, as the default button.
    QTest::keyClicks(c.Edit("edtSubject"), "beach");
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    c.Edit("edtSubject")->setFocus();
    QTest::keyClick(c.Edit("edtSubject"), Qt::Key_Return);
    QTRY_VERIFY(!window->Searching());
    QCOMPARE(c.Results(), QStringList{"beach.jpg (1/2)"});
    QCOMPARE(c.Results().size(), window->Results().rowCount());

    // The pair stays centred as the window widens.
    window->resize(700, 400);
    // The layout places the buttons while events are handled; without this call the positions from
    // before the resize could be measured.
    QCoreApplication::processEvents();
    const QRect begin = c.Button("btnSearch")->geometry();
    const QRect stop = c.Button("btnStopSearch")->geometry();
    const int leftGap = begin.left();
    // right() is the last pixel inside the rectangle, hence the - 1: in a window 700 wide, a
    // right() of 599 leaves a gap of 100.
    const int rightGap = window->width() - stop.right() - 1;
    QVERIFY2(std::abs(leftGap - rightGap) <= 2,
             qPrintable(QString("%1 vs %2").arg(leftGap).arg(rightGap)));
}

// Stop is a request that the search obeys on its next turn in the event loop. Nothing between
// btnSearchClick and the click on Stop may run that loop, or rows could be read first.
void TestSearchWindow::stopEndsTheSearchAndTheNextOneSeesEveryRow() {
    cMainWindowFixture fixture;
    auto main = fixture.NewWindow();
    cMainWindowFixture::FillList(*main, SearchRows());
    TfrmSearch* window = main->OpenSearchWindow();
    cSearchControls c(*window);
    // Left ticked with no text, the subject would match nothing and 0 rows would prove little.
    // Unticked, a full search finds seven, so the 0 below is the work of Stop.
    c.Check("chkSubject")->setChecked(false);
    // Stop before the first slice has run: the search ends with no row read.
    window->btnSearchClick();
    QCOMPARE(window->windowTitle(), QString(" Searching posts, please wait..."));
    QVERIFY(!c.Button("btnSearch")->isEnabled() && c.Button("btnStopSearch")->isEnabled());
    c.Button("btnStopSearch")->click();
    QVERIFY(window->StopRequested() && !c.Button("btnStopSearch")->isEnabled());
    QTRY_VERIFY(!window->Searching());
    // A stopped search ends with the same caption as one that ran to its end.
    QCOMPARE(window->windowTitle(), QString(" Search Complete"));
    QCOMPARE(window->Results().rowCount(), 0);
    QVERIFY(c.Button("btnSearch")->isEnabled() && !c.Button("btnStopSearch")->isEnabled());

    c.Search();
    QCOMPARE(window->Results().rowCount(), 7);
    // The new search has cleared the request of the last one; left standing, it would end this
    // search early too.
    QVERIFY(!window->StopRequested());
}

// A result has to lead to its row in the main list even after that list was sorted again or
// refilled. The search runs once, so result rows 0, 1 and 2 stay beach, Harbour and sunset
// throughout.
void TestSearchWindow::doubleClickFollowsTheRowIntoTheMainList() {
    cMainWindowFixture fixture;
    auto main = fixture.NewWindow();
    cMainWindowControls m(*main);
    cMainWindowFixture::FillList(*main, SearchRows());
    // This gives movie, huge, sunset, beach, Été, notes, Harbour, so Harbour sits at position 6
    // here but in row 1 of the results.
    main->ListViewColumnClick(TBinaryListModel::colSize); // descending by size
    TfrmSearch* window = main->OpenSearchWindow();
    cSearchControls c(*window);
    QTest::keyClicks(c.Edit("edtSubject"), "jpg");
    c.Search();
    // The outer parentheses keep the macro from taking the commas inside the braces as separators
    // of its own arguments.
    QCOMPARE(c.Results(),
             (QStringList{"beach.jpg (1/2)", "Harbour.Jpg (1/1)", "sunset.JPG (1/3)"}));
    // The main list's position at the time of the search rides along.
    const QModelIndex harbour = window->Results().index(1, 0);
    const int position = harbour.data(TSearchResultsModel::PositionRole).toInt();
    QCOMPARE(main->ListModel().Row(position).Caption, std::string("Harbour.Jpg (1/1)"));

    const auto doubleClick = [&](int row) {
        // select() changes the selection but not the current index, so the handler is tried with a
        // selected row alone.
        c.List()->selectionModel()->select(window->Results().index(row, 0),
                                           QItemSelectionModel::ClearAndSelect |
                                               QItemSelectionModel::Rows);
        window->ListViewDblClick();
    };
    // Selects movie, the first row, so that the count of 1 below shows the double click replacing
    // the selection rather than adding to it.
    m.list->selectionModel()->select(main->ListModel().index(0, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    doubleClick(1);
    QCOMPARE(m.list->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(m.list->currentIndex().row(), position);
    QCOMPARE(m.list->currentIndex().data().toString(), QString("Harbour.Jpg (1/1)"));

    // After a new sort of the main list the same row is found at its new place.
    main->ListViewColumnClick(TBinaryListModel::colSubject);
    // sunset was at position 2 by size. By subject it is at 5 ascending or 1 descending, so the
    // position stored with the result no longer leads to it.
    doubleClick(2);
    QCOMPARE(m.list->currentIndex().data().toString(), QString("sunset.JPG (1/3)"));
    QCOMPARE(m.list->selectionModel()->selectedRows().size(), 1);

    // A row the main list no longer holds selects nothing, and the results
    // still show it.
    cMainWindowFixture::FillList(*main, {SearchRows().front()});
    // Cleared first, so that a selection seen afterwards could come only from the double click.
    // The main list now holds sunset alone, and result row 0 is beach.
    m.list->selectionModel()->clearSelection();
    doubleClick(0);
    QVERIFY(!m.list->selectionModel()->hasSelection());
    QCOMPARE(c.Results().first(), QString("beach.jpg (1/2)"));
    // Nothing selected in the results: nothing happens.
    c.List()->selectionModel()->clearSelection();
    window->ListViewDblClick();
    QVERIFY(!m.list->selectionModel()->hasSelection());
}

// Follows the settings through three stages: stored values read on opening, choices kept when the
// search window closes, and choices kept when the main window closes over it. The options are
// written before the main window is made, so they are there whenever the windows read them.
void TestSearchWindow::oneWindowWhoseSettingsOutliveIt() {
    cMainWindowFixture fixture;
    fixture.WriteOption("SearchWindow", "SizeMultiplier", "7");
    fixture.WriteOption("SearchWindow", "PartsCriteria", "1");
    auto main = fixture.NewWindow();
    TfrmSearch* window = main->OpenSearchWindow();
    QCOMPARE(main->OpenSearchWindow(), window); // at most one
    cMainWindowControls m(*main);
    // trigger() does nothing on a disabled action, so it is enabled by hand here.
    m.Action("mnuFile_Search")->setEnabled(true);
    m.Action("mnuFile_Search")->trigger();
    QCOMPARE(main->SearchWindow(), window);
    cSearchControls c(*window);
    QCOMPARE(c.Combo("cboSizeMultiplier")->currentIndex(), 0); // 7 is out of range
    QCOMPARE(c.Combo("cboPartsCriteria")->currentIndex(), 1);

    c.Check("chkSubject")->setChecked(false);
    c.Check("chkSize")->setChecked(true);
    c.Check("chkParts")->setChecked(true);
    c.Combo("cboSizeCriteria")->setCurrentIndex(1);
    c.Combo("cboSizeMultiplier")->setCurrentIndex(2);
    c.Combo("cboDateCriteria")->setCurrentIndex(1);
    // These texts are set so that the empty edits of the reopened window show that texts, unlike
    // ticks and choices, are not kept.
    c.Edit("edtSubject")->setText("kept?");
    c.Edit("edtSize")->setText("12");
    window->resize(500, 450);
    window->close();
    // Waits until the main window no longer knows the search window. From here on window and c
    // must not be used; again and d take their place.
    QTRY_VERIFY(main->SearchWindow() == nullptr);

    TfrmSearch* again = main->OpenSearchWindow();
    QVERIFY(again != nullptr);
    cSearchControls d(*again);
    QVERIFY(!d.Check("chkSubject")->isChecked() && !d.Check("chkAuthor")->isChecked());
    QVERIFY(d.Check("chkSize")->isChecked() && d.Check("chkParts")->isChecked());
    QVERIFY(!d.Check("chkDate")->isChecked());
    QCOMPARE(d.Combo("cboSizeCriteria")->currentIndex(), 1);
    QCOMPARE(d.Combo("cboSizeMultiplier")->currentIndex(), 2);
    QCOMPARE(d.Combo("cboDateCriteria")->currentIndex(), 1);
    // This test never sets the parts item by hand: the 1 comes from the option written at the
    // start and has survived a save and a reload.
    QCOMPARE(d.Combo("cboPartsCriteria")->currentIndex(), 1);
    QVERIFY(d.Edit("edtSubject")->text().isEmpty() && d.Edit("edtSize")->text().isEmpty());
    QCOMPARE(again->size(), QSize(500, 450));
    QCOMPARE(again->windowTitle(), QString(" Search posts"));

    // Closing the main window keeps the open search window's settings too.
    d.Check("chkDate")->setChecked(true);
    main->close();
    TIniFile ini(fixture.paths.OptionsINIFile);
    // The date box was unticked at the earlier close and the default here is false, so a true can
    // only come from closing the main window.
    QVERIFY(ini.ReadBool("SearchWindow", "DateCheck", false));
}

// Changes the main list after a search has begun but before the event loop has run it. The search
// has to end by itself with no rows, while results already found must not depend on the rows still
// being in the list.
void TestSearchWindow::fetchChangingTheListWhileSearching() {
    cMainWindowFixture fixture;
    auto main = fixture.NewWindow();
    cMainWindowFixture::FillList(*main, SearchRows());
    TfrmSearch* window = main->OpenSearchWindow();
    cSearchControls c(*window);
    c.Check("chkSubject")->setChecked(false);
    c.Search();
    // Seven results stand here, so the 0 further down also shows that a new search clears the old
    // results.
    QCOMPARE(window->Results().rowCount(), 7);

    // A fetch clears the list before its first row arrives (here called
    // directly, as the fetch's hand-over does between two slices): the
    // search in progress ends there, with nothing read of the rows that went.
    TBinaryListModel& list = main->ListModel();
    window->btnSearchClick();
    list.BeginUpdate();
    // The new row comes in while the update is open. With no criterion ticked it would match, yet
    // the search that was under way does not pick it up.
    list.AppendRows({SearchRows()[1]});
    QTRY_VERIFY(!window->Searching());
    QCOMPARE(window->windowTitle(), QString(" Search Complete"));
    QCOMPARE(window->Results().rowCount(), 0);
    list.EndUpdate();
    QCOMPARE(list.rowCount(), 1);

    // Rows added to a shown list during a search, then a clear: the search
    // ends, and the results of a finished search outlive the rows' removal.
    c.Search();
    // No criterion is ticked, so this is the whole list: the one row that the fetch brought.
    QCOMPARE(c.Results(), QStringList{"beach.jpg (1/2)"});
    list.Clear();
    QCOMPARE(c.Results(), QStringList{"beach.jpg (1/2)"});
    // A second column is read as well: the count of beach's two articles is still there after
    // Clear().
    QCOMPARE(window->Results().index(0, TBinaryListModel::colParts).data().toString(),
             QString("2"));
    list.AppendRows(SearchRows());
    window->btnSearchClick();
    // The list grows from seven rows to eight and is then emptied, both before the search gets its
    // first turn.
    list.AppendRows({SearchRows()[0]});
    list.Clear();
    QTRY_VERIFY(!window->Searching());
    QCOMPARE(window->Results().rowCount(), 0);
}

// Supplies main() with a QApplication. The .moc file is included below because the Q_OBJECT class
// is declared in this source and not in a header.
QTEST_MAIN(TestSearchWindow)
#include "tst_SearchWindow.moc"
