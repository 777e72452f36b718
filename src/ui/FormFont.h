#pragma once

#include <QFont>
#include <QGuiApplication>

// The windows use the desktop's font at the size the user chose for every
// program, so rows, headers and dialogs follow it (and high-DPI screens).
inline QFont FormFont() {
    return QGuiApplication::font();
}

// A bold heading a step larger than FormFont (10 points beside 8 in the
// window's design).
inline QFont HeadingFont() {
    QFont font = FormFont();
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * 1.25);
    } else {
        font.setPixelSize(font.pixelSize() * 5 / 4);
    }
    font.setBold(true);
    return font;
}

// FormFont in bold, for values that stand out from their captions.
inline QFont BoldFont() {
    QFont font = FormFont();
    font.setBold(true);
    return font;
}
