// The main list's model: the five comparisons on stored values, the update
// state (rows unsorted until it ends), and the selection surviving a sort.
#include "ui/BinaryFileName.h"
#include "ui/TBinaryListModel.h"
#include "ui/TNzbFileActions.h"
#include "util/DateTime.h"
#include "util/Utils.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QTest>

namespace {

// The part count ends up as the length of ArticleNumbers, with each entry set to 1. An entry of 0
// stands for a missing part, so rows made here are complete. A test that needs a gap sets entries
// to 0 itself and gives PartsMissing the matching count.
cBinaryRow MakeRow(const std::string& caption, int parts, int64_t size, const std::string& author,
                   double date) {
    cBinaryRow row;
    row.Caption = caption;
    row.Author = author;
    row.Info.TotalSize = size;
    row.Info.DateTime = date;
    // parts must not be negative: the cast to size_t would turn -1 into a huge count.
    row.Info.ArticleNumbers.assign(static_cast<size_t>(parts), 1);
    return row;
}

// Four rows whose display texts sort differently from their stored values:
// "9" and "10" parts, sizes whose texts compare the other way round, mixed
// letter case.
std::vector<cBinaryRow> SampleRows() {
    // Other tests address these rows by position, so their order matters: beta is 0, Alpha 1,
    // gamma 2, ALPHA 3. The size of gamma is above 2147483647, the largest signed 32-bit value, so
    // a comparison through int would misplace it.
    return {MakeRow("beta.jpg (1/9)", 9, 900, "zed", 45000.5),
            MakeRow("Alpha.jpg (1/10)", 10, 10000, "Amy", 44000.25),
            MakeRow("gamma.jpg (1/2)", 2, 3000000000LL, "bob", 46000.0),
            MakeRow("ALPHA.jpg (1/3)", 3, 5, "amy", 43000.75)};
}

// Reads through index() and data() as a view does, so the result holds just the rows that are
// showing, in their current order. Filtered or held back rows are absent.
QStringList Captions(const TBinaryListModel& model) {
    QStringList captions;
    for (int row = 0; row < model.rowCount(); ++row) {
        captions << model.index(row, TBinaryListModel::colSubject).data().toString();
    }
    return captions;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data only fills the table for the
// slot of the same name, which then runs once per table row. The tests share no state: those that
// need a model make their own.
class TestBinaryListModel : public QObject {
    Q_OBJECT

  private slots:
    void sortsByStoredValues_data();
    void sortsByStoredValues();
    void compareSignsAndDirection();
    void updateStateSortsOnceAtTheEnd();
    void selectionFollowsItsRowsThroughASort();
    void showsTextsAndSortValues();
    void subjectFilterNarrowsTheRowsItShows();
    void incompleteFilesShowOnlyWhenAskedFor();
    void guessedFileNames_data();
    void guessedFileNames();
    void availableColumnShowsAndSortsShares();
};

void TestBinaryListModel::sortsByStoredValues_data() {
    // The names and types here must match the QFETCH calls in the test exactly. That is why the
    // column is cast to int below instead of being passed as the enumerator.
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QStringList>("expected");
    // Equal keys (amy and Amy) keep the order they came in.
    QTest::newRow("subject ignores case")
        << int(TBinaryListModel::colSubject) << true
        << QStringList{"Alpha.jpg (1/10)", "ALPHA.jpg (1/3)", "beta.jpg (1/9)", "gamma.jpg (1/2)"};
    // By number the order is 2, 3, 9, 10. Compared as text, "10" would come first.
    QTest::newRow("parts numeric, 9 before 10")
        << int(TBinaryListModel::colParts) << true
        << QStringList{"gamma.jpg (1/2)", "ALPHA.jpg (1/3)", "beta.jpg (1/9)", "Alpha.jpg (1/10)"};
    QTest::newRow("size past 2 GB, descending")
        << int(TBinaryListModel::colSize) << false
        << QStringList{"gamma.jpg (1/2)", "Alpha.jpg (1/10)", "beta.jpg (1/9)", "ALPHA.jpg (1/3)"};
    // Lower-cased, the authors are amy, amy, bob, zed. The tie between the first two is settled by
    // arrival: Alpha is row 1 of the sample and ALPHA row 3.
    QTest::newRow("author ignores case")
        << int(TBinaryListModel::colAuthor) << true
        << QStringList{"Alpha.jpg (1/10)", "ALPHA.jpg (1/3)", "gamma.jpg (1/2)", "beta.jpg (1/9)"};
    // The stored dates run 46000.0, 45000.5, 44000.25, 43000.75.
    QTest::newRow("date, descending")
        << int(TBinaryListModel::colDateTime) << false
        << QStringList{"gamma.jpg (1/2)", "beta.jpg (1/9)", "Alpha.jpg (1/10)", "ALPHA.jpg (1/3)"};
}

void TestBinaryListModel::sortsByStoredValues() {
    QFETCH(int, column);
    QFETCH(bool, ascending);
    QFETCH(QStringList, expected);
    TBinaryListModel model;
    // The tester checks the model's rules on each signal the model sends and reports a breach as a
    // test failure. It is made before the rows are added so that it sees the insertion and the
    // sort, and after the model so that it is destroyed first.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.AppendRows(SampleRows());
    model.SetSortOrder(static_cast<TBinaryListModel::Column>(column), ascending);
    QCOMPARE(Captions(model), expected);
}

// The two rows are chosen so that small comes before large in each column but the author. The
// subject shows that case is ignored: by byte value "B" (66) would come before "a" (97). The
// parts, 9 and 10, show that numbers are not compared as text.
void TestBinaryListModel::compareSignsAndDirection() {
    const cBinaryRow small = MakeRow("a (1/9)", 9, 100, "x", 1.0);
    const cBinaryRow large = MakeRow("B (1/10)", 10, 200, "X", 2.0);
    // The columns of a row's own values (availability is the model's).
    for (int column = 0; column < TBinaryListModel::colAvailable; ++column) {
        const auto c = static_cast<TBinaryListModel::Column>(column);
        QCOMPARE(TBinaryListModel::Compare(small, small, c, true), 0);
        // Authors that differ only in case must compare as equal, so the strict checks below would
        // fail for this column.
        if (c == TBinaryListModel::colAuthor) {
            QCOMPARE(TBinaryListModel::Compare(small, large, c, true), 0); // "x" vs "X"
            continue;
        }
        // The column number is the message because the failing line alone would not tell which
        // pass of the loop failed.
        QVERIFY2(TBinaryListModel::Compare(small, large, c, true) < 0,
                 qPrintable(QString::number(column)));
        QVERIFY(TBinaryListModel::Compare(small, large, c, false) > 0);
        QVERIFY(TBinaryListModel::Compare(large, small, c, true) > 0);
    }
}

// The old row is there to show that BeginUpdate empties the list: it is gone at once and is not
// among the captions at the end. The four sample rows come in two batches, so the end must sort
// across both and not just within the last one.
void TestBinaryListModel::updateStateSortsOnceAtTheEnd() {
    TBinaryListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.AppendRows({MakeRow("old (1/1)", 1, 1, "a", 1)});
    model.BeginUpdate();
    QCOMPARE(model.rowCount(), 0);
    std::vector<cBinaryRow> rows = SampleRows();
    model.AppendRows(std::vector<cBinaryRow>(rows.begin(), rows.begin() + 2));
    model.AppendRows(std::vector<cBinaryRow>(rows.begin() + 2, rows.end()));
    // A column click inside the update state only takes the order.
    model.SetSortOrder(TBinaryListModel::colParts, true);
    QCOMPARE(model.rowCount(), 0); // nothing shows until the update ends
    model.EndUpdate();
    QVERIFY(!model.Updating());
    QCOMPARE(Captions(model), (QStringList{"gamma.jpg (1/2)", "ALPHA.jpg (1/3)", "beta.jpg (1/9)",
                                           "Alpha.jpg (1/10)"}));
}

void TestBinaryListModel::selectionFollowsItsRowsThroughASort() {
    TBinaryListModel model;
    // Declared after the model so that it is destroyed first, while the model it refers to still
    // exists.
    QItemSelectionModel selection(&model);
    model.AppendRows(SampleRows());
    selection.select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate moves the current row without touching the selection. The selected row (gamma, 2)
    // and the current row (beta, 0) therefore differ and are followed separately.
    selection.setCurrentIndex(model.index(0, 0), QItemSelectionModel::NoUpdate);
    // By size the order becomes ALPHA 5, beta 900, Alpha 10000, gamma 3000000000. Gamma moves from
    // row 2 to 3 and beta from 0 to 1. Had the selection kept its row numbers, it would now name
    // Alpha and ALPHA instead.
    model.SetSortOrder(TBinaryListModel::colSize, true);
    const QModelIndexList selected = selection.selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().data().toString(), QString("gamma.jpg (1/2)"));
    QCOMPARE(selection.currentIndex().data().toString(), QString("beta.jpg (1/9)"));
}

void TestBinaryListModel::showsTextsAndSortValues() {
    TBinaryListModel model;
    // The bytes c3 a9 are the UTF-8 form of é. The single byte f6 followed by "r" is not valid
    // UTF-8, but is ö in Latin-1. One row thus takes both ways of decoding.
    cBinaryRow row = MakeRow("caf\xc3\xa9 (1/2)", 2, 3000000000LL, "J\xf6rg", 45000.5);
    model.AppendRows({row});
    const auto cell = [&](int column, int role = Qt::DisplayRole) {
        return model.index(0, column).data(role);
    };
    QCOMPARE(cell(TBinaryListModel::colSubject).toString(), QString::fromUtf8("café (1/2)"));
    // Not UTF-8: shown as Latin-1 rather than with replacement marks.
    QCOMPARE(cell(TBinaryListModel::colAuthor).toString(), QString::fromUtf8("Jörg"));
    // The texts are made from the row's values when it is shown.
    QCOMPARE(cell(TBinaryListModel::colParts).toString(), QString("2"));
    // The expected size and date texts come from the same formatting functions the program has, so
    // a change of format does not break this test. It checks that the stored value reaches the
    // formatter whole.
    QCOMPARE(cell(TBinaryListModel::colSize).toString(),
             QString::fromStdString(FormatSize(3000000000LL)));
    QCOMPARE(cell(TBinaryListModel::colDateTime).toString(),
             QString::fromStdString(DateTimeToDisplayText(45000.5)));
    QCOMPARE(cell(TBinaryListModel::colParts, TBinaryListModel::SortRole).toInt(), 2);
    QCOMPARE(cell(TBinaryListModel::colSize, TBinaryListModel::SortRole).toLongLong(),
             3000000000LL);
    QCOMPARE(cell(TBinaryListModel::colDateTime, TBinaryListModel::SortRole).toDouble(), 45000.5);
    QCOMPARE(cell(TBinaryListModel::colParts, Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::Alignment(Qt::AlignCenter));
    // The literal 4 fixes the column's position as well as its title.
    QCOMPARE(model.headerData(4, Qt::Horizontal).toString(), QString("DateTime"));
    QCOMPARE(model.Row(0).Info.ArticleNumbers.size(), size_t(2));
}

// The quick filter: rows arriving outside and inside the update state, a
// sort and the filter's removal, under the model tester.
void TestBinaryListModel::subjectFilterNarrowsTheRowsItShows() {
    TBinaryListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto row = [](const char* caption, int64_t size) {
        cBinaryRow r;
        r.Caption = caption;
        r.Info.TotalSize = size;
        r.Info.ArticleNumbers = {1};
        return r;
    };
    model.AppendRows({row("Beach.jpg (1/1)", 3), row("notes.txt (1/1)", 2)});
    model.SetSubjectFilter("BEACH");
    QCOMPARE(model.rowCount(), 1);
    // One of the two new rows passes the filter, so two rows show. TotalRowCount also counts those
    // the filter hides, which makes four.
    model.AppendRows({row("beach2.jpg (1/1)", 1), row("other (1/1)", 9)});
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.TotalRowCount(), 4);
    model.SetSortOrder(TBinaryListModel::colSize, true);
    QCOMPARE(model.index(0, 0).data().toString(), QString("beach2.jpg (1/1)"));
    // The refill replaces the four earlier rows, while the filter stays in force: of the two new
    // rows only "far beach" shows afterwards.
    model.BeginUpdate();
    model.AppendRows({row("far beach (1/1)", 5), row("x (1/1)", 1)});
    model.EndUpdate();
    QCOMPARE(model.rowCount(), 1);
    // An empty filter lets both rows show again. The size order set earlier still holds after the
    // refill, so x (1) stands before far beach (5).
    model.SetSubjectFilter({});
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(0, 0).data().toString(), QString("x (1/1)"));
}

// Files missing a part are held unseen until asked for, then shown greyed
// with their parts as seen/announced, with the quick filter still applying.
void TestBinaryListModel::incompleteFilesShowOnlyWhenAskedFor() {
    TBinaryListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    cBinaryRow gap = MakeRow("beach.rar (1/9)", 9, 700, "a", 45000);
    gap.Info.ArticleNumbers[3] = 0;
    gap.Info.ArticleNumbers[7] = 0;
    // Must agree with the two zeros set above: the Parts column shows 9 - 2 = 7 as "7/9". A
    // complete row shows only its count.
    gap.Info.PartsMissing = 2;
    model.AppendRows({MakeRow("whole.jpg (1/2)", 2, 100, "a", 45000), gap});
    QCOMPARE(Captions(model), QStringList{"whole.jpg (1/2)"});
    // A held back incomplete file is left out of the total too, unlike a row hidden by the quick
    // filter.
    QCOMPARE(model.TotalRowCount(), 1);
    model.SetShowIncomplete(true);
    // beach.rar was appended second but stands first, so a row that was held back is not simply
    // added at the end.
    QCOMPARE(Captions(model), (QStringList{"beach.rar (1/9)", "whole.jpg (1/2)"}));
    QCOMPARE(model.index(0, TBinaryListModel::colParts).data().toString(), QString("7/9"));
    QCOMPARE(model.index(1, TBinaryListModel::colParts).data().toString(), QString("2"));
    QVERIFY(model.index(0, TBinaryListModel::colSubject).data(Qt::ForegroundRole).isValid());
    QVERIFY(!model.index(1, TBinaryListModel::colSubject).data(Qt::ForegroundRole).isValid());
    model.SetSubjectFilter("beach");
    QCOMPARE(Captions(model), QStringList{"beach.rar (1/9)"});
    QCOMPARE(model.Snapshot().Rows.size(), size_t(1));
    // Now both rows are hidden for different reasons: beach.rar is incomplete and whole.jpg does
    // not match the filter. Only whole.jpg still counts in the total.
    model.SetShowIncomplete(false);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.TotalRowCount(), 1);
}

void TestBinaryListModel::guessedFileNames_data() {
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("nzb");
    QTest::newRow("counter after the name") << "holiday.jpg (1/5)"
                                            << "holiday.jpg"
                                            << "holiday.nzb";
    QTest::newRow("counter before the name") << "pics [01/12] - beach.jpg"
                                             << "beach.jpg"
                                             << "beach.nzb";
    // The quotes mark the name, and the .part01 of a set's volume is dropped along with .rar, so
    // the NZB is named after the set.
    QTest::newRow("quoted, a part of a set") << "[1/5] - \"trip.part01.rar\" yEnc (01/73) 7 MB"
                                             << "trip.part01.rar"
                                             << "trip.nzb";
    // With no file name to be found the guess is empty, and the NZB takes the whole subject. Its
    // "/" becomes "_", as a slash cannot stand in a file name.
    QTest::newRow("no file named") << "just words (1/2)"
                                   << ""
                                   << "just words (1_2).nzb";
}

void TestBinaryListModel::guessedFileNames() {
    QFETCH(QString, subject);
    QFETCH(QString, file);
    QFETCH(QString, nzb);
    QCOMPARE(GuessedFileName(subject), file);
    cBinaryRow row;
    row.Caption = subject.toStdString();
    QCOMPARE(TNzbFileActions::SuggestedNzbName({row}), nzb);
}

// A check's shares show as whole percents rounded down, sort by their
// value with unchecked rows first (ascending), and go with a refill.
void TestBinaryListModel::availableColumnShowsAndSortsShares() {
    TBinaryListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.AppendRows(SampleRows());
    QVERIFY(!model.AnyAvailability());
    QCOMPARE(model.headerData(TBinaryListModel::colAvailable, Qt::Horizontal).toString(),
             QStringLiteral("Available"));
    // beta 99.9 %, Alpha 40 %, gamma unchecked, ALPHA 100 %; a row the list
    // does not hold is passed over.
    const cBinaryRow stranger = MakeRow("x", 1, 1, "x", 1);
    // The shares are keyed by the address of the row, not by its caption. The indexes still follow
    // the order of SampleRows here because no sort has run yet.
    model.SetAvailability(
        {{&model.Row(0), 0.999}, {&model.Row(1), 0.4}, {&model.Row(3), 1.0}, {&stranger, 0.5}});
    QVERIFY(model.AnyAvailability());
    const auto text = [&model](int row) {
        return model.index(row, TBinaryListModel::colAvailable).data().toString();
    };
    // 0.999 is 99.9 percent. Rounding to the nearest would give 100 % to a file that is not fully
    // there.
    QCOMPARE(text(0), QStringLiteral("99 %"));
    QCOMPARE(text(2), QString());
    // Unchecked rows sort as -1, below any real share, even 0. Ascending, the keys are then -1,
    // 0.4, 0.999, 1.0.
    QCOMPARE(model.index(2, TBinaryListModel::colAvailable).data(TBinaryListModel::SortRole),
             QVariant(-1.0));
    QVERIFY(!model.Availability(stranger));

    model.SetSortOrder(TBinaryListModel::colAvailable, true);
    QCOMPARE(Captions(model), (QStringList{"gamma.jpg (1/2)", "Alpha.jpg (1/10)", "beta.jpg (1/9)",
                                           "ALPHA.jpg (1/3)"}));
    model.SetSortOrder(TBinaryListModel::colAvailable, false);
    QCOMPARE(Captions(model).first(), QStringLiteral("ALPHA.jpg (1/3)"));
    QCOMPARE(text(0), QStringLiteral("100 %"));

    model.BeginUpdate();
    // The refill has the same captions as before, yet the shares are gone: they belonged to the
    // replaced rows.
    model.AppendRows(SampleRows());
    model.EndUpdate();
    QVERIFY(!model.AnyAvailability());
    QCOMPARE(text(0), QString());
}

// The class has Q_OBJECT and stands in a .cpp, so the moc output has to be included below, after
// the class is defined.
QTEST_MAIN(TestBinaryListModel)
#include "tst_BinaryListModel.moc"
