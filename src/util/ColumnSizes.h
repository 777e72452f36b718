#pragma once

#include <string>

class TIniFile;

// What the column-width helpers need of a list, so the core needs no widget.
class IColumnWidths {
  public:
    virtual ~IColumnWidths() = default;
    virtual int ColumnCount() const = 0;
    virtual int ColumnWidth(int column) const = 0;
    virtual void SetColumnWidth(int column, int width) = 0;
};

// Keys "Column<i>_Width" of the section.
void LoadColumnSizes(IColumnWidths& list, const std::string& section, const TIniFile& ini);
bool SaveColumnSizes(const IColumnWidths& list, const std::string& section, TIniFile& ini);
