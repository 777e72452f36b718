#pragma once

#include "ui/TAccountControls.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TEdit97;

// The dialog in which an existing server's host, port, fetch limit, TLS and
// account are changed. It only holds texts and check boxes; the servers
// window fills it from the server's settings and stores what it holds after
// OK. The stored password is never shown: an empty Password edit keeps it.
class TfrmServerProperties : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmServerProperties(QWidget* owner = nullptr);

    // Filling runs the OK rule, so a stored empty host leaves OK disabled.
    void SetValues(const QString& server, const QString& port, bool fetchLimit,
                   const QString& fetchCount);
    QString Server() const;
    QString Port() const;
    bool FetchLimit() const;
    QString FetchCount() const;
    // Fills the TLS box and the user name; the port stays as it is.
    void SetAccount(bool tls, const QString& user);
    bool UseTls() const;
    QString User() const;
    QString Password() const; // empty: the stored one stays
    // How many connections a download or a header fetch opens at once.
    void SetConnections(int count);
    int Connections() const;
    // Where the server stands among those asked for what a download's own
    // server lacks: its level, whether it serves only that, and its quota.
    void SetLevels(int level, bool fillOnly, int quotaGB);
    int Level() const;
    bool FillOnly() const;
    int QuotaGB() const;

    // OK only when the host is there and the port is one (1 to 65535); the fetch limit
    // takes no part (an empty or odd count is stored as the default).
    void edtServerChange();

  private:
    void CreateControls();

    QLabel* lblName = nullptr;
    QLabel* Label2 = nullptr;
    TEdit97* edtServer = nullptr;
    QLabel* Label3 = nullptr;
    TEdit97* edtPort = nullptr;
    QCheckBox* chkFetchLimit = nullptr;
    TEdit97* edtFetchCount = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lblConnections = nullptr;
    QSpinBox* spnConnections = nullptr;
    QLabel* lblLevel = nullptr;
    QSpinBox* spnLevel = nullptr;
    QCheckBox* chkFillOnly = nullptr;
    QLabel* lblQuota = nullptr;
    QSpinBox* spnQuota = nullptr;
    TAccountControls account_;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
