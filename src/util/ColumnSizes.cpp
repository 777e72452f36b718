#include "util/ColumnSizes.h"

#include "util/IniFile.h"

namespace {

// -1 and -2 are the list's automatic widths (fit the text, fit the header).
constexpr int kSmallestWidth = -2;

std::string WidthKey(int column) {
    return "Column" + std::to_string(column) + "_Width";
}

} // namespace

void LoadColumnSizes(IColumnWidths& list, const std::string& section, const TIniFile& ini) {
    for (int i = 0; i < list.ColumnCount(); ++i) {
        const int current = list.ColumnWidth(i);
        const int stored = ini.ReadInteger(section, WidthKey(i), current);
        // No width is below -2: a smaller stored value is damage, and the
        // column keeps the width it has.
        list.SetColumnWidth(i, stored < kSmallestWidth ? current : stored);
    }
}

bool SaveColumnSizes(const IColumnWidths& list, const std::string& section, TIniFile& ini) {
    for (int i = 0; i < list.ColumnCount(); ++i)
        if (!ini.WriteInteger(section, WidthKey(i), list.ColumnWidth(i)))
            return false; // ini.LastError() says where
    return true;
}
