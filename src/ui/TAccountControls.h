#pragma once

#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QWidget;
class TEdit97;

// The rows both server dialogs share for an encrypted connection and an
// account: "Use TLS (port 563)", then "User name" and "Password" side by
// side. Ticking or clearing the box moves the port edit between 119 and
// 563 when it holds the other default; a port of the user's own choosing
// stays. The password is shown as dots and never read back into the edit.
class TAccountControls {
  public:
    QCheckBox* chkTls = nullptr;
    QLabel* lblUser = nullptr;
    TEdit97* edtUser = nullptr;
    QLabel* lblPassword = nullptr;
    TEdit97* edtPassword = nullptr;

    // Places the rows in parent from top, across width; port is the edit
    // the box moves. Bottom() is where the next row may start.
    void Place(QWidget* parent, int top, int width, QLineEdit* port);
    int Bottom() const;

    bool UseTls() const;
    QString User() const;
    QString Password() const;
    // Fills the box and the user name without touching the port.
    void SetAccount(bool tls, const QString& user);
};
