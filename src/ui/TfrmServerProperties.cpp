/*
 * Lays out a fixed-size dialog for one server's settings and passes values between its boxes and
 * the caller. The caller fills it through the setters and reads the getters after OK; nothing is
 * stored here. CreateControls stacks the rows from the measured heights of the ones above, so the
 * dialog grows with the desktop's font. edtServerChange keeps OK in step with the server and port
 * texts.
 */
#include "ui/TfrmServerProperties.h"

#include "store/cServerSettings.h"
#include "ui/DialogControls.h"
#include "ui/DialogPlacement.h"
#include "ui/FormFont.h"
#include "ui/PortEdit.h"

#include <QCheckBox>
#include <QSpinBox>
#include <algorithm>

namespace {

// The smallest client size; CreateControls enlarges it where the rows or the sentence need more
// room.
constexpr int kClientWidth = 256;
constexpr int kClientHeight = 130;

} // namespace

TfrmServerProperties::TfrmServerProperties(QWidget* owner) : QDialog(owner, kFixedDialogFlags) {
    setObjectName(QStringLiteral("frmServerProperties"));
    setWindowTitle(QStringLiteral(" Properties"));
    setFont(FormFont());
    setFixedSize(kClientWidth, kClientHeight);
    CreateControls();
    // Sets OK's first state, since no text has changed yet to trigger it; btnOK must exist by now.
    edtServerChange();
    // Comes last because CreateControls changes the size, and centring needs the final one.
    CentreOnScreen(*this);
}

void TfrmServerProperties::CreateControls() {
    lblName = PlaceLabel(this, "lblName", QStringLiteral("Server properties"), 8, 6);
    lblName->setFont(HeadingFont());
    lblName->adjustSize();
    Label2 = PlaceLabel(this, "Label2", QStringLiteral("Server"), 8, 30);
    edtServer = PlaceEdit(this, "edtServer", 8, 46, 201);
    Label3 = PlaceLabel(this, "Label3", QStringLiteral("Port"), 215, 30);
    edtPort = PlaceEdit(this, "edtPort", 215, 46, 33, QStringLiteral("119"));
    // Five digits must show: the server box gives up the room.
    const int portLeft = kClientWidth - 8 - SetUpPortEdit(*edtPort);
    edtPort->move(portLeft, edtPort->y());
    Label3->move(portLeft, Label3->y());
    // Keeps the left edge at 8 and a gap of 6 before the port. If the port box needs 45, it starts
    // at 256 - 8 - 45 = 203 and the server box becomes 189 wide, ending at 197.
    edtServer->resize(portLeft - 6 - 8, edtServer->height());
    Label2->setBuddy(edtServer);
    Label3->setBuddy(edtPort);

    // "Retrieve only the newest [2500] posts." reads as one sentence.
    chkFetchLimit = new QCheckBox(QStringLiteral("Retrieve only the newest"), this);
    chkFetchLimit->setObjectName(QStringLiteral("chkFetchLimit"));
    chkFetchLimit->adjustSize();
    chkFetchLimit->move(8, 74);
    // Also the left edge of the connections and level boxes below, so they line up with the count.
    const int countLeft = 8 + chkFetchLimit->width() + 4;
    edtFetchCount = PlaceEdit(this, "edtFetchCount", countLeft, 72, 41, QStringLiteral("2500"));
    // Centres the check box on the edit, whose height is known only now: with heights 17 and 21 it
    // lands at 72 + 2 = 74.
    chkFetchLimit->move(8, 72 + (edtFetchCount->height() - chkFetchLimit->height()) / 2);
    Label1 = PlaceLabel(this, "Label1", QStringLiteral("posts."), countLeft + 41 + 4, 72);
    Label1->move(Label1->x(), 72 + (edtFetchCount->height() - Label1->height()) / 2);

    const int connectionsTop = edtFetchCount->y() + edtFetchCount->height() + 6;
    // The top of 0 is provisional: the label is centred once the spin box has its height. The
    // level and quota rows do the same.
    lblConnections = PlaceLabel(this, "lblConnections", QStringLiteral("Connections"), 8, 0);
    spnConnections = new QSpinBox(this);
    spnConnections->setObjectName(QStringLiteral("spnConnections"));
    // The range comes before the value, because a spin box forces a value into the range it has at
    // that moment.
    spnConnections->setRange(cServerSettings::kMinConnections, cServerSettings::kMaxConnections);
    spnConnections->setValue(cServerSettings::kDefaultConnections);
    spnConnections->setToolTip(
        QStringLiteral("How many connections a download or a header fetch opens at once"));
    spnConnections->adjustSize();
    spnConnections->move(countLeft, connectionsTop);
    lblConnections->move(8, connectionsTop +
                                (spnConnections->height() - lblConnections->height()) / 2);
    lblConnections->setBuddy(spnConnections);

    const int levelTop = connectionsTop + spnConnections->height() + 6;
    lblLevel = PlaceLabel(this, "lblLevel", QStringLiteral("Level"), 8, 0);
    spnLevel = new QSpinBox(this);
    spnLevel->setObjectName(QStringLiteral("spnLevel"));
    spnLevel->setRange(cServerSettings::kMinLevel, cServerSettings::kMaxLevel);
    spnLevel->setToolTip(QStringLiteral(
        "Articles a download's own server lacks are asked for from the other servers, "
        "the lowest level first"));
    spnLevel->adjustSize();
    spnLevel->move(countLeft, levelTop);
    lblLevel->move(8, levelTop + (spnLevel->height() - lblLevel->height()) / 2);
    lblLevel->setBuddy(spnLevel);
    chkFillOnly = new QCheckBox(QStringLiteral("only for missing articles"), this);
    chkFillOnly->setObjectName(QStringLiteral("chkFillOnly"));
    chkFillOnly->adjustSize();
    chkFillOnly->move(8, levelTop + spnLevel->height() + 6);
    const int quotaTop = chkFillOnly->y() + chkFillOnly->height() + 6;
    lblQuota = PlaceLabel(this, "lblQuota", QStringLiteral("Quota (GB, 0: none)"), 8, 0);
    spnQuota = new QSpinBox(this);
    spnQuota->setObjectName(QStringLiteral("spnQuota"));
    spnQuota->setRange(0, 1000000);
    spnQuota->adjustSize();
    // The quota label is long, so its box moves right of countLeft when the label would reach it:
    // a label 170 wide puts the box at 184 or further right.
    const int quotaLeft = std::max(countLeft, 8 + lblQuota->sizeHint().width() + 6);
    spnQuota->move(quotaLeft, quotaTop);
    lblQuota->move(8, quotaTop + (spnQuota->height() - lblQuota->height()) / 2);
    lblQuota->setBuddy(spnQuota);

    account_.Place(this, quotaTop + spnQuota->height() + 6, kClientWidth, edtPort);
    // SetAccount takes no password, so the box cannot show a stored one; the hint tells the user
    // what leaving it empty means.
    account_.edtPassword->setPlaceholderText(QStringLiteral("unchanged"));

    // The sentence's end must not fall off the edge where the desktop's font
    // is wider than the one the layout was drawn for.
    const int width = std::max(kClientWidth, Label1->x() + Label1->sizeHint().width() + 8);
    // Adds a button row of 25 with 6 above and below. If the account rows end at 300, the height
    // is 337 and the buttons start at 306.
    const int height = std::max(kClientHeight, account_.Bottom() + 6 + 25 + 6);
    setFixedSize(width, height);
    btnOK = PlaceButton(this, "btnOK", QStringLiteral("&OK"), width - 163, height - 25 - 6);
    btnCancel =
        PlaceButton(this, "btnCancel", QStringLiteral("&Cancel"), width - 83, height - 25 - 6);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected after btnOK is made, since edtServerChange uses it.
    for (TEdit97* edit : {edtServer, edtPort}) {
        connect(edit, &QLineEdit::textChanged, this, [this] { edtServerChange(); });
    }
}

void TfrmServerProperties::SetValues(const QString& server, const QString& port, bool fetchLimit,
                                     const QString& fetchCount) {
    edtServer->setText(server);
    edtPort->setText(port);
    chkFetchLimit->setChecked(fetchLimit);
    edtFetchCount->setText(fetchCount);
    edtServerChange(); // also when the texts were already these
}

QString TfrmServerProperties::Server() const {
    return edtServer->text();
}

QString TfrmServerProperties::Port() const {
    return edtPort->text();
}

bool TfrmServerProperties::FetchLimit() const {
    return chkFetchLimit->isChecked();
}

// The text as typed. OK does not depend on it, so the caller has to parse it.
QString TfrmServerProperties::FetchCount() const {
    return edtFetchCount->text();
}

void TfrmServerProperties::SetAccount(bool tls, const QString& user) {
    account_.SetAccount(tls, user);
}

bool TfrmServerProperties::UseTls() const {
    return account_.UseTls();
}

QString TfrmServerProperties::User() const {
    return account_.User();
}

QString TfrmServerProperties::Password() const {
    return account_.Password();
}

// The spin box limits count to the range set in CreateControls, so Connections() may return a
// different number from the one passed.
void TfrmServerProperties::SetConnections(int count) {
    spnConnections->setValue(count);
}

int TfrmServerProperties::Connections() const {
    return spnConnections->value();
}

// Values outside a box's range are limited to it: a quota of 2000000 becomes 1000000.
void TfrmServerProperties::SetLevels(int level, bool fillOnly, int quotaGB) {
    spnLevel->setValue(level);
    chkFillOnly->setChecked(fillOnly);
    spnQuota->setValue(quotaGB);
}

int TfrmServerProperties::Level() const {
    return spnLevel->value();
}

bool TfrmServerProperties::FillOnly() const {
    return chkFillOnly->isChecked();
}

int TfrmServerProperties::QuotaGB() const {
    return spnQuota->value();
}

// OK needs both a server text and a port that IsPortText accepts, so a dialog closed with OK
// returns a non-empty server.
void TfrmServerProperties::edtServerChange() {
    btnOK->setEnabled(!edtServer->text().isEmpty() && IsPortText(edtPort->text()));
}
