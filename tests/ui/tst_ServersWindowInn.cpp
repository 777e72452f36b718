// "Get groups" of the servers window against the private news server.
#include "ServersWindowFixture.h"
#include "support/InnServer.h"
#include "support/TempFolder.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <filesystem>

// Each slot builds its own fixture and window, so no state passes from one test to the next. The
// checks stand directly after btnFetchGroupsClick, so the click has to return only once the
// retrieval has ended or failed. The prompts in f.prompts record every question, message and error
// in lists that grow over several clicks, which is why a second click is checked by a higher count
// or index. Tests that need the news server skip themselves when it is not configured; the one
// about failing connections runs without it.
class TestServersWindowInn : public QObject {
    Q_OBJECT

  private slots:
    void getGroupsCountsInHundredsAndStoresTheList();
    void getGroupsWithoutAConnectionSaysWhy();
    void anUnwritableGroupListIsReportedAndTheWindowComesBack();
    void getGroupsOverTlsAsksForThePasswordAndTheTrust();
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
    // The filter text is set before the fetch and its timer is waited out, so the row count of 0
    // comes from a filter that has already run. The same text later picks 9 groups from the
    // fetched list.
    c.search->setText("hz.test.list.00");
    QTRY_VERIFY(!c.timer->isActive());
    QCOMPARE(c.allGroups->model()->rowCount(), 0); // no groups.txt yet

    // What the window looks like while the retrieval runs.
    QList<int> counts;
    bool disabledMeanwhile = true;
    bool progressShown = true;
    // Runs inside btnFetchGroupsClick, once for each reported count. The two flags are only ever
    // ANDed, so a single wrong moment leaves them false to the end. They would also stay true if
    // no count came at all, hence the check on counts.size() before them.
    connect(&window, &TfrmServers::GroupCountShown, &window, [&](int count) {
        counts << count;
        disabledMeanwhile = disabledMeanwhile && !window.isEnabled();
        auto* progress = window.findChild<QDialog*>("frmGroupsFetchProgress");
        // The order of the && terms matters: findChild gives null while no such dialog exists, and
        // progress is dereferenced only after that test.
        progressShown =
            progressShown && progress && progress->isVisible() &&
            progress->findChild<QLabel*>("lblProgress")->text() == QString::number(count);
    });
    window.btnFetchGroupsClick();
    QCOMPARE(f.prompts.questions, QStringList({"OK to proceed with groups list retrieval?"}));
    QCOMPARE(f.prompts.captions, QStringList({"Confirmation"}));
    // scripts/test starts the server with a few hundred groups.
    QVERIFY2(counts.size() >= 2, qPrintable(QString::number(counts.size())));
    // Only the first two steps are compared, since the later ones depend on how many groups the
    // server holds.
    QCOMPARE(counts.mid(0, 2), QList<int>({100, 200}));
    QVERIFY(disabledMeanwhile);
    QVERIFY(progressShown);
    // Afterwards: the progress window gone, this one enabled, the list stored.
    QVERIFY(window.isEnabled());
    // findChild also finds hidden children, so null means the dialog is no longer a child of the
    // window, not merely closed.
    QVERIFY(window.findChild<QDialog*>("frmGroupsFetchProgress") == nullptr);
    const std::vector<std::string> stored = f.store.LoadGroupList("inn");
    QVERIFY(stored.size() > 250);
    QVERIFY(f.prompts.errors.isEmpty() && f.prompts.messages.isEmpty());
    // The active tab is filtered again with the text in the name box.
    QTRY_COMPARE(c.allGroups->model()->rowCount(), 9);
    // Fetching the list counts neither as a change to the servers nor as one to the subscriptions.
    QVERIFY(!window.ServersChanged() && !window.SubscriptionsChanged());
}

// "Could not connect!", then why and where on a line of its own, so an
// empty host, port 0 and a port nobody listens on read differently.
void TestServersWindowInn::getGroupsWithoutAConnectionSaysWhy() {
    // Listening without a port number lets the system pick a free one. It must be read before
    // close(), because serverPort() gives 0 once the server no longer listens.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 refusing = closed.serverPort();
    closed.close();
    const struct {
        std::string host;
        std::string port;
        QString where;
    } cases[] = {
        {"", "119", "(no host set, port 119)"},
        {"127.0.0.1", "0", "127.0.0.1, port 0"},
        {"127.0.0.1", std::to_string(refusing), QString("127.0.0.1, port %1").arg(refusing)},
    };
    QStringList seconds;
    for (const auto& c : cases) {
        cMainWindowFixture f;
        f.AddServer("nohost", {}, "placeholder");
        // Host and port are written straight into the settings, after AddServer was given a
        // placeholder, and before the window is built.
        f.WriteSetting("nohost", "Host", c.host);
        f.WriteSetting("nohost", "Port", c.port);
        // An older list is put in place first, so that the check after the failed fetch can show
        // it was neither emptied nor replaced.
        QVERIFY(f.store.StoreGroupList("nohost", {"kept.group"}));
        TfrmServers window(f.paths, f.store, f.prompts);
        f.prompts.yesNoAnswer = false;
        window.btnFetchGroupsClick();
        QVERIFY(f.prompts.messages.isEmpty()); // No: nothing is tried
        f.prompts.yesNoAnswer = true;
        window.btnFetchGroupsClick();
        QCOMPARE(f.prompts.messages.size(), 1);
        const QStringList lines = f.prompts.messages.first().split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QString("Could not connect!"));
        QVERIFY2(lines[1].contains(c.where), qPrintable(lines[1]));
        seconds << lines[1];
        QCOMPARE(f.prompts.captions.last(), QString("Halvorn Zarvo"));
        QCOMPARE(f.prompts.icons.last(), TPromptIcon::None);
        QCOMPARE(f.store.LoadGroupList("nohost"), std::vector<std::string>{"kept.group"});
        QVERIFY(window.isEnabled());
    }
    // Each names its own reason.
    QVERIFY2(seconds[1].size() > cases[1].where.size() + 3, qPrintable(seconds[1]));
    QVERIFY2(seconds[2].size() > cases[2].where.size() + 3, qPrintable(seconds[2]));
    QVERIFY(seconds[1] != seconds[2]);
}

void TestServersWindowInn::anUnwritableGroupListIsReportedAndTheWindowComesBack() {
    InnServer inn;
    if (!inn.Configured()) {
        QSKIP(InnServer::kSkipMessage);
    }
    cMainWindowFixture f;
    f.AddServer("inn", {}, inn.Host(), std::to_string(inn.Port()));
    // Puts a folder with a child where the list file belongs. A file can neither be opened for
    // writing there nor renamed over it, and unlike a permission bit this also holds for root.
    std::filesystem::create_directories(f.store.GetGroupListFile("inn") + "/in-the-way");
    TfrmServers window(f.paths, f.store, f.prompts);
    cServersWindowControls c(window);
    window.btnFetchGroupsClick();
    QCOMPARE(f.prompts.errors, QStringList({QString::fromStdString(
                                   "Unable to write to " + f.store.GetGroupListFile("inn"))}));
    QVERIFY(window.isEnabled());
    // The failure comes after the retrieval began, so the running state, the disabled window and
    // the progress dialog all have to be undone on this path too.
    QVERIFY(!window.Retrieving());
    QVERIFY(window.findChild<QDialog*>("frmGroupsFetchProgress") == nullptr);
}

// The encrypted port with an account: the password is asked before LIST,
// the private CA's certificate is refused, trusted on Yes, and the list is
// then retrieved.
void TestServersWindowInn::getGroupsOverTlsAsksForThePasswordAndTheTrust() {
    InnServer inn;
    if (!inn.Configured() || inn.TlsPort() == 0) {
        QSKIP(InnServer::kSkipMessage);
    }
    cMainWindowFixture f;
    cServerSettings settings;
    settings.Host = inn.Host();
    settings.Port = inn.TlsPort();
    settings.Tls = true;
    settings.User = inn.User();
    QVERIFY(f.store.CreateServer("paid", settings));
    TfrmServers window(f.paths, f.store, f.prompts);
    window.SetPasswordVault(TPasswordVault("Halvorn Zarvo tests"));
    f.prompts.passwordAnswer.reset(); // cancelled: nothing is tried
    window.btnFetchGroupsClick();
    QCOMPARE(f.prompts.passwordQuestions.size(), 1);
    // The single question is the confirmation; cancelling the password ends the click before any
    // question about the certificate.
    QCOMPARE(f.prompts.questions.size(), 1);

    f.prompts.passwordAnswer = QString::fromStdString(inn.Password());
    window.btnFetchGroupsClick();
    QCOMPARE(f.prompts.passwordQuestions.size(), 2);
    // One confirmation from the cancelled click, one from this click, then the certificate
    // question, which is therefore at index 2.
    QCOMPARE(f.prompts.questions.size(), 3);
    QVERIFY(f.prompts.questions[2].contains("its issuer is unknown"));
    QVERIFY(f.prompts.questions[2].contains(QString::fromStdString(inn.TlsFingerprint())));
    // The Yes is stored with the server's settings as the fingerprint of the certificate that was
    // shown.
    QCOMPARE(f.store.ReadServerSettings("paid").TrustedFingerprint, inn.TlsFingerprint());
    // No further click was made, so the retrieval went on by itself after the Yes.
    QVERIFY(f.store.LoadGroupList("paid").size() > 250);
    QVERIFY2(f.prompts.messages.isEmpty(), qPrintable(f.prompts.messages.join('\n')));
    QVERIFY(f.prompts.errors.isEmpty());
    QVERIFY(window.isEnabled());
}

// Supplies main(), which runs the private slots in the order they are declared. The .moc include
// after it is needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestServersWindowInn)
#include "tst_ServersWindowInn.moc"
