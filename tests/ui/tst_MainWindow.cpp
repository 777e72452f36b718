// The main window without a news server: first start, the pickers, sorting
// by header clicks, decode availability, the options round trip, failed
// fetches, rows and a waiting message box handed over from another thread,
// the empty list's hints, the keyboard and the downloads' summary.
#include "FakeUserPrompts.h"
#include "MainWindowFixture.h"
#include "support/ScriptedPeer.h"
#include "ui/TBinaryListModel.h"
#include "ui/TComboBoxEx.h"
#include "ui/TProgressPanel.h"
#include "ui/TfrmMain.h"
#include "util/IniFile.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

// Drives the real window through a fixture that each test builds for itself, so no test sees
// another's servers or options. A test puts servers and options in the fixture first, then creates
// the window, which takes them up as it starts. Actions go in through clicks, keys, direct handler
// calls or signals emitted on the fixture's download queues, and results are read back from the
// controls, the window's accessors, the options file and the fake prompts that record boxes,
// questions and opened addresses. Effects of the fetch's calls and of other threads reach the
// window through its event loop, so those tests wait with QTRY macros, while handlers and queue
// signals act at once and are compared directly.
class TestMainWindow : public QObject {
    Q_OBJECT

  private slots:
    void firstStartWithoutServers();
    // Qt Test pairs this slot with the one of the same name without _data and runs that one once
    // for each row added here. Renaming one without the other breaks the pairing.
    void pickersFollowTheStoreAndTheLastChoices_data();
    void pickersFollowTheStoreAndTheLastChoices();
    void headerClicksSortAndFlipTheDirection();
    void decodeFollowsTheSelection();
    void optionsRoundTripAndDefaults();
    void unwritableOptionsReportedOnceOnClose();
    void failedFetchShowsStatusAndBox_data();
    void failedFetchShowsStatusAndBox();
    void progressPanelDrawsItsShare();
    void rowsFromAnotherThreadArriveInOrder();
    void closingReleasesAFetchWaitingForItsBox();
    void aboutBoxAndExit();
    void emptyListSaysWhatToDoNext();
    void menusHaveMnemonicsAndShortcuts();
    void shortcutsFromTheKeyboard();
    void queueEndShowsInTheStatusBar();
    void postProcessEndShowsInTheStatusBar();
    void statusTextTakesTheRoomAndElidesInTheMiddle();
    void tabFromTheListMovesAmongVisibleControlsOnly();
    void statusOfAFetchGoesWithItsGroup();
    void emptyListAfterStopSaysTheFetchWasStopped();
    void quitAsksWhileDownloadsRun();
};

// Starts from a fixture with no server at all, the state in which only configuring servers makes
// sense: the fetch, stop, search and decode controls are off, the configuration ones on.
void TestMainWindow::firstStartWithoutServers() {
    cMainWindowFixture fixture;
    auto window = fixture.NewWindow();
    cMainWindowControls c(*window);
    QCOMPARE(window->windowTitle(), QString("Halvorn Zarvo"));
    // Placed as designed, and large enough for every column at the
    // desktop's font.
    QCOMPARE(window->geometry().topLeft(), QPoint(64, 75));
    // Summed from the live header rather than from the designed widths, because the columns may
    // have grown with the font.
    int columnsWidth = 0;
    for (int i = 0; i < c.list->header()->count(); ++i) {
        columnsWidth += c.list->header()->sectionSize(i);
    }
    // The designed column widths below add up to 143 + 37 + 90 + 80 + 70 = 420, so 438 is the
    // limit until the columns together have grown by more than 18 pixels; from then on their sum
    // is.
    QVERIFY(window->width() >= std::max(438, columnsWidth));
    QVERIFY(window->height() >= 343);
    QCOMPARE(window->EmptyHintTitle(), QString("No news server yet"));
    QCOMPARE(c.servers->count(), 0);
    QVERIFY(!c.servers->isEnabled());
    QCOMPARE(c.servers->placeholderText(), QString("no servers configured"));
    QVERIFY(!c.groups->isEnabled());
    // The one entry is only a text saying that nothing is chosen. The current index stays -1 and
    // SelectedGroup() stays empty, so a count above zero does not prove that there is a group.
    QCOMPARE(c.groups->count(), 1);
    QCOMPARE(c.groups->itemText(0), QString("No group selected"));
    QCOMPARE(c.groups->currentIndex(), -1);
    QVERIFY(window->SelectedServer().isEmpty() && window->SelectedGroup().isEmpty());
    // The control's name is passed as the failure message, since the line number alone would not
    // tell which pass of the loop failed.
    for (const char* name : {"tbFetchHeaders", "tbStop", "tbSearch", "tbDecode"}) {
        QVERIFY2(!c.Button(name)->isEnabled(), name);
    }
    for (const char* name : {"mnuFile_FetchHeaders", "mnuFile_Search", "mnuFile_Decode"}) {
        QVERIFY2(!c.Action(name)->isEnabled(), name);
    }
    QVERIFY(c.Button("btnServersConfig")->isEnabled());
    QVERIFY(c.Action("mnuFile_ConfigureServers")->isEnabled());
    QVERIFY(c.Button("tbBrowseDownloads")->isCheckable());
    QCOMPARE(c.Button("tbFetchHeaders")->toolTip(), QString("Fetch headers for group"));
    QCOMPARE(c.Button("btnServersConfig")->toolTip(), QString("Configure servers and newsgroups"));
    QCOMPARE(c.Button("tbAbout")->toolTip(), QString("About Halvorn Zarvo"));
    QCOMPARE(c.Action("mnuFile_FetchHeaders")->text(), QString("&Fetch headers"));
    QCOMPARE(c.Action("mnuFile_ConfigureServers")->text(), QString("Servers and &newsgroups"));
    QCOMPARE(c.toolBar->iconSize(), QSize(32, 32));
    QCOMPARE(c.Button("tbFetchHeaders")->size(),
             QSize(39, 38).expandedTo(c.Button("tbFetchHeaders")->sizeHint()));
    const QStringList columns{"Subject", "Parts", "Size", "Author", "DateTime"};
    const QList<int> widths{143, 37, 90, 80, 70};
    for (int i = 0; i < columns.size(); ++i) {
        QCOMPARE(c.list->model()->headerData(i, Qt::Horizontal).toString(), columns[i]);
        // The designed widths are where a column starts; its header shows
        // its whole title with the sort arrow.
        QVERIFY(c.list->header()->sectionSize(i) >= widths[i]);
        QVERIFY2(c.list->header()->sectionSize(i) >= c.list->header()->sectionSizeHint(i),
                 qPrintable(columns[i]));
    }
    QCOMPARE(c.list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(c.progress->width(), 50);
}

// Each row gives the stored choices, then what the window must select from alpha (alt.a), beta
// (alt.b, alt.c) and gamma (no groups). Names match without regard to letter case, but the
// selection carries the store's spelling: "BETA" gives "beta". A stored name that is gone falls
// back to the first entry at its own level, so a lost group does not change the server.
void TestMainWindow::pickersFollowTheStoreAndTheLastChoices_data() {
    QTest::addColumn<QString>("lastServer");
    QTest::addColumn<QString>("lastGroup");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("groupCount");
    QTest::newRow("last choices, other case") << "BETA"
                                              << "ALT.B"
                                              << "beta"
                                              << "alt.b" << 2;
    QTest::newRow("nothing stored: the first") << ""
                                               << ""
                                               << "alpha"
                                               << "alt.a" << 1;
    QTest::newRow("server gone: the first") << "gone"
                                            << "alt.a"
                                            << "alpha"
                                            << "alt.a" << 1;
    QTest::newRow("group gone: the first") << "beta"
                                           << "alt.gone"
                                           << "beta"
                                           << "alt.b" << 2;
    // Here the group picker is truly empty, with a count of 0, unlike the window without servers,
    // whose picker holds one explaining entry.
    QTest::newRow("server without groups") << "gamma"
                                           << ""
                                           << "gamma"
                                           << "" << 0;
}

void TestMainWindow::pickersFollowTheStoreAndTheLastChoices() {
    QFETCH(QString, lastServer);
    QFETCH(QString, lastGroup);
    QFETCH(QString, server);
    QFETCH(QString, group);
    QFETCH(int, groupCount);
    cMainWindowFixture fixture;
    fixture.AddServer("alpha", {"alt.a"});
    fixture.AddServer("beta", {"alt.b", "alt.c"});
    fixture.AddServer("gamma", {});
    // Both options must be in the file before NewWindow(), as the window makes its first selection
    // from them while it is being created.
    fixture.WriteOption("MainWindow", "LastSelectedServer", lastServer.toStdString());
    fixture.WriteOption("MainWindow", "LastSelectedGroup", lastGroup.toStdString());
    auto window = fixture.NewWindow();
    cMainWindowControls c(*window);
    QCOMPARE(c.servers->count(), 3);
    QVERIFY(c.servers->isEnabled() && c.groups->isEnabled());
    QCOMPARE(c.servers->ImageIndexOf(0), 3);
    QCOMPARE(window->SelectedServer(), server);
    QCOMPARE(window->SelectedGroup(), group);
    QCOMPARE(c.groups->count(), groupCount);
    if (groupCount > 0) {
        QCOMPARE(c.groups->ImageIndexOf(0), 8);
    }
    // Fetching and searching depend on a chosen group, not on a server: for gamma both pickers are
    // enabled, yet these commands stay off. Decoding needs selected rows as well, so it is off in
    // every row of the table.
    const bool canFetch = !group.isEmpty();
    QCOMPARE(c.Button("tbFetchHeaders")->isEnabled(), canFetch);
    QCOMPARE(c.Action("mnuFile_FetchHeaders")->isEnabled(), canFetch);
    QCOMPARE(c.Button("tbSearch")->isEnabled(), canFetch);
    QVERIFY(!c.Button("tbDecode")->isEnabled());

    // Picking another server refills the groups, and a list is cleared by
    // the group picker.
    fixture.FillList(*window, SampleRows());
    QCOMPARE(c.list->model()->rowCount(), 4);
    c.servers->setCurrentIndex(c.servers->findText("beta"));
    // The Click signal is what refills the groups and empties the list. In the rows that start on
    // beta the index does not change at all, and the list must still go from 4 rows to 0.
    emit c.servers->Click();
    QCOMPARE(c.groups->count(), 2);
    QCOMPARE(c.list->model()->rowCount(), 0);
}

// There is one sort direction for the whole list, and every click flips it, also when the click
// moves to another column. It starts ascending on Subject, so the seven clicks below alternate
// from descending to ascending and end descending. The expected orders hold only in this sequence;
// adding or removing a click turns round all that follow.
void TestMainWindow::headerClicksSortAndFlipTheDirection() {
    cMainWindowFixture fixture;
    fixture.AddServer("alpha", {"alt.a"});
    auto window = fixture.NewWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    cMainWindowControls c(*window);
    fixture.FillList(*window, SampleRows());
    // Subject ascending, letter case ignored, by default.
    QCOMPARE(c.Captions(), (QStringList{"Alpha.jpg (1/10)", "ALPHA.jpg (1/3)", "beta.jpg (1/9)",
                                        "gamma.jpg (1/2)"}));
    // One click and the state it must leave behind: the column carrying the arrow, the arrow's
    // direction and the rows from top to bottom.
    struct cClick {
        int column;
        Qt::SortOrder order;
        QStringList captions;
    };
    const QList<cClick> clicks{
        {TBinaryListModel::colSize,
         Qt::DescendingOrder,
         {"gamma.jpg (1/2)", "Alpha.jpg (1/10)", "beta.jpg (1/9)", "ALPHA.jpg (1/3)"}},
        {TBinaryListModel::colSize,
         Qt::AscendingOrder,
         {"ALPHA.jpg (1/3)", "beta.jpg (1/9)", "Alpha.jpg (1/10)", "gamma.jpg (1/2)"}},
        {TBinaryListModel::colParts,
         Qt::DescendingOrder,
         {"Alpha.jpg (1/10)", "beta.jpg (1/9)", "ALPHA.jpg (1/3)", "gamma.jpg (1/2)"}},
        {TBinaryListModel::colParts,
         Qt::AscendingOrder,
         {"gamma.jpg (1/2)", "ALPHA.jpg (1/3)", "beta.jpg (1/9)", "Alpha.jpg (1/10)"}},
        {TBinaryListModel::colAuthor,
         Qt::DescendingOrder,
         {"beta.jpg (1/9)", "gamma.jpg (1/2)", "ALPHA.jpg (1/3)", "Alpha.jpg (1/10)"}},
        {TBinaryListModel::colDateTime,
         Qt::AscendingOrder,
         {"ALPHA.jpg (1/3)", "Alpha.jpg (1/10)", "beta.jpg (1/9)", "gamma.jpg (1/2)"}},
        {TBinaryListModel::colSubject,
         Qt::DescendingOrder,
         {"gamma.jpg (1/2)", "beta.jpg (1/9)", "ALPHA.jpg (1/3)", "Alpha.jpg (1/10)"}},
    };
    // Captions and header arrow are checked together after each click, because the rows could be
    // sorted correctly while the arrow shows another column or direction. Parts must sort as
    // numbers: descending gives 10, 9, 3, 2, where a comparison as text would put 10 last.
    for (const cClick& click : clicks) {
        c.ClickHeader(click.column);
        QCOMPARE(c.Captions(), click.captions);
        QCOMPARE(c.list->header()->sortIndicatorSection(), click.column);
        QCOMPARE(c.list->header()->sortIndicatorOrder(), click.order);
    }
    QVERIFY(window->ListViewCompare(0, 1) < 0);
    QCOMPARE(window->ListViewCompare(2, 2), 0);
}

void TestMainWindow::decodeFollowsTheSelection() {
    cMainWindowFixture fixture;
    fixture.AddServer("alpha", {"alt.a"});
    auto window = fixture.NewWindow();
    cMainWindowControls c(*window);
    fixture.FillList(*window, SampleRows());
    QVERIFY(!c.Button("tbDecode")->isEnabled());
    QItemSelectionModel* selection = c.list->selectionModel();
    // Select without Clear adds to what is already selected, and Rows extends the one index to its
    // whole row, so the two calls below leave two complete rows selected.
    const auto rows = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    // Row 3 is selected before row 1 on purpose: the binaries must come back in the list's order,
    // not in the order of selection. With Subject ascending, row 1 is "ALPHA.jpg (1/3)" and row 3
    // is "gamma.jpg (1/2)".
    selection->select(c.list->model()->index(3, 0), rows);
    selection->select(c.list->model()->index(1, 0), rows);
    QVERIFY(c.Button("tbDecode")->isEnabled());
    QVERIFY(c.Action("mnuFile_Decode")->isEnabled());

    const std::vector<cQueuedBinary> queued = window->SelectedBinaries();
    QCOMPARE(queued.size(), size_t(2));
    QCOMPARE(queued[0].Subject, std::string("ALPHA.jpg (1/3)")); // top to bottom
    QCOMPARE(queued[1].Subject, std::string("gamma.jpg (1/2)"));
    QCOMPARE(queued[0].Newsgroup, std::string("alt.a"));
    // 3000000000 is above 2147483647, the largest signed 32-bit value, so this fails if the size
    // passes through a 32-bit integer on its way from the row to the queue.
    QCOMPARE(queued[1].Info.TotalSize, int64_t(3000000000LL));
    QCOMPARE(queued[1].Info.ArticleNumbers, (std::vector<int64_t>{31, 32}));

    selection->clearSelection();
    QVERIFY(!c.Button("tbDecode")->isEnabled());
    // A row is selected again first, so that Decode is on and the check after the rows are deleted
    // sees a real change from on to off.
    selection->select(c.list->model()->index(0, 0), rows);
    QVERIFY(c.Button("tbDecode")->isEnabled());
    window->GroupsComboClick(); // deleting the rows drops the selection
    QVERIFY(!c.Button("tbDecode")->isEnabled());
    QVERIFY(!c.Action("mnuFile_Decode")->isEnabled());
}

// Three windows share one fixture and so one options file. The first changes settings and saves
// them by closing, the second must come up with them, and the third starts after the file is
// deleted and must show the defaults. Each window is closed before the file is read, because
// closing writes it.
void TestMainWindow::optionsRoundTripAndDefaults() {
    cMainWindowFixture fixture;
    fixture.AddServer("alpha", {"alt.a", "alt.b"});
    fixture.WriteOption("MainWindow", "HomePage", "https://news.example.net/hz/");
    // Widths the user has set by hand: Subject no longer fills the list.
    fixture.WriteOption("MainWindowListView", "SubjectFills", "0");
    {
        auto window = fixture.NewWindow();
        cMainWindowControls c(*window);
        QCOMPARE(window->HomePage(), QString("https://news.example.net/hz/"));
        // The address goes to the fake prompts, which record it, so no browser starts during the
        // test.
        window->mnuHelp_VisitHomepageClick();
        QCOMPARE(fixture.prompts.openedUrls, QList<QUrl>{QUrl("https://news.example.net/hz/")});
        // These three handlers toggle, and the views start switched on, so one call each turns
        // them off. Large icons off means 16 by 16 images in place of 32 by 32.
        window->mnuView_ToolbarClick();
        window->mnuView_LargeIconsClick();
        window->mnuView_StatusBarClick();
        QVERIFY(c.toolBar->isHidden() && window->statusBar()->isHidden());
        QVERIFY(!c.Action("mnuView_ShowIncomplete")->isChecked()); // off in a new file
        c.Action("mnuView_ShowIncomplete")->trigger();
        QVERIFY(window->ListModel().ShowIncomplete());
        QCOMPARE(c.toolBar->iconSize(), QSize(16, 16));
        // The first sort click on a new window goes from Subject ascending to Size descending,
        // which is why the file must hold column 2 and SortAscending false.
        window->ListViewColumnClick(TBinaryListModel::colSize);
        c.list->header()->resizeSection(0, 211);
        // 44 is less than the designed 80 of this column, and may be less than its title and arrow
        // need. The second window therefore has to show the larger of 44 and the header's own
        // hint.
        c.list->header()->resizeSection(3, 44);
        c.Button("tbBrowseDownloads")->click();
        // Only the index is set, without the Click signal: the group saved on closing is the one
        // the picker shows at that moment.
        c.groups->setCurrentIndex(1);
        window->move(101, 117);
        window->resize(520, 410);
        QVERIFY(window->close());
    }
    // Each read below passes a default that differs from the expected value, for example true
    // where false must be stored. A key missing from the file then fails the test instead of
    // passing by its default.
    TIniFile ini(fixture.paths.OptionsINIFile);
    QCOMPARE(ini.ReadBool("View", "Toolbar", true), false);
    QCOMPARE(ini.ReadBool("View", "LargeIcons", true), false);
    QCOMPARE(ini.ReadBool("View", "StatusBar", true), false);
    QCOMPARE(ini.ReadBool("View", "ShowIncomplete", false), true);
    QCOMPARE(ini.ReadInteger("MainWindow", "SortedColumn", -1), 2);
    QCOMPARE(ini.ReadBool("MainWindow", "SortAscending", true), false);
    QCOMPARE(ini.ReadString("MainWindow", "LastSelectedGroup", ""), std::string("alt.b"));
    QCOMPARE(ini.ReadBool("BrowseWindow", "LastVisibleState", false), true);
    QCOMPARE(ini.ReadInteger("MainWindowListView", "Column0_Width", 0), 211);
    {
        auto window = fixture.NewWindow();
        cMainWindowControls c(*window);
        QVERIFY(!c.Action("mnuView_Toolbar")->isChecked() && c.toolBar->isHidden());
        QVERIFY(!c.Action("mnuView_StatusBar")->isChecked() && window->statusBar()->isHidden());
        QVERIFY(!c.Action("mnuView_LargeIcons")->isChecked());
        QVERIFY(c.Action("mnuView_ShowIncomplete")->isChecked());
        QVERIFY(window->ListModel().ShowIncomplete());
        QCOMPARE(c.Button("tbFetchHeaders")->iconSize(), QSize(16, 16));
        // Every button shows its whole image.
        for (QToolButton* button : c.toolBar->findChildren<QToolButton*>()) {
            // Buttons without an icon are left out, as they have no image that could be cut off.
            if (!button->icon().isNull()) {
                QVERIFY(button->width() >= button->sizeHint().width());
                QVERIFY(button->height() >= button->sizeHint().height());
            }
        }
        QCOMPARE(window->ListModel().SortColumn(), TBinaryListModel::colSize);
        QVERIFY(!window->ListModel().SortAscending());
        QCOMPARE(c.list->header()->sectionSize(0), 211);
        // A stored width too narrow for the header's title and arrow is
        // widened to show them.
        QCOMPARE(c.list->header()->sectionSize(3),
                 std::max(44, c.list->header()->sectionSizeHint(3)));
        QVERIFY(c.Button("tbBrowseDownloads")->isChecked());
        QCOMPARE(window->SelectedServer(), QString("alpha"));
        QCOMPARE(window->SelectedGroup(), QString("alt.b"));
        QCOMPARE(window->pos(), QPoint(101, 117));
        QCOMPARE(window->size(), QSize(520, 410));
        QCOMPARE(window->HomePage(), QString("https://news.example.net/hz/"));
        QVERIFY(window->close());
    }

    // With the file gone, the third window has nothing to restore, so whatever the second one
    // showed must be back at its default. The deletion itself is checked, since a file left behind
    // would make the comparisons below test the old settings.
    QVERIFY(std::remove(fixture.paths.OptionsINIFile.c_str()) == 0);
    auto window = fixture.NewWindow();
    cMainWindowControls c(*window);
    QVERIFY(c.Action("mnuView_Toolbar")->isChecked() && !c.toolBar->isHidden());
    QVERIFY(c.Action("mnuView_StatusBar")->isChecked() && !window->statusBar()->isHidden());
    QCOMPARE(c.Button("tbFetchHeaders")->iconSize(), QSize(32, 32));
    QCOMPARE(window->ListModel().SortColumn(), TBinaryListModel::colSubject);
    QVERIFY(window->ListModel().SortAscending());
    QVERIFY(c.list->header()->sectionSize(0) >= 143); // the designed width, grown with the font
    QVERIFY(!c.Button("tbBrowseDownloads")->isChecked());
    // The group is back to the first one, since the stored "alt.b" went with the file.
    QCOMPARE(window->SelectedGroup(), QString("alt.a"));
    // Placed as designed, and large enough for every column at the
    // desktop's font.
    QCOMPARE(window->geometry().topLeft(), QPoint(64, 75));
    int columnsWidth = 0;
    for (int i = 0; i < c.list->header()->count(); ++i) {
        columnsWidth += c.list->header()->sectionSize(i);
    }
    QVERIFY(window->width() >= std::max(438, columnsWidth));
    QVERIFY(window->height() >= 343);
    QCOMPARE(window->HomePage(), QString("https://halvorn-zarvo.example.org/"));
    // The ini object was made before the file was deleted, so the read after this close also
    // relies on it returning what is in the newly written file rather than what it saw earlier.
    QVERIFY(window->close());
    // Written back so the user finds the setting.
    QCOMPARE(ini.ReadString("MainWindow", "HomePage", ""),
             std::string("https://halvorn-zarvo.example.org/"));
}

void TestMainWindow::unwritableOptionsReportedOnceOnClose() {
    // The folder made below returns true from create_directory only if nothing had that name yet,
    // so that check also proves the fixture starts without an options file.
    cMainWindowFixture fixture;
    // A folder in place of the file: read as absent, never replaced.
    QVERIFY(std::filesystem::create_directory(fixture.paths.OptionsINIFile));
    // The whole error list is compared at the end, so opening the window must report nothing and
    // closing it exactly one error. The close must also succeed, as a window that refused would
    // trap the user.
    auto window = fixture.NewWindow();
    QVERIFY(window->close());
    QCOMPARE(fixture.prompts.errors, QStringList{QString::fromStdString(
                                         "Unable to write to " + fixture.paths.OptionsINIFile)});
}

// One failure is found in the settings, the other by trying to connect. The status is compared
// exactly, with its leading space, and the same text is expected in the box.
void TestMainWindow::failedFetchShowsStatusAndBox_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("status");
    QTest::newRow("no settings") << ""
                                 << " Server 'news' has missing/invalid settings, fetch headers "
                                    "aborted.";
    // Port 1 on loopback: nothing listens there. One box, with the reason
    // after the text.
    QTest::newRow("nobody listening") << "127.0.0.1"
                                      << " Could not connect to server! Connection refused";
}

// Runs a fetch that has to fail and checks both sides of it: the controls lock while it runs, and
// afterwards they come back with the old rows still listed.
void TestMainWindow::failedFetchShowsStatusAndBox() {
    QFETCH(QString, host);
    QFETCH(QString, status);
    cMainWindowFixture fixture;
    fixture.AddServer("news", {"alt.binaries.test"}, host.toStdString(), "1");
    // The empty host is also written straight into the settings, so this row does not depend on
    // what AddServer does with an empty one.
    if (host.isEmpty()) {
        fixture.WriteSetting("news", "Host", "");
    }
    auto window = fixture.NewWindow();
    cMainWindowControls c(*window);
    fixture.FillList(*window, SampleRows());
    window->tbFetchHeadersClick();
    // No events have run since the click, so the fetch must count as running and the controls must
    // be locked before the handler returns. The failure arrives only with the events that the QTRY
    // below processes, even when the settings alone are at fault.
    QVERIFY(window->Fetching());
    QVERIFY(!c.Button("tbFetchHeaders")->isEnabled());
    QVERIFY(!c.servers->isEnabled());
    QTRY_VERIFY(!window->Fetching());
    QCOMPARE(window->StatusText(), status);
    QCOMPARE(fixture.prompts.errors, QStringList{status});
    // The list is left as it was, the controls come back.
    QCOMPARE(c.list->model()->rowCount(), 4);
    QVERIFY(c.Button("tbFetchHeaders")->isEnabled());
    QVERIFY(c.Action("mnuFile_FetchHeaders")->isEnabled());
    QVERIFY(c.Button("btnServersConfig")->isEnabled());
    QVERIFY(c.servers->isEnabled() && c.groups->isEnabled());
    QVERIFY(!c.Button("tbStop")->isEnabled());
}

// Checks the bar twice: as pixels of the painted panel, and as the plain calculation in
// BarWidth(), which needs no window for its edge cases.
void TestMainWindow::progressPanelDrawsItsShare() {
    cMainWindowFixture fixture;
    auto window = fixture.NewWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    cMainWindowControls c(*window);
    const QPalette colours = c.progress->palette();
    // The colours come from the panel's own palette, so the comparison holds under whatever theme
    // the desktop sets.
    const QColor bar = colours.color(QPalette::Active, QPalette::Highlight);
    const QColor face = colours.color(QPalette::Active, QPalette::Button);
    // Paints the panel into an image and takes one pixel at half its height, away from the upper
    // and lower edges.
    auto pixel = [&](int x) {
        return c.progress->grab().toImage().pixelColor(x, c.progress->height() / 2);
    };
    QCOMPARE(pixel(25), face);
    // The value reaches the panel through the event loop, hence the wait. 1250 of 2500 on 50
    // pixels gives 25, so pixels 0 to 24 are filled; 24 is checked as bar and 26 as not bar.
    window->ShowProgress({true, 1250, 2500});
    QTRY_COMPARE(c.progress->Progress().Position, 1250.0);
    QCOMPARE(TProgressPanel::BarWidth(c.progress->Progress(), 50), 25);
    QCOMPARE(pixel(24), bar);
    QVERIFY(pixel(26) != bar);
    // A total of zero gives an empty bar and must not be divided by.
    QCOMPARE(TProgressPanel::BarWidth({true, 3, 0}, 50), 0);
    QCOMPARE(TProgressPanel::BarWidth({true, 2499, 2500}, 50), 49); // truncated
    QCOMPARE(TProgressPanel::BarWidth({true, 9000, 2500}, 50), 50);
    // An inactive progress draws nothing even though its position equals its total, so pixel 10 is
    // back to the plain face colour.
    window->ShowProgress({false, 2500, 2500});
    QTRY_VERIFY(!c.progress->Progress().Active);
    QCOMPARE(pixel(10), face);
}

// Plays the part of a fetch on a worker thread: it locks the controls, hands over rows, reports a
// status and unlocks, all through the interface the fetch uses. The rows must appear sorted as the
// window is set, and the last call must decide the state of the controls.
void TestMainWindow::rowsFromAnotherThreadArriveInOrder() {
    cMainWindowFixture fixture;
    fixture.AddServer("alpha", {"alt.a"});
    auto window = fixture.NewWindow();
    cMainWindowControls c(*window);
    window->ListViewColumnClick(TBinaryListModel::colParts); // descending
    std::thread worker([&] {
        IFetchSurroundings& surroundings = *window;
        surroundings.EnableMainControls(false);
        surroundings.BeginListUpdate();
        std::vector<cBinaryRow> rows = SampleRows();
        // Each row is handed over in a call of its own, so the sort has to place rows that arrive
        // separately, not one finished batch.
        for (cBinaryRow& row : rows) {
            surroundings.AppendRows({row});
        }
        surroundings.EndListUpdate();
        surroundings.ShowStatus(" 4 posts processed, 4 displayed.", false);
        surroundings.EnableMainControls(true);
    });
    // The window's thread runs no events while it waits here, so none of the worker's calls may
    // wait for that thread, or the test would hang. A status shown without a box returns at once;
    // one with a box waits, as the next test shows.
    worker.join();
    // The status was sent after the rows, so once it shows, the rows must already be in the list.
    // They are therefore compared without further waiting.
    QTRY_COMPARE(window->StatusText(), QString(" 4 posts processed, 4 displayed."));
    QCOMPARE(c.Captions(), (QStringList{"Alpha.jpg (1/10)", "beta.jpg (1/9)", "ALPHA.jpg (1/3)",
                                        "gamma.jpg (1/2)"}));
    QVERIFY(c.Button("tbFetchHeaders")->isEnabled());
    QVERIFY(!c.Button("tbStop")->isEnabled());
}

// A status with a box holds its caller until the box is answered. If closing the window did not
// release that caller, the fetch thread could never end and a join on it would wait forever.
void TestMainWindow::closingReleasesAFetchWaitingForItsBox() {
    cMainWindowFixture fixture;
    auto window = fixture.NewWindow();
    // Atomic because the worker sets it while the test's thread reads it.
    std::atomic<bool> returned{false};
    // The box would be shown once the UI thread runs its events; closing
    // first must still let the waiting thread go.
    std::thread worker([&] {
        window->ShowStatus(" XOver unsuccessful -- aborting...", true);
        returned = true;
    });
    // The user-interface thread runs no events meanwhile, as if busy.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The pause gives the worker time to reach its wait. If the machine is too slow for that, the
    // flag is still false here and the worker's call comes after the close, where it must return
    // as well.
    QVERIFY(!returned);
    QVERIFY(window->close());
    worker.join();
    QVERIFY(returned);
    // Calls after closing return at once and change nothing.
    std::thread late([&] { window->ShowStatus(" late", true); });
    late.join();
    // Gives a box still waiting in the event queue its chance to appear, so the empty error list
    // proves that both the waiting and the late one were dropped.
    QCoreApplication::processEvents();
    QVERIFY(fixture.prompts.errors.isEmpty());
}

void TestMainWindow::aboutBoxAndExit() {
    cMainWindowFixture fixture;
    auto window = fixture.NewWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QString shown;
    // The about box is modal: answer it from inside its own event loop.
    QTimer::singleShot(0, window.get(), [&] {
        // A QVERIFY that fails in here leaves only this lambda, not the test. The title then stays
        // empty and the comparison after the click fails too.
        QWidget* box = QApplication::activeModalWidget();
        QVERIFY(box != nullptr);
        shown = box->windowTitle();
        box->close();
    });
    // This click returns only when the box is closed, so the timer has to be set before it.
    cMainWindowControls(*window).Button("tbAbout")->click();
    QCOMPARE(shown, QString("About..."));

    // The spy is connected before the exit, as it records only signals sent after that. Exactly
    // one is expected, although leaving goes through both the menu action and the close of the
    // window.
    QSignalSpy closed(window.get(), &TfrmMain::Closed);
    cMainWindowControls(*window).Action("mnuFile_Exit")->trigger();
    QVERIFY(!window->isVisible());
    QCOMPARE(closed.size(), 1);
    QVERIFY(QFile::exists(QString::fromStdString(fixture.paths.OptionsINIFile)));
}

// The hint over the empty list names the next step the user can take: subscribe to a group if the
// server has none, otherwise fetch. It goes away when rows arrive and returns when they are
// cleared.
void TestMainWindow::emptyListSaysWhatToDoNext() {
    cMainWindowFixture fixture;
    fixture.AddServer("news", {});
    {
        auto window = fixture.NewWindow();
        QCOMPARE(window->EmptyHintTitle(), QString("No subscribed group yet"));
    }
    fixture.AddServer("other", {"alt.test"});
    // Without this the window would pick the first server, "news", which has no group, and show
    // the earlier hint again.
    fixture.WriteOption("MainWindow", "LastSelectedServer", "other");
    auto window = fixture.NewWindow();
    auto* button = window->findChild<QPushButton*>("EmptyListButton");
    QCOMPARE(window->EmptyHintTitle(), QString("Press \u201cFetch headers for group\u201d (F5)"));
    // The window is never shown in this test, so isVisible() would be false for every control.
    // isVisibleTo() tells whether the button would be seen once the window is.
    QVERIFY(button->isVisibleTo(window.get()));
    QCOMPARE(button->text(), QString("Fetch headers for group"));
    fixture.FillList(*window, SampleRows());
    QVERIFY(window->EmptyHintTitle().isEmpty());
    window->GroupsComboClick(); // the list emptied again
    QVERIFY(!window->EmptyHintTitle().isEmpty());
}

// Every item of every menu has a mnemonic of its own within its menu, and
// the commands with keys show them.
void TestMainWindow::menusHaveMnemonicsAndShortcuts() {
    cMainWindowFixture fixture;
    auto window = fixture.NewWindow();
    cMainWindowControls c(*window);
    for (QAction* menu : window->menuBar()->actions()) {
        // A new set for each menu: a letter may be used again in another menu, since only the open
        // menu listens for it.
        QSet<QChar> keys;
        for (QAction* item : menu->menu()->actions()) {
            if (item->isSeparator()) {
                continue;
            }
            // The mnemonic is the letter after the ampersand, taken in lower case because the key
            // works in either case: "&Fetch headers" gives f and "Servers and &newsgroups" gives
            // n.
            const qsizetype amp = item->text().indexOf(QLatin1Char('&'));
            QVERIFY2(amp >= 0, qPrintable(item->text()));
            const QChar key = item->text().at(amp + 1).toLower();
            QVERIFY2(!keys.contains(key), qPrintable(item->text()));
            keys.insert(key);
        }
    }
    const struct {
        const char* action;
        QKeySequence key;
    } shortcuts[] = {{"mnuFile_FetchHeaders", QKeySequence(Qt::Key_F5)},
                     {"mnuFile_Stop", QKeySequence(Qt::Key_Escape)},
                     {"mnuFile_Search", QKeySequence(Qt::CTRL | Qt::Key_F)},
                     {"mnuFile_Decode", QKeySequence(Qt::Key_Return)},
                     {"mnuFile_OpenNzb", QKeySequence(Qt::CTRL | Qt::Key_O)},
                     {"mnuFile_SaveNzb", QKeySequence(Qt::CTRL | Qt::Key_S)},
                     {"mnuFile_Exit", QKeySequence(Qt::CTRL | Qt::Key_Q)}};
    for (const auto& s : shortcuts) {
        QCOMPARE(c.Action(s.action)->shortcut(), s.key);
    }
}

// F5 fetches, Escape stops, Enter on the list decodes, Ctrl+Q exits.
void TestMainWindow::shortcutsFromTheKeyboard() {
    // The peer is given no answers to send, so the fetch stays waiting until Escape stops it and
    // cannot finish by itself first.
    ScriptedPeer silent;
    QVERIFY(silent.Start());
    cMainWindowFixture fixture;
    fixture.AddServer("silent", {"alt.test"}, "127.0.0.1", std::to_string(silent.Port()));
    auto window = fixture.NewWindow();
    cMainWindowControls c(*window);
    window->show();
    window->activateWindow();
    // Shortcuts work only in the active window, so keys sent before this could be lost.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));

    QTest::keyClick(window.get(), Qt::Key_F5);
    QVERIFY(window->Fetching());
    // Waiting for the connection makes sure that Escape meets a fetch already waiting on the
    // network, which is the harder one to stop.
    QTRY_VERIFY(silent.Connected());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QCOMPARE(window->StatusText(), QString(" Cancelling..."));
    QTRY_VERIFY_WITH_TIMEOUT(!window->Fetching(), 5000);

    fixture.FillList(*window, SampleRows());
    // Return is sent to the list, not to the window, and needs both the focus there and selected
    // rows, as Decode is off without a selection.
    c.list->setFocus();
    c.list->selectAll();
    QSignalSpy started(&fixture.queues, &TDownloadQueues::WorkerStarted);
    QTest::keyClick(c.list, Qt::Key_Return);
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.first().first().toString(), QString("silent"));
    // The downloads must be stopped before Ctrl+Q, because quitting while one runs asks a question
    // first.
    fixture.queues.StopAll();

    QSignalSpy closed(window.get(), &TfrmMain::Closed);
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(closed.size(), 1);
}

void TestMainWindow::queueEndShowsInTheStatusBar() {
    cMainWindowFixture fixture;
    auto window = fixture.NewWindow();
    cQueueSummary summary;
    summary.Server = "news";
    summary.Decoded = 3;
    summary.Failed = 1;
    // The summary is made up and sent by the test, so no download runs. The same object is sent
    // again below with Stopped set, and only then does the text mention what was not fetched.
    emit fixture.queues.QueueEnded(summary);
    QCOMPARE(window->StatusText(), QString(" Downloads from 'news': 3 decoded, 1 failed."));
    summary.Stopped = true;
    summary.Left = 2;
    emit fixture.queues.QueueEnded(summary);
    QCOMPARE(window->StatusText(),
             QString(" Downloads from 'news' stopped: 3 decoded, 1 failed, 2 not fetched."));
}

// The job's end after its download (its queue's summary came before) is
// the last word: what it became, or why not.
void TestMainWindow::postProcessEndShowsInTheStatusBar() {
    cMainWindowFixture fixture;
    auto window = fixture.NewWindow();
    cQueueSummary summary;
    summary.Server = "news";
    summary.Decoded = 5;
    emit fixture.queues.QueueEnded(summary);
    cDownloadJob job;
    job.Name = "holiday";
    job.Folder = "holiday";
    // The text must show the full path, made of the decode folder and the job's own folder with a
    // slash at the end.
    const QString folder = QString::fromStdString(fixture.paths.DecodeFolder) + "holiday/";
    const struct {
        eJobState State;
        const char* Text;
        QString Shown;
    } cases[] = {
        {eJobState::Done, "3 files", " Job holiday: done: 3 files, in " + folder + "."},
        {eJobState::Damaged, "needs 12 recovery blocks, 4 posted",
         " Job holiday: damaged: needs 12 recovery blocks, 4 posted, in " + folder + "."},
        {eJobState::Failed, "par2 crashed",
         " Job holiday: failed: par2 crashed, in " + folder + "."},
    };
    for (const auto& c : cases) {
        // One job object goes through all the cases with only state and text changed, so each
        // status must replace the one before it.
        job.State = c.State;
        job.StateText = c.Text;
        emit fixture.queues.JobPostProcessed(job);
        QCOMPARE(window->StatusText(), c.Shown);
    }
}

// The text panel takes the room the window has; a text wider than that is
// shortened in the middle, its beginning and end in view, the whole text in
// the tooltip.
void TestMainWindow::statusTextTakesTheRoomAndElidesInTheMiddle() {
    // StatusText() gives the whole text and the label's text() what is really shown. The two are
    // equal while the text fits and differ once it is shortened.
    cMainWindowFixture fixture;
    auto window = fixture.NewWindow();
    cMainWindowControls c(*window);
    window->resize(600, 400);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    cQueueSummary summary;
    summary.Server = "Slow demo";
    summary.Decoded = 21;
    summary.Failed = 3;
    emit fixture.queues.QueueEnded(summary);
    const QString shortText = window->StatusText();
    QCOMPARE(c.status->text(), shortText);
    QVERIFY(c.status->toolTip().isEmpty());
    // At a width of 600 the label must be wider than 450, leaving less than a quarter to the other
    // parts of the status bar.
    QVERIFY2(c.status->width() > window->width() * 3 / 4,
             qPrintable(QString::number(c.status->width())));

    // 300 letters in the server's name make the text far too wide for 600 pixels. The excess lies
    // in the middle, so the opening words and the counts at the end must both survive.
    summary.Server = QString(300, QLatin1Char('x')).toStdString();
    emit fixture.queues.QueueEnded(summary);
    const QString longText = window->StatusText();
    QVERIFY(longText.endsWith("21 decoded, 3 failed."));
    QVERIFY(c.status->text() != longText);
    QVERIFY(c.status->text().startsWith(" Downloads from 'xxx"));
    QVERIFY(c.status->text().endsWith("3 failed."));
    // 0x2026 is the single ellipsis character, not three full stops.
    QVERIFY(c.status->text().contains(QChar(0x2026)));
    QCOMPARE(c.status->toolTip(), longText);
    // The long text must not push the label beyond the window.
    QVERIFY(c.status->width() <= window->width());

    // A wider window shows the whole text again.
    window->resize(window->fontMetrics().horizontalAdvance(longText) + 200, 400);
    // The label is fitted again only when the new size has been processed, hence the wait. The
    // extra 200 pixels leave room for the other parts of the status bar.
    QTRY_COMPARE(c.status->text(), longText);
    QVERIFY(c.status->toolTip().isEmpty());
}

// The toolbar's flat buttons take no focus: Tab from the filled list goes
// to the pickers, the quick filter and back, and a Space starts nothing.
void TestMainWindow::tabFromTheListMovesAmongVisibleControlsOnly() {
    cMainWindowFixture fixture;
    // With a server and a group both pickers are enabled; Tab would pass over a disabled one and
    // the expected order would not hold.
    fixture.AddServer("news", {"alt.test"});
    auto window = fixture.NewWindow();
    cMainWindowControls c(*window);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    fixture.FillList(*window, SampleRows());
    c.list->setFocus();
    QList<QWidget*> visited;
    for (int i = 0; i < 4; ++i) {
        // The key goes to whichever control has the focus at that moment, so each pass continues
        // from where the last one ended. Four steps lead through three controls and back to the
        // list.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus != nullptr);
        QVERIFY2(focus->isVisible(), qPrintable(focus->objectName()));
        visited << focus;
        QTest::keyClick(focus, Qt::Key_Space);
        QVERIFY2(!window->Fetching(), qPrintable(focus->objectName()));
        // Space may open a picker's list. It has to be closed, or the next Tab would go to that
        // popup instead of moving the focus in the window.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
    }
    auto* filter = window->findChild<QLineEdit*>("edtQuickFilter");
    const QList<QWidget*> expected{c.servers, c.groups, filter, c.list};
    QCOMPARE(visited, expected);
}

// A status of the fetch or of the cache reading ("77 posts cached") is the
// chosen group's: choosing another server or group drops it; other texts
// stay.
void TestMainWindow::statusOfAFetchGoesWithItsGroup() {
    cMainWindowFixture fixture;
    fixture.AddServer("one", {"alt.one"});
    fixture.AddServer("two", {"alt.two"});
    auto window = fixture.NewWindow();
    cMainWindowControls c(*window);
    QCOMPARE(window->SelectedServer(), QString("one"));
    window->ShowStatus(" 77 posts cached", false);
    // ShowStatus hands the text over through the event loop, so it has to be awaited before the
    // server is changed; otherwise it could arrive after the change.
    QTRY_COMPARE(window->StatusText(), QString(" 77 posts cached"));
    c.servers->setCurrentIndex(c.servers->findText("two"));
    window->ServersComboClick();
    QCOMPARE(window->SelectedGroup(), QString("alt.two"));
    QVERIFY(window->StatusText().isEmpty());

    cQueueSummary summary;
    summary.Server = "one";
    // A summary of downloads belongs to its queue, not to the chosen group. Changing the server
    // back must leave it in place, while the cache text above had to go.
    emit fixture.queues.QueueEnded(summary);
    const QString downloads = window->StatusText();
    c.servers->setCurrentIndex(c.servers->findText("one"));
    window->ServersComboClick();
    QCOMPARE(window->StatusText(), downloads);
}

void TestMainWindow::emptyListAfterStopSaysTheFetchWasStopped() {
    ScriptedPeer silent;
    QVERIFY(silent.Start());
    cMainWindowFixture fixture;
    fixture.AddServer("silent", {"alt.test"}, "127.0.0.1", std::to_string(silent.Port()));
    auto window = fixture.NewWindow();
    window->tbFetchHeadersClick();
    // Stopping only after the connection stands tests the stop of a running fetch, not of one that
    // never began.
    QTRY_VERIFY(silent.Connected());
    window->tbStopClick();
    QTRY_VERIFY_WITH_TIMEOUT(!window->Fetching(), 5000);
    QCOMPARE(window->EmptyHintTitle(), QString("Fetch stopped"));
    auto* detail = window->findChild<QLabel*>("EmptyListDetail");
    QVERIFY(detail->text().contains("stopped"));
    // A stopped fetch cannot say what the group holds, so the detail must not claim that nothing
    // in it matched. Nor is a stop by the user an error, so no box is expected either.
    QVERIFY(!detail->text().contains("None of the posts"));
    QVERIFY(fixture.prompts.errors.isEmpty());
}

// Ctrl+Q or closing the window while a download runs asks first; No keeps
// the window and the download.
void TestMainWindow::quitAsksWhileDownloadsRun() {
    // The peer never answers, so the download is sure to be still running when the window is asked
    // to close.
    ScriptedPeer silent;
    QVERIFY(silent.Start());
    cMainWindowFixture fixture;
    fixture.AddServer("silent", {"alt.test"}, "127.0.0.1", std::to_string(silent.Port()));
    auto window = fixture.NewWindow();
    cMainWindowControls c(*window);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QSignalSpy closed(window.get(), &TfrmMain::Closed);
    fixture.FillList(*window, SampleRows());
    c.list->selectAll();
    window->tbDecodeClick();
    // The worker counts as running as soon as the handler returns, so no wait is needed before
    // quitting.
    QCOMPARE(fixture.queues.RunningCount(), 1);

    fixture.prompts.yesNoAnswer = false;
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(fixture.prompts.questions, QStringList{"Downloads are still running. Quit anyway?"});
    QVERIFY(window->isVisible());
    QCOMPARE(closed.size(), 0);
    // Answering No must leave everything as it was: the window open, no Closed signal and the
    // download still counted.
    QCOMPARE(fixture.queues.RunningCount(), 1);

    fixture.prompts.yesNoAnswer = true;
    window->close();
    QCOMPARE(closed.size(), 1);
    // The fake prompts keep every question, so 2 is the total of both attempts: one answered No,
    // one Yes. Quitting with Yes also stops the download, which brings the running count to 0.
    QCOMPARE(fixture.prompts.questions.size(), 2);
    QCOMPARE(fixture.queues.RunningCount(), 0);

    // Nothing running: no question.
    auto idle = fixture.NewWindow();
    // The queues belong to the fixture and are shared by both windows, so this one asks nothing
    // because the first close stopped the download. The count of questions stays at 2.
    idle->close();
    QCOMPARE(fixture.prompts.questions.size(), 2);
}

// Supplies main() with an application object and runs the private slots in the order they are
// declared. The moc file must be included below because the class with Q_OBJECT is declared in
// this source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_MainWindow.moc"
