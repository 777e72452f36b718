#pragma once

#include <QDialog>

class QLabel;

// The small window that counts the groups received while a server's group
// list is retrieved: "1200 groups retrieved". Shown without being modal,
// over the servers window, which is disabled meanwhile.
class TfrmGroupsFetchProgress : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmGroupsFetchProgress(QWidget* owner = nullptr);

    // Sets the count and draws it at once.
    void SetCount(int count);
    QString CountText() const;
    // Closes the window once the retrieval has ended: the user cannot close
    // it (the retrieval cannot be cancelled).
    void Finish();

    void reject() override {}

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    bool finished_ = false;
    QLabel* Label1 = nullptr;
    QLabel* lblProgress = nullptr;
    QLabel* Label2 = nullptr;
};
