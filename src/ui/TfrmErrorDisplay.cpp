/*
 * Shows an error text in a small fixed-size window from which it can be copied or saved.
 * ShowErrorReport is the way in: it checks the thread, creates the window, fills it and shows it
 * without waiting for the user. Line breaks are reduced to LF on the way into the memo and become
 * CR LF on the way out through Text, which both Copy and Save use. The window deletes itself when
 * closed, so a kept pointer is valid only until then.
 */
#include "ui/TfrmErrorDisplay.h"

#include "ui/AppImages.h"
#include "ui/FormFont.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QTextCursor>
#include <QThread>

namespace {

constexpr int kClientWidth = 345;
constexpr int kClientHeight = 156;

// The pairs must go first. Replacing lone CRs first would turn "a\r\nb" into "a\n\nb", with an
// empty line in between.
QString NormalizedLines(const QString& text) {
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return lines;
}

void CentreOnScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (screen != nullptr) {
        QRect frame = window->frameGeometry();
        // Centres on the available area, which leaves out taskbars and docks. Without a screen the
        // window stays where it is.
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

} // namespace

TfrmErrorDisplay::TfrmErrorDisplay(TUserPrompts& prompts)
    : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      prompts_(prompts) {
    // Requires the window to be created with new, as ShowErrorReport does; closing it would
    // otherwise delete an object not on the heap.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral(" Error report"));
    setFont(FormFont());
    setFixedSize(kClientWidth, kClientHeight);
    CreateControls();
    CentreOnScreen(this);
}

void TfrmErrorDisplay::CreateControls() {
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 8, 32, 32);
    Image1->setPixmap(WarningImage());

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    // The controls have fixed places, which works because the window cannot be resized. The memo
    // ends at 48 + 289 = 337, leaving 8 of the 345 pixels as a margin.
    Memo->setGeometry(48, 8, 289, 105);
    Memo->setReadOnly(true);
    // Must follow setReadOnly, which sets these flags itself. The keyboard flag lets the text be
    // selected without a mouse.
    Memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Stays off for a single report; AppendText turns it on.
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette memoPalette = Memo->palette();
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Button));
    Memo->setPalette(memoPalette);
    Memo->installEventFilter(this);

    auto makeButton = [this](const char* name, const QString& caption, int left) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(left, 128, 73, 23);
        // Keeps Close as the default whichever button has the focus: Enter on Copy closes the
        // report, while Space presses Copy.
        button->setAutoDefault(false);
        return button;
    };
    btnClose = makeButton("btnClose", QStringLiteral("&Close"), 80);
    btnCopyToClipboard = makeButton("btnCopyToClipboard", QStringLiteral("&Copy"), 160);
    btnSaveToFile = makeButton("btnSaveToFile", QStringLiteral("&Save..."), 240);
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(btnCopyToClipboard, &QPushButton::clicked, this,
            &TfrmErrorDisplay::btnCopyToClipboardClick);
    connect(btnSaveToFile, &QPushButton::clicked, this, &TfrmErrorDisplay::btnSaveToFileClick);

    setTabOrder(Memo, btnClose);
    setTabOrder(btnClose, btnCopyToClipboard);
    setTabOrder(btnCopyToClipboard, btnSaveToFile);
    Memo->setFocus();
}

void TfrmErrorDisplay::SetText(const QString& text) {
    Memo->setPlainText(NormalizedLines(text));
}

void TfrmErrorDisplay::AppendText(const QString& text) {
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The added text begins on a line of its own, below what is there.
    Memo->appendPlainText(NormalizedLines(text));
    // Moving the cursor to the end brings the newest lines into view, and also drops a selection
    // the user had made.
    Memo->moveCursor(QTextCursor::End);
    Memo->ensureCursorVisible();
}

QString TfrmErrorDisplay::Text() const {
    QString text = Memo->toPlainText();
    // The memo gives its lines back separated by LF alone, so no CR is doubled here.
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

void TfrmErrorDisplay::btnCopyToClipboardClick() {
    QGuiApplication::clipboard()->setText(Text());
}

void TfrmErrorDisplay::btnSaveToFileClick() {
    const QString fileName =
        prompts_.GetSaveFileName(this, QtFileFilter(QString::fromLatin1(kSaveFilter)));
    // An empty name means the dialog was cancelled.
    if (fileName.isEmpty()) {
        return;
    }
    // Written beside the target and renamed over it, so a failed save leaves
    // an existing file as it was.
    QSaveFile file(fileName);
    const QByteArray bytes = Text().toUtf8();
    // The steps run in order and stop at the first failure. A short write counts as one, so
    // commit, which replaces the target, is reached only with all bytes written. The file is
    // opened without text mode, so the CR LF pairs are not translated again.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        prompts_.ShowError(
            this,
            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    }
}

// Enter in the memo stays there: only a button with the focus, or the
// default button while a button has the focus, may close the report.
bool TfrmErrorDisplay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Memo && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Passed on, the key could reach the dialog, which would click Close and destroy the
            // report while it is being read.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

TfrmErrorDisplay* ShowErrorReport(const QString& text, TUserPrompts* prompts) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return nullptr;
    }
    // A worker reaches this through its window's gate; a window made on
    // another thread would be a fault.
    if (QThread::currentThread() != app->thread()) {
        // The text goes to the log, so the failure leaves a trace although no window appears.
        qWarning("ShowErrorReport called off the user-interface thread: %s", qPrintable(text));
        return nullptr;
    }
    auto* window = new TfrmErrorDisplay(prompts != nullptr ? *prompts : DefaultUserPrompts());
    // The text is set before the window is shown, so it never appears empty. Activation comes
    // after show because it has no effect on a hidden window.
    window->SetText(text);
    window->show();
    window->raise();
    window->activateWindow(); // the memo holds the window's focus from the start
    return window;
}
