/*
 * Shows a running count of fetched groups in a small fixed window that refuses to close until
 * Finish is called; reject() does nothing, and closeEvent turns away every other request while
 * finished_ is false.
 */
#include "ui/TfrmGroupsFetchProgress.h"

#include "ui/DialogControls.h"
#include "ui/DialogPlacement.h"
#include "ui/FormFont.h"

#include <QCloseEvent>

namespace {

constexpr int kClientWidth = 192;
constexpr int kClientHeight = 50;

} // namespace

TfrmGroupsFetchProgress::TfrmGroupsFetchProgress(QWidget* owner)
    : QDialog(owner, kFixedDialogFlags) {
    setObjectName(QStringLiteral("frmGroupsFetchProgress"));
    setWindowTitle(QStringLiteral(" Progress"));
    setFont(FormFont());
    setFixedSize(kClientWidth, kClientHeight);
    Label1 = PlaceLabel(this, "Label1", QStringLiteral("Fetching group list..."), 8, 6);
    Label1->setFont(HeadingFont());
    Label1->adjustSize();
    lblProgress = PlaceLabel(this, "lblProgress", QStringLiteral("0"), 8, 28);
    lblProgress->setFixedWidth(49);
    lblProgress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label2 = PlaceLabel(this, "Label2", QStringLiteral("groups retrieved"), 8 + 49 + 4, 28);
    CentreOnScreen(*this);
}

void TfrmGroupsFetchProgress::SetCount(int count) {
    lblProgress->setText(QString::number(count));
    // Painted before SetCount returns, so the number moves even while the caller keeps the event
    // loop busy.
    lblProgress->repaint();
}

QString TfrmGroupsFetchProgress::CountText() const {
    return lblProgress->text();
}

void TfrmGroupsFetchProgress::Finish() {
    // Must be set before close(), whose close event would otherwise be ignored.
    finished_ = true;
    close();
}

void TfrmGroupsFetchProgress::closeEvent(QCloseEvent* event) {
    if (finished_) {
        event->accept();
    } else {
        event->ignore();
    }
}
