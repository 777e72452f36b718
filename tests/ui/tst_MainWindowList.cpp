// The main list's day-to-day help: a first start sized to the desktop with
// Subject taking the room the other columns leave, the quick filter, the
// count and size of the selection, the mark of rows already downloaded, and
// rows new since the group's previous fetch in bold (against the private
// news server, skipped without it).
#include "MainWindowFixture.h"
#include "download/DownloadJob.h"
#include "store/GroupFetchMarks.h"
#include "support/InnServer.h"
#include "util/Utils.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

namespace {

int SubjectRoom(const QTreeView& list) {
    int others = 0;
    for (int column = 1; column < list.header()->count(); ++column) {
        others += list.header()->sectionSize(column);
    }
    return list.viewport()->width() - others;
}

void WriteFileOfSize(const std::string& folder, const char* name, qint64 size) {
    QFile file(QString::fromStdString(folder) + QString::fromLatin1(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(QByteArray(static_cast<int>(size), 'x')) == size);
}

} // namespace

class TestMainWindowList : public QObject {
    Q_OBJECT

  private slots:
    void firstStartTakesTwoThirdsAndSubjectFills();
    void quickFilterNarrowsBySubject();
    void statusBarCountsTheSelection();
    void rowsAlreadyDownloadedAreMarked();
    void rowsOfTheLatestFetchAreBold();
};

void TestMainWindowList::firstStartTakesTwoThirdsAndSubjectFills() {
    cMainWindowFixture fixture;
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
    {
        auto window = fixture.NewWindow();
        cMainWindowControls c(*window);
        QCOMPARE(window->size(), (room * 2 / 3).expandedTo(QSize(438, 343)));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE(c.list->header()->sectionSize(0), SubjectRoom(*c.list));
        const int before = c.list->header()->sectionSize(0);
        window->resize(window->width() + 120, window->height());
        QTRY_COMPARE(c.list->header()->sectionSize(0), SubjectRoom(*c.list));
        QVERIFY(c.list->header()->sectionSize(0) >= before + 100);

        // The user drags the Size column's right edge: from then on the
        // widths are the user's.
        QHeaderView* header = c.list->header();
        const int edge = header->sectionViewportPosition(2) + header->sectionSize(2) - 1;
        const int y = header->height() / 2;
        const int sizeWidth = header->sectionSize(2);
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
        QTest::mouseMove(header->viewport(), QPoint(edge + 30, y));
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 30, y));
        QTRY_VERIFY(header->sectionSize(2) > sizeWidth);
        const int subject = header->sectionSize(0);
        window->resize(window->width() + 120, window->height());
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(header->sectionSize(0), subject);
        QVERIFY(window->close());
    }
    TIniFile ini(fixture.paths.OptionsINIFile);
    QCOMPARE(ini.ReadBool("MainWindowListView", "SubjectFills", true), false);
    // The next start keeps the user's widths.
    auto window = fixture.NewWindow();
    cMainWindowControls c(*window);
    const int stored = ini.ReadInteger("MainWindowListView", "Column0_Width", 0);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(c.list->header()->sectionSize(0), stored);
}

// Ctrl+L goes to the filter; typing narrows the rows by subject, ignoring
// case; a refill keeps the filter; a filter that hides everything says so.
void TestMainWindowList::quickFilterNarrowsBySubject() {
    cMainWindowFixture fixture;
    fixture.AddServer("news", {"alt.test"});
    auto window = fixture.NewWindow();
    cMainWindowControls c(*window);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    cMainWindowFixture::FillList(*window, SampleRows());
    auto* filter = window->findChild<QLineEdit*>("edtQuickFilter");
    c.list->setFocus();
    QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), filter);
    QTest::keyClicks(filter, "alp");
    QCOMPARE(c.Captions(), (QStringList{"Alpha.jpg (1/10)", "ALPHA.jpg (1/3)"}));
    QTest::keyClicks(filter, "ha.jpg (1/1");
    QCOMPARE(c.Captions(), QStringList{"Alpha.jpg (1/10)"});

    // Rows of a new fetch are filtered as they arrive.
    cMainWindowFixture::FillList(*window, {MakeBinaryRow("beta (1/1)", {1}, 5, "x", 45000)});
    QTRY_COMPARE(window->ListModel().TotalRowCount(), 1);
    QCOMPARE(c.list->model()->rowCount(), 0);
    QCOMPARE(window->EmptyHintTitle(), QString("No subject contains \u201calpha.jpg (1/1\u201d"));
    window->findChild<QPushButton*>("EmptyListButton")->click();
    QVERIFY(filter->text().isEmpty());
    QCOMPARE(c.Captions(), QStringList{"beta (1/1)"});
    QVERIFY(window->EmptyHintTitle().isEmpty());
}

void TestMainWindowList::statusBarCountsTheSelection() {
    cMainWindowFixture fixture;
    fixture.AddServer("news", {"alt.test"});
    auto window = fixture.NewWindow();
    cMainWindowControls c(*window);
    cMainWindowFixture::FillList(*window, SampleRows());
    QVERIFY(window->SelectionText().isEmpty());
    c.list->selectAll();
    const int64_t all = 900 + 10000 + 3000000000LL + 5;
    QCOMPARE(window->SelectionText(),
             QString("4 selected, %1").arg(QString::fromStdString(FormatSize(all))));
    c.list->selectionModel()->select(c.list->model()->index(0, 0),
                                     QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    const int64_t left = all - window->ListModel().Row(0).Info.TotalSize;
    QCOMPARE(window->SelectionText(),
             QString("3 selected, %1").arg(QString::fromStdString(FormatSize(left))));
    c.list->clearSelection();
    QVERIFY(window->SelectionText().isEmpty());
    QVERIFY(window->findChild<QLabel*>("SelectionPanel")->isVisibleTo(window->statusBar()));
}

// A row whose file (the name its subject gives) is in the download folder,
// no larger than the articles that carry it, shows a mark and says so; so
// does one whose file a job in the history wrote, moved away since.
void TestMainWindowList::rowsAlreadyDownloadedAreMarked() {
    cMainWindowFixture fixture;
    fixture.AddServer("news", {"alt.test"});
    auto window = fixture.NewWindow();
    cMainWindowFixture::FillList(
        *window,
        {MakeBinaryRow("beta.jpg (1/9)", {1, 2}, 900, "zed", 45000.5),
         MakeBinaryRow("[1/2] - \"trip.part01.rar\" yEnc (1/2)", {3, 4}, 2000, "amy", 45000),
         MakeBinaryRow("gamma.jpg (1/2)", {5, 6}, 100, "bob", 46000.0),
         MakeBinaryRow("no file named here (1/2)", {7, 8}, 100, "bob", 46000.0),
         MakeBinaryRow("delta.jpg (1/2)", {9, 10}, 300, "bob", 46000.0)});
    const std::string folder = fixture.paths.DecodeFolder;
    WriteFileOfSize(folder, "beta.jpg", 700);
    WriteFileOfSize(folder, "trip.part01.rar", 1500);
    WriteFileOfSize(folder, "gamma.jpg", 101); // larger than its articles: another file
    emit fixture.queues.FileDecoded(QString::fromStdString(folder) + "beta.jpg");
    // A job of the history ends after: the marks count its file too.
    cDownloadJob moved = MakeDownloadJob("moved", "moved", {});
    cJobFile written;
    written.State = eJobFileState::Decoded;
    written.Path = folder + "moved/delta.jpg"; // not there any more
    written.Binary.Info.TotalSize = 300;
    moved.Files.push_back(written);
    fixture.queues.History().Add("news", moved, folder + "moved", 1767225600);
    const TBinaryListModel& model = window->ListModel();
    QStringList marked;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex subject = model.index(row, TBinaryListModel::colSubject);
        if (!subject.data(Qt::DecorationRole).isNull()) {
            marked << subject.data().toString();
            QVERIFY(subject.data(Qt::ToolTipRole)
                        .toString()
                        .contains("Already in the download folder"));
        } else {
            QCOMPARE(subject.data(Qt::ToolTipRole).toString(), subject.data().toString());
        }
    }
    QCOMPARE(marked, (QStringList{"[1/2] - \"trip.part01.rar\" yEnc (1/2)", "beta.jpg (1/9)",
                                  "delta.jpg (1/2)"}));
}

void TestMainWindowList::rowsOfTheLatestFetchAreBold() {
    InnServer inn;
    if (!inn.Configured()) {
        QSKIP(InnServer::kSkipMessage);
    }
    const std::string group = inn.UniqueGroupName("winbold");
    QVERIFY(inn.CreateGroup(group));
    InnFeeder feeder(inn);
    QVERIFY(feeder.Feed(group, "old.jpg (1/1)", "hello\n"));
    cMainWindowFixture fixture;
    fixture.AddServer("inn", {group}, inn.Host(), std::to_string(inn.Port()));
    const auto bold = [](const TfrmMain& window) {
        QStringList captions;
        const TBinaryListModel& model = window.ListModel();
        for (int row = 0; row < model.rowCount(); ++row) {
            const QVariant font = model.index(row, 0).data(Qt::FontRole);
            if (font.isValid() && font.value<QFont>().bold()) {
                captions << model.index(row, 0).data().toString();
            }
        }
        return captions;
    };
    {
        auto window = fixture.NewWindow();
        window->tbFetchHeadersClick();
        QTRY_VERIFY_WITH_TIMEOUT(!window->Fetching(), 20000);
        QCOMPARE(window->ListModel().rowCount(), 1);
        QVERIFY(bold(*window).isEmpty()); // a first fetch: nothing to compare with
        QVERIFY(feeder.Feed(group, "new.jpg (1/1)", "hello\n"));
        window->tbFetchHeadersClick();
        QTRY_VERIFY_WITH_TIMEOUT(!window->Fetching(), 20000);
        QCOMPARE(window->ListModel().rowCount(), 2);
        QCOMPARE(bold(*window), QStringList{"new.jpg (1/1)"});
        QVERIFY(window->close());
    }
    // After a restart the cached rows show the same.
    fixture.WriteOption("MainWindow", "LastSelectedGroup", group);
    auto window = fixture.NewWindow();
    QTRY_VERIFY_WITH_TIMEOUT(!window->Fetching(), 20000);
    QCOMPARE(window->ListModel().rowCount(), 2);
    QCOMPARE(bold(*window), QStringList{"new.jpg (1/1)"});
    // A fetch that brings nothing new leaves nothing bold.
    window->tbFetchHeadersClick();
    QTRY_VERIFY_WITH_TIMEOUT(!window->Fetching(), 20000);
    QVERIFY(bold(*window).isEmpty());
    QVERIFY(fixture.prompts.errors.isEmpty());
}

QTEST_MAIN(TestMainWindowList)
#include "tst_MainWindowList.moc"
