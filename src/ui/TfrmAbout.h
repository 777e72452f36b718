#pragma once

#include "ui/TUserPrompts.h"
#include "util/AppPaths.h"

#include <QDialog>

class QLabel;
class QPushButton;

// The about box: title, version, release date and a link to the home page.
// Modal; the owner creates it, runs exec() and destroys it.
class TfrmAbout : public QDialog {
    Q_OBJECT

  public:
    // homePage is the "MainWindow"/"HomePage" setting; prompts opens it and
    // must outlive the dialog. paths, when given, are listed under the
    // release date, so the user sees where the store, the options and the
    // downloads are kept.
    TfrmAbout(const QString& homePage, TUserPrompts& prompts, QWidget* owner = nullptr,
              const cAppPaths* paths = nullptr);

    // Opens the address the link shows; a failure is not reported.
    void lblHomePageClick();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateControls();
    void FormCreate(const QString& homePage, const cAppPaths* paths);
    void FitToFont();

    TUserPrompts& prompts_;
    QLabel* Image1 = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lblReleaseDate = nullptr;
    QLabel* lblPaths = nullptr; // the folders in use, empty without paths
    QLabel* lblHomePage = nullptr;
    QPushButton* Button2 = nullptr;
};
