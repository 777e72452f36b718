#pragma once

#include "desktop/cDesktopSettings.h"
#include "util/AppOptions.h"

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QSpinBox;
class TUserPrompts;

// Tools > Options: the program's own settings (cAppOptions), one row per
// setting as OptionRows() lists them, the speed limit of every download
// (a number of its own), then its place on the desktop
// (cDesktopSettings: close to tray, the watch folder), read from
// Options.ini when the dialog opens and written there on OK. Cancel or
// Escape changes nothing.
class TfrmOptions : public QDialog {
    Q_OBJECT

  public:
    // optionsFile and prompts must outlive the dialog.
    TfrmOptions(std::string optionsFile, TUserPrompts& prompts, QWidget* owner = nullptr);

    // What the boxes say now.
    cAppOptions Options() const;
    cDesktopSettings DesktopSettings() const;
    // Writes the boxes' settings; a file that cannot be written is
    // reported and keeps the dialog open.
    void btnOKClick();

  private:
    std::string optionsFile_;
    TUserPrompts& prompts_;
    std::vector<QCheckBox*> boxes_;    // one per row of OptionRows(), in order
    QSpinBox* edtSpeedLimit = nullptr; // KB/s, 0 for none
    QCheckBox* chkCloseToTray = nullptr;
    QCheckBox* chkWatchFolder = nullptr;
    QLineEdit* edtWatchFolder = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};

// Adds "&Tools" with "&Options..." to a window's menu bar; the item opens
// the dialog modally over owner, and saved is called once OK wrote the file.
void AddToolsMenu(QMenuBar& bar, std::string optionsFile, TUserPrompts& prompts, QWidget* owner,
                  std::function<void()> saved = {});
