/*
 * Lays out the TLS box and the account edits of a server dialog and keeps the port edit in step
 * with the box. Place must run first, since the other methods use the controls it creates.
 */
#include "ui/TAccountControls.h"

#include "store/cServerSettings.h"
#include "ui/DialogControls.h"

#include <QCheckBox>
#include <QSignalBlocker>

namespace {

// The port that goes with the box once it is ticked (tls) or cleared.
void MovePort(QLineEdit& port, bool tls) {
    // Ticking the box looks for 119 and turns it into 563, clearing it does the reverse; a port
    // such as 8119 matches neither and stays.
    const QString other = QString::number(cServerSettings::DefaultPort(!tls));
    if (port.text().trimmed() == other)
        port.setText(QString::number(cServerSettings::DefaultPort(tls)));
}

} // namespace

void TAccountControls::Place(QWidget* parent, int top, int width, QLineEdit* port) {
    chkTls = new QCheckBox(QStringLiteral("Use TLS (port 563)"), parent);
    chkTls->setObjectName(QStringLiteral("chkTls"));
    chkTls->adjustSize();
    chkTls->move(8, top);
    // The lambda keeps the bare port pointer, so the edit must live as long as the box can be
    // toggled.
    QObject::connect(chkTls, &QCheckBox::toggled, parent,
                     [port](bool checked) { MovePort(*port, checked); });

    const int rowTop = chkTls->y() + chkTls->height() + 4;
    // Margins of 8 on both sides and a gap of 7 are taken off: a width of 300 gives two edits of
    // 138, the second starting at 153.
    const int half = (width - 8 - 8 - 7) / 2;
    const int passwordLeft = 8 + half + 7;
    lblUser = PlaceLabel(parent, "lblUser", QStringLiteral("User name"), 8, rowTop);
    edtUser = PlaceEdit(parent, "edtUser", 8, rowTop + 16, half);
    lblPassword =
        PlaceLabel(parent, "lblPassword", QStringLiteral("Password"), passwordLeft, rowTop);
    edtPassword = PlaceEdit(parent, "edtPassword", passwordLeft, rowTop + 16, half);
    edtPassword->setEchoMode(QLineEdit::Password);
    lblUser->setBuddy(edtUser);
    lblPassword->setBuddy(edtPassword);
}

int TAccountControls::Bottom() const {
    return edtUser->y() + edtUser->height();
}

bool TAccountControls::UseTls() const {
    return chkTls->isChecked();
}

QString TAccountControls::User() const {
    return edtUser->text();
}

QString TAccountControls::Password() const {
    return edtPassword->text();
}

void TAccountControls::SetAccount(bool tls, const QString& user) {
    // With signals blocked, ticking the box does not reach MovePort, so a stored port of 119 with
    // TLS stays 119.
    const QSignalBlocker quiet(chkTls);
    chkTls->setChecked(tls);
    edtUser->setText(user);
}
