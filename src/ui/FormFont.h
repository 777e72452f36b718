#pragma once

#include <QFont>

// The windows are laid out for an 8-point Tahoma; where Tahoma is missing the
// desktop's sans-serif font of the same size takes its place.
inline QFont FormFont(int pointSize = 8, bool bold = false) {
    QFont font(QStringLiteral("Tahoma"), pointSize, bold ? QFont::Bold : QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}
