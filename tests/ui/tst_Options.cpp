// The options dialog: a box per setting filled from Options.ini, OK writes
// them to their own section, Cancel writes nothing, a file that cannot be
// written is reported; and the Tools menu that opens it.
#include "FakeUserPrompts.h"
#include "support/TempFolder.h"
#include "ui/TfrmOptions.h"
#include "util/IniFile.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Drives the dialog both ways a user can leave it and checks the outcome on disk, in the recorded
// prompts or in the dialog's visibility. Each test builds its own temporary folder and fake
// prompts, so the tests share no state and can run in any order. Where a modal loop is involved,
// the closing input is queued before the loop starts; elsewhere the dialog is merely shown and
// btnOKClick is called directly, so control returns at once and the dialog can be inspected.
class TestOptions : public QObject {
    Q_OBJECT

  private slots:
    void boxesFollowTheFileAndOkWritesThem();
    void desktopChoicesAreWrittenToTheirSection();
    void unwritableFileIsReportedAndTheDialogStays();
    void toolsMenuOpensTheDialog();
};

void TestOptions::boxesFollowTheFileAndOkWritesThem() {
    TempFolder folder;
    const std::string file = folder / "Options.ini";
    TFakeUserPrompts prompts;
    {
        TfrmOptions dialog(file, prompts);
        QCOMPARE(dialog.windowTitle(), QString("Options"));
        auto* box = dialog.findChild<QCheckBox*>("chkCloseDownloadWindowsWhenDone");
        QVERIFY(box);
        QCOMPARE(box->text(), QString("Close download windows when done"));
        QVERIFY(!box->isChecked()); // off until the user ticks it
        // Ticked before the Escape so that a Cancel which saved would read back as true below.
        box->setChecked(true);
        // exec() blocks in its own event loop, so the key press has to be queued first; the zero
        // timer fires once that loop runs. Queued after exec(), it would never be reached.
        QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Escape); });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    }
    QVERIFY(!cAppOptions::Read(file).CloseDownloadWindowsWhenDone); // Cancel wrote nothing
    {
        TfrmOptions dialog(file, prompts);
        dialog.findChild<QCheckBox*>("chkCloseDownloadWindowsWhenDone")->setChecked(true);
        QTimer::singleShot(0, &dialog, [&dialog] {
            QTest::mouseClick(dialog.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    }
    // Read as a raw key rather than through cAppOptions, which pins the section, the key name and
    // the stored "1", not just a round trip.
    QCOMPARE(TIniFile(file).ReadString("Options", "CloseDownloadWindowsWhenDone", ""), "1");
    TfrmOptions reopened(file, prompts);
    QVERIFY(reopened.findChild<QCheckBox*>("chkCloseDownloadWindowsWhenDone")->isChecked());
    QVERIFY(prompts.errors.isEmpty());
}

void TestOptions::desktopChoicesAreWrittenToTheirSection() {
    TempFolder folder;
    const std::string file = folder / "Options.ini";
    TFakeUserPrompts prompts;
    TfrmOptions dialog(file, prompts);
    dialog.show();
    dialog.findChild<QCheckBox*>("chkCloseToTray")->setChecked(true);
    dialog.findChild<QCheckBox*>("chkWatchFolder")->setChecked(true);
    dialog.btnOKClick(); // a watch folder without a folder is refused
    QCOMPARE(prompts.errors.size(), 1);
    QVERIFY(dialog.isVisible());
    dialog.findChild<QLineEdit*>("edtWatchFolder")->setText(QString::fromStdString(folder / "nzb"));
    dialog.btnOKClick();
    const cDesktopSettings saved = cDesktopSettings::Load(file);
    QVERIFY(saved.CloseToTray);
    QVERIFY(saved.WatchFolderEnabled);
    QCOMPARE(saved.WatchFolder, folder / "nzb");
}

void TestOptions::unwritableFileIsReportedAndTheDialogStays() {
    TempFolder folder;
    // Nothing creates the "missing" folder, so the file has no parent directory and opening it for
    // writing fails.
    const std::string file = folder / "missing/Options.ini";
    TFakeUserPrompts prompts;
    TfrmOptions dialog(file, prompts);
    dialog.show();
    dialog.btnOKClick();
    QCOMPARE(prompts.errors, QStringList{QString::fromStdString("Unable to write to " + file)});
    QVERIFY(dialog.isVisible());
}

void TestOptions::toolsMenuOpensTheDialog() {
    TempFolder folder;
    TFakeUserPrompts prompts;
    QMainWindow window;
    AddToolsMenu(*window.menuBar(), folder / "Options.ini", prompts, &window);
    QMenu* tools = window.menuBar()->actions().last()->menu();
    QCOMPARE(tools->title(), QString("&Tools"));
    auto* item = window.findChild<QAction*>("mnuTools_Options");
    QVERIFY(item && tools->actions().contains(item));
    QCOMPARE(item->text(), QString("&Options\u2026"));
    bool shown = false;
    // Queued before trigger(), which has to run the dialog's modal loop for this to fire in time
    // for the check of shown. Another modal widget, or none, makes the cast null and leaves shown
    // false; reject() ends the loop so that trigger() can return.
    QTimer::singleShot(0, &window, [&shown] {
        auto* dialog = qobject_cast<TfrmOptions*>(QApplication::activeModalWidget());
        shown = dialog != nullptr;
        if (dialog) {
            dialog->reject();
        }
    });
    item->trigger();
    QVERIFY(shown);
}

QTEST_MAIN(TestOptions)
#include "tst_Options.moc"
