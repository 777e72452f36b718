// The add-server and properties dialogs: when OK may be pressed, and the
// keys that close them; the progress window's count.
#include "ui/TEdit97.h"
#include "ui/TfrmAddServer.h"
#include "ui/TfrmGroupsFetchProgress.h"
#include "ui/TfrmServerProperties.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Takes any of the dialogs, since they share object names such as edtPort and edtServer. A name
// that is not found ends the program with that name.
TEdit97* Edit(QWidget& dialog, const char* name) {
    auto* edit = dialog.findChild<TEdit97*>(name);
    if (edit == nullptr) {
        qFatal("no edit %s", name);
    }
    return edit;
}

// Returns what findChild gives, which is null for an unknown name, so the name must match the
// button's object name exactly.
QPushButton* Button(QWidget& dialog, const char* name) {
    return dialog.findChild<QPushButton*>(name);
}

// Runs the dialog modally and presses key in it once it is up.
int PressInDialog(QDialog& dialog, Qt::Key key) {
    // exec() blocks, so the key press is queued beforehand: a timer of 0 fires once the dialog's
    // own event loop runs. The key has to be one that closes the dialog, or exec() would not
    // return.
    QTimer::singleShot(0, &dialog, [&dialog, key] { QTest::keyClick(&dialog, key); });
    return dialog.exec();
}

} // namespace

// The tests make their dialogs on the stack and reach into them by object name, so no main window
// or stored settings are needed.
class TestServerDialogs : public QObject {
    Q_OBJECT

  private slots:
    void addDialogNeedsAllThreeTexts_data();
    void addDialogNeedsAllThreeTexts();
    void portBoxTakesFiveDigitsAndShowsThem();
    void addDialogReturnsTheTextsVerbatim();
    void propertiesDialogNeedsHostAndPort();
    void tlsBoxMovesOnlyADefaultPort_data();
    void tlsBoxMovesOnlyADefaultPort();
    void accountFieldsOfBothDialogs();
    void keysCloseBothDialogs();
    void progressWindowCountsAndCannotBeClosedByTheUser();
};

// Each row that ends in false has just one thing wrong: the name, the server or the port.
// addDialogNeedsAllThreeTexts relies on that when it works out the result for the properties
// dialog.
void TestServerDialogs::addDialogNeedsAllThreeTexts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("ok");
    QTest::newRow("port kept at 119") << "news"
                                      << "news.example.net"
                                      << "119" << true;
    QTest::newRow("port cleared") << "news"
                                  << "news.example.net"
                                  << "" << false;
    // The texts are not trimmed before they are judged, so a single blank counts as a name.
    QTest::newRow("one blank as name") << " "
                                       << "h"
                                       << "119" << true;
    QTest::newRow("no server") << "news"
                               << ""
                               << "119" << false;
    QTest::newRow("no name") << ""
                             << "h"
                             << "119" << false;
    // setText() does not go through a line edit's validator, so letters can reach the box this way
    // and OK has to judge the text itself.
    QTest::newRow("port not a number") << "news"
                                       << "h"
                                       << "abc" << false;
    QTest::newRow("port 0") << "news"
                            << "h"
                            << "0" << false;
    QTest::newRow("port 1") << "news"
                            << "h"
                            << "1" << true;
    // The highest port accepted; 65536 in the next row has five digits as well and is refused for
    // its value.
    QTest::newRow("port 65535") << "news"
                                << "h"
                                << "65535" << true;
    QTest::newRow("port 65536") << "news"
                                << "h"
                                << "65536" << false;
    QTest::newRow("port 99999") << "news"
                                << "h"
                                << "99999" << false;
    // The blank is not skipped, although 119 on its own would do.
    QTest::newRow("port with a blank") << "news"
                                       << "h"
                                       << " 119" << false;
}

void TestServerDialogs::addDialogNeedsAllThreeTexts() {
    QFETCH(QString, name);
    QFETCH(QString, server);
    QFETCH(QString, port);
    QFETCH(bool, ok);
    TfrmAddServer dialog;
    QCOMPARE(dialog.windowTitle(), QString("Add server"));
    // Checked before anything is filled in: the port already holds 119, so it is the empty name
    // and server that keep OK disabled.
    QVERIFY(!Button(dialog, "btnOK")->isEnabled()); // disabled at creation
    QCOMPARE(Edit(dialog, "edtPort")->text(), QString("119"));
    Edit(dialog, "edtName")->setText(name);
    Edit(dialog, "edtServer")->setText(server);
    Edit(dialog, "edtPort")->setText(port);
    QCOMPARE(Button(dialog, "btnOK")->isEnabled(), ok);
    // The properties dialog judges the port the same way.
    TfrmServerProperties properties;
    // The host is always "h" here, so the port alone decides.
    properties.SetValues("h", port, true, "2500");
    // Rows that fail for an empty server or name carry port 119 and must pass in this dialog,
    // which has no name and its own host. For "no server" ok is false but server is empty, so OK
    // is expected enabled; for "port 0" all three terms are false.
    QCOMPARE(Button(properties, "btnOK")->isEnabled(), ok || server.isEmpty() || name.isEmpty());
}

// Typing goes through the box's own check: letters never get in, and
// five digits are the most it takes, all of them in view.
void TestServerDialogs::portBoxTakesFiveDigitsAndShowsThem() {
    TfrmAddServer add;
    TfrmServerProperties properties;
    // The casts give both pointers the same type, which the braced list needs for its elements.
    for (QDialog* dialog : {static_cast<QDialog*>(&add), static_cast<QDialog*>(&properties)}) {
        TEdit97* port = Edit(*dialog, "edtPort");
        port->clear();
        // Of these five keys the letters are dropped and 1 and 2 stay. The next five keys fill the
        // box up to 12345, and 6 and 7 no longer fit.
        QTest::keyClicks(port, "a1b2c");
        QCOMPARE(port->text(), QString("12"));
        QTest::keyClicks(port, "34567");
        QCOMPARE(port->text(), QString("12345"));
        // Measured in the box's own font, so the check follows whatever font the platform gives
        // it.
        const int needed = port->fontMetrics().horizontalAdvance(QStringLiteral("99999"));
        QVERIFY2(
            port->contentsRect().width() >= needed,
            qPrintable(QStringLiteral("%1 < %2").arg(port->contentsRect().width()).arg(needed)));
        // Making the box wide enough must not push it over the dialog's edge or onto the server
        // edit.
        QVERIFY(port->geometry().right() < dialog->width());
        QVERIFY(!port->geometry().intersects(Edit(*dialog, "edtServer")->geometry()));
    }
}

// The blanks around the name and after the server come back untouched: the dialog does no
// trimming, so that is left to whoever uses the values.
void TestServerDialogs::addDialogReturnsTheTextsVerbatim() {
    TfrmAddServer dialog;
    QTest::keyClicks(Edit(dialog, "edtName"), " My server ");
    QTest::keyClicks(Edit(dialog, "edtServer"), "news.example.net ");
    // setText() replaces the 119 the box starts with; typed keys would have been added to it.
    Edit(dialog, "edtPort")->setText("563");
    QCOMPARE(dialog.Description(), QString(" My server "));
    QCOMPARE(dialog.Server(), QString("news.example.net "));
    QCOMPARE(dialog.Port(), QString("563"));
}

void TestServerDialogs::propertiesDialogNeedsHostAndPort() {
    TfrmServerProperties dialog;
    QCOMPARE(dialog.windowTitle(), QString(" Properties"));
    QVERIFY(!Button(dialog, "btnOK")->isEnabled());
    // A stored empty host: OK stays disabled until one is typed.
    dialog.SetValues("", "119", true, "2500");
    QVERIFY(!Button(dialog, "btnOK")->isEnabled());
    QTest::keyClicks(Edit(dialog, "edtServer"), "h");
    QVERIFY(Button(dialog, "btnOK")->isEnabled());
    Edit(dialog, "edtPort")->clear();
    QVERIFY(!Button(dialog, "btnOK")->isEnabled());
    // Puts a valid port back, so that the next check of OK depends on the limit and the count
    // alone.
    Edit(dialog, "edtPort")->setText("119");
    // The limit takes no part: the count stays editable with the box
    // cleared, and an empty count is accepted.
    dialog.findChild<QCheckBox*>("chkFetchLimit")->setChecked(false);
    QVERIFY(Edit(dialog, "edtFetchCount")->isEnabled());
    Edit(dialog, "edtFetchCount")->clear();
    QVERIFY(Button(dialog, "btnOK")->isEnabled());
    QVERIFY(!dialog.FetchLimit());
    QCOMPARE(dialog.FetchCount(), QString());
    // The box, the count and the label read as one sentence: "Retrieve only the newest 2500
    // posts."
    QCOMPARE(dialog.findChild<QCheckBox*>("chkFetchLimit")->text(),
             QString("Retrieve only the newest"));
    QCOMPARE(dialog.findChild<QLabel*>("Label1")->text(), QString("posts."));
}

// Each row gives the port at the start, after ticking the box and after clearing it again.
void TestServerDialogs::tlsBoxMovesOnlyADefaultPort_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("ticked");
    QTest::addColumn<QString>("clearedAgain");
    QTest::newRow("plain default") << "119"
                                   << "563"
                                   << "119";
    QTest::newRow("own port stays") << "8119"
                                    << "8119"
                                    << "8119";
    // Ticking finds 563 already there and leaves it, but clearing still moves it to 119, so the
    // port does not return to where it started.
    QTest::newRow("TLS default typed first") << "563"
                                             << "563"
                                             << "119";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

// The same rule in both dialogs: ticking moves 119 to 563, clearing moves
// 563 back to 119, and any other port is the user's own.
void TestServerDialogs::tlsBoxMovesOnlyADefaultPort() {
    QFETCH(QString, port);
    QFETCH(QString, ticked);
    QFETCH(QString, clearedAgain);
    TfrmAddServer add;
    TfrmServerProperties properties;
    // The host and port given here do not touch the TLS box, which is still unticked when the loop
    // reaches this dialog.
    properties.SetValues("h", "119", true, "2500");
    for (QDialog* dialog : {static_cast<QDialog*>(&add), static_cast<QDialog*>(&properties)}) {
        auto* box = dialog->findChild<QCheckBox*>("chkTls");
        QCOMPARE(box->text(), QString("Use TLS (port 563)"));
        QVERIFY(!box->isChecked());
        Edit(*dialog, "edtPort")->setText(port);
        // Clicks near the left edge at half height, where the tick mark is. The middle of the
        // widget may lie beyond the end of its text, where a click does not count.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        QVERIFY(box->isChecked());
        QCOMPARE(Edit(*dialog, "edtPort")->text(), ticked);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        QCOMPARE(Edit(*dialog, "edtPort")->text(), clearedAgain);
    }
}

void TestServerDialogs::accountFieldsOfBothDialogs() {
    TfrmAddServer add;
    QCOMPARE(add.findChild<QLabel*>("lblUser")->text(), QString("User name"));
    QCOMPARE(add.findChild<QLabel*>("lblPassword")->text(), QString("Password"));
    QTest::keyClicks(Edit(add, "edtUser"), "reader");
    QTest::keyClicks(Edit(add, "edtPassword"), "s3cret pass");
    // The echo mode hides the characters on screen only; Password() still returns the text as
    // typed, blank included.
    QCOMPARE(Edit(add, "edtPassword")->echoMode(), QLineEdit::Password);
    QVERIFY(!add.UseTls());
    QCOMPARE(add.User(), QString("reader"));
    QCOMPARE(add.Password(), QString("s3cret pass"));
    // The rows fit the dialog above its buttons.
    QVERIFY(Edit(add, "edtUser")->geometry().bottom() < Button(add, "btnOK")->y());

    // Filling the stored account moves no port: a TLS server on 563 and
    // one on a port of its own stay as they are.
    TfrmServerProperties properties;
    properties.SetValues("h", "563", true, "2500");
    // Called after SetValues, so the box gets its tick with 563 already in the port edit, and the
    // port must come through unchanged.
    properties.SetAccount(true, "reader");
    QVERIFY(properties.UseTls());
    QCOMPARE(Edit(properties, "edtPort")->text(), QString("563"));
    QCOMPARE(properties.User(), QString("reader"));
    QCOMPARE(properties.Password(), QString()); // never read back
    QCOMPARE(Edit(properties, "edtPassword")->echoMode(), QLineEdit::Password);
    QVERIFY(Edit(properties, "edtUser")->geometry().bottom() < Button(properties, "btnOK")->y());
    // An empty password does not keep OK disabled.
    QVERIFY(Button(properties, "btnOK")->isEnabled());
}

void TestServerDialogs::keysCloseBothDialogs() {
    TfrmAddServer add;
    // The enum value is cast to int because QCOMPARE wants both sides of the same type, and exec()
    // returns int.
    QCOMPARE(PressInDialog(add, Qt::Key_Escape), int(QDialog::Rejected));
    TfrmAddServer filled;
    Edit(filled, "edtName")->setText("n");
    Edit(filled, "edtServer")->setText("h");
    // The port was left at its 119, so with a name and a server OK is enabled and Return can reach
    // it.
    QCOMPARE(PressInDialog(filled, Qt::Key_Return), int(QDialog::Accepted));

    TfrmServerProperties properties;
    properties.SetValues("h", "119", true, "2500");
    QCOMPARE(PressInDialog(properties, Qt::Key_Escape), int(QDialog::Rejected));
    // The same dialog runs a second time: after Escape it still holds its values, and OK is still
    // enabled.
    QCOMPARE(PressInDialog(properties, Qt::Key_Return), int(QDialog::Accepted));
    // Enter with OK disabled does not accept: Escape is needed to close.
    TfrmServerProperties empty;
    // PressInDialog sends a single key, while this case needs two with a look at the dialog in
    // between. Escape comes last so that exec() can return.
    QTimer::singleShot(0, &empty, [&empty] {
        QTest::keyClick(&empty, Qt::Key_Return);
        QVERIFY(empty.isVisible());
        QTest::keyClick(&empty, Qt::Key_Escape);
    });
    QCOMPARE(empty.exec(), int(QDialog::Rejected));
}

// The window refuses both Escape and close(); Finish() is what takes it off the screen, so the
// code that opened it has to call that when the fetch ends.
void TestServerDialogs::progressWindowCountsAndCannotBeClosedByTheUser() {
    TfrmGroupsFetchProgress progress;
    progress.show();
    QCOMPARE(progress.CountText(), QString("0"));
    progress.SetCount(1200);
    QCOMPARE(progress.CountText(), QString("1200"));
    QCOMPARE(progress.findChild<QLabel*>("Label2")->text(), QString("groups retrieved"));
    QTest::keyClick(&progress, Qt::Key_Escape);
    progress.close();
    QVERIFY(progress.isVisible());
    progress.Finish();
    QVERIFY(!progress.isVisible());
}

QTEST_MAIN(TestServerDialogs)
#include "tst_ServerDialogs.moc"
