// The main window's grouped list: View > "Group files into releases" (Ctrl+G)
// is off in a new Options.ini and remembered; a selected release queues
// exactly its files, and "Save as NZB..." writes one file per release.
#include "ReleaseRows.h"
#include "nzb/NzbReader.h"
#include "support/ScriptedPeer.h"
#include "ui/TEdit97.h"
#include "ui/TReleaseListModel.h"
#include "ui/TSearchResultsModel.h"
#include "ui/TfrmDownload.h"
#include "ui/TfrmSearch.h"

#include <QItemSelectionModel>

class TestMainWindowReleases : public QObject {
    Q_OBJECT

  private slots:
    void groupingIsOffAtFirstAndRemembered();
    void selectedReleaseQueuesExactlyItsFiles();
    void saveAsNzbWritesOneFilePerRelease();
    void searchMatchesReleaseNamesAndSelectsInTheTree();
};

namespace {

QModelIndex ReleaseIndex(const QAbstractItemModel& model, const QString& name) {
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, 0).data().toString() == name) {
            return model.index(row, 0);
        }
    }
    return {};
}

void Select(QTreeView& list, const QModelIndex& index) {
    list.selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QStringList Subjects(const std::vector<cNzbFile>& files) {
    QStringList subjects;
    for (const cNzbFile& file : files) {
        subjects << QString::fromStdString(file.Subject);
    }
    return subjects;
}

} // namespace

void TestMainWindowReleases::groupingIsOffAtFirstAndRemembered() {
    cMainWindowFixture fixture;
    fixture.AddServer("alpha", {"alt.a"});
    {
        auto window = fixture.NewWindow();
        cMainWindowControls c(*window);
        fixture.FillList(*window, ReleaseSampleRows());
        QVERIFY(!window->GroupedView());
        QCOMPARE(c.list->model(), &window->ListModel());
        QCOMPARE(c.Captions().size(), 6);
        QAction* group = c.Action("mnuView_GroupReleases");
        QCOMPARE(group->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier);
        QVERIFY(window->GroupedView());
        QVERIFY(group->isChecked());
        QCOMPARE(c.list->model(), &window->ReleaseModel());
        QVERIFY(c.list->rootIsDecorated());
        QCOMPARE(c.Captions().size(), 3);
        QVERIFY(window->close());
    }
    QCOMPARE(TIniFile(fixture.paths.OptionsINIFile).ReadBool("View", "GroupReleases", false), true);
    {
        auto window = fixture.NewWindow();
        cMainWindowControls c(*window);
        fixture.FillList(*window, ReleaseSampleRows());
        QVERIFY(window->GroupedView());
        QVERIFY(c.Action("mnuView_GroupReleases")->isChecked());
        QCOMPARE(c.Captions().size(), 3);
        // And back: the flat list as it was.
        c.Action("mnuView_GroupReleases")->trigger();
        QVERIFY(!window->GroupedView());
        QCOMPARE(c.Captions().size(), 6);
        QVERIFY(window->close());
    }
    QCOMPARE(TIniFile(fixture.paths.OptionsINIFile).ReadBool("View", "GroupReleases", true), false);
}

void TestMainWindowReleases::selectedReleaseQueuesExactlyItsFiles() {
    // A server that accepts and stays silent: the queue stays as filled.
    ScriptedPeer silent;
    QVERIFY(silent.Start());
    cMainWindowFixture fixture;
    fixture.AddServer("silent", {"alt.test"}, "127.0.0.1", std::to_string(silent.Port()));
    auto window = fixture.NewWindow();
    cMainWindowControls c(*window);
    fixture.FillList(*window, ReleaseSampleRows());
    window->SetGroupedView(true);
    const QAbstractItemModel& model = *c.list->model();
    const QModelIndex holiday = ReleaseIndex(model, "holiday");
    QVERIFY(holiday.isValid());
    // The release and one of its own files: its files once each. A file of
    // another release selected alone comes with it, on its own.
    c.list->expandAll();
    Select(*c.list, holiday);
    Select(*c.list, model.index(1, 0, holiday));
    const QModelIndex trip = ReleaseIndex(model, "trip");
    Select(*c.list, model.index(1, 0, trip));
    QVERIFY(c.Action("mnuFile_Decode")->isEnabled());
    QCOMPARE(window->SelectionText(), QString("4 selected, 1.47 KB (1510 bytes)"));

    const std::vector<cSelectedRelease> selected = window->SelectedReleases();
    QCOMPARE(selected.size(), size_t(2));
    QVERIFY(selected[0].Whole);
    QCOMPARE(selected[0].Release.Name, std::string("holiday"));
    QVERIFY(!selected[1].Whole);
    QCOMPARE(selected[1].Rows.size(), size_t(1));

    c.Button("tbDecode")->click();
    TfrmDownload* queue = fixture.queues.Window("silent");
    QVERIFY(queue != nullptr);
    QStringList queued;
    QStringList folders;
    for (const cQueuedBinary& binary : queue->QueuedRows()) {
        queued << QString::fromStdString(binary.Subject);
        QCOMPARE(binary.Newsgroup, std::string("alt.test"));
        const QString folder = QString::fromStdString(binary.Folder);
        if (!folders.contains(folder)) {
            folders << folder;
        }
    }
    // Each release is a job in a folder named after it, also when only one
    // of its files was picked.
    QCOMPARE(folders, (QStringList{"holiday", "trip"}));
    // An opened release stays open when the list is filtered (or regrouped).
    QVERIFY(c.list->isExpanded(ReleaseIndex(model, "holiday")));
    window->ListModel().SetSubjectFilter("holiday");
    QCOMPARE(c.Captions(), QStringList{"holiday"});
    QVERIFY(c.list->isExpanded(ReleaseIndex(model, "holiday")));
    // A job's par2 index comes first: it tells how to check the rest.
    QCOMPARE(queued, (QStringList{"[3/3] - \"holiday.par2\" yEnc (1/2)",
                                  "[1/3] - \"holiday.part1.rar\" yEnc (1/2)",
                                  "[2/3] - \"holiday.part2.rar\" yEnc (1/2)",
                                  "[3/3] - \"trip.part3.rar\" yEnc (1/2)"}));
    fixture.queues.StopAll();
}

void TestMainWindowReleases::saveAsNzbWritesOneFilePerRelease() {
    cMainWindowFixture fixture;
    fixture.AddServer("alpha", {"alt.a"});
    auto window = fixture.NewWindow();
    cMainWindowControls c(*window);
    fixture.FillList(*window, ReleaseSampleRows());
    window->SetGroupedView(true);
    const QAbstractItemModel& model = *c.list->model();

    // One release: the save dialog starts with its name.
    Select(*c.list, ReleaseIndex(model, "trip"));
    fixture.prompts.saveFileName = QString::fromStdString(fixture.folder / "one");
    c.Action("mnuFile_SaveNzb")->trigger();
    QCOMPARE(fixture.prompts.saveStartPaths,
             QStringList{QString::fromStdString(fixture.paths.DecodeFolder) + "trip.nzb"});
    std::vector<cNzbFile> files;
    std::string error;
    QVERIFY2(ReadNzbFile(fixture.folder / "one.nzb", files, error), error.c_str());
    QCOMPARE(files.size(), size_t(2));

    // Several: a folder is asked for, one file each, a taken name kept.
    Select(*c.list, ReleaseIndex(model, "holiday"));
    const std::string out = fixture.folder / "out";
    QVERIFY(QDir().mkpath(QString::fromStdString(out)));
    TempFolder::WriteFile(out + "/trip.nzb", "kept");
    fixture.prompts.folderAnswer = QString::fromStdString(out);
    c.Action("mnuFile_SaveNzb")->trigger();
    QCOMPARE(fixture.prompts.folderCaptions.size(), 1);
    QCOMPARE(fixture.prompts.saveStartPaths.size(), 1); // no file dialog this time
    QCOMPARE(TempFolder::ReadFile(out + "/trip.nzb"), std::string("kept"));
    QVERIFY2(ReadNzbFile(out + "/trip (2).nzb", files, error), error.c_str());
    QCOMPARE(Subjects(files), (QStringList{"[1/3] - \"trip.part1.rar\" yEnc (1/2)",
                                           "[3/3] - \"trip.part3.rar\" yEnc (1/2)"}));
    QVERIFY2(ReadNzbFile(out + "/holiday.nzb", files, error), error.c_str());
    QCOMPARE(files.size(), size_t(3));
    QVERIFY(window->StatusText().contains("2 NZB files saved to"));
    QVERIFY2(fixture.prompts.errors.isEmpty(), qPrintable(fixture.prompts.errors.join("|")));

    // Cancelling the folder writes nothing.
    fixture.prompts.folderAnswer.clear();
    const QString before = window->StatusText();
    c.Action("mnuFile_SaveNzb")->trigger();
    QCOMPARE(window->StatusText(), before);
}

void TestMainWindowReleases::searchMatchesReleaseNamesAndSelectsInTheTree() {
    cMainWindowFixture fixture;
    fixture.AddServer("alpha", {"alt.a"});
    auto window = fixture.NewWindow();
    cMainWindowControls c(*window);
    // An obfuscated release: its files' subjects name nothing of it; the
    // release is named after its poster and date.
    std::vector<cBinaryRow> rows = ReleaseSampleRows();
    rows.push_back(
        ReleaseRow("[1/2] - \"a8f3e1c9.bin\" yEnc (1/2)", 70, 40, "Ole <ole@x>", 46100.0));
    rows.push_back(
        ReleaseRow("[2/2] - \"77c0de42.bin\" yEnc (1/2)", 72, 40, "Ole <ole@x>", 46100.001));
    fixture.FillList(*window, rows);
    window->SetGroupedView(true);
    const QModelIndex obfuscated = ReleaseIndex(*c.list->model(), "Ole 2026-03-19 00:00");
    QVERIFY2(obfuscated.isValid(), qPrintable(c.Captions().join("|")));

    TfrmSearch* search = window->OpenSearchWindow();
    search->findChild<TEdit97*>("edtSubject")->setText("ole 2026-03");
    search->btnSearchClick();
    QTRY_VERIFY(!search->Searching());
    QCOMPARE(search->Results().rowCount(), 2); // both files, by their release's name
    // A double click selects the file under its release in the tree.
    search->findChild<QTreeView*>("ListView")
        ->selectionModel()
        ->select(search->Results().index(0, 0),
                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    search->ListViewDblClick();
    const QModelIndexList selected = c.list->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected[0].parent(), obfuscated);
    QVERIFY(c.list->isExpanded(obfuscated));

    // The flat list: the names are not searched.
    window->SetGroupedView(false);
    search->btnSearchClick();
    QTRY_VERIFY(!search->Searching());
    QCOMPARE(search->Results().rowCount(), 0);
}

QTEST_MAIN(TestMainWindowReleases)
#include "tst_MainWindowReleases.moc"
