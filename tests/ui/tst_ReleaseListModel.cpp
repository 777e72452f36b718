// The grouped list's model: a well-formed tree through every change the
// flat list goes through, grouped once a batch, sorted by every column with
// the files sorted inside their release, filtered by release name or file
// subject, the completeness mark, and what an availability check found of a
// release.
#include "ReleaseRows.h"
#include "ui/TBinaryListModel.h"
#include "ui/TReleaseListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

// Drives a grouped model that stands on a flat TBinaryListModel. The tests change rows, filter and
// newness on the flat list, or sort order and availability on the grouped one, then read the
// result back through the plain item model interface. Releases are the top-level rows and their
// files the child rows. The flat model is built first in each test, since the grouped one takes it
// in its constructor, and nothing is grouped until SetActive(true). The expected names, counts and
// sums all depend on the rows that ReleaseSampleRows returns, so a change there has to be followed
// through here.
class TestReleaseListModel : public QObject {
    Q_OBJECT

  private slots:
    void staysWellFormedThroughEveryChange();
    void groupsOncePerBatchAndOnlyWhileActive();
    // Qt Test runs the slot with the _data suffix first and then calls the test of the same name
    // once for each row it added.
    void sortsReleasesAndTheFilesInside_data();
    void sortsReleasesAndTheFilesInside();
    void filterMatchesReleaseNamesAndFileSubjects();
    void showsFilesAndCompleteness();
    void showsACheckedReleasesAvailability();
};

namespace {

// Reads the names from the display text of column 0 in the order shown, so a comparison with a
// list checks sorting and filtering as well as the names.
QStringList ReleaseNames(const QAbstractItemModel& model) {
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row) {
        names << model.index(row, 0).data().toString();
    }
    return names;
}

// The release must be among those shown. For a missing name indexOf gives -1, which yields an
// invalid index, and that stands for the root of the tree rather than for an empty release.
QStringList FileCaptions(const QAbstractItemModel& model, const QString& release) {
    QStringList captions;
    const QModelIndex parent = model.index(ReleaseNames(model).indexOf(release), 0);
    for (int row = 0; row < model.rowCount(parent); ++row) {
        captions << model.index(row, 0, parent).data().toString();
    }
    return captions;
}

} // namespace

void TestReleaseListModel::staysWellFormedThroughEveryChange() {
    TBinaryListModel files;
    TReleaseListModel releases(files);
    // The tester listens to the model's signals and checks indexes, parents and row counts at each
    // change. It is attached before the first change, and in QtTest mode a broken rule fails the
    // running test.
    QAbstractItemModelTester tester(&releases,
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    releases.SetActive(true);
    std::vector<cBinaryRow> rows = ReleaseSampleRows();
    // Split after three rows so that the second batch arrives when a tree already stands; the
    // count below must come out as if all rows had come at once.
    files.AppendRows(std::vector<cBinaryRow>(rows.begin(), rows.begin() + 3));
    files.AppendRows(std::vector<cBinaryRow>(rows.begin() + 3, rows.end()));
    QCOMPARE(releases.rowCount(), 3);
    // A sort keeps a persistent index on its file.
    const QModelIndex holiday = releases.index(ReleaseNames(releases).indexOf("holiday"), 0);
    // A plain QModelIndex may not be kept across a change of the model. The persistent one is
    // updated by the model itself, which is the thing under test: after the sort it must still
    // name the same file under the same parent.
    const QPersistentModelIndex par2(releases.index(2, 0, holiday));
    const QString par2Caption = par2.data().toString();
    releases.SetSortOrder(TBinaryListModel::colSize, false);
    QCOMPARE(par2.data().toString(), par2Caption);
    QCOMPARE(par2.parent().data().toString(), QString("holiday"));
    // From here to the end the tester does the checking: narrowing to one release, widening again,
    // a new mark for fresh articles, a refill inside an update and an emptying.
    files.SetSubjectFilter("trip");
    files.SetSubjectFilter({});
    files.SetNewAbove(55);
    files.BeginUpdate();
    files.AppendRows(ReleaseSampleRows());
    files.EndUpdate();
    files.Clear();
    QCOMPARE(releases.rowCount(), 0);
}

void TestReleaseListModel::groupsOncePerBatchAndOnlyWhileActive() {
    TBinaryListModel files;
    TReleaseListModel releases(files);
    // Counts modelReset, the signal that tells of a new grouping. The spy is connected before any
    // row is added, so a grouping done while inactive would show up as a count above 0.
    QSignalSpy resets(&releases, &QAbstractItemModel::modelReset);
    files.AppendRows(ReleaseSampleRows());
    QVERIFY(releases.Releases().empty()); // inactive: nothing grouped
    QCOMPARE(resets.size(), 0);
    releases.SetActive(true);
    QCOMPARE(releases.rowCount(), 3);
    QCOMPARE(resets.size(), 1);

    // An update's batches wait unseen: one grouping at its end.
    resets.clear();
    files.BeginUpdate(); // empties the list: one grouping of nothing
    // Rows are appended one at a time to make as many batches as there are rows. The count of 1
    // after the loop is the one from BeginUpdate; EndUpdate brings it to 2.
    for (cBinaryRow& row : ReleaseSampleRows()) {
        files.AppendRows({std::move(row)});
    }
    QCOMPARE(resets.size(), 1);
    files.EndUpdate();
    QCOMPARE(resets.size(), 2);
    QCOMPARE(releases.rowCount(), 3);
}

void TestReleaseListModel::sortsReleasesAndTheFilesInside_data() {
    // The column names here must match the variable names in the QFETCH lines of the test, and the
    // values in each row follow this order and these types.
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QStringList>("releases");
    QTest::addColumn<QStringList>("holidayFiles"); // by their file names
    // By name alone holiday.par2 would come before holiday.part1.rar, because '2' sorts before
    // 't'. The expected order has it last, so it tells a sort by counter from a sort by name.
    QTest::newRow("subject") << int(TBinaryListModel::colSubject) << true
                             << QStringList{"holiday", "single.jpg", "trip"}
                             << QStringList{"holiday.part1.rar", "holiday.part2.rar",
                                            "holiday.par2"};
    QTest::newRow("subject descending")
        << int(TBinaryListModel::colSubject) << false
        << QStringList{"trip", "single.jpg", "holiday"}
        << QStringList{"holiday.par2", "holiday.part2.rar", "holiday.part1.rar"};
    // Files seen: 1, 2, 3; inside a release by subject (the counter first).
    QTest::newRow("files") << int(TBinaryListModel::colParts) << true
                           << QStringList{"single.jpg", "trip", "holiday"}
                           << QStringList{"holiday.part1.rar", "holiday.part2.rar", "holiday.par2"};
    QTest::newRow("size descending")
        << int(TBinaryListModel::colSize) << false << QStringList{"holiday", "trip", "single.jpg"}
        << QStringList{"holiday.part1.rar", "holiday.part2.rar", "holiday.par2"};
    // The releases run downward by author, yet the files inside stand in the same order as under
    // an ascending subject sort. The direction must not simply be applied to that order as well.
    QTest::newRow("author descending")
        << int(TBinaryListModel::colAuthor) << false << QStringList{"single.jpg", "trip", "holiday"}
        << QStringList{"holiday.part1.rar", "holiday.part2.rar", "holiday.par2"};
    // Newest date of a release; files newest first.
    QTest::newRow("date descending")
        << int(TBinaryListModel::colDateTime) << false
        << QStringList{"trip", "holiday", "single.jpg"}
        << QStringList{"holiday.par2", "holiday.part2.rar", "holiday.part1.rar"};
}

void TestReleaseListModel::sortsReleasesAndTheFilesInside() {
    QFETCH(int, column);
    QFETCH(bool, ascending);
    QFETCH(QStringList, releases);
    QFETCH(QStringList, holidayFiles);
    // Sorted before and after grouping alike.
    for (const bool activeFirst : {false, true}) {
        TBinaryListModel flat;
        TReleaseListModel grouped(flat);
        flat.AppendRows(ReleaseSampleRows());
        if (activeFirst) {
            grouped.SetActive(true);
        }
        grouped.SetSortOrder(static_cast<TBinaryListModel::Column>(column), ascending);
        grouped.SetActive(true);
        QCOMPARE(ReleaseNames(grouped), releases);
        QStringList names;
        for (const QString& caption : FileCaptions(grouped, "holiday")) {
            // Takes the text between the first and the second double quote, so [1/3] "a.rar" yEnc
            // would give a.rar. Section 0 is what stands before the first quote.
            names << caption.section('"', 1, 1);
        }
        QCOMPARE(names, holidayFiles);
    }
}

void TestReleaseListModel::filterMatchesReleaseNamesAndFileSubjects() {
    TBinaryListModel files;
    TReleaseListModel releases(files);
    releases.SetActive(true);
    files.AppendRows(ReleaseSampleRows());
    files.SetSubjectFilter("TRIP"); // the name, ignoring letter case
    QCOMPARE(ReleaseNames(releases), QStringList{"trip"});
    files.SetSubjectFilter("part2"); // one file's subject: the release with all its files
    QCOMPARE(ReleaseNames(releases), QStringList{"holiday"});
    // Just one file's subject holds the text, but all 3 must be listed: the filter decides about
    // whole releases and does not thin out their files.
    QCOMPARE(FileCaptions(releases, "holiday").size(), 3);
    files.SetSubjectFilter("nothing like it");
    QCOMPARE(releases.rowCount(), 0);
    files.SetSubjectFilter({});
    QCOMPARE(releases.rowCount(), 3);
}

void TestReleaseListModel::showsFilesAndCompleteness() {
    TBinaryListModel files;
    TReleaseListModel releases(files);
    releases.SetActive(true);
    files.AppendRows(ReleaseSampleRows());
    const QStringList names = ReleaseNames(releases);
    const QModelIndex trip = releases.index(names.indexOf("trip"), 0);
    const QModelIndex holiday = releases.index(names.indexOf("holiday"), 0);
    // Uses just the row of the index it is given and builds a fresh top-level index in the wanted
    // column. It therefore has to be called with a release; a file's index would read the release
    // that happens to have the same row number.
    auto cell = [&](const QModelIndex& release, int column, int role = Qt::DisplayRole) {
        return releases.index(release.row(), column).data(role);
    };
    QCOMPARE(releases.headerData(TReleaseListModel::colFiles, Qt::Horizontal).toString(),
             QString("Files"));
    // Files seen before the slash, files the release should have after it: trip lacks one of its
    // 3, holiday has all.
    QCOMPARE(cell(trip, TReleaseListModel::colFiles).toString(), QString("2/3"));
    QCOMPARE(cell(holiday, TReleaseListModel::colFiles).toString(), QString("3/3"));
    QCOMPARE(cell(trip, TReleaseListModel::colFiles, Qt::ToolTipRole).toString(),
             QString("2 of 3 files posted"));
    QCOMPARE(cell(holiday, TReleaseListModel::colFiles, Qt::ToolTipRole).toString(),
             QString("All 3 files complete"));
    {
        // A file missing a part is listed in its release, which says so.
        TBinaryListModel withGap;
        TReleaseListModel grouped(withGap);
        grouped.SetActive(true);
        std::vector<cBinaryRow> rows = ReleaseSampleRows();
        // A missing part is told in three places that have to agree: article number 0 at its
        // position, an empty message id at the same position, and the count in PartsMissing. The
        // empty id is pushed rather than left out so that both lists keep the same positions.
        rows[0].Info.ArticleNumbers[1] = 0;
        rows[0].Info.MessageIds = TPartIds();
        rows[0].Info.MessageIds.push_back("<20@example.com>");
        rows[0].Info.MessageIds.push_back("");
        rows[0].Info.PartsMissing = 1;
        withGap.AppendRows(std::move(rows));
        const QModelIndex release =
            grouped.index(ReleaseNames(grouped).indexOf("holiday"), TReleaseListModel::colFiles);
        QCOMPARE(release.data(Qt::ToolTipRole).toString(),
                 QString("Some files incomplete; par2 may repair them"));
    }
    QVERIFY(!cell(holiday, TReleaseListModel::colFiles, Qt::DecorationRole).isNull());
    // SortRole gives the size as a number to compare, here 1410 for the whole release, where the
    // display role is for reading.
    QCOMPARE(cell(holiday, TBinaryListModel::colSize, TBinaryListModel::SortRole).toULongLong(),
             1410ULL);
    QCOMPARE(cell(holiday, TBinaryListModel::colAuthor).toString(), QString("amy"));
    // A file shows as in the flat list, without a file count.
    const QModelIndex file = releases.index(0, TBinaryListModel::colAuthor, holiday);
    QCOMPARE(file.data().toString(), QString("amy"));
    QVERIFY(releases.index(0, TReleaseListModel::colFiles, holiday).data().isNull());
    QVERIFY(!releases.IsRelease(file));
    // A file's index leads to the release it belongs to, so callers need not climb to the parent
    // first.
    QCOMPARE(releases.Release(file).Name, std::string("holiday"));
    // Bold while one of its files came with the latest fetch.
    files.SetNewAbove(25);
    QVERIFY(cell(holiday, 0, Qt::FontRole).value<QFont>().bold());
    QVERIFY(cell(trip, 0, Qt::FontRole).value<QFont>().bold());
    files.SetNewAbove(70);
    QVERIFY(cell(holiday, 0, Qt::FontRole).isNull());
}

void TestReleaseListModel::showsACheckedReleasesAvailability() {
    TBinaryListModel files;
    TReleaseListModel releases(files);
    QAbstractItemModelTester tester(&releases,
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    releases.SetActive(true);
    files.AppendRows(ReleaseSampleRows());
    // Gives each stored file a share of 1.0. The pointers lead to the flat model's own rows, so
    // the list is built anew on each call and must not be kept over a refill.
    const auto shareAll = [&files] {
        std::vector<std::pair<const cBinaryRow*, double>> shares;
        for (const cBinaryRow* row : files.StoredRows()) {
            shares.emplace_back(row, 1.0);
        }
        files.SetAvailability(shares);
    };
    shareAll();
    cReleaseAvailability holiday;
    // Three different figures make clear which one is shown: 5 available of 6 gives 83 %, while
    // the 4 on the server would give 67 %.
    holiday.Articles = 6;
    holiday.OnServer = 4;
    holiday.Available = 5;
    holiday.HasPar2 = true;
    holiday.Recovery =
        cRecoveryVerdict{true, true, 2, 4, "recoverable: needs 2 blocks, 4 available"};
    holiday.Text = holiday.Recovery->Text;
    cReleaseAvailability trip;
    trip.Articles = 4;
    trip.OnServer = 2;
    trip.Available = 2;
    trip.Recovery =
        cRecoveryVerdict{true, false, 3, 1, "not recoverable: needs 3 blocks, 1 available"};
    trip.Text = trip.Recovery->Text;
    // A verdict is matched to its release by name and poster together. single.jpg is left out on
    // purpose of the checks below: its file has a share, but its release has no verdict.
    releases.SetReleaseAvailability({{"holiday", "amy", holiday}, {"trip", "bob", trip}});

    const auto cell = [&releases](const QString& name, int role) {
        return releases.index(ReleaseNames(releases).indexOf(name), TBinaryListModel::colAvailable)
            .data(role);
    };
    QCOMPARE(cell("holiday", Qt::DisplayRole).toString(), QString("83 %, recoverable"));
    QCOMPARE(cell("holiday", Qt::ToolTipRole).toString(),
             QString("5 of 6 articles available; recoverable: needs 2 blocks, 4 available"));
    QCOMPARE(cell("trip", Qt::DisplayRole).toString(), QString("50 %, not recoverable"));
    QVERIFY(cell("single.jpg", Qt::DisplayRole).isNull()); // not checked as a release
    // Sorted by the column, releases go by their share; those not checked last
    // when descending.
    releases.SetSortOrder(TBinaryListModel::colAvailable, false);
    // The shares are 5/6 for holiday and 2/4 for trip, so holiday leads.
    QCOMPARE(ReleaseNames(releases), QStringList({"holiday", "trip", "single.jpg"}));

    // A refill forgets the files' shares, and with them the releases'.
    files.BeginUpdate();
    files.AppendRows(ReleaseSampleRows());
    files.EndUpdate();
    QVERIFY(cell("holiday", Qt::DisplayRole).isNull());
    shareAll();
    // The verdicts are not handed over a second time. The model has kept them, and they show again
    // as soon as the files have their shares back.
    QCOMPARE(cell("holiday", Qt::DisplayRole).toString(), QString("83 %, recoverable"));
}

// Makes a main function with the application object that fonts and icons need, then runs the
// private slots. The moc include after it is required because a class with Q_OBJECT is defined in
// a source file.
QTEST_MAIN(TestReleaseListModel)
#include "tst_ReleaseListModel.moc"
