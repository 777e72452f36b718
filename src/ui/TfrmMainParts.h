#pragma once

// What the parts of the main window (TfrmMain*.cpp) share: the designed
// sizes and the conversions between the store's and Qt's texts.

#include "ui/TBinaryListModel.h"

#include <QRect>
#include <QString>
#include <string>

namespace frmmain {

inline constexpr QRect kDesignedPlace(64, 75, 438, 343);
inline constexpr int kDesignedColumnWidths[TBinaryListModel::colCount] = {143, 37, 90, 80, 70, 60};

inline std::string Std(const QString& text) {
    return text.toStdString();
}

inline QString Qt8(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace frmmain
