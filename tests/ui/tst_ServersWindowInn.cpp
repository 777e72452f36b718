// "Get groups" of the servers window against the private news server.
#include "ServersWindowFixture.h"
#include "support/InnServer.h"
#include "support/TempFolder.h"

#include <QSignalSpy>
#include <QTest>
#include <filesystem>

class TestServersWindowInn : public QObject {
    Q_OBJECT

  private slots:
    void getGroupsCountsInHundredsAndStoresTheList();
    void getGroupsWithoutAHostCannotConnect();
    void anUnwritableGroupListIsReportedAndTheWindowComesBack();
};

void TestServersWindowInn::getGroupsCountsInHundredsAndStoresTheList() {
    InnServer inn;
    if (!inn.Configured()) {
        QSKIP(InnServer::kSkipMessage);
    }
    cMainWindowFixture f;
    f.AddServer("inn", {}, inn.Host(), std::to_string(inn.Port()));
    TfrmServers window(f.paths, f.store, f.prompts);
    cServersWindowControls c(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    c.search->setText("hz.test.list.00");
    QTRY_VERIFY(!c.timer->isActive());
    QCOMPARE(c.allGroups->model()->rowCount(), 0); // no groups.txt yet

    // What the window looks like while the retrieval runs.
    QList<int> counts;
    bool disabledMeanwhile = true;
    bool progressShown = true;
    connect(&window, &TfrmServers::GroupCountShown, &window, [&](int count) {
        counts << count;
        disabledMeanwhile = disabledMeanwhile && !window.isEnabled();
        auto* progress = window.findChild<QDialog*>("frmGroupsFetchProgress");
        progressShown =
            progressShown && progress && progress->isVisible() &&
            progress->findChild<QLabel*>("lblProgress")->text() == QString::number(count);
    });
    window.btnFetchGroupsClick();
    QCOMPARE(f.prompts.questions, QStringList({"OK to proceed with groups list retrieval?"}));
    QCOMPARE(f.prompts.captions, QStringList({"Confirmation"}));
    // scripts/test starts the server with a few hundred groups.
    QVERIFY2(counts.size() >= 2, qPrintable(QString::number(counts.size())));
    QCOMPARE(counts.mid(0, 2), QList<int>({100, 200}));
    QVERIFY(disabledMeanwhile);
    QVERIFY(progressShown);
    // Afterwards: the progress window gone, this one enabled, the list stored.
    QVERIFY(window.isEnabled());
    QVERIFY(window.findChild<QDialog*>("frmGroupsFetchProgress") == nullptr);
    const std::vector<std::string> stored = f.store.LoadGroupList("inn");
    QVERIFY(stored.size() > 250);
    QVERIFY(f.prompts.errors.isEmpty() && f.prompts.messages.isEmpty());
    // The active tab is filtered again with the text in the name box.
    QTRY_COMPARE(c.allGroups->model()->rowCount(), 9);
    QVERIFY(!window.ServersChanged() && !window.SubscriptionsChanged());
}

void TestServersWindowInn::getGroupsWithoutAHostCannotConnect() {
    cMainWindowFixture f;
    f.AddServer("nohost", {}, "placeholder");
    f.WriteSetting("nohost", "Host", "");
    QVERIFY(f.store.StoreGroupList("nohost", {"kept.group"}));
    TfrmServers window(f.paths, f.store, f.prompts);
    f.prompts.yesNoAnswer = false;
    window.btnFetchGroupsClick();
    QVERIFY(f.prompts.messages.isEmpty()); // No: nothing is tried
    f.prompts.yesNoAnswer = true;
    window.btnFetchGroupsClick();
    QCOMPARE(f.prompts.messages, QStringList({"Could not connect!"}));
    QCOMPARE(f.prompts.captions.last(), QString("Halvorn Zarvo"));
    QCOMPARE(f.prompts.icons.last(), TPromptIcon::None);
    QCOMPARE(f.store.LoadGroupList("nohost"), std::vector<std::string>{"kept.group"});
    QVERIFY(window.isEnabled());
}

void TestServersWindowInn::anUnwritableGroupListIsReportedAndTheWindowComesBack() {
    InnServer inn;
    if (!inn.Configured()) {
        QSKIP(InnServer::kSkipMessage);
    }
    cMainWindowFixture f;
    f.AddServer("inn", {}, inn.Host(), std::to_string(inn.Port()));
    std::filesystem::create_directories(f.store.GetGroupListFile("inn") + "/in-the-way");
    TfrmServers window(f.paths, f.store, f.prompts);
    cServersWindowControls c(window);
    window.btnFetchGroupsClick();
    QCOMPARE(f.prompts.errors, QStringList({QString::fromStdString(
                                   "Unable to write to " + f.store.GetGroupListFile("inn"))}));
    QVERIFY(window.isEnabled());
    QVERIFY(!window.Retrieving());
    QVERIFY(window.findChild<QDialog*>("frmGroupsFetchProgress") == nullptr);
}

QTEST_MAIN(TestServersWindowInn)
#include "tst_ServersWindowInn.moc"
