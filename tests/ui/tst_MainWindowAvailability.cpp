// "Check availability" in the main window, against two private news
// servers (skipped without them): the Available column appears with the
// share of each selected row some server has, and sorts by it; in the
// grouped list a release checked whole shows its share too.
#include "MainWindowFixture.h"
#include "support/InnServer.h"
#include "ui/TReleaseListModel.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>

class TestMainWindowAvailability : public QObject {
    Q_OBJECT

  private slots:
    void checkShowsTheAvailableColumn();
};

void TestMainWindowAvailability::checkShowsTheAvailableColumn() {
    InnServer first(1);
    InnServer second(2);
    if (!first.Configured() || !second.Configured()) {
        QSKIP("two news servers are needed (scripts/test starts them)");
    }
    const std::string group = first.UniqueGroupName("winavail");
    QVERIFY(first.CreateGroup(group));
    const std::string other = second.UniqueGroupName("winavail-other");
    QVERIFY(second.CreateGroup(other));
    InnFeeder feedFirst(first);
    InnFeeder feedSecond(second);
    // Two binaries of two parts each; after the fetch part 2 of both goes
    // from the first server, and only that of "kept" is on the second.
    std::vector<std::string> cancelled;
    for (const char* name : {"kept", "lost"}) {
        for (int k = 1; k <= 2; ++k) {
            InnArticle article;
            article.newsgroups = group;
            article.subject = std::string(name) + ".jpg (" + std::to_string(k) + "/2)";
            article.body = "part\n";
            QVERIFY(feedFirst.Feed(article));
            if (k == 2) {
                cancelled.push_back(article.messageId);
                if (std::string(name) == "kept") {
                    article.newsgroups = other;
                    QVERIFY(feedSecond.Feed(article));
                }
            }
        }
    }
    cMainWindowFixture fixture;
    fixture.AddServer("inn", {group}, first.Host(), std::to_string(first.Port()));
    cServerSettings block;
    block.Host = second.Host();
    block.Port = second.Port();
    block.FillOnly = true;
    QVERIFY(fixture.store.CreateServer("block", block).ok);

    fixture.WriteOption("MainWindow", "LastSelectedServer", "inn");
    fixture.WriteOption("MainWindow", "LastSelectedGroup", group);
    auto window = fixture.NewWindow();
    cMainWindowControls c(*window);
    QTRY_VERIFY_WITH_TIMEOUT(!window->Fetching(), 20000);
    QVERIFY(c.list->header()->isSectionHidden(TBinaryListModel::colAvailable));
    window->tbFetchHeadersClick();
    QTRY_VERIFY_WITH_TIMEOUT(!window->Fetching(), 20000);
    QCOMPARE(window->ListModel().rowCount(), 2);
    for (const std::string& id : cancelled) {
        QVERIFY(first.CancelArticle(id));
    }

    QAction* check = c.Action("mnuFile_CheckAvailability");
    QVERIFY(c.list->actions().contains(check)); // the list's context menu
    QVERIFY(window->findChild<QMenu*>("mnuDownload")->actions().contains(check));
    c.list->selectAll();
    QVERIFY(check->isEnabled());
    check->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!window->CheckingAvailability(), 20000);
    QVERIFY2(fixture.prompts.errors.isEmpty(), qPrintable(fixture.prompts.errors.join("\n")));
    QVERIFY(!c.list->header()->isSectionHidden(TBinaryListModel::colAvailable));
    const auto available = [&window](const QString& caption) {
        const TBinaryListModel& model = window->ListModel();
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.index(row, TBinaryListModel::colSubject).data().toString() == caption) {
                return model.index(row, TBinaryListModel::colAvailable).data().toString();
            }
        }
        return QString();
    };
    QCOMPARE(available("kept.jpg (1/2)"), QStringLiteral("100 %"));
    QCOMPARE(available("lost.jpg (1/2)"), QStringLiteral("50 %"));

    // A click on the column's header sorts by the share.
    window->ListViewColumnClick(TBinaryListModel::colAvailable);
    const QStringList order = c.Captions();
    QVERIFY2(order.size() == 2, qPrintable(order.join(", ")));
    const QStringList expected =
        window->ListModel().SortAscending()
            ? QStringList{QStringLiteral("lost.jpg (1/2)"), QStringLiteral("kept.jpg (1/2)")}
            : QStringList{QStringLiteral("kept.jpg (1/2)"), QStringLiteral("lost.jpg (1/2)")};
    QCOMPARE(order, expected);

    // The grouped list: each file is a release of its own, selected whole.
    window->SetGroupedView(true);
    c.list->selectAll();
    check->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!window->CheckingAvailability(), 20000);
    QVERIFY2(fixture.prompts.errors.isEmpty(), qPrintable(fixture.prompts.errors.join("\n")));
    const TReleaseListModel& releases = window->ReleaseModel();
    QStringList shown;
    for (int row = 0; row < releases.rowCount(); ++row) {
        const QModelIndex cell = releases.index(row, TBinaryListModel::colAvailable);
        shown << releases.index(row, 0).data().toString() + ": " + cell.data().toString() + " (" +
                     cell.data(Qt::ToolTipRole).toString() + ")";
    }
    shown.sort();
    QCOMPARE(shown, QStringList({"kept.jpg: 100 % (2 of 2 articles available; no par2 files)",
                                 "lost.jpg: 50 % (1 of 2 articles available; no par2 files)"}));
    QVERIFY(window->close());
}

QTEST_MAIN(TestMainWindowAvailability)
#include "tst_MainWindowAvailability.moc"
