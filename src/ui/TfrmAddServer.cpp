/*
 * Builds a fixed-size modal form top to bottom, each row placed from the measured bottom of the
 * one above, so a larger font pushes the later rows down. The constructor creates the controls,
 * sets the first state of OK and then centres the finished window. Edits to the name, server or
 * port recheck OK, while the account fields have no say in it. The getters read the controls
 * directly, so they give the current text even after a cancel.
 */
#include "ui/TfrmAddServer.h"

#include "ui/AppImages.h"
#include "ui/DialogControls.h"
#include "ui/DialogPlacement.h"
#include "ui/FormFont.h"
#include "ui/PortEdit.h"

#include <algorithm>

namespace {

constexpr int kClientWidth = 257;
constexpr int kClientHeight = 178;

} // namespace

TfrmAddServer::TfrmAddServer(QWidget* owner) : QDialog(owner, kFixedDialogFlags) {
    setObjectName(QStringLiteral("frmAddServer"));
    setWindowTitle(QStringLiteral("Add server"));
    setFont(FormFont());
    setFixedSize(kClientWidth, kClientHeight);
    CreateControls();
    // The edits are connected only after the port got its 119, so no signal has set OK yet; with
    // name and server empty this disables it.
    edtNameChange();
    // Last, because CreateControls may have made the window taller.
    CentreOnScreen(*this);
}

void TfrmAddServer::CreateControls() {
    Image1 = PlaceLabel(this, "Image1", QString(), 8, 8);
    Image1->setFixedSize(32, 32);
    Image1->setPixmap(LargeImages().Icon(aiServers).pixmap(32, 32));
    lblTitle = PlaceLabel(this, "lblTitle", QStringLiteral("Add new server"), 48, 8);
    lblTitle->setFont(BoldFont());
    lblTitle->adjustSize();
    lblDescription = PlaceLabel(
        this, "lblDescription",
        QStringLiteral("Please enter the required connection info below to add the server"), 48,
        24);
    lblDescription->setWordWrap(true);
    // The width must be fixed before adjustSize, as the wrapped height depends on it and the first
    // row is placed from that height.
    lblDescription->setFixedWidth(kClientWidth - 48 - 8);
    lblDescription->adjustSize();

    // The rows follow the description, which wraps over two lines in the
    // designed font and may need a third in a wider one.
    const int top = std::max(60, lblDescription->y() + lblDescription->height() + 4);
    Label1 = PlaceLabel(this, "Label1", QStringLiteral("Description"), 8, top);
    edtName = PlaceEdit(this, "edtName", 8, top + 16, 241);
    const int serverTop = edtName->y() + edtName->height() + 4;
    Label2 = PlaceLabel(this, "Label2", QStringLiteral("Server"), 8, serverTop);
    edtServer = PlaceEdit(this, "edtServer", 8, serverTop + 16, 201);
    Label3 = PlaceLabel(this, "Label3", QStringLiteral("Port"), 216, serverTop);
    edtPort = PlaceEdit(this, "edtPort", 216, serverTop + 16, 33, QStringLiteral("119"));
    // Five digits must show: the server box gives up the room.
    const int portLeft = kClientWidth - 8 - SetUpPortEdit(*edtPort);
    edtPort->move(portLeft, edtPort->y());
    Label3->move(portLeft, Label3->y());
    // Left margin 8 and a gap of 7 before the port: a port box 33 wide starts at 216 and leaves
    // the server box 201.
    edtServer->resize(portLeft - 7 - 8, edtServer->height());
    Label1->setBuddy(edtName);
    Label2->setBuddy(edtServer);
    Label3->setBuddy(edtPort);

    account_.Place(this, edtServer->y() + edtServer->height() + 6, kClientWidth, edtPort);

    // Below the account controls come a gap of 8, the 25 high buttons and a margin of 8: a bottom
    // at 150 gives 191, one up to 137 keeps 178.
    const int height = std::max(kClientHeight, account_.Bottom() + 8 + 25 + 8);
    setFixedSize(kClientWidth, height);
    btnOK = PlaceButton(this, "btnOK", QStringLiteral("&OK"), 94, height - 25 - 8);
    btnCancel = PlaceButton(this, "btnCancel", QStringLiteral("&Cancel"), 174, height - 25 - 8);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected after btnOK exists, since the handler uses it.
    for (TEdit97* edit : {edtName, edtServer, edtPort}) {
        connect(edit, &QLineEdit::textChanged, this, [this] { edtNameChange(); });
    }
}

QString TfrmAddServer::Description() const {
    return edtName->text();
}

QString TfrmAddServer::Server() const {
    return edtServer->text();
}

QString TfrmAddServer::Port() const {
    return edtPort->text();
}

bool TfrmAddServer::UseTls() const {
    return account_.UseTls();
}

QString TfrmAddServer::User() const {
    return account_.User();
}

QString TfrmAddServer::Password() const {
    return account_.Password();
}

void TfrmAddServer::edtNameChange() {
    btnOK->setEnabled(!edtName->text().isEmpty() && !edtServer->text().isEmpty() &&
                      IsPortText(edtPort->text()));
}
