#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QWidget;

// The picture a message box shows beside its text.
enum class TPromptIcon { None, Information, Warning, Question };

// Everything a window asks of the user or of the desktop outside its own
// controls: file dialogs, message boxes, opening an address. Windows take
// one by reference, so tests can answer for the user without blocking; the
// default implementation uses Qt's dialogs and QDesktopServices.
class TUserPrompts {
  public:
    TUserPrompts() = default;
    virtual ~TUserPrompts() = default;
    TUserPrompts(const TUserPrompts&) = delete;
    TUserPrompts& operator=(const TUserPrompts&) = delete;

    // A file name to save under, or empty when the user cancels. filter is a
    // Qt filter string ("Text files (*.txt);;All files (*)"), its first entry
    // chosen at the start. The dialog starts at startPath (a folder, or a
    // folder and a file name; the last folder used when empty), adds no
    // extension and does not ask before replacing a file.
    virtual QString GetSaveFileName(QWidget* parent, const QString& filter,
                                    const QString& startPath = QString());
    // An existing file to open, or empty when the user cancels; filter as
    // above.
    virtual QString GetOpenFileName(QWidget* parent, const QString& filter);
    // An existing folder, starting at startFolder; empty when the user cancels.
    virtual QString GetExistingFolder(QWidget* parent, const QString& caption,
                                      const QString& startFolder);

    // Message boxes titled with the application title.
    virtual void ShowError(QWidget* parent, const QString& text);
    virtual void ShowMessage(QWidget* parent, const QString& text);
    virtual bool AskYesNo(QWidget* parent, const QString& text); // true for Yes
    // A secret typed without being shown; nothing when the user cancels.
    virtual std::optional<QString> AskPassword(QWidget* parent, const QString& text);
    // The same with a caption and a picture of the caller's choosing.
    virtual void ShowMessageBox(QWidget* parent, const QString& caption, const QString& text,
                                TPromptIcon icon);
    virtual bool AskYesNoBox(QWidget* parent, const QString& caption, const QString& text,
                             TPromptIcon icon);
    // A question about something that cannot be undone: a warning sign,
    // Yes and No, the given caption. True for Yes.
    virtual bool AskWarningYesNo(QWidget* parent, const QString& caption, const QString& text);

    // One of items, chosen from a list under text; nothing when the user
    // cancels.
    virtual std::optional<QString> ChooseItem(QWidget* parent, const QString& text,
                                              const QStringList& items);

    // A whole number from minimum to maximum, starting at value; nothing
    // when the user cancels.
    virtual std::optional<int> AskNumber(QWidget* parent, const QString& text, int value,
                                         int minimum, int maximum);

    // Hands a web address, file or folder to the desktop's opener.
    virtual bool OpenUrl(const QUrl& url);
};

// The Qt implementation the program uses; lives as long as the program.
TUserPrompts& DefaultUserPrompts();

// Turns a filter of description|patterns pairs,
//   "Text files (*.txt)|*.txt|All files (*.*)|*.*",
// into Qt's form, "Text files (*.txt);;All files (*)". "*.*" becomes "*",
// so names without a dot are listed under "all files" too.
QString QtFileFilter(const QString& pairs);
