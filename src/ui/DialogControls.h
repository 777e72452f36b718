/*
 * Creates the labels, edits and push buttons of dialogs that use no layout. Each helper makes a
 * child of parent, names it from a Latin-1 string, places it by pixel and returns it, so the
 * caller does the arithmetic of the positions.
 */
#pragma once

#include "ui/TEdit97.h"

#include <QLabel>
#include <QPushButton>
#include <QString>

// The building blocks of the small fixed dialogs, placed by pixel as they
// were designed.

inline QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& text, int left,
                          int top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    // No layout will size the label, so it is fitted to its text here; a text set later needs
    // another adjustSize.
    label->adjustSize();
    return label;
}

inline TEdit97* PlaceEdit(QWidget* parent, const char* name, int left, int top, int width,
                          const QString& text = QString()) {
    auto* edit = new TEdit97(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setText(text);
    edit->move(left, top);
    // Only the width is the caller's choice; the edit keeps the height it was made with.
    edit->resize(width, edit->height());
    return edit;
}

inline QPushButton* PlaceButton(QWidget* parent, const char* name, const QString& text, int left,
                                int top) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, top, 75, 25);
    return button;
}

// Fixed border with a close box only.
inline constexpr Qt::WindowFlags kFixedDialogFlags =
    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
    Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
