/*
 * Shows the settings kept in an options file as a dialog and writes them back when the user
 * confirms. The constructor reads the file twice, once for the check boxes built from a table and
 * the speed limit, once for the tray and watch folder settings, and fills the widgets. From then
 * on the widgets hold the state: two const getters turn them back into settings structs, and the
 * OK handler checks, saves and only then accepts. Cancel closes without writing. The menu helper
 * builds a fresh dialog per click and tells its caller when one was accepted.
 */
#include "ui/TfrmOptions.h"

#include "ui/DialogPlacement.h"
#include "ui/FormFont.h"
#include "ui/TUserPrompts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

TfrmOptions::TfrmOptions(std::string optionsFile, TUserPrompts& prompts, QWidget* owner)
    : QDialog(owner), optionsFile_(std::move(optionsFile)), prompts_(prompts) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    setFont(FormFont());
    auto* layout = new QVBoxLayout(this);
    const cAppOptions stored = cAppOptions::Read(optionsFile_);
    for (const cOptionRow& row : OptionRows()) {
        auto* box = new QCheckBox(QString::fromUtf8(row.Label), this);
        box->setObjectName(QStringLiteral("chk") + QString::fromLatin1(row.Key));
        box->setChecked(stored.*row.Member);
        layout->addWidget(box);
        // boxes_ keeps the order of OptionRows(): Options() pairs box i with row i, so a box added
        // here out of turn would be read into another row's member.
        boxes_.push_back(box);
    }
    // The one numeric setting: a row of its own beneath the boxes.
    auto* limitRow = new QHBoxLayout;
    edtSpeedLimit = new QSpinBox(this);
    edtSpeedLimit->setObjectName(QStringLiteral("edtSpeedLimit"));
    // The range comes before the value: a new spin box runs from 0 to 99 and clamps, so a stored
    // 500 would otherwise turn into 99.
    edtSpeedLimit->setRange(0, std::numeric_limits<int32_t>::max());
    edtSpeedLimit->setSuffix(QStringLiteral(" KB/s"));
    // Qt shows this text in place of the minimum, so 0 reads as "none" without the suffix.
    edtSpeedLimit->setSpecialValueText(QStringLiteral("none"));
    edtSpeedLimit->setValue(stored.SpeedLimitKB);
    auto* limitLabel = new QLabel(QStringLiteral("&Speed limit of all downloads:"), this);
    limitLabel->setBuddy(edtSpeedLimit);
    limitRow->addWidget(limitLabel);
    limitRow->addWidget(edtSpeedLimit);
    limitRow->addStretch(1);
    layout->addLayout(limitRow);
    const cDesktopSettings desktop = cDesktopSettings::Load(optionsFile_);
    chkCloseToTray = new QCheckBox(QStringLiteral("Close to the &tray icon"), this);
    chkCloseToTray->setObjectName(QStringLiteral("chkCloseToTray"));
    chkCloseToTray->setChecked(desktop.CloseToTray);
    layout->addWidget(chkCloseToTray);
    chkWatchFolder =
        new QCheckBox(QStringLiteral("&Queue NZB files that appear in this folder:"), this);
    chkWatchFolder->setObjectName(QStringLiteral("chkWatchFolder"));
    chkWatchFolder->setChecked(desktop.WatchFolderEnabled);
    layout->addWidget(chkWatchFolder);
    auto* folderRow = new QHBoxLayout;
    edtWatchFolder = new QLineEdit(QString::fromStdString(desktop.WatchFolder), this);
    edtWatchFolder->setObjectName(QStringLiteral("edtWatchFolder"));
    auto* browse = new QPushButton(QStringLiteral("&Browse\u2026"), this);
    browse->setObjectName(QStringLiteral("btnBrowseWatchFolder"));
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Watch folder"), edtWatchFolder->text());
        // A cancelled folder dialog gives an empty string, which leaves both the text and the tick
        // alone.
        if (!folder.isEmpty()) {
            edtWatchFolder->setText(folder);
            chkWatchFolder->setChecked(true);
        }
    });
    folderRow->addWidget(edtWatchFolder, 1);
    folderRow->addWidget(browse);
    layout->addLayout(folderRow);
    layout->addStretch(1);
    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOK->setDefault(true);
    // OK runs the handler rather than accept(), so a failed check or save can keep the dialog
    // open.
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(320);
    adjustSize();
    CentreOnScreen(*this);
}

cAppOptions TfrmOptions::Options() const {
    cAppOptions options;
    const std::span<const cOptionRow> rows = OptionRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        options.*rows[i].Member = boxes_[i]->isChecked();
    }
    options.SpeedLimitKB = edtSpeedLimit->value();
    return options;
}

cDesktopSettings TfrmOptions::DesktopSettings() const {
    cDesktopSettings desktop;
    desktop.CloseToTray = chkCloseToTray->isChecked();
    desktop.WatchFolderEnabled = chkWatchFolder->isChecked();
    // Trimming makes a folder of blanks empty, which btnOKClick() then refuses if the box is
    // ticked.
    desktop.WatchFolder = edtWatchFolder->text().trimmed().toStdString();
    return desktop;
}

void TfrmOptions::btnOKClick() {
    const cDesktopSettings desktop = DesktopSettings();
    if (desktop.WatchFolderEnabled && desktop.WatchFolder.empty()) {
        prompts_.ShowError(this, QStringLiteral("Choose the folder to watch, or untick the box."));
        return;
    }
    std::string error;
    // The second save runs only if the first succeeded; on either failure the dialog stays open
    // with the user's entries for another try.
    if (!Options().Write(optionsFile_, error) || !desktop.Save(optionsFile_, error)) {
        prompts_.ShowError(this, QString::fromStdString(error));
        return;
    }
    accept();
}

void AddToolsMenu(QMenuBar& bar, std::string optionsFile, TUserPrompts& prompts, QWidget* owner,
                  std::function<void()> saved) {
    QMenu* tools = bar.addMenu(QStringLiteral("&Tools"));
    QAction* options = tools->addAction(QStringLiteral("&Options\u2026"));
    options->setObjectName(QStringLiteral("mnuTools_Options"));
    // owner is the connection's context, so the connection ends with it; prompts is held by
    // reference and must live as long as the action can fire.
    QObject::connect(options, &QAction::triggered, owner,
                     [file = std::move(optionsFile), &prompts, owner, saved = std::move(saved)] {
                         TfrmOptions dialog(file, prompts, owner);
                         // saved may be empty, and calling an empty std::function would throw.
                         if (dialog.exec() == QDialog::Accepted && saved) {
                             saved();
                         }
                     });
}
