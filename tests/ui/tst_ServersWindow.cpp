// The servers and newsgroups window without a news server: the server
// list, the name filter, subscriptions, the dialogs it opens, and what the
// main window reloads afterwards.
#include "ServersWindowFixture.h"
#include "store/TServerStore.h"
#include "support/TempFolder.h"
#include "util/IniFile.h"

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <filesystem>

// Drives a TfrmServers through its public handlers and child widgets, then checks what the widgets
// show, what the store holds, and whether ServersChanged and SubscriptionsChanged are set. Every
// test builds its own cMainWindowFixture, whose paths, store and prompts are handed to the window,
// so no server carries over to the next test. Questions and messages are collected in f.prompts,
// and dialogs are answered by the function given to SetDialogRunner, so nothing waits for a user.
// The last two tests go through the main window, which opens the servers window or meets a store
// changed behind its back.
class TestServersWindow : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void emptyStore();
    void opensOnTheFirstServerWithItsSubscriptions();
    void filterKeepsTheNamesThatHoldTheText_data();
    void filterKeepsTheNamesThatHoldTheText();
    void typingRestartsTheDelayAndATabChangeDropsIt();
    void clickCopiesTheNameWithoutFilteringAgain();
    void subscribingTwiceWarnsAndChangesNothing();
    void typedGroupNamesAreChecked_data();
    void typedGroupNamesAreChecked();
    void countsUnderTheListsAndMarksOfSubscribedGroups();
    void removingAsksAndTheOthersStay();
    void addingTheFirstAndASecondServer();
    void refusedNamesAndHostsShowTheStoresMessage();
    void renameInPlace();
    void afterDeleteNothingActsOnTheDeletedServer();
    void modifyFillsTheDialogAndWritesTheSettings();
    void theAccountIsAddedAndChangedThroughTheDialogs();
    void renameAndDeleteTakeThePlainPasswordAlong();
    void sizeIsKept();
    void mainWindowReloadsFromTheFlags();
    void mainWindowPicksUpChangesMadeElsewhere();

  private:
    // A member rather than a local, because the folder has to outlast all the test functions that
    // delete or unsubscribe. The password test also searches it.
    TempFolder trash_;
};

// Qt Test runs this once before the first test function, so the variable is set before any store
// exists.
void TestServersWindow::initTestCase() {
    // Deleting and unsubscribing go to the trash; keep it in the test's folder.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(trash_.Path()));
}

// With no server the window must still open, and adding one is the only button left on.
void TestServersWindow::emptyStore() {
    cMainWindowFixture f;
    TfrmServers window(f.paths, f.store, f.prompts);
    cServersWindowControls c(window);
    QCOMPARE(window.windowTitle(), QString(" Servers and newsgroups"));
    QCOMPARE(c.servers->count(), 0);
    QVERIFY(!c.search->isEnabled());
    // The names are object names. QVERIFY2 prints the name on failure, which tells the buttons of
    // the loop apart.
    for (const char* name : {"btnServerProperties", "btnDeleteServer", "btnFetchGroups",
                             "btnSubscribe", "btnRemove"}) {
        QVERIFY2(!c.Button(name)->isEnabled(), name);
    }
    QVERIFY(c.Button("btnNewServer")->isEnabled());
    QCOMPARE(c.allGroups->model()->rowCount(), 0);
    QCOMPARE(c.subscribed->model()->rowCount(), 0);
    QCOMPARE(c.pages->tabText(0), QString("All groups"));
    QCOMPARE(c.pages->tabText(1), QString("Subscribed newsgroups"));
    // Opening the window must leave both flags clear, since the main window decides from them what
    // to reload.
    QVERIFY(!window.ServersChanged() && !window.SubscriptionsChanged());
}

void TestServersWindow::opensOnTheFirstServerWithItsSubscriptions() {
    // The servers are added as beta, alpha and the groups as alt.test, alt.binaries.x. Both lists
    // are expected in name order, so a list in order of adding would fail.
    cMainWindowFixture f;
    f.AddServer("beta", {"b.one"});
    f.AddServer("alpha", {"alt.test", "alt.binaries.x"});
    // Two names are stored for alpha so that the empty "All groups" list checked below cannot be
    // explained by a missing group list.
    QVERIFY(f.store.StoreGroupList("alpha", {"alt.test", "comp.lang"}));
    TfrmServers window(f.paths, f.store, f.prompts);
    cServersWindowControls c(window);
    QCOMPARE(c.ServerRows(), QStringList({"alpha", "beta"}));
    QCOMPARE(window.SelectedServer(), QString("alpha"));
    QCOMPARE(c.pages->currentIndex(), 0);
    QCOMPARE(c.Rows(c.subscribed), QStringList({"alt.binaries.x", "alt.test"}));
    // "All groups" stays empty until the name box is typed in.
    QCOMPARE(c.allGroups->model()->rowCount(), 0);
    for (const char* name : {"btnServerProperties", "btnDeleteServer", "btnFetchGroups"}) {
        QVERIFY2(c.Button(name)->isEnabled(), name);
    }
    QVERIFY(c.search->isEnabled());
    // Another server: its subscriptions; the name box keeps its text.
    c.search->setText("kept");
    c.servers->setCurrentRow(1);
    QCOMPARE(c.Rows(c.subscribed), QStringList({"b.one"}));
    QCOMPARE(c.search->text(), QString("kept"));
    // Text left over from the previous server does not by itself enable Subscribe for the new one.
    QVERIFY(!c.Button("btnSubscribe")->isEnabled());
}

void TestServersWindow::filterKeepsTheNamesThatHoldTheText_data() {
    // Qt Test calls the test function once per row added here. QFETCH finds a column by its name
    // and type, so both must match in the two functions.
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    const QStringList all{"alt.binaries.x", "alt.Binaries.y", "comp.lang"};
    // Case counts: "bin" is in alt.binaries.x but not in alt.Binaries.y. The "Bin" row below shows
    // the reverse.
    QTest::newRow("all, bin") << 0 << "bin" << QStringList{"alt.binaries.x"};
    // Clearing the box shows every name, unlike a window just opened, where this tab is empty
    // until something is typed.
    QTest::newRow("all, cleared") << 0 << "" << all;
    QTest::newRow("all, nothing") << 0 << "zzz" << QStringList{};
    QTest::newRow("subscribed, Bin") << 1 << "Bin" << QStringList{"alt.Binaries.y"};
    QTest::newRow("subscribed, cleared") << 1 << "" << all;
}

void TestServersWindow::filterKeepsTheNamesThatHoldTheText() {
    QFETCH(int, page);
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    cMainWindowFixture f;
    f.AddServer("news", {"alt.binaries.x", "alt.Binaries.y", "comp.lang"});
    QVERIFY(f.store.StoreGroupList("news", {"alt.binaries.x", "alt.Binaries.y", "comp.lang"}));
    TfrmServers window(f.paths, f.store, f.prompts);
    cServersWindowControls c(window);
    // The tab is chosen before any text is entered, because a tab change drops a filter run that
    // is still pending.
    c.pages->setCurrentIndex(page);
    // A first text makes the next one a real change. Without it the cleared rows would set an
    // empty box to empty, and nothing would start the filter.
    c.search->setText("x");
    c.TypeAndWait(text);
    QCOMPARE(c.Rows(page == 0 ? c.allGroups : c.subscribed), shown);
    // The filter leaves no entry selected; Subscribe follows the name box.
    QCOMPARE(c.Button("btnSubscribe")->isEnabled(), page == 0 && !text.isEmpty());
    QVERIFY(!c.Button("btnRemove")->isEnabled());
}

void TestServersWindow::typingRestartsTheDelayAndATabChangeDropsIt() {
    cMainWindowFixture f;
    // The subscribed alt.test is left out of the stored group list, so the rows alone tell which
    // tab's list is being looked at.
    f.AddServer("news", {"alt.test"});
    QVERIFY(f.store.StoreGroupList("news", {"alt.binaries.x", "comp.lang"}));
    TfrmServers window(f.paths, f.store, f.prompts);
    cServersWindowControls c(window);
    QTest::keyClicks(c.search, "bi");
    QVERIFY(c.timer->isActive());
    QCOMPARE(c.timer->interval(), 400);
    // Of the 400 ms about 150 are left after this wait. A timer that was not restarted would
    // therefore fail the check for more than 300 ms below.
    QTest::qWait(250);
    QTest::keyClicks(c.search, "n");
    QVERIFY(c.timer->remainingTime() > 300); // started again by the last key
    QCOMPARE(c.allGroups->model()->rowCount(), 0);
    // QTRY_COMPARE keeps polling until the rows match or its own timeout ends, so the test does
    // not depend on the exact moment the delay runs out.
    QTRY_COMPARE(c.Rows(c.allGroups), QStringList({"alt.binaries.x"}));

    // A tab change before the delay ends drops the pending run: the other
    // tab keeps what it showed.
    QTest::keyClicks(c.search, "x");
    QTest::keyClick(c.search, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(c.pages->currentIndex(), 1);
    QVERIFY(!c.timer->isActive());
    // The box now holds "binx". A run on this tab would have left it empty, since alt.test does
    // not hold that text.
    QCOMPARE(c.Rows(c.subscribed), QStringList({"alt.test"}));
    // Ctrl+Tab wraps round to the first tab, which kept its list too.
    QTest::keyClick(c.search, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(c.pages->currentIndex(), 0);
    // These rows still come from "bin". A run with "binx" would have removed them.
    QCOMPARE(c.Rows(c.allGroups), QStringList({"alt.binaries.x"}));
}

void TestServersWindow::clickCopiesTheNameWithoutFilteringAgain() {
    cMainWindowFixture f;
    f.AddServer("news", {});
    QVERIFY(f.store.StoreGroupList("news", {"alt.binaries.x", "alt.binaries.y", "comp.lang"}));
    TfrmServers window(f.paths, f.store, f.prompts);
    // The window is shown and made active before a row is clicked. Tests that click no row leave
    // it hidden.
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    cServersWindowControls c(window);
    // "alt" keeps two of the three names, so row 1 is alt.binaries.y.
    c.TypeAndWait("alt");
    cServersWindowControls::Click(c.allGroups, 1);
    QCOMPARE(c.search->text(), QString("alt.binaries.y"));
    QVERIFY(!c.timer->isActive());
    // Filtering by the copied name would leave one row. Two rows and a stopped timer show that
    // text put in by a click starts no run, so the list does not shrink under the mouse.
    QCOMPARE(c.allGroups->model()->rowCount(), 2);
    QVERIFY(c.Button("btnSubscribe")->isEnabled());
    // A double click subscribes what was clicked.
    window.AllGroupsListDblClick();
    QVERIFY(f.store.IsSubscribed("news", "alt.binaries.y"));
    // The list on the other tab is updated at once, without opening the window again.
    QCOMPARE(c.Rows(c.subscribed), QStringList({"alt.binaries.y"}));
    QVERIFY(window.SubscriptionsChanged());
}

void TestServersWindow::subscribingTwiceWarnsAndChangesNothing() {
    cMainWindowFixture f;
    // No group list is stored for this server, so there is nothing to compare a typed name with,
    // and the test sets no answer for a question.
    f.AddServer("news", {"alt.test"});
    TfrmServers window(f.paths, f.store, f.prompts);
    cServersWindowControls c(window);
    c.search->setText("alt.test");
    window.btnSubscribeClick();
    QCOMPARE(f.prompts.messages, QStringList({"You are already subscribed to this group!"}));
    QCOMPARE(f.prompts.captions, QStringList({"Group already exists"}));
    QCOMPARE(f.prompts.icons.value(0), TPromptIcon::Warning);
    // A refused subscription must not make the main window reload.
    QVERIFY(!window.SubscriptionsChanged());
    QCOMPARE(c.Rows(c.subscribed), QStringList({"alt.test"}));

    // A new name goes to the end, whatever the group list says.
    c.search->setText("a.not.listed");
    window.btnSubscribeClick();
    // In name order a.not.listed would come first, since '.' sorts before 'l'. The new row is
    // appended instead; name order is what a newly opened window shows.
    QCOMPARE(c.Rows(c.subscribed), QStringList({"alt.test", "a.not.listed"}));
    QVERIFY(f.store.IsSubscribed("news", "a.not.listed"));
    QVERIFY(window.SubscriptionsChanged());

    // A name the store refuses is not shown as subscribed.
    c.search->setText("../x");
    window.btnSubscribeClick();
    // Refusals by the store arrive in errors, while the window's own warnings arrive in messages.
    // value(0) gives an empty string when there was no error, so the check fails instead of
    // crashing.
    QVERIFY(f.prompts.errors.value(0).startsWith("This name cannot be used"));
    QCOMPARE(c.subscribed->model()->rowCount(), 2);
}

// White space and control characters are refused before anything is
// asked; with a fetched list, a name it lacks is subscribed only on Yes.
void TestServersWindow::typedGroupNamesAreChecked_data() {
    // "plain" says that the name has no white space or control characters, "listed" that it is in
    // the group list the test stores. A name that is not plain never gets as far as the list.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    QTest::addColumn<bool>("listed");
    QTest::newRow("listed") << "alt.test" << true << true;
    QTest::newRow("not listed") << "alt.tset" << true << false;
    QTest::newRow("a space") << "my group" << false << false;
    // Trimmed, this would be the listed alt.test. It must be refused as typed, not quietly
    // corrected.
    QTest::newRow("a tab at the end") << "alt.test\t" << false << false;
    // The hex escape ends at '[', which is not a hex digit, so the string holds one control
    // character, 0x1b, followed by ordinary text.
    QTest::newRow("an escape") << "bad\x1b[31mname" << false << false;
    // U+00A0 counts as white space in Unicode but not in ASCII, so a check for ASCII blanks alone
    // would let it through. It is added as a QChar because a lone 0xa0 byte is not valid UTF-8 in
    // a literal.
    QTest::newRow("a no-break space") << QString("alt") + QChar(0xa0) + "test" << false << false;
}

void TestServersWindow::typedGroupNamesAreChecked() {
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QFETCH(bool, listed);
    // Each row runs with the answer No and then Yes, on a new fixture each time, so a subscription
    // from one pass cannot affect the other.
    for (const bool yes : {false, true}) {
        cMainWindowFixture f;
        f.AddServer("news", {});
        QVERIFY(f.store.StoreGroupList("news", {"alt.test", "comp.lang"}));
        TfrmServers window(f.paths, f.store, f.prompts);
        cServersWindowControls c(window);
        f.prompts.yesNoAnswer = yes;
        c.search->setText(name);
        window.btnSubscribeClick();
        if (!plain) {
            QCOMPARE(f.prompts.messages,
                     QStringList({"A newsgroup name cannot hold spaces or control characters."}));
            QVERIFY(f.prompts.questions.isEmpty());
        } else if (!listed) {
            QCOMPARE(f.prompts.questions,
                     QStringList(
                         {"'" + name + "' is not in the server's group list. Subscribe anyway?"}));
        } else {
            QVERIFY(f.prompts.questions.isEmpty() && f.prompts.messages.isEmpty());
        }
        // Worked through: alt.test goes in with either answer, alt.tset only with Yes, and "my
        // group" with neither.
        const bool subscribed = plain && (listed || yes);
        QCOMPARE(f.store.IsSubscribed("news", name.toStdString()), subscribed);
        QCOMPARE(c.subscribed->model()->rowCount(), subscribed ? 1 : 0);
        QCOMPARE(window.SubscriptionsChanged(), subscribed);
    }
}

// The count under the list follows the active tab, and the groups already
// subscribed stand out in "All groups".
void TestServersWindow::countsUnderTheListsAndMarksOfSubscribedGroups() {
    cMainWindowFixture f;
    f.AddServer("news", {"alt.binaries.x"});
    std::vector<std::string> all;
    // 1500 numbered names plus the two below make 1502, enough to need the thousands separator.
    // The numbered names fill rows 0 to 1499, alt.binaries.x is row 1500 and comp.lang row 1501.
    // Sorting would not move the last two, since 'n' comes before 'x'.
    for (int i = 0; i < 1500; ++i) {
        all.push_back("alt.binaries.n" + std::to_string(i));
    }
    all.push_back("alt.binaries.x");
    all.push_back("comp.lang");
    QVERIFY(f.store.StoreGroupList("news", all));
    TfrmServers window(f.paths, f.store, f.prompts);
    cServersWindowControls c(window);
    auto* count = window.findChild<QLabel*>("lblGroupCount");
    // QVERIFY leaves the function on failure, so the null pointer is not used below.
    QVERIFY(count != nullptr);
    // Nothing has been typed, so no row is shown, but the total is already known.
    QCOMPARE(count->text(), QString("0 of 1,502 groups"));
    c.TypeAndWait("alt.binaries.");
    // The 1500 numbered names and alt.binaries.x match; comp.lang does not.
    QCOMPARE(count->text(), QString("1,501 of 1,502 groups"));
    c.TypeAndWait("nothing.like.it");
    QCOMPARE(count->text(), QString("No group name holds 'nothing.like.it' (0 of 1,502 groups)"));
    // Clearing the box brings back all rows, so the row numbers below equal the positions in the
    // stored list.
    c.TypeAndWait("");
    const QModelIndex marked = c.allGroups->model()->index(1500, 0);
    QCOMPARE(marked.data().toString(), QString("alt.binaries.x"));
    QVERIFY(marked.data(Qt::FontRole).value<QFont>().bold());
    // Row 0 is alt.binaries.n0, which is not subscribed. This rules out a model that makes every
    // row bold.
    QVERIFY(!c.allGroups->model()->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
    // Subscribing marks the name at once.
    c.search->setText("comp.lang");
    window.btnSubscribeClick();
    // Read without waiting for the filter: a run with "comp.lang" in the box would leave a single
    // row, and row 1501 would be gone.
    QVERIFY(c.allGroups->model()->index(1501, 0).data(Qt::FontRole).value<QFont>().bold());

    // The tab change also drops the run pending for "comp.lang", so both subscriptions are counted
    // below.
    c.pages->setCurrentIndex(1);
    QCOMPARE(count->text(), QString("2 of 2 groups"));
    c.TypeAndWait("comp");
    QCOMPARE(count->text(), QString("1 of 2 groups"));
}

void TestServersWindow::removingAsksAndTheOthersStay() {
    cMainWindowFixture f;
    f.AddServer("news", {"alt.test", "alt.it's", "comp.lang"});
    TfrmServers window(f.paths, f.store, f.prompts);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    cServersWindowControls c(window);
    c.pages->setCurrentIndex(1);
    c.TypeAndWait("alt");
    // comp.lang is filtered out and the rest is in name order, which makes alt.test row 1 for the
    // click.
    QCOMPARE(c.Rows(c.subscribed), QStringList({"alt.it's", "alt.test"}));
    cServersWindowControls::Click(c.subscribed, 1);
    QCOMPARE(c.search->text(), QString("alt.test"));
    QVERIFY(c.Button("btnRemove")->isEnabled());

    f.prompts.yesNoAnswer = false;
    window.btnRemoveClick();
    QCOMPARE(f.prompts.questions.value(0),
             QString("Are you sure you wish to unsubscribe from 'alt.test'"));
    QCOMPARE(f.prompts.captions.value(0), QString("Unsubscribe confirmation"));
    QCOMPARE(f.prompts.icons.value(0), TPromptIcon::Question);
    QVERIFY(f.store.IsSubscribed("news", "alt.test"));
    // Answering No changes neither the store nor the flag.
    QVERIFY(!window.SubscriptionsChanged());

    f.prompts.yesNoAnswer = true;
    window.btnRemoveClick();
    QVERIFY(!f.store.IsSubscribed("news", "alt.test"));
    // Only the removed row goes; the other name that matched "alt" stays in view.
    QCOMPARE(c.Rows(c.subscribed), QStringList({"alt.it's"}));
    QVERIFY(window.SubscriptionsChanged());
    // Clearing the filter proves that comp.lang, hidden during the removal, is still subscribed.
    c.TypeAndWait("");
    QCOMPARE(c.Rows(c.subscribed), QStringList({"alt.it's", "comp.lang"}));

    // A quote in the name is doubled in the question.
    cServersWindowControls::Click(c.subscribed, 0);
    f.prompts.yesNoAnswer = false;
    window.btnRemoveClick();
    // This is the third question of the test, after one answered No and one answered Yes, hence
    // last().
    QCOMPARE(f.prompts.questions.last(),
             QString("Are you sure you wish to unsubscribe from 'alt.it''s'"));
}

void TestServersWindow::addingTheFirstAndASecondServer() {
    cMainWindowFixture f;
    TfrmServers window(f.paths, f.store, f.prompts);
    cServersWindowControls c(window);
    // The runner is called in place of showing the dialog, and its return value counts as the
    // dialog's result. A cancelled dialog must leave the list and the flag alone.
    window.SetDialogRunner([](QDialog&) { return int(QDialog::Rejected); });
    window.btnNewServerClick();
    QCOMPARE(c.servers->count(), 0);
    QVERIFY(!window.ServersChanged());

    window.SetDialogRunner(AddServerAnswer("first", "news.example.net", "abc"));
    window.btnNewServerClick();
    QCOMPARE(c.ServerRows(), QStringList({"first"}));
    QCOMPARE(window.SelectedServer(), QString("first")); // selected at once
    QVERIFY(c.Button("btnFetchGroups")->isEnabled());
    QVERIFY(window.ServersChanged());
    // The port was given as "abc", which is no number, so the stored port is 119.
    QCOMPARE(f.store.ReadServerSettings("first").Port, 119);

    window.SetDialogRunner(AddServerAnswer("second", "h"));
    window.btnNewServerClick();
    QCOMPARE(c.ServerRows(), QStringList({"first", "second"}));
    // Only the first server is selected on being added. A later one must not take the selection
    // away from the server in use.
    QCOMPARE(window.SelectedServer(), QString("first"));
}

void TestServersWindow::refusedNamesAndHostsShowTheStoresMessage() {
    cMainWindowFixture f;
    f.AddServer("news", {});
    TfrmServers window(f.paths, f.store, f.prompts);
    cServersWindowControls c(window);
    // The message is the start of the expected text, not all of it. The first four cases are
    // refused for their name and the last for its host.
    const struct {
        const char* name;
        const char* host;
        const char* message;
    } cases[] = {
        {"news", "h", "A server named 'news' already exists."},
        {"a/b", "h", "This name cannot be used"},
        {".hidden", "h", "This name cannot be used"},
        {"line\nbreak", "h", "This name cannot be used"},
        {"s", "h\nx", "This host name cannot be used"},
    };
    for (const auto& k : cases) {
        // Only the first error is read, so one left from the case before would hide what this case
        // reports.
        f.prompts.errors.clear();
        window.SetDialogRunner(AddServerAnswer(k.name, k.host));
        window.btnNewServerClick();
        QVERIFY2(f.prompts.errors.value(0).startsWith(k.message), k.name);
    }
    // Neither the window's list nor the store may keep a trace of a refused server.
    QCOMPARE(c.ServerRows(), QStringList({"news"}));
    QCOMPARE(f.store.ListServers(), std::vector<std::string>{"news"});
    QVERIFY(!window.ServersChanged());
}

void TestServersWindow::renameInPlace() {
    cMainWindowFixture f;
    f.AddServer("a", {"alt.test"});
    f.AddServer("b", {});
    TfrmServers window(f.paths, f.store, f.prompts);
    cServersWindowControls c(window);
    // Refused: the row keeps the name of the server's folder.
    c.servers->item(0)->setText("b");
    QCOMPARE(f.prompts.errors, QStringList({"A server named 'b' already exists."}));
    QCOMPARE(c.ServerRows(), QStringList({"a", "b"}));
    QVERIFY(f.store.ServerExists("a"));
    // A refused rename sets the flag too, so the flag does not prove that a name changed.
    QVERIFY(window.ServersChanged());

    c.servers->item(0)->setText("c");
    // The renamed row keeps its place, giving c, b, while the store lists its servers in name
    // order as b, c.
    QCOMPARE(c.ServerRows(), QStringList({"c", "b"}));
    QCOMPARE(f.store.ListServers(), (std::vector<std::string>{"b", "c"}));
    QCOMPARE(window.SelectedServer(), QString("c"));
    // What acts on the row now acts on the new name.
    c.search->setText("misc.test");
    window.btnSubscribeClick();
    // alt.test was subscribed under the name a, so the rename took the subscriptions along.
    QCOMPARE(f.store.ListSubscribedGroups("c"),
             (std::vector<std::string>{"alt.test", "misc.test"}));
}

void TestServersWindow::afterDeleteNothingActsOnTheDeletedServer() {
    cMainWindowFixture f;
    f.AddServer("a", {"alt.test"});
    f.AddServer("b", {});
    QVERIFY(f.store.StoreGroupList("a", {"alt.test"}));
    TfrmServers window(f.paths, f.store, f.prompts);
    cServersWindowControls c(window);
    f.prompts.yesNoAnswer = false;
    // The window opens on the first server, so this asks about a.
    window.btnDeleteServerClick();
    QCOMPARE(f.prompts.questions, QStringList({"Are you sure you wish to delete the server 'a'?"}));
    QCOMPARE(f.prompts.captions, QStringList({"Confirmation"}));
    QCOMPARE(f.prompts.icons.value(0), TPromptIcon::Warning);
    QVERIFY(f.store.ServerExists("a"));

    f.prompts.yesNoAnswer = true;
    window.btnDeleteServerClick();
    QVERIFY(!f.store.ServerExists("a"));
    QCOMPARE(c.ServerRows(), QStringList({"b"}));
    QVERIFY(window.ServersChanged());
    // b is still listed, but it is not selected in place of a. The user has to pick a server
    // before a button can act on one.
    QVERIFY(window.SelectedServer().isEmpty());
    QCOMPARE(c.subscribed->model()->rowCount(), 0);
    for (const char* name : {"btnServerProperties", "btnDeleteServer", "btnFetchGroups",
                             "btnSubscribe", "btnRemove"}) {
        QVERIFY2(!c.Button(name)->isEnabled(), name);
    }
    QVERIFY(!c.search->isEnabled());
    // Handlers run anyway find no server and touch nothing.
    c.search->setText("alt.new");
    window.btnSubscribeClick();
    window.btnFetchGroupsClick();
    window.btnServerPropertiesClick();
    QVERIFY(!f.store.ServerExists("a"));
    // Both questions come from the two clicks on Delete. The handlers called after that asked
    // nothing.
    QCOMPARE(f.prompts.questions.size(), 2);
}

void TestServersWindow::modifyFillsTheDialogAndWritesTheSettings() {
    cMainWindowFixture f;
    f.AddServer("news", {}, "old.example", "563");
    TfrmServers window(f.paths, f.store, f.prompts);
    QStringList seen;
    // The runner sees the dialog already filled from the store, so it records the values first and
    // changes them afterwards. The cast holds because only the properties handler is called while
    // this runner is set.
    window.SetDialogRunner([&seen](QDialog& dialog) {
        auto& properties = static_cast<TfrmServerProperties&>(dialog);
        seen << properties.Server() << properties.Port() << properties.FetchCount()
             << (properties.FetchLimit() ? "on" : "off")
             << QString::number(properties.Connections()) << QString::number(properties.Level())
             << (properties.FillOnly() ? "fill" : "own") << QString::number(properties.QuotaGB());
        properties.SetValues("new.example", "119", false, "x");
        // The spin boxes keep the count and the level within what the store
        // accepts.
        properties.findChild<QSpinBox*>("spnConnections")->setValue(80);
        properties.findChild<QSpinBox*>("spnLevel")->setValue(120);
        properties.findChild<QCheckBox*>("chkFillOnly")->setChecked(true);
        properties.findChild<QSpinBox*>("spnQuota")->setValue(300);
        return int(QDialog::Accepted);
    });
    window.btnServerPropertiesClick();
    // The test gave only the host and the port. The other values are what a server has before
    // anyone changes its settings.
    QCOMPARE(seen, QStringList({"old.example", "563", "2500", "on", "4", "0", "own", "0"}));
    const cServerSettings settings = f.store.ReadServerSettings("news");
    QCOMPARE(settings.Host, std::string("new.example"));
    QCOMPARE(settings.Port, 119);
    QVERIFY(!settings.FetchLimit);
    QCOMPARE(settings.FetchCount, 2500); // a count that is not a number
    // 80 was entered here and 120 for the level. QSpinBox::setValue cuts a value to the box's
    // range, which leaves 50 and 99.
    QCOMPARE(settings.Connections, 50);
    QCOMPARE(settings.Level, 99);
    QVERIFY(settings.FillOnly);
    QCOMPARE(settings.QuotaGB, 300);
    // Settings alone set neither flag, so closing the window after this makes the main window
    // reload nothing.
    QVERIFY(!window.ServersChanged() && !window.SubscriptionsChanged());
}

// Whether any file under folder holds text.
static bool AnyFileHolds(const std::string& folder, const std::string& text) {
    // The iterator throws if the folder does not exist, so callers must pass one that does. It
    // also yields subfolders, which the check below skips.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() &&
            TempFolder::ReadFile(entry.path().string()).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void TestServersWindow::theAccountIsAddedAndChangedThroughTheDialogs() {
    cMainWindowFixture f;
    TfrmServers window(f.paths, f.store, f.prompts);
    // No port is entered in this dialog. The 563 checked below comes from ticking the TLS box, and
    // click() acts as a user's press does, signals included.
    window.SetDialogRunner([](QDialog& dialog) {
        dialog.findChild<TEdit97*>("edtName")->setText("paid");
        dialog.findChild<TEdit97*>("edtServer")->setText("news.example.net");
        dialog.findChild<QCheckBox*>("chkTls")->click();
        dialog.findChild<TEdit97*>("edtUser")->setText("reader");
        dialog.findChild<TEdit97*>("edtPassword")->setText("s3cret");
        return int(QDialog::Accepted);
    });
    window.btnNewServerClick();
    cServerSettings settings = f.store.ReadServerSettings("paid");
    QVERIFY(settings.Tls);
    QCOMPARE(settings.Port, 563);
    QCOMPARE(settings.User, std::string("reader"));
    // No keyring answers here: the password is kept for this run only, and
    // the user is told so. No file of the store holds it.
    QCOMPARE(f.store.Passwords().Find("paid").value_or(""), std::string("s3cret"));
    // The missing keyring is reported once, as a message and not as an error, since the server was
    // still added.
    QCOMPARE(f.prompts.messages.size(), 1);
    QVERIFY(f.prompts.messages[0].startsWith("No keyring answered"));
    QVERIFY(!AnyFileHolds(f.paths.WorkFolder, "s3cret"));

    // The properties dialog shows the account, never the password; an
    // empty password edit keeps the one known.
    QStringList seen;
    window.SetDialogRunner([&seen](QDialog& dialog) {
        auto& properties = static_cast<TfrmServerProperties&>(dialog);
        seen << (properties.UseTls() ? "tls" : "plain") << properties.User()
             << properties.Password() << properties.Port();
        // Changes one unrelated setting, so that accepting the dialog really writes something
        // while the account has to stay as it was.
        properties.findChild<QCheckBox*>("chkFetchLimit")->click();
        return int(QDialog::Accepted);
    });
    window.btnServerPropertiesClick();
    QCOMPARE(seen, QStringList({"tls", "reader", "", "563"}));
    settings = f.store.ReadServerSettings("paid");
    QVERIFY(settings.Tls && !settings.FetchLimit);
    QCOMPARE(settings.User, std::string("reader"));
    // The password edit was empty when the dialog was accepted, and that must not erase the known
    // password.
    QVERIFY(f.store.Passwords().Find("paid").has_value());

    // Another user: the old password would be refused, so it is dropped;
    // plain again with the box cleared, and the port follows.
    window.SetDialogRunner([](QDialog& dialog) {
        // TLS is on at this point, so the click turns it off, and the port goes from 563 back to
        // 119.
        dialog.findChild<QCheckBox*>("chkTls")->click();
        dialog.findChild<TEdit97*>("edtUser")->setText("other");
        return int(QDialog::Accepted);
    });
    window.btnServerPropertiesClick();
    settings = f.store.ReadServerSettings("paid");
    QVERIFY(!settings.Tls);
    QCOMPARE(settings.Port, 119);
    QCOMPARE(settings.User, std::string("other"));
    QVERIFY(!f.store.Passwords().Find("paid").has_value());
    QVERIFY(f.prompts.errors.isEmpty());
}

void TestServersWindow::renameAndDeleteTakeThePlainPasswordAlong() {
    cMainWindowFixture f;
    f.AddServer("paid", {}, "h.example", "563");
    // The password is put both in the store's plain form and among those known to this run.
    // Renaming and deleting have to take care of both.
    QVERIFY(f.store.StorePlainPassword("paid", "pl4in"));
    f.store.Passwords().Remember("paid", "pl4in");
    TfrmServers window(f.paths, f.store, f.prompts);
    cServersWindowControls c(window);
    c.servers->item(0)->setText("renamed");
    QCOMPARE(f.store.ReadPlainPassword("renamed").value_or(""), std::string("pl4in"));
    QCOMPARE(f.store.Passwords().Find("renamed").value_or(""), std::string("pl4in"));
    QVERIFY(!f.store.Passwords().Find("paid").has_value());
    // Delete acts on the selected row, so the renamed server is selected explicitly first.
    c.servers->setCurrentRow(0);
    // No answer is set here, so the test relies on the fixture's prompt saying Yes by default.
    window.btnDeleteServerClick();
    QVERIFY(!f.store.ServerExists("renamed"));
    QVERIFY(!f.store.Passwords().Find("renamed").has_value());
    // What is deleted goes to the trash, where a plain password left in the server's files could
    // still be read.
    QVERIFY(!AnyFileHolds(trash_.Path(), "pl4in"));
    QVERIFY(f.prompts.errors.isEmpty());
}

void TestServersWindow::sizeIsKept() {
    cMainWindowFixture f;
    {
        // With no size stored yet, the window opens at its default of 482 by 343. The block ends
        // its life before the file is read.
        TfrmServers window(f.paths, f.store, f.prompts);
        QCOMPARE(window.size(), QSize(482, 343));
        window.resize(600, 400);
        window.accept();
    }
    TIniFile ini(f.paths.OptionsINIFile);
    // The default of 0 cannot be mistaken for a stored size, so a missing key fails the check.
    QCOMPARE(ini.ReadInteger("ServersWindow", "Width", 0), 600);
    QCOMPARE(ini.ReadInteger("ServersWindow", "Height", 0), 400);
    TfrmServers again(f.paths, f.store, f.prompts);
    QCOMPARE(again.size(), QSize(600, 400));
}

void TestServersWindow::mainWindowReloadsFromTheFlags() {
    cMainWindowFixture f;
    auto main = f.NewWindow();
    cMainWindowControls c(*main);
    // First start: add a server and subscribe a group in the window.
    main->SetServersWindowRunner([](TfrmServers& servers) {
        // This function runs in place of showing the servers window. Once it returns, the main
        // window acts on the two flags.
        servers.SetDialogRunner(AddServerAnswer("news", "h"));
        servers.btnNewServerClick();
        servers.findChild<TEdit97*>("edtSearch")->setText("alt.test");
        servers.btnSubscribeClick();
    });
    main->btnServersConfigClick();
    // Nothing was picked by hand: the only server and its only group become the choice.
    QCOMPARE(main->SelectedServer(), QString("news"));
    QCOMPARE(main->SelectedGroup(), QString("alt.test"));
    QVERIFY(c.Button("tbFetchHeaders")->isEnabled());

    // Only the properties or the group list changed: nothing is reloaded,
    // and the list keeps its rows.
    cMainWindowFixture::FillList(*main, SampleRows());
    main->SetServersWindowRunner([](TfrmServers& servers) {
        servers.SetDialogRunner([](QDialog&) { return int(QDialog::Accepted); });
        servers.btnServerPropertiesClick();
    });
    main->btnServersConfigClick();
    // The four sample rows serve as a marker. A reload would have emptied the list, as the next
    // step shows.
    QCOMPARE(main->ListModel().rowCount(), 4);

    // Subscriptions only: the group picker of the same server is refilled.
    main->SetServersWindowRunner([](TfrmServers& servers) {
        servers.findChild<TEdit97*>("edtSearch")->setText("a.first");
        servers.btnSubscribeClick();
    });
    main->btnServersConfigClick();
    QCOMPARE(c.groups->count(), 2);
    QCOMPARE(main->SelectedGroup(), QString("alt.test")); // the choice stays
    // Refilling the group picker empties the list even though the chosen group stays the same.
    QCOMPARE(main->ListModel().rowCount(), 0);

    // Servers: the server picker is refilled; a deleted server's choice goes.
    main->SetServersWindowRunner([](TfrmServers& servers) { servers.btnDeleteServerClick(); });
    // Deleting the only server leaves nothing to choose, so fetching is switched off as well.
    main->btnServersConfigClick();
    QCOMPARE(c.servers->count(), 0);
    QVERIFY(!c.Button("tbFetchHeaders")->isEnabled());
}

void TestServersWindow::mainWindowPicksUpChangesMadeElsewhere() {
    cMainWindowFixture f;
    f.AddServer("news", {"alt.test"});
    auto main = f.NewWindow();
    cMainWindowControls c(*main);
    cMainWindowFixture::FillList(*main, SampleRows());

    // Another server and another group from outside: the pickers gain them
    // when opened, and the list keeps its rows.
    TServerStore other(f.paths.WorkFolder);
    // A second store object on the same folder acts as another program would: the main window's
    // own store is not told of the change.
    QVERIFY(other.CreateServer("later", "h", "119").ok);
    QVERIFY(other.Subscribe("news", "a.new").ok);
    // Opening the picker is what makes it look at the store again. The popup is closed at once, as
    // only that side effect is wanted, and the group picker gains its new entry along with it.
    c.servers->showPopup();
    c.servers->hidePopup();
    QCOMPARE(c.servers->count(), 2);
    QCOMPARE(c.groups->count(), 2);
    QCOMPARE(main->SelectedGroup(), QString("alt.test"));
    QCOMPARE(main->ListModel().rowCount(), 4);

    // The chosen group unsubscribed elsewhere: the next fetch does not run
    // but shows the store as it is.
    QVERIFY(other.Unsubscribe("news", "alt.test").ok);
    main->tbFetchHeadersClick();
    QVERIFY(!main->Fetching());
    // The choice moves to a.new, the one subscription left after alt.test was removed.
    QCOMPARE(main->SelectedGroup(), QString("a.new"));
    QCOMPARE(c.groups->count(), 1);
}

// Supplies main() with an application object for the widgets. The moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestServersWindow)
#include "tst_ServersWindow.moc"
