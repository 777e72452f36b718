/*
 * Answers each request with a modal Qt dialog, so a call returns only when the user has decided.
 * Cancelling gives an empty string for files and folders and an empty optional for typed or chosen
 * values. Boxes whose caller picks the picture go through RunBox; the others use Qt's static
 * functions. QtFileFilter stands apart and prepares the filter strings that the file dialogs take.
 */
#include "ui/TUserPrompts.h"

#include "util/AppConstants.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStringList>

namespace {

QString Title() {
    return QString::fromUtf8(hz::kApplicationTitle);
}

QMessageBox::Icon BoxIcon(TPromptIcon icon) {
    switch (icon) {
    case TPromptIcon::Information:
        return QMessageBox::Information;
    case TPromptIcon::Warning:
        return QMessageBox::Warning;
    case TPromptIcon::Question:
        return QMessageBox::Question;
    // Leaves the switch for the return below, which also covers a value outside the enum. With no
    // default label, a compiler can warn about an enumerator added later.
    case TPromptIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton RunBox(QWidget* parent, const QString& caption, const QString& text,
                                   TPromptIcon icon, QMessageBox::StandardButtons buttons) {
    // Built by hand because the icon varies, whereas each of Qt's static functions has a fixed
    // one. The box lives on the stack and exec() blocks until it is closed.
    QMessageBox box(BoxIcon(icon), caption, text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

QString TUserPrompts::GetSaveFileName(QWidget* parent, const QString& filter,
                                      const QString& startPath) {
    // Takes the part before the first ";;": "Text files (*.txt);;All files (*)" gives "Text files
    // (*.txt)". It has to match an entry of filter exactly to be preselected.
    QString selected = filter.section(QStringLiteral(";;"), 0, 0);
    return QFileDialog::getSaveFileName(parent, QString(), startPath, filter, &selected,
                                        QFileDialog::DontConfirmOverwrite);
}

QString TUserPrompts::GetOpenFileName(QWidget* parent, const QString& filter) {
    QString selected = filter.section(QStringLiteral(";;"), 0, 0);
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter, &selected);
}

QString TUserPrompts::GetExistingFolder(QWidget* parent, const QString& caption,
                                        const QString& startFolder) {
    return QFileDialog::getExistingDirectory(parent, caption, startFolder);
}

void TUserPrompts::ShowError(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, Title(), text);
}

void TUserPrompts::ShowMessage(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, Title(), text);
}

bool TUserPrompts::AskYesNo(QWidget* parent, const QString& text) {
    // Only Yes compares equal, so closing the box with Escape counts as No.
    return QMessageBox::question(parent, Title(), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

std::optional<QString> TUserPrompts::AskPassword(QWidget* parent, const QString& text) {
    bool ok = false;
    const QString password =
        QInputDialog::getText(parent, Title(), text, QLineEdit::Password, QString(), &ok);
    // A cancelled dialog and an empty password confirmed with OK both give an empty string; only
    // ok tells them apart.
    if (!ok)
        return std::nullopt;
    return password;
}

void TUserPrompts::ShowMessageBox(QWidget* parent, const QString& caption, const QString& text,
                                  TPromptIcon icon) {
    RunBox(parent, caption, text, icon, QMessageBox::Ok);
}

bool TUserPrompts::AskYesNoBox(QWidget* parent, const QString& caption, const QString& text,
                               TPromptIcon icon) {
    return RunBox(parent, caption, text, icon, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

bool TUserPrompts::AskWarningYesNo(QWidget* parent, const QString& caption, const QString& text) {
    // The last argument makes No the default button, so pressing Enter by habit does not agree.
    return QMessageBox::warning(parent, caption, text, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> TUserPrompts::ChooseItem(QWidget* parent, const QString& text,
                                                const QStringList& items) {
    bool ok = false;
    // The list opens on its first item, and false makes it read-only, so the user cannot type an
    // answer that is not in items.
    const QString chosen = QInputDialog::getItem(parent, Title(), text, items, 0, false, &ok);
    return ok ? std::optional<QString>(chosen) : std::nullopt;
}

std::optional<int> TUserPrompts::AskNumber(QWidget* parent, const QString& text, int value,
                                           int minimum, int maximum) {
    bool ok = false;
    // The 1 is the step of the spin box arrows. A cancelled dialog still returns a number, so ok
    // has to decide.
    const int chosen = QInputDialog::getInt(parent, Title(), text, value, minimum, maximum, 1, &ok);
    return ok ? std::optional<int>(chosen) : std::nullopt;
}

bool TUserPrompts::OpenUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

TUserPrompts& DefaultUserPrompts() {
    // Created on the first call and shared by all later ones; the language makes this
    // initialization thread-safe.
    static TUserPrompts prompts;
    return prompts;
}

QString QtFileFilter(const QString& pairs) {
    // Matches just the last bracketed group, with the spaces around it, since neither bracket may
    // occur inside: "Backups (old) (*.bak)" becomes "Backups (old)".
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    // Steps from description to description. A last part without a partner is dropped: "A|*.a|B"
    // has three parts and yields one filter, and an empty string yields none.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts.at(i);
        description.remove(trailingPatterns);
        // Splits at ";" where Qt wants spaces: "*.jpg; *.png;" ends up as "*.jpg *.png", the empty
        // piece after the last ";" being skipped.
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == QStringLiteral("*.*")) {
                pattern = QStringLiteral("*");
            }
        }
        // Both values go in with one arg() call, so a "%2" within a description is not taken for a
        // placeholder.
        filters.append(QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' '))));
    }
    return filters.join(QStringLiteral(";;"));
}
