#pragma once

#include "ui/TAccountControls.h"

#include <QDialog>

class QLabel;
class QPushButton;
class TEdit97;

// The dialog in which a new server's description (its name in the store),
// host and port are typed, and whether it speaks TLS, with which user name
// and password. It only collects them; the servers window reads them
// verbatim after OK, has the store create the server and the keyring keep
// the password.
class TfrmAddServer : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmAddServer(QWidget* owner = nullptr);

    QString Description() const; // edtName
    QString Server() const;      // edtServer
    QString Port() const;        // edtPort
    bool UseTls() const;         // chkTls
    QString User() const;        // edtUser
    QString Password() const;    // edtPassword

    // OK only when the name and the server are there (blanks count) and
    // the port is one (1 to 65535).
    void edtNameChange();

  private:
    void CreateControls();

    QLabel* Image1 = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* Label1 = nullptr;
    TEdit97* edtName = nullptr;
    QLabel* Label2 = nullptr;
    TEdit97* edtServer = nullptr;
    QLabel* Label3 = nullptr;
    TEdit97* edtPort = nullptr;
    TAccountControls account_;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
