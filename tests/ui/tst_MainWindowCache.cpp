// The main window over the header cache, against the private news server:
// choosing a group shows its cached rows before any fetch, File > Clear
// header cache forgets them, and a fetch through the cache shows what a
// full fetch shows.
#include "MainWindowFixture.h"
#include "store/THeaderCache.h"
#include "support/InnServer.h"

#include <QFileInfo>

class TestMainWindowCache : public QObject {
    Q_OBJECT

  private slots:
    void cachedRowsShowWhenTheGroupIsChosenAndClearForgetsThem();
};

void TestMainWindowCache::cachedRowsShowWhenTheGroupIsChosenAndClearForgetsThem() {
    InnServer inn;
    if (!inn.Configured()) {
        QSKIP(InnServer::kSkipMessage);
    }
    const std::string cached = inn.UniqueGroupName("wincache");
    const std::string other = inn.UniqueGroupName("winother");
    QVERIFY(inn.CreateGroup(cached));
    QVERIFY(inn.CreateGroup(other));
    InnFeeder feeder(inn);
    QVERIFY(feeder.Feed(cached, "one.jpg (1/1)", "hello\n"));
    QVERIFY(feeder.Feed(cached, "two.jpg (1/2)", "hello\n"));
    QVERIFY(feeder.Feed(cached, "two.jpg (2/2)", "hello\n"));

    cMainWindowFixture fixture;
    fixture.AddServer("inn", {cached, other}, inn.Host(), std::to_string(inn.Port()));
    auto window = fixture.NewWindow();
    cMainWindowControls c(*window);
    auto choose = [&](const std::string& group) {
        c.groups->setCurrentIndex(c.groups->findText(QString::fromStdString(group)));
        window->GroupsComboClick();
    };
    choose(cached);
    QVERIFY(!window->Fetching()); // nothing cached yet: nothing to read
    window->tbFetchHeadersClick();
    QTRY_VERIFY_WITH_TIMEOUT(!window->Fetching(), 20000);
    QCOMPARE(c.Captions(), (QStringList{"one.jpg (1/1)", "two.jpg (1/2)"}));
    const std::string file = THeaderCache::FileIn(fixture.store.GetGroupFolder("inn", cached));
    QVERIFY(QFileInfo::exists(QString::fromStdString(file)));

    {
        // As after a restart: the window opens on the group with its rows.
        fixture.WriteOption("MainWindow", "LastSelectedServer", "inn");
        fixture.WriteOption("MainWindow", "LastSelectedGroup", cached);
        auto restarted = fixture.NewWindow();
        cMainWindowControls r(*restarted);
        QTRY_VERIFY_WITH_TIMEOUT(!restarted->Fetching(), 20000);
        QCOMPARE(r.Captions(), (QStringList{"one.jpg (1/1)", "two.jpg (1/2)"}));
    }

    choose(other);
    QCOMPARE(c.list->model()->rowCount(), 0);
    // Back to the fetched group: its rows come from the cache, without a
    // fetch, and the status bar says what the cache holds.
    choose(cached);
    QTRY_VERIFY_WITH_TIMEOUT(!window->Fetching(), 20000);
    QCOMPARE(c.Captions(), (QStringList{"one.jpg (1/1)", "two.jpg (1/2)"}));
    QVERIFY2(window->StatusText().startsWith(" 3 posts cached, newest "),
             qPrintable(window->StatusText()));
    QVERIFY(c.Button("tbFetchHeaders")->isEnabled());
    QVERIFY(fixture.prompts.errors.isEmpty());

    // A fetch asked for while the cached rows are read runs after them.
    choose(other);
    choose(cached);
    window->tbFetchHeadersClick();
    QTRY_VERIFY_WITH_TIMEOUT(!window->Fetching(), 20000);
    QCOMPARE(window->StatusText(), QString(" 3 posts processed, 2 displayed."));
    QCOMPARE(c.list->model()->rowCount(), 2);

    // Clearing asks first; No keeps everything.
    fixture.prompts.yesNoAnswer = false;
    c.Action("mnuFile_ClearCache")->trigger();
    QCOMPARE(fixture.prompts.captions.last(), QString("Clear header cache"));
    QCOMPARE(c.list->model()->rowCount(), 2);
    QVERIFY(QFileInfo::exists(QString::fromStdString(file)));
    fixture.prompts.yesNoAnswer = true;
    c.Action("mnuFile_ClearCache")->trigger();
    QCOMPARE(c.list->model()->rowCount(), 0);
    QVERIFY(!QFileInfo::exists(QString::fromStdString(file)));
    QVERIFY(window->StatusText().contains("cleared"));
    choose(other);
    choose(cached);
    QVERIFY(!window->Fetching());
    QCOMPARE(c.list->model()->rowCount(), 0);

    // A damaged cache is started anew; the box about it comes once a run.
    for (int round = 0; round < 2; ++round) {
        TempFolder::WriteFile(file, "damaged beyond any header cache's recognition");
        choose(other);
        choose(cached);
        QTRY_VERIFY_WITH_TIMEOUT(!window->Fetching(), 20000);
        QCOMPARE(fixture.prompts.errors.size(), 1);
        QVERIFY2(fixture.prompts.errors.first().contains("damaged"),
                 qPrintable(fixture.prompts.errors.first()));
        QVERIFY(c.Button("tbFetchHeaders")->isEnabled());
    }
}

QTEST_MAIN(TestMainWindowCache)
#include "tst_MainWindowCache.moc"
