#pragma once

#include "ui/TUserPrompts.h"

#include <QStringList>
#include <QUrl>
#include <QWidget>

// Answers for the user without showing anything, and records what the
// window asked.
class TFakeUserPrompts : public TUserPrompts {
  public:
    QString saveFileName; // what the save dialog "returns"; empty = cancel
    QString openFileName; // what the open dialog "returns"; empty = cancel
    QString folderAnswer; // what the folder dialog "returns"; empty = cancel
    QStringList folderCaptions;
    bool yesNoAnswer = true;
    std::optional<QString> passwordAnswer; // nothing = cancel

    QStringList saveFilters;
    QStringList saveStartPaths; // where each save dialog started
    QStringList openFilters;
    QStringList errors;
    QStringList messages;
    QStringList questions;
    QStringList passwordQuestions;
    // The captions of ShowMessageBox and AskYesNoBox, in order; their texts
    // go to messages and questions.
    QStringList captions;
    QList<TPromptIcon> icons;
    QStringList warningCaptions; // of AskWarningYesNo, one per question it asked
    QList<QUrl> openedUrls;
    std::optional<int> numberAnswer; // nothing = cancel
    QStringList numberQuestions;
    std::optional<QString> choiceAnswer; // nothing = cancel
    QStringList choiceQuestions;
    QList<QStringList> choiceItems;

    QString GetSaveFileName(QWidget*, const QString& filter, const QString& startPath) override {
        saveFilters.append(filter);
        saveStartPaths.append(startPath);
        return saveFileName;
    }
    QString GetOpenFileName(QWidget*, const QString& filter) override {
        openFilters.append(filter);
        return openFileName;
    }
    QString GetExistingFolder(QWidget*, const QString& caption, const QString&) override {
        folderCaptions.append(caption);
        return folderAnswer;
    }
    void ShowError(QWidget*, const QString& text) override { errors.append(text); }
    void ShowMessage(QWidget*, const QString& text) override { messages.append(text); }
    bool AskYesNo(QWidget*, const QString& text) override {
        questions.append(text);
        return yesNoAnswer;
    }
    std::optional<QString> ChooseItem(QWidget*, const QString& text,
                                      const QStringList& items) override {
        choiceQuestions.append(text);
        choiceItems.append(items);
        return choiceAnswer;
    }
    std::optional<int> AskNumber(QWidget*, const QString& text, int, int, int) override {
        numberQuestions.append(text);
        return numberAnswer;
    }
    std::optional<QString> AskPassword(QWidget*, const QString& text) override {
        passwordQuestions.append(text);
        return passwordAnswer;
    }
    void ShowMessageBox(QWidget*, const QString& caption, const QString& text,
                        TPromptIcon icon) override {
        captions.append(caption);
        icons.append(icon);
        messages.append(text);
    }
    bool AskYesNoBox(QWidget*, const QString& caption, const QString& text,
                     TPromptIcon icon) override {
        captions.append(caption);
        icons.append(icon);
        questions.append(text);
        return yesNoAnswer;
    }
    bool AskWarningYesNo(QWidget*, const QString& caption, const QString& text) override {
        warningCaptions.append(caption);
        questions.append(text);
        return yesNoAnswer;
    }
    bool OpenUrl(const QUrl& url) override {
        openedUrls.append(url);
        return true;
    }
};
