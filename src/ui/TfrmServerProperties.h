#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class TEdit97;

// The dialog in which an existing server's host, port and fetch limit are
// changed. It only holds texts and the check box; the servers window fills
// it from the server's settings and stores what it holds after OK.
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

    // OK only when the host and the port texts are there; the fetch limit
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
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
