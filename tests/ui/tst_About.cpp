// The about box's texts and its home page link.
#include "FakeUserPrompts.h"
#include "ui/TfrmAbout.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <iterator>

// Each slot builds its own dialog and prompts, so no recorded URL carries over from one test to
// the next.
class TestAbout : public QObject {
    Q_OBJECT

  private slots:
    void showsTheApplicationConstants();
    void linkOpensTheHomePage();
    void closeEndsWithOk();
    void listsTheFoldersInUse();
};

void TestAbout::showsTheApplicationConstants() {
    TFakeUserPrompts prompts;
    TfrmAbout about("https://news.example.net/zarvo/", prompts);
    // Labels are looked up by object name, so renaming one in the dialog breaks these tests.
    auto text = [&](const char* name) { return about.findChild<QLabel*>(name)->text(); };
    QCOMPARE(about.windowTitle(), QString("About..."));
    // The designed size, grown for the desktop's font: the lines never overlap.
    QVERIFY(about.width() >= 302 && about.height() >= 179);
    const char* lines[] = {"lblTitle", "lblVersion", "Label1", "lblReleaseDate", "lblHomePage"};
    // Five labels make four neighbouring pairs, listed from top to bottom.
    for (size_t i = 0; i + 1 < std::size(lines); ++i) {
        const QRect upper = about.findChild<QLabel*>(lines[i])->geometry();
        const QRect lower = about.findChild<QLabel*>(lines[i + 1])->geometry();
        // QRect::bottom() is the last row inside the label, so one that ends on row 39 passes when
        // the next starts on row 40. The label's name is printed on failure.
        QVERIFY2(upper.bottom() < lower.top(), lines[i]);
        QVERIFY2(lower.right() < about.width(), lines[i + 1]);
    }
    QVERIFY(about.findChild<QLabel*>("lblHomePage")->geometry().bottom() <
            about.findChild<QPushButton*>("Button2")->geometry().top());
    QCOMPARE(text("lblTitle"), QString("Halvorn Zarvo"));
    QCOMPARE(text("lblVersion"), QString("Version 1.01"));
    QCOMPARE(text("lblReleaseDate"), QString("Release date: March 22nd, 2000"));
    QCOMPARE(text("lblHomePage"), QString("https://news.example.net/zarvo/"));
    QVERIFY(!about.findChild<QLabel*>("Image1")->pixmap().isNull());
}

void TestAbout::linkOpensTheHomePage() {
    TFakeUserPrompts prompts;
    TfrmAbout about("https://news.example.net/zarvo/", prompts);
    about.show();
    // Waits until the window is really on screen before any click is sent.
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    auto* link = about.findChild<QLabel*>("lblHomePage");
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);

    // A click beside the link must open nothing, which shows that the URL recorded below comes
    // from the link itself.
    QTest::mouseClick(about.findChild<QLabel*>("lblVersion"), Qt::LeftButton);
    QVERIFY(prompts.openedUrls.isEmpty());
    QTest::mouseClick(link, Qt::LeftButton);
    // Comparing the whole list also catches a link that opens twice.
    QCOMPARE(prompts.openedUrls, QList<QUrl>{QUrl("https://news.example.net/zarvo/")});
}

void TestAbout::closeEndsWithOk() {
    TFakeUserPrompts prompts;
    TfrmAbout about("https://news.example.net/", prompts);
    // exec() blocks in its own event loop, so the click is queued beforehand and delivered once
    // that loop runs.
    QTimer::singleShot(0, &about, [&] {
        QTest::mouseClick(about.findChild<QPushButton*>("Button2"), Qt::LeftButton);
    });
    QCOMPARE(about.exec(), int(QDialog::Accepted));
}

void TestAbout::listsTheFoldersInUse() {
    TFakeUserPrompts prompts;
    cAppPaths paths;
    paths.Portable = false;
    paths.WorkFolder = "/home/ann/.local/share/halvorn-zarvo/NewsDB/";
    paths.OptionsINIFile = "/home/ann/.config/halvorn-zarvo/Options.ini";
    paths.DecodeFolder = "/home/ann/Downloads/Halvorn Zarvo/";
    // The other tests leave out the paths argument; lblPaths is checked only here.
    TfrmAbout about("https://news.example.net/", prompts, nullptr, &paths);
    const auto* label = about.findChild<QLabel*>("lblPaths");
    for (const std::string& path : {paths.WorkFolder, paths.OptionsINIFile, paths.DecodeFolder}) {
        // Looks for each path within the text, so the wording around it may change freely.
        QVERIFY(label->text().contains(QString::fromStdString(path)));
    }
    // The folder list has to fit between the release date and the home page link, and within the
    // window's width, even with paths this long.
    QVERIFY(label->geometry().top() >
            about.findChild<QLabel*>("lblReleaseDate")->geometry().bottom());
    QVERIFY(label->geometry().bottom() < about.findChild<QLabel*>("lblHomePage")->geometry().top());
    QVERIFY(label->geometry().right() < about.width());
}

// Supplies main() with a QApplication, which widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestAbout)
#include "tst_About.moc"
