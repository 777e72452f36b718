#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class TEdit97;

// The dialog in which a new server's description (its name in the store),
// host and port are typed. It only collects the texts; the servers window
// reads them verbatim after OK and has the store create the server.
class TfrmAddServer : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmAddServer(QWidget* owner = nullptr);

    QString Description() const; // edtName
    QString Server() const;      // edtServer
    QString Port() const;        // edtPort

    // OK only when all three texts are there (blanks count, the port need
    // not be a number: the store converts it).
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
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
