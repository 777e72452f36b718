#pragma once

#include "ui/TUserPrompts.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// Tells the user that a background job failed: one error text, read-only
// but selectable, with Close, Copy and Save. Modeless and without an owner,
// so the job goes on and several reports can be open at once; closing one
// destroys it.
class TfrmErrorDisplay : public QDialog {
    Q_OBJECT

  public:
    // The save dialog's choices, description|patterns pairs.
    static constexpr const char* kSaveFilter = "Text files (*.txt)|*.txt|All files (*.*)|*.*";

    // prompts must outlive the window.
    explicit TfrmErrorDisplay(TUserPrompts& prompts);

    // One memo line per line of the text, whatever its line breaks.
    void SetText(const QString& text);
    // Adds text below what the memo holds: one report gathers the failures
    // of one job (a download queue's run) instead of a window each. The memo
    // scrolls once the text outgrows it, and shows the newest lines.
    void AppendText(const QString& text);
    // The memo's text as shown, lines separated by CR LF, no break at the end.
    QString Text() const;

    void btnCopyToClipboardClick();
    void btnSaveToFileClick();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateControls();

    TUserPrompts& prompts_;
    QLabel* Image1 = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnCopyToClipboard = nullptr;
    QPushButton* btnSaveToFile = nullptr;
};

// Shows the text in a new error report window, gives it the focus and
// returns as soon as it is visible; every call opens a window of its own.
// On the user-interface thread only (a worker hands its failures to its
// window's gate, which calls this); elsewhere it shows nothing and returns
// null. prompts defaults to
// DefaultUserPrompts() and must outlive the window. The window destroys
// itself when closed, so only the user-interface thread may use the result.
TfrmErrorDisplay* ShowErrorReport(const QString& text, TUserPrompts* prompts = nullptr);
