// Header fetches through the real window: against the private news server
// (skipped without HZ_NNTP_HOST) for the status texts and rows and a Stop
// before the connection is up, and against a scripted server that sends its
// overviews slowly, for a Stop and a close in the middle of the XOVER, and
// one that never speaks.
#include "MainWindowFixture.h"
#include "support/InnServer.h"
#include "support/ScriptedPeer.h"

#include <QElapsedTimer>
#include <QSignalSpy>

namespace {

// "n\tsubject\tauthor\tdate\t<id>\t\tbytes\tlines"
std::string Overview(int number, const std::string& subject, int bytes) {
    return std::to_string(number) + "\t" + subject + "\tPoster <p@example.com>\t" +
           "Mon, 14 Dec 2026 10:20:30 +0000\t<" + std::to_string(number) + "@x>\t\t" +
           std::to_string(bytes) + "\t10\r\n";
}

QStringList StatusTexts(const QSignalSpy& spy) {
    QStringList texts;
    for (const QList<QVariant>& call : spy) {
        texts << call.at(0).toString();
    }
    return texts;
}

// The texts of expected appear in texts in this order (others may come between).
bool InOrder(const QStringList& texts, const QStringList& expected) {
    int at = 0;
    for (const QString& text : texts) {
        if (at < expected.size() && text == expected[at]) {
            ++at;
        }
    }
    return at == expected.size();
}

} // namespace

class TestMainWindowFetch : public QObject {
    Q_OBJECT

  private slots:
    void fetchFromTheNewsServer();
    void stopBeforeTheConnectionIsUp();
    void stopDuringTheOverviewsKeepsWhatArrived();
    void closingDuringAFetchStopsIt();
    void silentServerStopAndCloseActAtOnce();
    void refusalShowsOnOneLine();

  private:
    // A server "scripted" whose XOVER sends three overviews, pauses, sends two
    // more and then stalls.
    static void ScriptSlowOverviews(ScriptedPeer& peer, int pauseMs);
};

void TestMainWindowFetch::fetchFromTheNewsServer() {
    InnServer inn;
    if (!inn.Configured()) {
        QSKIP(InnServer::kSkipMessage);
    }
    const std::string group = inn.UniqueGroupName("mainwin");
    std::string error;
    QVERIFY2(inn.CreateGroup(group, &error), error.c_str());
    InnFeeder feeder(inn);
    const std::string data(3000, 'x');
    QVERIFY(PostUuencodedBinary(feeder, group, "pictures.bin", data, 3, "", {3, 1, 2}));
    QVERIFY(feeder.Feed(group, "notes.txt (1/1)", "hello\n"));
    QVERIFY(feeder.Feed(group, "just talking", "hello\n"));
    QVERIFY(feeder.Feed(group, "broken.zip (1/2)", "half\n"));

    cMainWindowFixture fixture;
    fixture.AddServer("inn", {group}, inn.Host(), std::to_string(inn.Port()));
    auto window = fixture.NewWindow();
    cMainWindowControls c(*window);
    QSignalSpy status(window.get(), &TfrmMain::StatusTextChanged);
    window->tbFetchHeadersClick();
    QVERIFY(!c.Button("tbFetchHeaders")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!window->Fetching(), 20000);
    QVERIFY2(fixture.prompts.errors.isEmpty(), qPrintable(fixture.prompts.errors.join("|")));
    const QStringList texts = StatusTexts(status);
    const QString quoted = "'" + QString::fromStdString(group) + "'";
    QVERIFY2(InOrder(texts, {" Connecting...", " Selecting group " + quoted, " Fetching headers...",
                             " Fetching 1 of the latest 6 posts (6 total)...",
                             " Fetching 6 of the latest 6 posts (6 total)...",
                             " Headers fetched, sorting...", " 6 posts processed, 2 displayed."}),
             qPrintable(texts.join("|")));
    QCOMPARE(window->StatusText(), QString(" 6 posts processed, 2 displayed."));
    QCOMPARE(c.Captions(), (QStringList{"notes.txt (1/1)", "pictures.bin (1/3)"}));
    const cBinaryRow& pictures = window->ListModel().Row(1);
    QCOMPARE(pictures.PartCount(), 3);
    QCOMPARE(pictures.Info.ArticleNumbers, (std::vector<int64_t>{2, 3, 1})); // part order
    QCOMPARE(pictures.Author, std::string("Test Poster <poster@example.com>"));
    QVERIFY(pictures.Info.TotalSize > 3000);
    QVERIFY(pictures.Info.DateTime > 0);
    QVERIFY(!window->Progress().Active);
    QVERIFY(c.Button("tbFetchHeaders")->isEnabled() && c.servers->isEnabled());
    QVERIFY(!c.Button("tbStop")->isEnabled());
    QVERIFY(c.list->hasFocus() || !window->isActiveWindow());

    c.list->selectAll();
    QVERIFY(c.Button("tbDecode")->isEnabled());
    const std::vector<cQueuedBinary> queued = window->SelectedBinaries();
    QCOMPARE(queued.size(), size_t(2));
    QCOMPARE(queued[1].Newsgroup, group);
    QCOMPARE(queued[1].Info.ArticleNumbers, pictures.Info.ArticleNumbers);

    // The file missing its second part was fetched too, unseen until asked
    // for; queued, it names no article for the part missing.
    c.Action("mnuView_ShowIncomplete")->trigger();
    QCOMPARE(c.Captions(),
             (QStringList{"broken.zip (1/2)", "notes.txt (1/1)", "pictures.bin (1/3)"}));
    QCOMPARE(window->ListModel().index(0, TBinaryListModel::colParts).data().toString(),
             QString("1/2"));
    c.list->selectAll();
    const std::vector<cQueuedBinary> withGap = window->SelectedBinaries();
    QCOMPARE(withGap.size(), size_t(3));
    QCOMPARE(withGap[0].Info.ArticleNumbers, (std::vector<int64_t>{6, 0}));
    QVERIFY(!withGap[0].Info.IsComplete());
}

void TestMainWindowFetch::stopBeforeTheConnectionIsUp() {
    InnServer inn;
    if (!inn.Configured()) {
        QSKIP(InnServer::kSkipMessage);
    }
    const std::string group = inn.UniqueGroupName("mainwinstop");
    QVERIFY(inn.CreateGroup(group));
    cMainWindowFixture fixture;
    fixture.AddServer("inn", {group}, inn.Host(), std::to_string(inn.Port()));
    auto window = fixture.NewWindow();
    cMainWindowControls c(*window);
    fixture.FillList(*window, SampleRows());
    window->tbFetchHeadersClick();
    window->tbStopClick(); // the connection is cut short
    QVERIFY(!c.Button("tbStop")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!window->Fetching(), 20000);
    QCOMPARE(window->StatusText(), QString(" Cancelled"));
    QVERIFY(fixture.prompts.errors.isEmpty());
    QCOMPARE(c.list->model()->rowCount(), 4); // the run never reached the list
    QVERIFY(c.Button("tbFetchHeaders")->isEnabled());
}

void TestMainWindowFetch::ScriptSlowOverviews(ScriptedPeer& peer, int pauseMs) {
    peer.Send("200 scripted server ready\r\n")
        .ExpectLine() // CAPABILITIES (the fetch looks for compression)
        .Send("500 What?\r\n")
        .ExpectLine() // GROUP
        .Send("211 10 1 10 alt.test\r\n")
        .ExpectLine() // XOVER
        .Send("224 overviews follow\r\n" + Overview(1, "one.jpg (1/1)", 100) +
              Overview(2, "two.jpg (1/2)", 200) + Overview(3, "three.jpg (1/2)", 300))
        .Pause(pauseMs)
        .Send(Overview(4, "two.jpg (2/2)", 400) + Overview(5, "four.jpg (1/1)", 500));
}

void TestMainWindowFetch::stopDuringTheOverviewsKeepsWhatArrived() {
    ScriptedPeer peer;
    ScriptSlowOverviews(peer, 1500);
    QVERIFY(peer.Start());
    cMainWindowFixture fixture;
    fixture.AddServer("scripted", {"alt.test"}, "127.0.0.1", std::to_string(peer.Port()));
    auto window = fixture.NewWindow();
    cMainWindowControls c(*window);
    window->tbFetchHeadersClick();
    QTRY_COMPARE(window->StatusText(), QString(" Fetching 1 of the latest 10 posts (10 total)..."));
    QVERIFY(c.Button("tbStop")->isEnabled());
    QVERIFY(window->Progress().Active);
    c.Button("tbStop")->click();
    QCOMPARE(window->StatusText(), QString(" Cancelling..."));
    QVERIFY(!c.Button("tbStop")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!window->Fetching(), 10000);
    // Stop ends the wait for the stalled server at once: only what had
    // arrived before it counts.
    QCOMPARE(c.Captions(), (QStringList{"one.jpg (1/1)"}));
    QCOMPARE(window->StatusText(), QString(" Stopped: 3 of 10 posts processed, 1 displayed."));
    QVERIFY(fixture.prompts.errors.isEmpty());
    QVERIFY(c.Button("tbFetchHeaders")->isEnabled());
    QVERIFY(peer.Finish());
}

void TestMainWindowFetch::closingDuringAFetchStopsIt() {
    ScriptedPeer peer;
    ScriptSlowOverviews(peer, 800);
    QVERIFY(peer.Start());
    cMainWindowFixture fixture;
    fixture.AddServer("scripted", {"alt.test"}, "127.0.0.1", std::to_string(peer.Port()));
    auto window = fixture.NewWindow();
    window->show();
    QSignalSpy closed(window.get(), &TfrmMain::Closed);
    window->tbFetchHeadersClick();
    QTRY_VERIFY(window->StatusText().startsWith(" Fetching 1 of"));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(window->close());
    // The thread ends with the next read; nothing waits for the scripted stall.
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY(!window->Fetching());
    QCOMPARE(closed.size(), 1);
    QCoreApplication::processEvents(); // calls queued before the close are dropped
    QVERIFY(fixture.prompts.errors.isEmpty());
    window.reset();
    QVERIFY(peer.Finish());
}

// A server that accepts the connection and never greets: Stop and closing
// the window both end the fetch within a fraction of the 30 s time-out,
// without an error box.
void TestMainWindowFetch::silentServerStopAndCloseActAtOnce() {
    for (const bool byClosing : {false, true}) {
        ScriptedPeer silent;
        QVERIFY(silent.Start());
        cMainWindowFixture fixture;
        fixture.AddServer("silent", {"alt.test"}, "127.0.0.1", std::to_string(silent.Port()));
        auto window = fixture.NewWindow();
        window->show();
        window->tbFetchHeadersClick();
        QTRY_VERIFY(silent.Connected());
        QTest::qWait(200); // well into the wait for the greeting
        QElapsedTimer timer;
        timer.start();
        if (byClosing) {
            QVERIFY(window->close());
            QVERIFY(!window->Fetching());
        } else {
            window->tbStopClick();
            QTRY_VERIFY_WITH_TIMEOUT(!window->Fetching(), 10000);
            QCOMPARE(window->StatusText(), QString(" Cancelled"));
        }
        QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(fixture.prompts.errors.isEmpty());
    }
}

// A server's refusal keeps its CR LF on the wire; the status bar and the
// box show it as one line.
void TestMainWindowFetch::refusalShowsOnOneLine() {
    ScriptedPeer peer;
    peer.Send("200 scripted server ready\r\n")
        .ExpectLine() // CAPABILITIES
        .Send("500 What?\r\n")
        .ExpectLine()
        .Send("411 No such group alt.test\r\n");
    QVERIFY(peer.Start());
    cMainWindowFixture fixture;
    fixture.AddServer("scripted", {"alt.test"}, "127.0.0.1", std::to_string(peer.Port()));
    auto window = fixture.NewWindow();
    window->tbFetchHeadersClick();
    QTRY_VERIFY(!window->Fetching());
    QCOMPARE(window->StatusText(), QString(" 411 No such group alt.test"));
    QCOMPARE(fixture.prompts.errors, QStringList{" 411 No such group alt.test"});
    // The empty list still invites a fetch rather than say nothing was found.
    QVERIFY(window->EmptyHintTitle().startsWith("Press"));
}

QTEST_MAIN(TestMainWindowFetch)
#include "tst_MainWindowFetch.moc"
